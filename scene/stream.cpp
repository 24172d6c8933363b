#include "scene/stream.h"

#include <cstdio>
#include <filesystem>
#include <memory>

TStream TStream::FromFile(const std::string& fileName) {
  // Only regular files: a name from a scene file that points at a device or a pipe
  // (/dev/zero, a FIFO) would otherwise be read without end.
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error))
    throw EStreamError("Cannot open file " + fileName, 0);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
  if (!file) throw EStreamError("Cannot open file " + fileName, 0);
  // Sized once and read in one call: images of several megabytes load at disk speed.
  const auto size = std::filesystem::file_size(fileName, error);
  std::vector<uint8_t> bytes(error ? 0 : size_t(size));
  const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (got != bytes.size() || std::ferror(file.get())) throw EStreamError("Cannot open file " + fileName, 0);
  return TStream(std::move(bytes), fileName);
}

void TStream::Read(void* destination, size_t count) {
  if (count > Remaining()) Fail();
  if (count) std::memcpy(destination, bytes_.data() + position_, count);
  position_ += count;
}
