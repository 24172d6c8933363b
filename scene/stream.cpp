#include "scene/stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// "Cannot open file /full/path/name: reason": the full path shows which folder was
// searched, the reason whether the file is missing, unreadable or something else.
[[noreturn]] void FailToOpen(const std::string& fileName, const std::string& reason) {
  std::error_code error;
  fs::path full = fs::absolute(fileName, error);
  throw EStreamError("Cannot open file " + (error ? fileName : full.lexically_normal().string()) + ": " + reason, 0);
}

}  // namespace

TStream TStream::FromFile(const std::string& fileName) {
  // Only regular files: a name from a scene file that points at a device or a pipe
  // (/dev/zero, a FIFO) would otherwise be read without end, or block in the open.
  std::error_code error;
  const fs::file_status status = fs::status(fileName, error);
  if (status.type() == fs::file_type::not_found) FailToOpen(fileName, std::strerror(ENOENT));
  if (error) FailToOpen(fileName, error.message());
  if (fs::is_directory(status)) FailToOpen(fileName, "it is a folder");
  if (!fs::is_regular_file(status)) FailToOpen(fileName, "it is not a regular file");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
  if (!file) FailToOpen(fileName, std::strerror(errno));
  // Sized once and read in one call: images of several megabytes load at disk speed.
  const auto size = fs::file_size(fileName, error);
  std::vector<uint8_t> bytes(error ? 0 : size_t(size));
  errno = 0;
  const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (got != bytes.size() || std::ferror(file.get()))
    FailToOpen(fileName, errno ? std::strerror(errno) : "it got shorter while it was read");
  return TStream(std::move(bytes), fileName);
}

void TStream::Read(void* destination, size_t count) {
  if (count > Remaining()) Fail();
  if (count) std::memcpy(destination, bytes_.data() + position_, count);
  position_ += count;
}
