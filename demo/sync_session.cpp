#include "demo/sync_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "demo/demo_description.h"

namespace fs = std::filesystem;

namespace {

// Bytes waiting to go out that show the editor reads nothing of what the demo sends.
constexpr size_t kMaxOutgoing = 1 << 20;
// Tracks the overlay lists at most.
constexpr size_t kOverlayTracks = 16;
// A fetch that never falls quiet ends anyway after this long.
constexpr double kFetchLimitSeconds = 30.0;

double SecondsSince(std::chrono::steady_clock::time_point then, std::chrono::steady_clock::time_point now) {
  return std::chrono::duration<double>(now - then).count();
}

std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

// A read's reason when the peer closed the connection, not when it broke.
bool PeerClosed(const std::string& why) {
  const std::string closed = "closed the connection";
  return why.size() >= closed.size() && why.compare(why.size() - closed.size(), closed.size(), closed) == 0;
}

std::string JoinQuoted(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
  return text;
}

}  // namespace

TSyncSession::TSyncSession(TMode mode, TSay notice, TSay warning)
    : mode_(mode), notice_(std::move(notice)), warning_(std::move(warning)) {}

TSyncSession::~TSyncSession() { tracks_->OnNewTrack = nullptr; }

// ---- the files --------------------------------------------------------------------------

std::string TSyncSession::TrackPath(const std::string& name) const {
  return (fs::path(demoFolder_) / SyncTrackFileName(tracksBase_, name)).string();
}

std::string TSyncSession::TrackPattern() const {
  std::string pattern = TrackPath("");
  return pattern.insert(pattern.size() - std::string(".track").size(), "*");
}

// A track without keys of its own (no file, a file refused, none in the project) is 0,
// as the editors' players have it; each such track is said at once, in one line.
void TSyncSession::LoadTrack(TSyncTrack& track) {
  auto missing = [&](const std::string& what) {
    track.Replace({});
    if (missing_)
      missing_->push_back(track.Name);
    else if (warning_)
      warning_(what + "; it is 0");
  };
  if (!projectPath_.empty()) {
    const auto found = project_.find(track.Name);
    if (found == project_.end()) return missing("the project " + projectPath_ + " has no track \"" + track.Name + "\"");
    track.Replace(found->second);
    return;
  }
  const std::string path = TrackPath(track.Name);
  std::error_code ec;
  if (!fs::exists(path, ec)) return missing("the track \"" + track.Name + "\" has no file " + path);
  std::string error;
  if (ReadTrackFile(path, track, error)) return;
  track.Replace({});
  if (warning_) warning_(error + "; the track \"" + track.Name + "\" is 0");
}

// Whether `target` stays inside the demo file's folder once links and ".." are
// resolved: a track's name may hold "/" and "..", and a link in the folder may point anywhere.
bool TSyncSession::InsideDemoFolder(const std::string& target) const {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(demoFolder_.empty() ? fs::path(".") : fs::path(demoFolder_), ec);
  if (ec) return false;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(target, ec), ec);
  if (ec) return false;
  const fs::path relative = resolved.lexically_relative(root);
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

// Why the track could not be saved as `path` ("" saved). The file's name is left out
// where the reason is the folder's, so tracks that fail for one reason share it.
std::string TSyncSession::SaveTrack(const TSyncTrack& track, const std::string& path) const {
  if (WriteTrack) {
    std::string problem;
    return WriteTrack(path, track, problem) ? std::string() : problem;
  }
  if (!InsideDemoFolder(path))
    return "the tracks' files would be outside the demo file's folder " +
           (demoFolder_.empty() ? std::string(".") : demoFolder_);
  std::error_code ec;
  const fs::path folder = fs::path(path).parent_path();
  if (!folder.empty() && !fs::is_directory(folder, ec) && !fs::create_directories(folder, ec))
    return "cannot make the folder " + folder.string() + ": " + ec.message();
  std::string problem;
  if (WriteTrackFile(path, track, problem)) return {};
  if (problem.rfind(path + ": ", 0) == 0) problem.erase(0, path.size() + 2);
  return problem;
}

int TSyncSession::SaveTracks(std::string& error) const {
  error.clear();
  int saved = 0, tried = 0;
  std::vector<std::pair<std::string, std::vector<std::string>>> reasons;  // each with the tracks it stopped
  for (const std::shared_ptr<TSyncTrack>& track : tracks_->All()) {
    if (!track->HasValue()) continue;
    ++tried;
    const std::string problem = SaveTrack(*track, TrackPath(track->Name));
    if (problem.empty()) {
      ++saved;
      continue;
    }
    auto same = std::find_if(reasons.begin(), reasons.end(), [&](const auto& r) { return r.first == problem; });
    if (same == reasons.end()) same = reasons.insert(reasons.end(), {problem, {}});
    same->second.push_back(track->Name);
  }
  for (const auto& [reason, names] : reasons) {
    const bool all = int(names.size()) == tried - saved && reasons.size() == 1;
    error += (error.empty() ? "" : "; ") +
             (all ? std::string() : (names.size() == 1 ? "the track " : "the tracks ") + JoinQuoted(names) + ": ") + reason;
  }
  return saved;
}

// ---- starting ---------------------------------------------------------------------------

bool TSyncSession::Start(const TDemoDescription& demo, const std::string& demoFile, const TSyncAddress& editor,
                         std::string& error) {
  demoFolder_ = fs::path(demoFile).parent_path().string();
  tracksBase_ = demo.Sync.Tracks;
  if (tracksBase_.empty()) {
    fs::path base = fs::path(demoFile).filename();
    if (base.extension() == ".toml") base.replace_extension();
    tracksBase_ = base.string();
  }
  if (!demo.Sync.Project.empty()) {
    projectPath_ = (fs::path(demoFolder_) / demo.Sync.Project).string();
    if (mode_ != TMode::Fetch && !ReadSyncProject(projectPath_, project_, error)) return false;
  }
  editorText_ = editor.Text();
  if (mode_ != TMode::Files && !(stream_ = MakeStreamLink({editor.Host, editor.Port, editor.Url}, error))) {
    error = "--sync: " + error;
    return false;
  }

  const std::vector<std::string> names = BoundTrackNames(demo);
  if (mode_ == TMode::Fetch) {
    for (const std::string& name : names) tracks_->Require(name);
    if (!Fetch(error)) {
      stream_->Close();
      return false;
    }
    tracks_->OnNewTrack = [this](TSyncTrack& track) { LoadTrack(track); };  // a demo file read again
    return true;
  }
  tracks_->OnNewTrack = [this](TSyncTrack& track) { LoadTrack(track); };
  std::vector<std::string> missing;
  if (mode_ == TMode::Live) missing_ = &missing;
  for (const std::string& name : names) tracks_->Require(name);
  missing_ = nullptr;
  if (!missing.empty() && warning_)
    warning_(std::to_string(missing.size()) + (missing.size() == 1 ? " track has" : " tracks have") +
             " no file yet (" + JoinQuoted(missing) + "): " + (missing.size() == 1 ? "it is" : "they are") +
             " 0 until the editor sends keys");
  if (mode_ == TMode::Live) {
    link_ = TLink::Waiting;
    StartAttempt(Clock::now());
  }
  return true;
}

// ---- fetching once ------------------------------------------------------------------------

bool TSyncSession::ConnectWithin(double seconds, std::string& error) {
  const Clock::time_point deadline = Clock::now() + Seconds(seconds);
  std::string why;
  while (Clock::now() < deadline) {
    if (stream_->Connect(why)) {
      while (stream_->Poll(why) == TStreamLink::TState::Connecting && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (stream_->State() == TStreamLink::TState::Open) return true;
    }
    stream_->Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  char limit[16];
  std::snprintf(limit, sizeof limit, "%g", seconds);
  error = "--sync: no sync editor answered at " + editorText_ + " within " + limit + " s" +
          (why.empty() ? "" : " (" + why + ")") + "; start the editor first";
  return false;
}

bool TSyncSession::WriteAllWithin(const std::vector<uint8_t>& bytes, double seconds, std::string& error) {
  const Clock::time_point deadline = Clock::now() + Seconds(seconds);
  for (size_t sent = 0; sent < bytes.size();) {
    const long put = stream_->Write(bytes.data() + sent, bytes.size() - sent, error);
    if (put < 0) return false;
    sent += size_t(put);
    if (sent == bytes.size()) break;
    if (Clock::now() >= deadline) {
      error = "it took nothing more for " + std::to_string(int(seconds)) + " s";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The editor reads requests only once it has answered the greeting (what comes with
// the greeting is dropped), so the tracks are asked for after its answer, as live.
bool TSyncSession::Fetch(std::string& error) {
  if (!ConnectWithin(FetchWaitSeconds, error)) return false;
  const std::string editor = "the sync editor at " + editorText_;
  const std::vector<uint8_t> hello(SyncClientGreeting.begin(), SyncClientGreeting.end());
  if (!WriteAllWithin(hello, FetchWaitSeconds, error)) {
    error = "--sync: " + editor + ": " + error;
    return false;
  }
  reader_ = TSyncMessageReader{};
  const Clock::time_point start = Clock::now();
  bool asked = false;
  size_t keys = 0;
  std::vector<uint8_t> buffer(ReadBytesPerFrame);
  for (;;) {
    if (reader_.Greeted() && !asked) {
      if (!AskForEveryTrack(error)) {
        error = "--sync: " + editor + ": " + error;
        return false;
      }
      asked = true;
    }
    // Before its greeting the editor may take its time; after it, a quiet moment ends the answer.
    const double wait = asked ? QuietSeconds : FetchWaitSeconds;
    if (!stream_->WaitReadable(wait) || SecondsSince(start, Clock::now()) > kFetchLimitSeconds) {
      if (asked) break;
      error = "--sync: " + editor + " did not greet within " + std::to_string(int(FetchWaitSeconds)) +
              " s; an editor serving another demo does not greet a second one";
      return false;
    }
    std::string why;
    const long got = stream_->Read(buffer.data(), buffer.size(), why);
    if (got < 0 && keys > 0) break;  // it closed after answering
    if (got < 0) {
      error = "--sync: " + editor + ": " + (PeerClosed(why) ? ClosedAtOnce() : why);
      return false;
    }
    reader_.Feed(buffer.data(), size_t(got));
    TSyncMessage message;
    TSyncMessageReader::TResult result;
    while ((result = reader_.Next(message)) == TSyncMessageReader::Message) {
      if (message.Command != TSyncCommand::SetKey && message.Command != TSyncCommand::DeleteKey) continue;
      // Its cursor, pause and save commands mean nothing to a run on its own clock.
      TSyncTrack& track = *tracks_->All()[message.Track];
      if (message.Command == TSyncCommand::DeleteKey) {
        track.DeleteKey(message.Row);
        continue;
      }
      if (track.Keys().size() >= SyncMaxKeys) {
        error = "--sync: " + editor + " sent more than " + std::to_string(SyncMaxKeys) + " keys for one track";
        return false;
      }
      track.SetKey({message.Row, message.Value, message.Interpolation});
      ++keys;
    }
    if (result == TSyncMessageReader::Malformed) {
      error = "--sync: " + editor + ": " + reader_.Error();
      return false;
    }
  }
  stream_->Close();
  if (notice_)
    notice_("the tracks from " + editor + ": " + std::to_string(tracks_->All().size()) + " tracks, " +
            std::to_string(keys) + " keys");
  return true;
}

bool TSyncSession::AskForEveryTrack(std::string& error) {
  std::vector<uint8_t> requests;
  for (const std::shared_ptr<TSyncTrack>& track : tracks_->All()) {
    const std::vector<uint8_t> request = SyncGetTrackMessage(track->Name);
    requests.insert(requests.end(), request.begin(), request.end());
    track->Replace({});  // what the editor has: no keys until it sends some
  }
  reader_.SetTrackCount(tracks_->All().size());
  return requests.empty() || WriteAllWithin(requests, FetchWaitSeconds, error);
}

std::string TSyncSession::ClosedAtOnce() {
  return "it closed the connection at once, before answering; it is probably serving another demo (an editor "
         "serves one at a time)";
}

// ---- the live link ------------------------------------------------------------------------

void TSyncSession::Report(const std::string& message) {
  if (message == lastReport_) return;
  lastReport_ = message;
  if (notice_) notice_(message);
}

// Said once the editor has spoken after its greeting (its pause and cursor come at once)
// or the connection has lasted: an editor that closes at once was never connected.
void TSyncSession::SayConnected() {
  connectedSaid_ = true;
  Report("connected to the sync editor at " + editorText_);
  failureSaid_ = false;
  atOnceSaid_ = false;
}

void TSyncSession::StartAttempt(Clock::time_point now) {
  std::string why;
  linkSince_ = now;
  if (!stream_->Connect(why)) return Drop("no sync editor at " + editorText_ + " (" + why + ")", now);
  link_ = TLink::Connecting;
}

void TSyncSession::Drop(const std::string& why, Clock::time_point now) {
  stream_->Close();
  link_ = TLink::Waiting;
  nextAttempt_ = now + Seconds(ReconnectSeconds);
  outgoing_.clear();
  unanswered_.clear();
  // Once said, the attempts that fail after it are not: the next thing said is the
  // editor being back.
  if (!failureSaid_) Report(why + "; the tracks keep their values, and the demo tries again every second");
  failureSaid_ = true;
}

// An editor that takes one demo at a time closes the connection of a second one at once
// (seen on a read or, when our bytes were still unread, on a write). Said once, even after
// other failures: it is the one that tells what to do.
void TSyncSession::DropClosedAtOnce(Clock::time_point now) {
  if (!atOnceSaid_) failureSaid_ = false;
  atOnceSaid_ = true;
  Drop("the sync editor at " + editorText_ + ": " + ClosedAtOnce(), now);
}

void TSyncSession::Queue(const std::vector<uint8_t>& bytes) { outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end()); }

void TSyncSession::Flush(Clock::time_point now) {
  if (outgoing_.empty() || stream_->State() != TStreamLink::TState::Open) return;
  std::string why;
  const long put = stream_->Write(outgoing_.data(), outgoing_.size(), why);
  if (put < 0) {
    if (PeerClosed(why) && !connectedSaid_) return DropClosedAtOnce(now);
    return Drop("lost the sync editor at " + editorText_ + " (" + why + ")", now);
  }
  outgoing_.erase(outgoing_.begin(), outgoing_.begin() + put);
  if (outgoing_.size() > kMaxOutgoing)
    Drop("dropped the sync editor at " + editorText_ + ": it reads nothing of what the demo sends", now);
}

// Asks for the tracks the editor has not been asked for on this connection (all of
// them just after the greeting; later, those a demo file read again binds).
void TSyncSession::RequestNewTracks(Clock::time_point now) {
  const auto& all = tracks_->All();
  if (requested_.size() == all.size()) return;
  for (size_t i = requested_.size(); i < all.size(); ++i) {
    Queue(SyncGetTrackMessage(all[i]->Name));
    requested_.push_back(all[i]);
    unanswered_.push_back(all[i]);
  }
  reader_.SetTrackCount(requested_.size());
  requestedAt_ = now;
}

// The tracks just asked for show their old keys until the answer comes in, so a
// reconnection does not flash their values to 0; then the editor's keys are all they hold.
void TSyncSession::ForgetAnswered(Clock::time_point now, bool dataArrived) {
  if (unanswered_.empty() || (!dataArrived && SecondsSince(requestedAt_, now) < QuietSeconds)) return;
  for (const std::shared_ptr<TSyncTrack>& track : unanswered_) track->Replace({});
  unanswered_.clear();
}

bool TSyncSession::Apply(const TSyncMessage& message, TSyncPlayer& player, std::string& problem) {
  switch (message.Command) {
    case TSyncCommand::SetKey: {
      TSyncTrack& track = *requested_[message.Track];
      if (track.Keys().size() >= SyncMaxKeys) {
        problem = "it sent more than " + std::to_string(SyncMaxKeys) + " keys for the track \"" + track.Name + "\"";
        return false;
      }
      track.SetKey({message.Row, message.Value, message.Interpolation});
      changed_ = true;
      break;
    }
    case TSyncCommand::DeleteKey:
      requested_[message.Track]->DeleteKey(message.Row);
      changed_ = true;
      break;
    case TSyncCommand::SetRow: pendingRow_ = message.Row; break;
    case TSyncCommand::Pause:
      editorPlays_ = !message.Pause;
      // Held at the end, the editor's play waits for its cursor to move back.
      if (!heldAtEnd_ && message.Pause != player.Paused()) player.TogglePause();
      editorSeconds_ = player.NowSeconds();
      break;
    case TSyncCommand::SaveTracks: {
      std::string error;
      const int saved = SaveTracks(error);
      if (error.empty()) {
        if (notice_) notice_("saved " + std::to_string(saved) + " tracks as " + TrackPattern());
      } else if (warning_) {
        size_t tracks = 0;
        for (const auto& track : tracks_->All()) tracks += track->HasValue();
        warning_("saved " + std::to_string(saved) + " of " + std::to_string(tracks) + " tracks as " + TrackPattern() +
                 ": " + error);
      }
      break;
    }
    case TSyncCommand::GetTrack: break;  // the reader lets none through
  }
  return true;
}

void TSyncSession::ReadEditor(TSyncPlayer& player, Clock::time_point now) {
  uint8_t buffer[ReadBytesPerFrame];
  std::string why;
  const long got = stream_->Read(buffer, sizeof buffer, why);
  if (got < 0) {
    if (PeerClosed(why) && !connectedSaid_) return DropClosedAtOnce(now);
    const bool greeted = link_ == TLink::Connected;
    return Drop((greeted ? "the sync editor at " + editorText_ + " has gone (" : "no sync editor at " + editorText_ + " (") +
                    why + ")",
                now);
  }
  ForgetAnswered(now, got > 0);
  reader_.Feed(buffer, size_t(got));
  TSyncMessage message;
  for (;;) {
    const TSyncMessageReader::TResult result = reader_.Next(message);
    if (link_ == TLink::Greeting && reader_.Greeted()) {
      link_ = TLink::Connected;
      linkSince_ = now;
      requested_.clear();
      lastRow_ = -1;
      connectedSaid_ = false;
      RequestNewTracks(now);
    }
    if (result == TSyncMessageReader::NeedMore) break;
    std::string problem = reader_.Error();
    if (result == TSyncMessageReader::Malformed || !Apply(message, player, problem))
      return Drop("dropped the connection to the sync editor at " + editorText_ + ": " + problem, now);
    if (!connectedSaid_) SayConnected();
  }
}

void TSyncSession::SendRow(TSyncPlayer& player) {
  const double seconds = player.NowSeconds();
  // Paused, the editor hears of a moment only when this side moved it (a scrub, a frame
  // step): the moment its own cursor or pause set, and the end a cursor past it holds,
  // stay its own.
  if (player.Paused() && seconds == editorSeconds_) return;
  editorSeconds_ = seconds;
  if (player.Paused() && seconds < player.EndSeconds()) heldAtEnd_ = false;
  // A hair above the product, so a row jumped to is the row sent back, not the one before.
  const double row = seconds * player.RowsPerSecond() + 1e-6;
  const int64_t whole = std::clamp<int64_t>(int64_t(std::floor(row)), 0, SyncMaxRow);
  if (whole == lastRow_) return;
  lastRow_ = whole;
  Queue(SyncSetRowMessage(uint32_t(whole)));
}

void TSyncSession::Poll(TSyncPlayer& player) {
  if (mode_ != TMode::Live) return;
  const Clock::time_point now = Clock::now();
  if (link_ == TLink::Waiting && now >= nextAttempt_) StartAttempt(now);
  if (link_ == TLink::Connecting) {
    std::string why;
    const TStreamLink::TState state = stream_->Poll(why);
    if (state == TStreamLink::TState::Open) {
      link_ = TLink::Greeting;
      linkSince_ = now;
      connectedSaid_ = false;
      reader_ = TSyncMessageReader{};
      Queue(std::vector<uint8_t>(SyncClientGreeting.begin(), SyncClientGreeting.end()));
    } else if (state == TStreamLink::TState::Closed) {
      Drop("no sync editor at " + editorText_ + " (" + why + ")", now);
    } else if (SecondsSince(linkSince_, now) > AnswerSeconds) {
      Drop("no sync editor at " + editorText_ + " (no answer)", now);
    }
  }
  changed_ = false;
  pendingRow_.reset();
  if (link_ == TLink::Greeting || link_ == TLink::Connected) ReadEditor(player, now);
  if (link_ == TLink::Greeting && SecondsSince(linkSince_, now) > AnswerSeconds)
    Drop("dropped the connection to " + editorText_ + ": it did not greet as a sync editor does", now);
  if (link_ == TLink::Connected) ForgetAnswered(now, false);
  if (link_ == TLink::Connected && !connectedSaid_ && SecondsSince(linkSince_, now) >= AtOnceSeconds) SayConnected();
  // Held at the end, the run ends when the editor goes, as it would have without one.
  if (heldAtEnd_ && link_ != TLink::Connected) {
    heldAtEnd_ = false;
    player.EndRun();
    return;
  }
  // What arrived is shown: a row jumped to (the faithful replay, with the new keys), or
  // the paused moment drawn again; a run that plays shows new keys in its next frame.
  if (pendingRow_) {
    JumpToRow(player, *pendingRow_);
    lastRow_ = *pendingRow_;
    editorSeconds_ = player.NowSeconds();
  } else if (changed_) {
    player.Redraw();
  }
  if (link_ == TLink::Connected) {
    RequestNewTracks(now);
    SendRow(player);
  }
  Flush(now);
}

// The editor's cursor: at or past the demo's end it holds the last moment (the run does
// not end there); back before the end, the demo plays again if the editor plays.
void TSyncSession::JumpToRow(TSyncPlayer& player, uint32_t row) {
  const double seconds = double(row) / player.RowsPerSecond();
  if (seconds >= player.EndSeconds()) return HoldAtEnd(player);
  if (heldAtEnd_) {
    heldAtEnd_ = false;
    if (editorPlays_ && player.Paused()) player.TogglePause();
  }
  player.JumpTo(seconds);
}

void TSyncSession::HoldAtEnd(TSyncPlayer& player) {
  if (!player.Paused()) player.TogglePause();
  player.JumpTo(player.EndSeconds());  // the form's jump stops at the last frame's moment
  heldAtEnd_ = true;
  editorSeconds_ = player.NowSeconds();
}

bool TSyncSession::HoldTheEnd(TSyncPlayer& player) {
  if (mode_ != TMode::Live || link_ != TLink::Connected) return false;
  if (!player.LastFramePastTheEnd()) return false;
  HoldAtEnd(player);
  return true;
}

// ---- the overlay --------------------------------------------------------------------------

std::vector<std::string> TSyncSession::OverlayLines(double row) const {
  if (mode_ == TMode::Files && tracks_->All().empty()) return {};  // a demo file that binds none
  std::string source;
  switch (mode_) {
    case TMode::Files:
      source = projectPath_.empty() ? "FROM " + TrackPattern() : "FROM " + projectPath_;
      break;
    case TMode::Fetch: source = "FETCHED FROM " + editorText_; break;
    case TMode::Live: {
      static const char* const kStates[] = {"", "NO EDITOR, TRYING AGAIN", "CONNECTING", "CONNECTING", "CONNECTED"};
      source = editorText_ + " " + kStates[int(link_)];
      break;
    }
  }
  char line[160];
  std::snprintf(line, sizeof line, "SYNC ROW %.1f  %s", row, source.c_str());
  std::vector<std::string> lines{line};
  const auto& all = tracks_->All();
  const size_t shown = std::min(all.size(), kOverlayTracks);
  int width = 0;  // the names in one column, the values beside them
  for (size_t i = 0; i < shown; ++i) width = std::max(width, int(all[i]->Name.size()));
  width = std::min(width, 32);
  for (size_t i = 0; i < shown; ++i) {
    const std::string name = all[i]->Name.substr(0, size_t(width));
    if (all[i]->HasValue())
      std::snprintf(line, sizeof line, "  %-*s %9.3f", width, name.c_str(), all[i]->ValueAt(row));
    else
      std::snprintf(line, sizeof line, "  %-*s %9s", width, name.c_str(), "-");
    lines.emplace_back(line);
  }
  if (all.size() > kOverlayTracks) lines.push_back("  " + std::to_string(all.size() - kOverlayTracks) + " MORE TRACKS");
  return lines;
}
