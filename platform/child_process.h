// A child program fed through a pipe to its standard input: used to hand raw video
// frames to an encoder. The program is started from an argument vector and found on
// PATH; no shell is involved, so names with spaces or quotes need no escaping.
// Its standard output and error are the parent's; it runs in a process group of its
// own, so a Ctrl+C meant for the parent does not stop it. Main thread only.
//
//   TChildProcess child;
//   if (!child.Start({"ffmpeg", "-i", "pipe:0", ...}, error)) fail(error);
//   child.Write(bytes, size);  ...;  int status = child.Finish();
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class TChildProcess {
 public:
  TChildProcess() = default;
  ~TChildProcess();  // closes the pipe and waits for the child, if still running
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Starts argv[0] (searched on PATH). On failure returns false and names the program
  // and the reason in `error` (e.g. not installed). The descriptors in `passedFds` are
  // the child's 3, 4, … in that order (it may open them as /dev/fd/3, …); the parent
  // keeps its own.
  bool Start(const std::vector<std::string>& argv, std::string& error, const std::vector<int>& passedFds = {});
  bool Running() const { return pid_ > 0; }
  // Writes all `size` bytes to the child's standard input; false once the child has
  // stopped reading (it exited or failed). Never raises SIGPIPE.
  bool Write(const void* data, size_t size);
  // Closes the child's standard input and waits for it to end. Returns its exit code,
  // 128 + the signal number when a signal ended it, or -1 when nothing was running.
  int Finish();
  // The same, asking `stop` every few milliseconds while the child runs: once it says
  // true the child is killed (a job that must end on Ctrl+C waits this way).
  int Finish(const std::function<bool()>& stop);
  // Kills the child at once and waits for it; nothing when nothing runs.
  void Stop();

 private:
  int pid_ = -1;
  int stdinFd_ = -1;
};
