// file_watch.h: which files of a folder changed, for reloading assets while a demo runs
// (Linux inotify).
//
//   FileWatch watch;
//   if (!watch.Open("data", error)) report(error);
//   for (const std::string& name : watch.TakeSettled()) reload(name);   // each frame
//
// A file counts as changed when it is written and closed, moved or created into the
// folder; it is reported (by its plain name, once) only after it has been quiet for
// QuietSeconds and only if it is still there, so an editor that truncates, writes and
// renames a temporary file over it yields one report of the finished file. Main thread
// only.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

class FileWatch {
 public:
  static constexpr double QuietSeconds = 0.3;

  FileWatch() = default;
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Starts watching `folder` ("" is the current directory). False with the reason in
  // `error` when it cannot.
  bool Open(const std::string& folder, std::string& error);
  // The files whose last change is at least QuietSeconds old, each once.
  std::vector<std::string> TakeSettled();

 private:
  using Clock = std::chrono::steady_clock;
  void Drain();

  int fd_ = -1;
  std::string folder_;
  std::map<std::string, Clock::time_point> pending_;  // name → time of its last change
};
