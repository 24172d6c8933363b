#include "platform/unnamed_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/posix_io.h"

namespace fs = std::filesystem;

namespace {

std::string Reason() { return std::strerror(errno); }

std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

// "<folder>/.<stem>.partial-<pid><ext>": hidden, and with the final extension, so tools
// that choose a format by the name still do.
std::string FallbackPath(const std::string& finalPath) {
  const fs::path p(finalPath);
  const std::string name = "." + p.stem().string() + ".partial-" + std::to_string(getpid()) + p.extension().string();
  return (fs::path(FolderOf(finalPath)) / name).string();
}

// The file `path` names once symbolic links in its last part are followed (a relative
// link from the link's own folder), so saving through a link replaces what it points
// to. A link that points nowhere names the file it would point to.
fs::path FollowLinks(const std::string& path) {
  constexpr int kMostLinks = 40;  // as the kernel allows in one lookup
  fs::path at = path;
  for (int i = 0; i < kMostLinks; ++i) {
    std::error_code ec;
    if (!fs::is_symlink(at, ec)) break;
    const fs::path target = fs::read_symlink(at, ec);
    if (ec) break;
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return at;
}

}  // namespace

// The browser's file system lives in memory already and has no memfd_create: there the
// file is made under /tmp and unlinked at once, which leaves it just as nameless.
static int NamelessFile(const char* name) {
#if defined(__EMSCRIPTEN__)
  static int serial = 0;
  const std::string path = "/tmp/" + std::string(name) + "." + std::to_string(++serial);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) unlink(path.c_str());
  return fd;
#else
  return memfd_create(name, MFD_CLOEXEC);
#endif
}

int MemoryFile(const char* name, const std::vector<uint8_t>& bytes, std::string& error) {
  const int fd = NamelessFile(name);
  if (fd < 0) {
    error = "cannot make an in-memory file: " + Reason();
    return -1;
  }
  if (!WriteAll(fd, bytes.data(), bytes.size()) || lseek(fd, 0, SEEK_SET) != 0) {
    error = "cannot fill an in-memory file: " + Reason();
    close(fd);
    return -1;
  }
  return fd;
}

TUnnamedFile::~TUnnamedFile() { Discard(); }

bool TUnnamedFile::Create(const std::string& finalPath, std::string& error) {
  Discard();
  finalPath_ = FollowLinks(finalPath).string();
  struct stat there {};
  if (stat(finalPath_.c_str(), &there) == 0) {
    if (S_ISDIR(there.st_mode)) {
      error = "it is a folder, not a file";
      return false;
    }
    if (!S_ISREG(there.st_mode)) {
      error = "it is not a regular file";
      return false;
    }
  }
  const std::string folder = FolderOf(finalPath_);
  fd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ >= 0) return true;
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    fallbackPath_ = FallbackPath(finalPath_);
    fd_ = open(fallbackPath_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    fallbackPath_.clear();
  }
  error = "cannot write into the folder \"" + folder + "\": " + Reason();
  return false;
}

bool TUnnamedFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = "nothing to save as \"" + finalPath_ + "\"";
    return false;
  }
  // The file it replaces keeps its permission bits.
  struct stat there {};
  if (stat(finalPath_.c_str(), &there) == 0 && S_ISREG(there.st_mode) && fchmod(fd_, there.st_mode & 07777) != 0) {
    error = "cannot give \"" + finalPath_ + "\" its permissions: " + Reason();
    return false;
  }
  std::string named = fallbackPath_;
  if (named.empty()) {
    // A nameless file can only be linked to a free name: link it under a hidden one,
    // then move that over the final path in one step.
    named = FallbackPath(finalPath_);
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    unlink(named.c_str());
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      error = "cannot save \"" + finalPath_ + "\": " + Reason();
      return false;
    }
  }
  if (std::rename(named.c_str(), finalPath_.c_str()) != 0) {
    error = "cannot save \"" + finalPath_ + "\": " + Reason();
    unlink(named.c_str());
    return false;
  }
  fallbackPath_.clear();
  close(fd_);
  fd_ = -1;
  return true;
}

void TUnnamedFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!fallbackPath_.empty()) unlink(fallbackPath_.c_str());
  fallbackPath_.clear();
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string& error) {
  TUnnamedFile file;
  std::string why;
  if (!file.Create(path, why)) {
    error = path + ": cannot create file: " + why;
    return false;
  }
  if (!WriteAll(file.Fd(), data, size)) {
    error = path + ": write failed: " + std::strerror(errno) + "; nothing was saved under that name";
    return false;
  }
  if (!file.Commit(why)) {
    error = path + ": " + why;
    return false;
  }
  return true;
}
