#include "platform/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

std::string TooLarge(const std::string& path, uint64_t size, uint64_t limit, const std::string& what) {
  return path + ": is " + (size > limit ? FormatByteSize(size) : "larger than " + FormatByteSize(limit)) +
         ", more than the " + FormatByteSize(limit) + " " + (what.empty() ? "a file" : what) + " may have";
}

// Checks an open descriptor; the same checks serve CheckUserFile and the read, so a
// file swapped between the two is still checked.
bool CheckOpenFile(int fd, const std::string& path, uint64_t limit, const std::string& what, std::string& error) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    const std::string kind = KindOf(info.st_mode);
    error = path + ": is " + kind + (kind.rfind("not", 0) == 0 ? "" : ", not a regular file");
    return false;
  }
  if (uint64_t(info.st_size) > limit) {
    error = TooLarge(path, uint64_t(info.st_size), limit, what);
    return false;
  }
  return true;
}

// Opens without waiting for a FIFO's writer or a device; -1 with the message in `error`.
int OpenForReading(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) error = path + ": " + std::strerror(errno);
  return fd;
}

// Reads the whole file, or its first `count` bytes when `count` is given.
template <typename Bytes>
bool ReadInto(const std::string& path, uint64_t limit, const std::string& what, Bytes& bytes, std::string& error,
              uint64_t count = UINT64_MAX) {
  bytes.clear();
  const int fd = OpenForReading(path, error);
  if (fd < 0) return false;
  bool ok = CheckOpenFile(fd, path, limit, what, error);
  if (ok) {
    // Regular files never block, so the descriptor can go back to blocking reads.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char buffer[65536];
    while (uint64_t(bytes.size()) < count) {
      const ssize_t got = read(fd, buffer, size_t(std::min<uint64_t>(sizeof buffer, count - bytes.size())));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = path + ": cannot be read: " + std::strerror(errno);
        ok = false;
        break;
      }
      if (got == 0) break;
      if (uint64_t(bytes.size()) + uint64_t(got) > limit) {
        error = TooLarge(path, uint64_t(bytes.size()) + uint64_t(got), limit, what);
        ok = false;
        break;
      }
      bytes.insert(bytes.end(), buffer, buffer + got);
    }
  }
  close(fd);
  if (!ok) bytes.clear();
  return ok;
}

}  // namespace

bool CheckUserFile(const std::string& path, uint64_t limit, const std::string& what, std::string& error) {
  const int fd = OpenForReading(path, error);
  if (fd < 0) return false;
  const bool ok = CheckOpenFile(fd, path, limit, what, error);
  close(fd);
  return ok;
}

bool ReadUserFile(const std::string& path, uint64_t limit, const std::string& what, std::string& bytes,
                  std::string& error) {
  return ReadInto(path, limit, what, bytes, error);
}

bool ReadUserFile(const std::string& path, uint64_t limit, const std::string& what, std::vector<uint8_t>& bytes,
                  std::string& error) {
  return ReadInto(path, limit, what, bytes, error);
}

bool ReadUserFileStart(const std::string& path, uint64_t limit, const std::string& what, size_t count,
                       std::vector<uint8_t>& bytes, std::string& error) {
  return ReadInto(path, limit, what, bytes, error, count);
}

std::string FormatByteSize(uint64_t bytes) {
  static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  double value = double(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  if (value == double(uint64_t(value)))
    std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
  else
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}
