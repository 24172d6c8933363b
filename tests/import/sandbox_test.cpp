// The parser's child process: whatever happens inside it, the caller gets a model or
// a message, never a crash or a hang.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "tools/import/import_sandbox.h"

namespace {

// Hands RunIsolated one parser for each way a parser can end and checks what comes back. A success
// must return true with the one-node model; in every other case the call must return false with an
// error that contains the case's text. The memory and node limits are the same for all cases,
// while the two time limits are set from the case before each run.
TImportedModel OneNodeModel() {
  TImportedModel m;
  m.Nodes.push_back({"root", -1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {}});
  return m;
}

// A case that leaves out the last fields gets their defaults, so it names a time limit only where
// that limit should end it. The sleeper uses no processor time, so only its 1 second of wall time
// can stop it.
struct TSandboxCase {
  const char* What;
  TModelParser Parse;
  const char* Expected;  // in the error; null: success
  double WallSeconds = 60;  // well above the processor-time limit, on a busy machine too
  int CpuSeconds = 10;
};

TEST(Sandbox, TurnsEveryWayAParserEndsIntoAResultOrAMessage) {
  TSandboxLimits limits;
  limits.MemoryBytes = 512ull << 20;
  const std::vector<TSandboxCase> cases = {
      {"success", [](TImportedModel& m, std::string&) { m = OneNodeModel(); return true; }, nullptr},
      {"the parser's own refusal", [](TImportedModel&, std::string& e) { e = "Unexpected end of file"; return false; },
       "Unexpected end of file"},
      {"crash", [](TImportedModel&, std::string&) { std::raise(SIGSEGV); return true; }, "crashed"},
      {"abort", [](TImportedModel&, std::string&) { std::abort(); return true; }, "crashed"},
      {"endless loop", [](TImportedModel&, std::string&) {
         // The empty asm counts as a side effect; without it the compiler may assume that the loop
         // ends and remove it.
         for (;;) asm volatile("");
         return true;
       },
       "processor time", 60, 1},
      {"sleeps forever", [](TImportedModel&, std::string&) { for (;;) pause(); return true; }, "was stopped", 1},
      {"runaway allocation",
       [](TImportedModel&, std::string&) {
         std::vector<std::vector<char>> hog;
         // Filling with 1 touches the memory, so it is really used. At 64 MB a round, the eighth
         // block cannot fit into 512 MB.
         for (;;) hog.emplace_back(64 << 20, 1);
         return true;
       },
       "the model is too large or damaged: reading it needs more than 512 MB"},
      {"a parser that reports its failed allocation as any other error, as assimp does",
       [](TImportedModel&, std::string& e) {
         try {
           std::vector<std::vector<char>> hog;
           for (;;) hog.emplace_back(64 << 20, 1);
         } catch (const std::exception& failure) {
           e = failure.what();  // "std::bad_alloc"
         }
         return false;
       },
       "the model is too large or damaged"},
      {"a result beyond the limits",
       [](TImportedModel& m, std::string&) {
         m = OneNodeModel();
         // Five nodes against a limit of 4. The copies become children of node 0, so the tree has
         // one root and only its size is at fault.
         m.Nodes.resize(5, m.Nodes[0]);
         for (size_t i = 1; i < m.Nodes.size(); ++i) m.Nodes[i].Parent = 0;
         return true;
       },
       "too large"},
  };
  limits.Model.Nodes = 4;
  for (const TSandboxCase& c : cases) {
    TImportedModel model;
    std::string error;
    limits.WallSeconds = c.WallSeconds;
    limits.CpuSeconds = c.CpuSeconds;
    bool ok = RunIsolated(c.Parse, limits, model, error);
    if (!c.Expected) {
      EXPECT_TRUE(ok) << c.What << ": " << error;
      EXPECT_EQ(model.Nodes.size(), 1u) << c.What;
    } else {
      EXPECT_FALSE(ok) << c.What;
      EXPECT_NE(error.find(c.Expected), std::string::npos) << c.What << ": " << error;
    }
  }
}

}  // namespace
