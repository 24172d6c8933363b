// dwtool.h: how a dwtool subcommand plugs in.
//
// Each subcommand lives in its own dwtool_<name>.cpp and registers itself:
//
//   static int RunImage(const std::vector<std::string>& args) { ... return 0; }
//   DWTOOL_COMMAND("image", "FILE [--size WxH] [--raw OUT]", RunImage);
//
// `args` are the words after the subcommand's name; `dwtool NAME --help` prints the
// usage line to stdout without running the command. Exit codes: 0 success, 1 the
// operation failed, 2 usage error (DwtoolUsageError prints the usage line to stderr
// and returns 2). Results go to stdout as one JSON object; diagnostics to stderr.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct DwtoolCommand {
  const char* Name;
  const char* Usage;  // the arguments after the name
  int (*Run)(const std::vector<std::string>& args);
};

// Adds `command` to the table; used through DWTOOL_COMMAND at static initialisation.
bool DwtoolRegister(const DwtoolCommand& command);
const std::vector<DwtoolCommand>& DwtoolCommands();

// Prints "usage: dwtool <name> <usage>" (after `problem`, when given) to stderr; returns 2.
int DwtoolUsageError(const char* name, std::string_view problem = {});

// `text` as a JSON string literal of plain ASCII, quotes included. Names in scene files
// are arbitrary bytes: well-formed UTF-8 becomes \u escapes of its characters, any
// other byte the escape of its Latin-1 character, and control characters and DEL are
// escaped, so the output is valid JSON whatever the bytes.
std::string DwtoolJsonString(std::string_view text);

class WsHeadlessContext;

// A current OpenGL context on a headless surface of width x height, for commands that
// paint or that load scene files (lights and embedded textures make GL calls while they
// are read). Throws std::runtime_error saying what could not be made.
class DwtoolHeadlessContext {
 public:
  DwtoolHeadlessContext(int width, int height);
  ~DwtoolHeadlessContext();
  DwtoolHeadlessContext(const DwtoolHeadlessContext&) = delete;
  DwtoolHeadlessContext& operator=(const DwtoolHeadlessContext&) = delete;

 private:
  std::unique_ptr<WsHeadlessContext> context_;
};

#define DWTOOL_COMMAND(name, usage, run) \
  [[maybe_unused]] static const bool dwtool_registered_##run = DwtoolRegister({name, usage, run})
