// dwtool: entry point and the table of subcommands.
#include "tools/dwtool/dwtool.h"

#include <cstdio>
#include <cstring>

static std::vector<DwtoolCommand>& CommandTable() {
  static std::vector<DwtoolCommand> table;  // filled before main by DWTOOL_COMMAND
  return table;
}

bool DwtoolRegister(const DwtoolCommand& command) {
  CommandTable().push_back(command);
  return true;
}

const std::vector<DwtoolCommand>& DwtoolCommands() { return CommandTable(); }

int DwtoolUsageError(const char* name, std::string_view problem) {
  if (!problem.empty()) std::fprintf(stderr, "dwtool %s: %.*s\n", name, int(problem.size()), problem.data());
  for (const DwtoolCommand& c : DwtoolCommands())
    if (std::strcmp(c.Name, name) == 0) std::fprintf(stderr, "usage: dwtool %s %s\n", c.Name, c.Usage);
  return 2;
}

std::string DwtoolJsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

static int PrintUsage(FILE* to) {
  std::fprintf(to, "usage: dwtool <command> [arguments]\ncommands:\n");
  for (const DwtoolCommand& c : DwtoolCommands()) std::fprintf(to, "  %s %s\n", c.Name, c.Usage);
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) return PrintUsage(stderr);
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  for (const DwtoolCommand& c : DwtoolCommands())
    if (std::strcmp(c.Name, argv[1]) == 0) return c.Run(std::vector<std::string>(argv + 2, argv + argc));
  std::fprintf(stderr, "dwtool: unknown command \"%s\"\n", argv[1]);
  return PrintUsage(stderr);
}
