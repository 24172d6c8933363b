#include "scene/stream.h"

#include <cstdio>
#include <filesystem>
#include <memory>

TStream TStream::FromFile(const std::string& fileName) {
  // Sized once and read in one call: images of several megabytes load at disk speed.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
  if (!file) throw EStreamError("Cannot open file " + fileName, 0);
  std::vector<uint8_t> bytes;
  std::error_code error;
  const auto size = std::filesystem::file_size(fileName, error);  // fails for directories
  if (!error && size > 0) bytes.resize(size_t(size));
  size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.get());
  bytes.resize(got);
  // Streams that cannot tell their size (pipes) are read in pieces.
  uint8_t piece[65536];
  while (size_t n = std::fread(piece, 1, sizeof piece, file.get())) bytes.insert(bytes.end(), piece, piece + n);
  if (std::ferror(file.get())) throw EStreamError("Cannot open file " + fileName, 0);
  return TStream(std::move(bytes), fileName);
}

void TStream::Read(void* destination, size_t count) {
  if (count > Remaining()) Fail();
  if (count) std::memcpy(destination, bytes_.data() + position_, count);
  position_ += count;
}
