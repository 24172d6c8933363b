// shell.h: running a command line through the shell from a test, for checks that drive
// the real program (or a script) as a user types it.
//
//   const TRun run = Shell(exe + " --frames " + Quote(dir) + " --to 1");
//   EXPECT_EQ(run.Code, 0) << run.Output;
//
// Quote makes any path one word of a POSIX shell's command line. Tests only: the command
// is the test's own, never input from outside.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// `s` in single quotes, each single quote in it written as '\''.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct TRun {
  int Code = -1;       // the exit code; -1 when the shell could not run or was ended by a signal
  std::string Output;  // stdout and stderr together
};

inline TRun Shell(const std::string& command) {
  TRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Output.append(buffer, n);
  const int status = pclose(pipe);
  run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
