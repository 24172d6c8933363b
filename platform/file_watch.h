// file_watch.h: which files of a folder changed, for reloading assets while a demo runs
// (Linux inotify).
//
//   FileWatch watch;
//   if (!watch.Open("data", error)) report(error);
//   for (const std::string& name : watch.TakeSettled()) reload(name);   // each frame
//   if (watch.TakeFolderEvent() == FileWatch::FolderGone) report("removed");
//
// A file counts as changed when it is written and closed, moved or created into the
// folder, removed or moved away; it is reported (by its plain name, once) only after it
// has been quiet for QuietSeconds. A name is reported whatever is there by then: a
// regular file, something else (a folder, a FIFO, a link to a device: the reader says
// what), or nothing, the last only for a name that was there before (present when the
// watch began, or reported since). So an editor that truncates, writes and renames a
// temporary file over a file yields one report of the finished file, and none of the
// temporary name; a file deleted, or replaced by a folder, is reported.
//
// The folder itself may be removed (or moved away) and made again: the watch notices,
// looks for a folder at the same path every FolderLookSeconds, and watches the new one
// once it is there, reporting each of its files as changed. Main thread only.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

class FileWatch {
 public:
  static constexpr double QuietSeconds = 0.3;
  static constexpr double FolderLookSeconds = 0.25;

  enum TFolderEvent {
    FolderSame,  // nothing happened to the folder itself
    FolderGone,  // removed or moved away: nothing is watched until it is back
    FolderBack,  // a folder is at the path again and watched
  };

  FileWatch() = default;
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Starts watching `folder` ("" is the current directory). False with the reason in
  // `error` when it cannot.
  bool Open(const std::string& folder, std::string& error);
  // The files whose last change is at least QuietSeconds old, each once.
  std::vector<std::string> TakeSettled();
  // What happened to the folder since the last call (TakeSettled notices it).
  TFolderEvent TakeFolderEvent();

 private:
  using Clock = std::chrono::steady_clock;
  void Drain();
  bool WatchFolder();
  void LookForFolder();

  int fd_ = -1;
  int watch_ = -1;  // the folder's watch; -1 while the folder is gone
  std::string folder_;
  void NoteFolderEntries(Clock::time_point now, bool changed);
  bool Reportable(const std::string& name);

  std::map<std::string, Clock::time_point> pending_;  // name → time of its last change
  std::set<std::string> known_;  // names there when last looked at: their removal is reported
  TFolderEvent event_ = FolderSame;
  Clock::time_point lastLook_{};
};
