#include "tests/support/sync_editor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

void PutU32(std::vector<uint8_t>& bytes, uint32_t value) {
  bytes.push_back(uint8_t(value >> 24));
  bytes.push_back(uint8_t(value >> 16));
  bytes.push_back(uint8_t(value >> 8));
  bytes.push_back(uint8_t(value));
}

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

TTestSyncEditor::TTestSyncEditor(uint16_t port) : port_(port) {
  if (!Listen()) throw std::runtime_error("the test editor cannot listen: " + problem_);
  thread_ = std::thread([this] { Serve(); });
}

TTestSyncEditor::~TTestSyncEditor() {
  stop_ = true;
  thread_.join();
}

bool TTestSyncEditor::Listen() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string error;
  listening_ = listener_.Listen("127.0.0.1", port_, error);
  if (!listening_) {
    problem_ = error;
    return false;
  }
  port_ = listener_.Port();
  return true;
}

void TTestSyncEditor::Quit() {
  Disconnect();
  std::lock_guard<std::mutex> lock(mutex_);
  listener_.Close();
  listening_ = false;
}

void TTestSyncEditor::CloseAtOnce(bool close) {
  std::lock_guard<std::mutex> lock(mutex_);
  closeAtOnce_ = close;
}

void TTestSyncEditor::Disconnect() {
  std::lock_guard<std::mutex> lock(mutex_);
  demo_.Close();
  connected_ = false;
  incoming_.clear();
  outgoing_.clear();
}

std::vector<uint8_t> TTestSyncEditor::SetKeyMessage(uint32_t track, uint32_t row, const TKey& key) const {
  std::vector<uint8_t> bytes{0};
  PutU32(bytes, track);
  PutU32(bytes, row);
  uint32_t bits;
  std::memcpy(&bits, &key.Value, 4);
  PutU32(bytes, bits);
  bytes.push_back(key.Interpolation);
  return bytes;
}

void TTestSyncEditor::Send(std::vector<uint8_t> bytes) {
  if (connected_) outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end());
}

void TTestSyncEditor::SetKey(const std::string& track, uint32_t row, float value, uint8_t interpolation) {
  std::lock_guard<std::mutex> lock(mutex_);
  const TKey key{value, interpolation};
  grid_[track][row] = key;
  const auto asked = std::find(requested_.begin(), requested_.end(), track);
  if (asked != requested_.end()) Send(SetKeyMessage(uint32_t(asked - requested_.begin()), row, key));
}

void TTestSyncEditor::DeleteKey(const std::string& track, uint32_t row) {
  std::lock_guard<std::mutex> lock(mutex_);
  grid_[track].erase(row);
  const auto asked = std::find(requested_.begin(), requested_.end(), track);
  if (asked == requested_.end()) return;
  std::vector<uint8_t> bytes{1};
  PutU32(bytes, uint32_t(asked - requested_.begin()));
  PutU32(bytes, row);
  Send(bytes);
}

void TTestSyncEditor::SetRow(uint32_t row) {
  std::lock_guard<std::mutex> lock(mutex_);
  cursor_ = row;
  std::vector<uint8_t> bytes{3};
  PutU32(bytes, row);
  Send(bytes);
}

void TTestSyncEditor::Pause(bool paused) {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = paused;
  Send({4, uint8_t(paused ? 1 : 0)});
}

void TTestSyncEditor::SaveTracks() {
  std::lock_guard<std::mutex> lock(mutex_);
  Send({5});
}

void TTestSyncEditor::SendRaw(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  Send(bytes);
}

std::vector<std::string> TTestSyncEditor::Requested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requested_;
}

std::vector<uint32_t> TTestSyncEditor::RowsFromDemo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rowsFromDemo_;
}

std::string TTestSyncEditor::Problem() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return problem_;
}

bool TTestSyncEditor::WaitFor(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The demo's greeting (taken from incoming_), the editor's answer, then its pause and
// cursor. Bytes that came with the greeting are dropped, as the real editor drops them.
void TTestSyncEditor::Greet() {
  const std::string expected = "hello, synctracker!";
  if (incoming_.size() < expected.size()) return;
  const std::string greeting(incoming_.begin(), incoming_.begin() + std::ptrdiff_t(expected.size()));
  if (greeting != expected) {
    problem_ = "the demo greeted with \"" + greeting + "\"";
    demo_.Close();
    return;
  }
  droppedBytes_ += incoming_.size() - expected.size();
  incoming_.clear();
  const std::string answer = "hello, demo!";
  if (closeAtOnce_) {
    std::string error;
    demo_.Write(answer.data(), answer.size(), error);
    demo_.Close();
    ++closedAtOnce_;
    return;
  }
  requested_.clear();
  connected_ = true;
  ++connections_;
  Send(std::vector<uint8_t>(answer.begin(), answer.end()));
  Send({4, uint8_t(paused_ ? 1 : 0)});
  std::vector<uint8_t> row{3};
  PutU32(row, cursor_);
  Send(row);
}

// GET_TRACK: u32 length and the name, answered with the track's keys; SET_ROW: u32 row.
void TTestSyncEditor::ReadDemo() {
  uint8_t buffer[4096];
  std::string error;
  const long got = demo_.Read(buffer, sizeof buffer, error);
  if (got < 0) {
    connected_ = false;
    return;
  }
  incoming_.insert(incoming_.end(), buffer, buffer + got);
  if (!connected_) {
    Greet();
    return;  // what came with the greeting is gone; requests count from the next read
  }
  size_t at = 0;
  for (;;) {
    const size_t left = incoming_.size() - at;
    if (left == 0) break;
    const uint8_t command = incoming_[at];
    if (command == 2) {
      if (left < 5) break;
      const uint32_t length = GetU32(&incoming_[at + 1]);
      if (length > 4096) {
        problem_ = "a track name of " + std::to_string(length) + " bytes";
        break;
      }
      if (left < 5 + length) break;
      const std::string name(incoming_.begin() + std::ptrdiff_t(at + 5), incoming_.begin() + std::ptrdiff_t(at + 5 + length));
      requested_.push_back(name);
      for (const auto& [row, key] : grid_[name]) Send(SetKeyMessage(uint32_t(requested_.size() - 1), row, key));
      at += 5 + length;
    } else if (command == 3) {
      if (left < 5) break;
      rowsFromDemo_.push_back(GetU32(&incoming_[at + 1]));
      at += 5;
    } else {
      problem_ = "the demo sent the command " + std::to_string(command);
      demo_.Close();
      connected_ = false;
      return;
    }
  }
  incoming_.erase(incoming_.begin(), incoming_.begin() + std::ptrdiff_t(at));
}

void TTestSyncEditor::Serve() {
  while (!stop_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::string error;
      if (demo_.State() != TTcpConnection::TState::Open) {
        connected_ = false;
        if (listening_ && listener_.Accept(demo_, 0.005, error)) {
          incoming_.clear();
          outgoing_.clear();
        }
      } else {
        ReadDemo();
        if (!outgoing_.empty() && demo_.State() == TTcpConnection::TState::Open) {
          const long put = demo_.Write(outgoing_.data(), outgoing_.size(), error);
          if (put > 0) outgoing_.erase(outgoing_.begin(), outgoing_.begin() + put);
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
