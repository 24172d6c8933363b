// sync_messages.h: the bytes a demo and a sync editor exchange (the GNU Rocket protocol,
// which the editors compatible with it speak too). The demo connects, sends the
// greeting "hello, synctracker!" and reads "hello, demo!"; from then on every message
// is a command byte and its payload, integers and floats big-endian:
//
//   editor to demo:  0 SET_KEY     u32 track, u32 row, f32 value, u8 interpolation
//                    1 DELETE_KEY  u32 track, u32 row
//                    3 SET_ROW     u32 row
//                    4 PAUSE       u8 (non-zero: pause)
//                    5 SAVE_TRACKS
//   demo to editor:  2 GET_TRACK   u32 length, the name's bytes (track numbers count
//                                  the requests from 0)
//                    3 SET_ROW     u32 row
//
// TSyncMessageReader turns the bytes from the editor, in whatever pieces they arrive,
// into messages, and trusts none of them: the greeting must be exact, and an unknown
// command, a track number never asked for, a value that is not a finite number, an
// unknown interpolation or a row above SyncMaxRow ends the reading with a message that
// names it (the connection is then dropped). Once it failed it stays failed.
//
//   TSyncMessageReader reader;
//   reader.SetTrackCount(3);               // tracks 0, 1, 2 were asked for
//   reader.Feed(bytes, count);
//   TSyncMessage m;
//   while (reader.Next(m) == TSyncMessageReader::Message) apply(m);
//   if (reader.Failed()) drop(reader.Error());
// Any thread; one reader per connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parts/part_params.h"

inline constexpr std::string_view SyncClientGreeting = "hello, synctracker!";
inline constexpr std::string_view SyncEditorGreeting = "hello, demo!";
inline constexpr uint16_t SyncDefaultPort = 1338;

enum class TSyncCommand : uint8_t {
  SetKey = 0,
  DeleteKey = 1,
  GetTrack = 2,
  SetRow = 3,
  Pause = 4,
  SaveTracks = 5,
};

struct TSyncMessage {
  TSyncCommand Command = TSyncCommand::SetRow;
  uint32_t Track = 0;                      // SetKey, DeleteKey
  uint32_t Row = 0;                        // SetKey, DeleteKey, SetRow
  float Value = 0;                         // SetKey
  TInterpolation Interpolation = ipStep;   // SetKey
  bool Pause = false;                      // Pause
};

class TSyncMessageReader {
 public:
  enum TResult { Message, NeedMore, Malformed };

  // Track numbers below `count` are valid (the tracks asked for so far).
  void SetTrackCount(size_t count) { trackCount_ = count; }
  void Feed(const uint8_t* data, size_t size);
  // The next whole message, NeedMore when the bytes so far end inside one (or before
  // the greeting is complete), Malformed once the stream broke the protocol.
  TResult Next(TSyncMessage& message);
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  bool Greeted() const { return greeted_; }

 private:
  TResult Fail(std::string what);
  size_t Available() const { return buffer_.size() - read_; }
  uint32_t U32(size_t at) const;
  std::string Where() const;

  std::vector<uint8_t> buffer_;
  size_t read_ = 0;         // bytes of buffer_ already taken
  uint64_t offset_ = 0;     // bytes taken before buffer_'s start, for messages
  size_t trackCount_ = 0;
  bool greeted_ = false;
  std::string error_;
};

// The demo's messages, as bytes.
std::vector<uint8_t> SyncGetTrackMessage(std::string_view name);
std::vector<uint8_t> SyncSetRowMessage(uint32_t row);
