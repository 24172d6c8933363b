// import_sandbox.h: runs a parser in a child process with a time and memory limit, so
// that a crash, a hang or a runaway allocation inside it becomes an error message.
//
//   TImportedModel model;
//   std::string error;
//   bool ok = ReadModelIsolated("engine.glb", model, error);   // assimp in a child
//   // or any parser:
//   ok = RunIsolated([&](TImportedModel& m, std::string& e) { return Parse(m, e); }, {}, model, error);
//
// The child (fork) sets RLIMIT_CPU and a memory limit (memory_limit.h), runs the
// parser and writes its result through a pipe as EncodeModel bytes; the parent decodes
// them with DecodeModel, so nothing the child sends is trusted. A child that dies by a
// signal, outlives the wall-clock limit (it is killed), runs out of memory ("the model
// is too large or damaged: ...", also when the parser caught the std::bad_alloc itself)
// or sends damaged data gives false and a message saying which. Call from a
// single-threaded program: fork copies one thread.
#pragma once

#include <functional>
#include <string>

#include "tools/import/imported_model.h"

struct TSandboxLimits {
  int CpuSeconds = 60;                   // RLIMIT_CPU of the child
  double WallSeconds = 120;              // killed after this long
  unsigned long long MemoryBytes = 4ull << 30;  // how much more memory the child may take
  TImportLimits Model;                   // sizes the result may have
};

using TModelParser = std::function<bool(TImportedModel& model, std::string& error)>;

bool RunIsolated(const TModelParser& parse, const TSandboxLimits& limits, TImportedModel& model, std::string& error);

// ReadModelWithAssimp(fileName) run through RunIsolated.
bool ReadModelIsolated(const std::string& fileName, TImportedModel& model, std::string& error,
                       const TSandboxLimits& limits = {});
