#include "platform/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM;
// The folder itself removed or moved away; the kernel then drops the watch (IN_IGNORED).
constexpr uint32_t kFolderEvents = IN_DELETE_SELF | IN_MOVE_SELF;

double SecondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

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
  folder_ = folder.empty() ? "." : folder;
  pending_.clear();
  known_.clear();
  if (!WatchFolder()) {
    error = "cannot watch \"" + folder_ + "\": " + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return false;
  }
  NoteFolderEntries(Clock::now(), false);
  return true;
}

// Every entry of the folder becomes known (its removal will be reported); `changed`:
// each also counts as changed now (a folder made again).
void FileWatch::NoteFolderEntries(Clock::time_point now, bool changed) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_, ec)) {
    const std::string name = entry.path().filename().string();
    known_.insert(name);
    if (changed && entry.is_regular_file(ec)) pending_[name] = now;
  }
}

bool FileWatch::WatchFolder() {
  watch_ = inotify_add_watch(fd_, folder_.c_str(), kFileEvents | kFolderEvents);
  return watch_ >= 0;
}

void FileWatch::Drain() {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t length = read(fd_, buffer, sizeof buffer);
    if (length <= 0) return;  // EAGAIN: nothing more for now
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->wd == watch_ && (event->mask & (kFolderEvents | IN_IGNORED))) {
        if (event->mask & IN_MOVE_SELF) inotify_rm_watch(fd_, watch_);  // a moved folder keeps its watch
        watch_ = -1;
        pending_.clear();
        event_ = FolderGone;
      } else if (event->wd == watch_ && event->len > 0) {
        pending_[event->name] = Clock::now();
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// While the folder is gone: a folder made again at its path is watched, and every file
// already in it counts as changed.
void FileWatch::LookForFolder() {
  const auto now = Clock::now();
  if (SecondsBetween(lastLook_, now) < FolderLookSeconds) return;
  lastLook_ = now;
  std::error_code ec;
  if (!fs::is_directory(folder_, ec) || !WatchFolder()) return;
  known_.clear();
  NoteFolderEntries(now, true);
  event_ = FolderBack;
}

std::vector<std::string> FileWatch::TakeSettled() {
  std::vector<std::string> settled;
  if (fd_ < 0) return settled;
  Drain();
  if (watch_ < 0) LookForFolder();
  const auto now = Clock::now();
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (SecondsBetween(it->second, now) >= QuietSeconds) {
      if (Reportable(it->first)) settled.push_back(it->first);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  return settled;
}

// Whether a quiet name is reported: anything that is there now (a link is not followed,
// so a link to a device or to nothing counts), or the removal of a name that was there.
bool FileWatch::Reportable(const std::string& name) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(fs::path(folder_) / name, ec))) {
    known_.insert(name);
    return true;
  }
  return known_.erase(name) != 0;
}

FileWatch::TFolderEvent FileWatch::TakeFolderEvent() {
  const TFolderEvent event = event_;
  event_ = FolderSame;
  return event;
}
