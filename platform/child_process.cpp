#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/posix_io.h"

extern char** environ;

TChildProcess::~TChildProcess() { Finish(); }

namespace {

// The first descriptor a passed one gets in the child.
constexpr int kFirstPassedFd = 3;
// Where the passed descriptors wait before they are moved to 3, 4, …: above any target,
// so moving one never overwrites another.
constexpr int kParkedFdFloor = 64;
// 1 MiB: the most an unprivileged process may ask for by default (/proc/sys/fs/pipe-max-size).
constexpr int kPipeBytes = 1 << 20;

void CloseAll(const std::vector<int>& fds) {
  for (int fd : fds) close(fd);
}

// True while `pid` has not ended; the child is left to be reaped by waitpid.
bool StillRunning(pid_t pid) {
  siginfo_t info = {};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

}  // namespace

bool TChildProcess::Start(const std::vector<std::string>& argv, std::string& error,
                          const std::vector<int>& passedFds) {
  Finish();
  if (argv.empty()) {
    error = "no program given";
    return false;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  // A frame of video is megabytes: a larger pipe lets it through in a few writes
  // instead of one wake-up of each side per 64 KiB. Best effort; the default works too.
  fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdin is the pipe's read end; dup2 clears close-on-exec on the copy.
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  std::vector<int> parked;
  for (size_t i = 0; i < passedFds.size(); ++i) {
    const int copy = fcntl(passedFds[i], F_DUPFD_CLOEXEC, kParkedFdFloor);
    if (copy < 0) {
      error = std::string("cannot hand a file to the child: ") + std::strerror(errno);
      CloseAll(parked);
      CloseAll({fds[0], fds[1]});
      posix_spawn_file_actions_destroy(&actions);
      return false;
    }
    parked.push_back(copy);
    posix_spawn_file_actions_adddup2(&actions, copy, kFirstPassedFd + static_cast<int>(i));
  }

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // A process group of its own: Ctrl+C in the terminal reaches this program, which
  // then ends the child's input in order, instead of cutting the child off mid-file.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  CloseAll(parked);
  if (rc != 0) {
    close(fds[1]);
    error = "cannot start \"" + argv[0] + "\": " + std::strerror(rc);
    if (rc == ENOENT) error += " (is it installed and on PATH?)";
    return false;
  }
  pid_ = pid;
  stdinFd_ = fds[1];
  return true;
}

bool TChildProcess::Write(const void* data, size_t size) {
  if (stdinFd_ < 0) return false;
  // A reader that has gone away must give an error, not end this process.
  signal(SIGPIPE, SIG_IGN);
  return WriteAll(stdinFd_, data, size);
}

int TChildProcess::Finish() {
  if (stdinFd_ >= 0) {
    close(stdinFd_);
    stdinFd_ = -1;
  }
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  pid_ = -1;
  if (done < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int TChildProcess::Finish(const std::function<bool()>& stop) {
  if (stdinFd_ >= 0) {
    close(stdinFd_);
    stdinFd_ = -1;
  }
  const timespec pause = {0, 20 * 1000 * 1000};
  while (pid_ > 0 && StillRunning(pid_)) {
    if (stop()) {
      kill(pid_, SIGKILL);
      break;
    }
    nanosleep(&pause, nullptr);
  }
  return Finish();
}

void TChildProcess::Stop() {
  if (pid_ > 0) kill(pid_, SIGKILL);
  Finish();
}
