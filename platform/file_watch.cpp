#include "platform/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

FileWatch::~FileWatch() {
  if (fd_ >= 0) close(fd_);
}

bool FileWatch::Open(const std::string& folder, std::string& error) {
  if (fd_ >= 0) close(fd_);
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    error = std::string("cannot watch files: ") + std::strerror(errno);
    return false;
  }
  const std::string dir = folder.empty() ? "." : folder;
  folder_ = dir;
  if (inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY) < 0) {
    error = "cannot watch \"" + dir + "\": " + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

void FileWatch::Drain() {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t length = read(fd_, buffer, sizeof buffer);
    if (length <= 0) return;  // EAGAIN: nothing more for now
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0) pending_[event->name] = Clock::now();
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

std::vector<std::string> FileWatch::TakeSettled() {
  std::vector<std::string> settled;
  if (fd_ < 0) return settled;
  Drain();
  const auto now = Clock::now();
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (std::chrono::duration<double>(now - it->second).count() >= QuietSeconds) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(std::filesystem::path(folder_) / it->first, ec))
        settled.push_back(it->first);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  return settled;
}
