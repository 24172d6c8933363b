// sync_session.h: where the tracks of a demo file come from, and the demo's link to a
// sync editor (demo/sync_messages.h). A run of a demo file has one session; it makes
// every track the file binds (demo/sync_tracks.h) before the parts are made, and the
// form binds the parts' parameters to them (TRunSettings::Tracks).
//
// Three modes:
// - Files (no --sync): each track is read from its .track file (or from the editor's
//   project, when the demo file names one); a track without one, or whose file is
//   refused (a folder, a device, damaged, too large), is a warning naming it, at once,
//   and the track is 0 (as in the editors' players).
// - Live (--sync, playing in real time): the tracks start from their files; the
//   session connects to the editor and, once per frame (Poll), reads what has arrived
//   without waiting: keys change the tracks (the next frame shows them; a paused demo
//   draws its moment again), SET_ROW jumps there (the faithful replay), PAUSE pauses or
//   resumes (music too) through development mode, SAVE_TRACKS writes every track to
//   its file (never outside the demo file's folder). While playing it sends the row
//   whenever the whole row changes; paused, when this side moved the moment (a scrub). The editor's cursor at or past the demo's end, or
//   the demo playing into its end while an editor is connected, holds the last moment
//   (the run goes on) until the cursor moves back or the editor goes. No editor, or the
//   editor gone: one message, the tracks keep their values, and a new attempt every
//   ReconnectSeconds. Anything malformed drops the connection with a message.
// - Fetch (--sync with --frames, --capture, --bench or --headless): Start greets the
//   editor, waits for its answer (up to FetchWaitSeconds), asks for every track once,
//   and the run renders from those keys without the connection.
//
//   TSyncSession sync(TSyncSession::TMode::Live, notice, warn);
//   if (!sync.Start(demo, "demo.toml", {"localhost", 1338}, error)) fail(error);
//   (on the page the editor's address is a WebSocket URL: TSyncAddress::Url, and the
//   bytes go over platform/stream_link.h's WebSocket backend)
//   settings.Tracks = sync.Tracks();
//   ... a frame that ended the run: if (sync.HoldTheEnd(player)) form.SetQuitRequested(false);
//   ... after each frame: sync.Poll(player);
//
// `player` is the run as the session drives it (TSyncPlayer, below): the program's form
// behind a small adapter (app/form_sync_player.h), a test's own stand-in.
//
// Messages go to the notice and warning functions, one line each. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demo/sync_address.h"
#include "demo/sync_files.h"
#include "demo/sync_messages.h"
#include "demo/sync_tracks.h"
#include "platform/stream_link.h"

struct TDemoDescription;

// What a live session reads of the run and does to it. Times are the demo's, in seconds.
class TSyncPlayer {
 public:
  virtual ~TSyncPlayer() = default;
  virtual double RowsPerSecond() const = 0;     // the demo's rows: bpm and rows per beat
  virtual double NowSeconds() const = 0;        // the demo clock
  virtual double EndSeconds() const = 0;        // the run's end
  virtual bool LastFramePastTheEnd() const = 0;  // the frame just drawn showed a moment past it
  virtual bool Paused() const = 0;
  virtual void TogglePause() = 0;               // the music too
  virtual void JumpTo(double seconds) = 0;      // the faithful replay; held there when paused
  virtual void Redraw() = 0;                    // paused: draw the moment again with new keys
  virtual void EndRun() = 0;                    // the run ends after this frame
};

class TSyncSession {
 public:
  enum class TMode { Files, Live, Fetch };
  enum class TLink { None, Waiting, Connecting, Greeting, Connected };

  static constexpr double ReconnectSeconds = 1.0;
  static constexpr double FetchWaitSeconds = 5.0;
  // An editor answers a request at once: this long without a byte ends the fetch, and
  // live, tracks asked for that got no key this long after are empty in the editor.
  static constexpr double QuietSeconds = 0.3;
  // A connection not made or not greeted within this is given up and tried again.
  static constexpr double AnswerSeconds = 3.0;
  // A connection is said once the editor speaks after its greeting (editors send their
  // pause and cursor on connecting) or it lasts this long; an editor that closes it
  // before did not take the demo (it serves another), and is said to.
  static constexpr double AtOnceSeconds = 1.0;
  // Bytes read per frame at most; the rest waits for the next frame.
  static constexpr size_t ReadBytesPerFrame = 64 * 1024;

  using TSay = std::function<void(const std::string&)>;
  TSyncSession(TMode mode, TSay notice, TSay warning);
  ~TSyncSession();
  TSyncSession(const TSyncSession&) = delete;
  TSyncSession& operator=(const TSyncSession&) = delete;

  // Makes every track `demo` (read from `demoFile`) binds and gives it its keys (see
  // the modes). False with the reason when the run cannot start: the editor's project
  // does not read, the editor's host is unknown, or (Fetch) no editor answered.
  bool Start(const TDemoDescription& demo, const std::string& demoFile, const TSyncAddress& editor,
             std::string& error);
  const std::shared_ptr<TSyncTracks>& Tracks() const { return tracks_; }

  // Live: after each frame, what the editor sent is applied to `player`, and the row
  // sent. Returns at once; does nothing in the other modes.
  void Poll(TSyncPlayer& player);
  TLink Link() const { return link_; }
  // Live, for the frame loop: the frame just drawn was past the demo's end and asked the
  // run to end. With an editor connected the last moment is held instead (true: the run
  // goes on, paused there, until the editor's cursor moves back or the editor goes).
  bool HoldTheEnd(TSyncPlayer& player);

  // The overlay's lines: where the tracks come from, the link's state and every bound
  // track's value at `row`; none for a demo file that binds no track and no editor.
  std::vector<std::string> OverlayLines(double row) const;

  // Writes every track that has a value to its .track file (what SAVE_TRACKS does):
  // the number written; `error` says why the others were not, each reason once (with
  // the tracks it stopped, unless it stopped all). A file that would be outside the demo
  // file's folder (links and ".." resolved) is never written, nor a folder made for it.
  int SaveTracks(std::string& error) const;
  // Where SaveTracks puts a track (the page offers it as a download instead of a file):
  // true, or false with the reason. Unset: the file `path` is written, never outside
  // the demo file's folder.
  std::function<bool(const std::string& path, const TSyncTrack& track, std::string& error)> WriteTrack;
  // The file the track `name` is read from and saved to.
  std::string TrackPath(const std::string& name) const;
  // Their names with * for the track's ("sync/demo_*.track"), for messages.
  std::string TrackPattern() const;

 private:
  using Clock = std::chrono::steady_clock;

  void LoadTrack(TSyncTrack& track);
  bool InsideDemoFolder(const std::string& target) const;
  std::string SaveTrack(const TSyncTrack& track, const std::string& path) const;
  bool Fetch(std::string& error);
  bool AskForEveryTrack(std::string& error);
  static std::string ClosedAtOnce();
  void SayConnected();
  void JumpToRow(TSyncPlayer& player, uint32_t row);
  void HoldAtEnd(TSyncPlayer& player);
  bool ConnectWithin(double seconds, std::string& error);
  bool WriteAllWithin(const std::vector<uint8_t>& bytes, double seconds, std::string& error);
  void StartAttempt(Clock::time_point now);
  void Drop(const std::string& why, Clock::time_point now);
  void DropClosedAtOnce(Clock::time_point now);
  void Report(const std::string& message);
  void RequestNewTracks(Clock::time_point now);
  void ForgetAnswered(Clock::time_point now, bool dataArrived);
  bool Apply(const TSyncMessage& message, TSyncPlayer& player, std::string& problem);
  void ReadEditor(TSyncPlayer& player, Clock::time_point now);
  void SendRow(TSyncPlayer& player);
  void Flush(Clock::time_point now);
  void Queue(const std::vector<uint8_t>& bytes);

  TMode mode_;
  TSay notice_, warning_;
  std::shared_ptr<TSyncTracks> tracks_ = std::make_shared<TSyncTracks>();

  // The files.
  std::string demoFolder_;
  std::string tracksBase_;           // relative to the demo's folder, as the file gives it
  std::string projectPath_;          // "" none
  TSyncProject project_;
  std::vector<std::string>* missing_ = nullptr;  // while starting live: tracks without a file, said at once

  // The editor.
  std::string editorText_;
  std::unique_ptr<TStreamLink> stream_;  // TCP natively, a WebSocket on the page
  TSyncMessageReader reader_;
  TLink link_ = TLink::None;
  Clock::time_point nextAttempt_{}, linkSince_{}, requestedAt_{};
  std::vector<std::shared_ptr<TSyncTrack>> requested_;  // by the editor's track number
  std::vector<std::shared_ptr<TSyncTrack>> unanswered_; // asked for, their old keys still shown
  std::vector<uint8_t> outgoing_;
  std::string lastReport_;           // said once until something else is said
  bool failureSaid_ = false;         // a failure was said since the last connection
  bool connectedSaid_ = false;       // this connection was said (the editor spoke, or it lasted)
  bool atOnceSaid_ = false;          // an editor closing at once was said since the last connection
  bool editorPlays_ = false;         // the editor's last PAUSE was play
  bool heldAtEnd_ = false;           // holding the last moment for the connected editor
  bool changed_ = false;             // this poll changed keys
  std::optional<uint32_t> pendingRow_;  // this poll's last SET_ROW
  int64_t lastRow_ = -1;             // the row the editor last knows of the demo
  double editorSeconds_ = -1;        // the moment the editor last set or heard of
};
