// dwtool_run.h: runs the dwtool program the suite was built with and collects what it
// printed, for tests that check the tool as a user meets it.
//
//   TToolRun run = RunDwtool({"import", "m.obj", "m.y3d"}, scratch);   // scratch: a folder for its output
//   EXPECT_EQ(run.ExitCode, 2) << run.Err;
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

struct TToolRun {
  int ExitCode = -1;  // -1: did not start or did not exit normally
  std::string Out, Err;
};

inline std::string SlurpFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs DWTOOL_PATH with `args` (no shell: any bytes pass as they are); its output goes
// through files in `scratch`, which must exist.
inline TToolRun RunDwtool(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
  const std::string out = (scratch / ".dwtool_stdout").string(), err = (scratch / ".dwtool_stderr").string();
  std::vector<std::string> words = {DWTOOL_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  TToolRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, DWTOOL_PATH, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.Out = SlurpFile(out);
  run.Err = SlurpFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}
