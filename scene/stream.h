// stream.h: the byte stream scene files are read from.
//
// TStream holds a whole file (or any byte buffer) in memory and reads it front to
// back in little-endian order. Reading past the end raises EStreamError("Stream read
// error") carrying the offset where the read started; TStream::FromFile raises
// EStreamError("Cannot open file <full path>: <reason>") when the file cannot be read
// (the reason is the system's, or that the name is a folder or no regular file).
// Whoever reports a read error to the user adds the file name (TStream::Name).
//
// Bulk reads (ReadArray) copy straight into the caller's storage; check Remaining()
// before allocating for a count read from the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

class EStreamError : public std::runtime_error {
 public:
  EStreamError(const std::string& message, size_t offset)
      : std::runtime_error(message), offset_(offset) {}
  size_t Offset() const { return offset_; }

 private:
  size_t offset_;
};

class TStream {
 public:
  TStream() = default;
  explicit TStream(std::vector<uint8_t> bytes, std::string name = "")
      : bytes_(std::move(bytes)), name_(std::move(name)) {}
  static TStream FromFile(const std::string& fileName);

  const std::string& Name() const { return name_; }
  size_t Size() const { return bytes_.size(); }
  size_t Position() const { return position_; }
  size_t Remaining() const { return bytes_.size() - position_; }
  const uint8_t* Data() const { return bytes_.data(); }
  // Moves to `position`; a position beyond the end is clamped to the end.
  void Seek(size_t position) { position_ = position < bytes_.size() ? position : bytes_.size(); }

  void Read(void* destination, size_t count);
  int32_t ReadInt32() { return ReadValue<int32_t>(); }
  uint32_t ReadUInt32() { return ReadValue<uint32_t>(); }
  float ReadFloat() { return ReadValue<float>(); }

  // Reads count values of a trivially copyable type straight into `out`.
  template <typename T>
  void ReadArray(T* out, size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (count > Remaining() / sizeof(T)) Fail();
    Read(out, count * sizeof(T));
  }

  [[noreturn]] void Fail() const { throw EStreamError("Stream read error", position_); }

 private:
  template <typename T>
  T ReadValue() {
    T value;
    Read(&value, sizeof value);
    return value;
  }

  std::vector<uint8_t> bytes_;
  std::string name_;
  size_t position_ = 0;
};

// The writing side, for tools and tests: appends little-endian values to a buffer.
class TStreamWriter {
 public:
  template <typename T>
  void Write(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    WriteBytes(&value, sizeof value);
  }
  void WriteBytes(const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
  }
  size_t Size() const { return bytes_.size(); }
  std::vector<uint8_t>& Bytes() { return bytes_; }
  // Overwrites a 32-bit value written earlier (chunk sizes are known only at the end).
  void Patch32(size_t offset, uint32_t value) { std::memcpy(&bytes_[offset], &value, 4); }

 private:
  std::vector<uint8_t> bytes_;
};
