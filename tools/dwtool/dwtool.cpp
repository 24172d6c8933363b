// dwtool: entry point and the table of subcommands.
#include "tools/dwtool/dwtool.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

static std::vector<DwtoolCommand>& CommandTable() {
  // A function-local static is built on first use, so registrations from other files' static
  // initialisers work in whatever order those files are initialised.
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

namespace {

// The code point of the well-formed UTF-8 sequence at text[at], and its length; 0 when
// the bytes there are no such sequence (a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF, or a sequence cut short).
size_t Utf8Sequence(std::string_view text, size_t at, uint32_t& codePoint) {
  const auto byte = [&](size_t i) { return uint8_t(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // Lead bytes above 0xF4 would encode past U+10FFFF; the length test must come before the loop
  // reads the continuation bytes.
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 82 AC gives
  // 2, then 0x82, then 0x20AC.
  codePoint = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    codePoint = codePoint << 6 | (byte(at + i) & 0x3F);
  }
  // Indexed by length: the least code point that needs that many bytes, so C0 80, which decodes to
  // 0, is refused as overlong.
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint < 0xE000)) return 0;
  return length;
}

void AppendEscape(std::string& out, uint32_t unit) {
  // Room for the backslash, the u, four digits and the NUL; the caller splits code points above
  // 0xFFFF first.
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(unit));
  out += escaped;
}

}  // namespace

std::string DwtoolJsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const uint8_t c = uint8_t(text[i]);
    uint32_t codePoint = 0;
    size_t length = c >= 0x80 ? Utf8Sequence(text, i, codePoint) : 1;
    if (length == 0) {  // a byte that is no UTF-8: shown as the Latin-1 character
      codePoint = c;
      length = 1;
    } else if (c < 0x80) {
      codePoint = c;
    }
    // Only one byte is passed over after a failed sequence, so decoding resumes at the very next
    // byte.
    i += length;
    switch (codePoint) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (codePoint >= 0x20 && codePoint < 0x7F) {
      out += char(codePoint);
    } else if (codePoint < 0x10000) {
      AppendEscape(out, codePoint);
    } else {  // a surrogate pair
      // U+1F600 leaves 0xF600 after the subtraction: the top ten bits give D83D, the low ten DE00.
      AppendEscape(out, 0xD800 + ((codePoint - 0x10000) >> 10));
      AppendEscape(out, 0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    }
  }
  return out + "\"";
}

// Returns the usage-error code for main to pass on; the --help path ignores it and returns 0.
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
  for (const DwtoolCommand& c : DwtoolCommands()) {
    if (std::strcmp(c.Name, argv[1]) != 0) continue;
    const std::vector<std::string> args(argv + 2, argv + argc);
    // Help is looked for among all the arguments before the command runs, so it wins even where it
    // stands as an option's value.
    for (const std::string& a : args)
      if (a == "--help" || a == "-h") {
        std::printf("usage: dwtool %s %s\n", c.Name, c.Usage);
        return 0;
      }
    return c.Run(args);
  }
  std::fprintf(stderr, "dwtool: unknown command \"%s\"\n", argv[1]);
  return PrintUsage(stderr);
}
