#include "tools/import/import_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#include "platform/posix_io.h"
#include "tools/import/assimp_reader.h"
#include "tools/import/memory_limit.h"

namespace {

// What the child sends: one status byte, then the bytes (model data or error text).
constexpr uint8_t kSentModel = 0;
constexpr uint8_t kSentError = 1;
constexpr uint8_t kSentOutOfMemory = 2;  // then the memory it was allowed, 8 bytes

// The child's pipe, its out-of-memory message, and whether an allocation failed in it;
// parsers (assimp among them) may catch std::bad_alloc and report it as any other
// error, so the failure is noted where it happens.
int gChildPipe = -1;
std::vector<uint8_t> gOutOfMemoryMessage;
bool gRanOutOfMemory = false;

void NoteOutOfMemory() {
  gRanOutOfMemory = true;
  throw std::bad_alloc();
}

// Called from inside the allocator when the heap grows past the limit (sanitizer builds).
void SendOutOfMemoryAndExit() {
  WriteAll(gChildPipe, gOutOfMemoryMessage.data(), gOutOfMemoryMessage.size());
  _exit(0);
}

[[noreturn]] void RunChild(const TModelParser& parse, const TSandboxLimits& limits, int out) {
  rlimit cpu{rlim_t(limits.CpuSeconds), rlim_t(limits.CpuSeconds) + 1};
  rlimit core{0, 0};
  setrlimit(RLIMIT_CPU, &cpu);
  setrlimit(RLIMIT_CORE, &core);
  // A crash in the parser is to end the child by its signal, also where a sanitizer
  // would catch it and exit instead.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(sig, SIG_DFL);
  gChildPipe = out;
  gOutOfMemoryMessage.assign(9, kSentOutOfMemory);  // made before the limit applies
  std::set_new_handler(NoteOutOfMemory);
  const uint64_t allowed = LimitMemoryGrowth(limits.MemoryBytes, SendOutOfMemoryAndExit);
  std::memcpy(&gOutOfMemoryMessage[1], &allowed, sizeof allowed);
  std::vector<uint8_t> message;
  try {
    TImportedModel model;
    std::string error;
    if (parse(model, error)) {
      message = EncodeModel(model);
      message.insert(message.begin(), kSentModel);
    } else if (gRanOutOfMemory) {
      message.swap(gOutOfMemoryMessage);
    } else {
      message.assign(error.begin(), error.end());
      message.insert(message.begin(), kSentError);
    }
  } catch (const std::bad_alloc&) {
    message.swap(gOutOfMemoryMessage);  // no allocation: there may be no memory for one
  } catch (const std::exception& e) {
    message.assign(e.what(), e.what() + std::strlen(e.what()));
    message.insert(message.begin(), kSentError);
  }
  _exit(WriteAll(out, message.data(), message.size()) ? 0 : 3);
}

std::string DeathReason(int status, bool timedOut, const TSandboxLimits& limits) {
  if (timedOut) return "gave no result within " + std::to_string(int(limits.WallSeconds)) + " s and was stopped";
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    if (sig == SIGXCPU) return "used more than " + std::to_string(limits.CpuSeconds) + " s of processor time";
    return std::string("crashed (") + strsignal(sig) + ")";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return "failed with exit code " + std::to_string(WEXITSTATUS(status));
  return {};
}

}  // namespace

bool RunIsolated(const TModelParser& parse, const TSandboxLimits& limits, TImportedModel& model, std::string& error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  pid_t child = fork();
  if (child < 0) {
    error = std::string("cannot start the parser: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (child == 0) {
    close(fds[0]);
    RunChild(parse, limits, fds[1]);
  }
  close(fds[1]);

  std::vector<uint8_t> received;
  bool timedOut = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limits.WallSeconds);
  uint8_t buffer[1 << 16];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int ready = poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.insert(received.end(), buffer, buffer + n);
  }
  close(fds[0]);
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  if (std::string death = DeathReason(status, timedOut, limits); !death.empty()) {
    error = "the parser " + death;
    return false;
  }
  if (received.empty()) {
    error = "the parser sent nothing";
    return false;
  }
  if (received[0] == kSentOutOfMemory) {
    uint64_t allowed = limits.MemoryBytes;
    if (received.size() == 1 + sizeof allowed) std::memcpy(&allowed, &received[1], sizeof allowed);
    error = "the model is too large or damaged: reading it needs more than " + std::to_string(allowed >> 20) +
            " MB of memory";
    return false;
  }
  if (received[0] == kSentError) {
    error.assign(received.begin() + 1, received.end());
    if (error.empty()) error = "the parser gave no reason";
    return false;
  }
  if (received[0] != kSentModel || !DecodeModel(received.data() + 1, received.size() - 1, model, error, limits.Model)) {
    if (error.empty()) error = "the parser sent damaged data";
    return false;
  }
  return true;
}

bool ReadModelIsolated(const std::string& fileName, TImportedModel& model, std::string& error,
                       const TSandboxLimits& limits) {
  return RunIsolated(
      [&](TImportedModel& m, std::string& e) { return ReadModelWithAssimp(fileName, m, e, limits.Model); }, limits,
      model, error);
}
