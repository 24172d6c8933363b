// sync_editor.h: a sync editor for tests, written from the protocol's public description
// (not from the demo's code): it listens on 127.0.0.1, takes one demo at a time, checks
// the demo's greeting "hello, synctracker!" and answers "hello, demo!", then sends
// PAUSE and SET_ROW for its cursor as editors do on connecting. Like the real editor it
// drops whatever came with the greeting: a request only counts once the greeting was
// answered. It answers every
// GET_TRACK (u32 length, name) with one SET_KEY per key of that track, numbering the
// tracks in the order they were asked for, and records the SET_ROWs the demo sends.
// Integers and floats go big-endian. Its grid of keys, cursor and pause are the test's
// to change; changes go to a connected demo at once, as an editor sends them.
//
//   TTestSyncEditor editor;                      // listening from here on
//   editor.SetKey("warp:zoom", 0, 1.0f, 1);      // before or while a demo is connected
//   ... the demo connects to 127.0.0.1:editor.Port() ...
//   ASSERT_TRUE(editor.WaitFor([&] { return editor.Requested().size() == 2; }));
//   editor.SetRow(64); editor.Pause(false); editor.SaveTracks(); editor.Disconnect();
//
// A thread of its own serves the demo; every call is safe from the test's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp_socket.h"

class TTestSyncEditor {
 public:
  struct TKey {
    float Value;
    uint8_t Interpolation;
  };

  // Listens at `port` (0: a free one); Port() says which.
  explicit TTestSyncEditor(uint16_t port = 0);
  ~TTestSyncEditor();
  TTestSyncEditor(const TTestSyncEditor&) = delete;
  TTestSyncEditor& operator=(const TTestSyncEditor&) = delete;

  uint16_t Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

  // The grid: a key at `row` of `track` (sent if the demo asked for that track).
  void SetKey(const std::string& track, uint32_t row, float value, uint8_t interpolation);
  void DeleteKey(const std::string& track, uint32_t row);
  // The cursor and the pause; a demo that connects is told both first.
  void SetRow(uint32_t row);
  void Pause(bool paused);
  void SaveTracks();
  // Bytes as they stand, to a connected demo (garbage).
  void SendRaw(const std::vector<uint8_t>& bytes);
  // Closes the connection to the demo; the next demo that connects is served afresh.
  void Disconnect();
  // From now on every demo's greeting is answered and its connection closed at once, as
  // by an editor already serving another demo.
  void CloseAtOnce(bool close);
  // Stops listening too (an editor that quit); Listen again brings it back at the same port.
  void Quit();
  bool Listen();

  bool Connected() const { return connected_; }
  int Connections() const { return connections_; }
  int ClosedAtOnce() const { return closedAtOnce_; }      // connections closed so
  size_t DroppedBytes() const { return droppedBytes_; }   // bytes that came with a greeting
  std::vector<std::string> Requested() const;   // the connected demo's requests, in order
  std::vector<uint32_t> RowsFromDemo() const;   // every SET_ROW the demo sent
  std::string Problem() const;                  // what the demo did against the protocol ("" none)

  // Polls `done` until it holds (true) or `seconds` pass (false).
  static bool WaitFor(const std::function<bool()>& done, double seconds = 10.0);

 private:
  void Serve();
  void Greet();
  void ReadDemo();
  void Send(std::vector<uint8_t> bytes);  // with mutex_ held
  std::vector<uint8_t> SetKeyMessage(uint32_t track, uint32_t row, const TKey& key) const;

  mutable std::mutex mutex_;
  TTcpListener listener_;
  TTcpConnection demo_;
  uint16_t port_ = 0;
  std::map<std::string, std::map<uint32_t, TKey>> grid_;
  std::vector<std::string> requested_;
  std::vector<uint32_t> rowsFromDemo_;
  std::vector<uint8_t> incoming_, outgoing_;
  uint32_t cursor_ = 0;
  bool paused_ = true;
  bool listening_ = false;
  bool closeAtOnce_ = false;
  std::string problem_;
  std::atomic<bool> connected_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> closedAtOnce_{0};
  std::atomic<size_t> droppedBytes_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
