// user_file.h: reading a file that a user named (a demo file, a .track file, the sync
// editor's project, an asset), safely. A name can point anywhere: at a folder, a FIFO
// that nobody writes (an open would wait forever), a link to /dev/zero (a read would
// never end) or a file of gigabytes. So the file is opened without waiting, must be a
// regular file, and is read only up to a limit the caller states; anything else is
// refused at once with one message that names the file and what it is.
//
//   std::string text, error;
//   if (!ReadUserFile(path, DemoFileLimit, text, error)) fail(error);
//   // error: "demo.toml: is a FIFO, not a regular file"
//   //        "big.track: is 3.1 GiB, more than the 256 MiB a .track file may have"
//
// `what` in the messages is the caller's name for the kind of file (".track file").
// Any thread; nothing global.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Checks without reading: `path` exists, is a regular file (links followed) and holds at
// most `limit` bytes. False with the message in `error`.
bool CheckUserFile(const std::string& path, uint64_t limit, const std::string& what, std::string& error);

// Reads the whole of `path` after the checks above. The limit holds even for a file
// that grows while it is read. False with the message in `error`; `bytes` is then empty.
bool ReadUserFile(const std::string& path, uint64_t limit, const std::string& what, std::string& bytes,
                  std::string& error);
bool ReadUserFile(const std::string& path, uint64_t limit, const std::string& what, std::vector<uint8_t>& bytes,
                  std::string& error);

// The first `count` bytes of `path` (fewer when it is shorter), after the same checks: to
// look at a file's signature without reading it all.
bool ReadUserFileStart(const std::string& path, uint64_t limit, const std::string& what, size_t count,
                       std::vector<uint8_t>& bytes, std::string& error);

// "1.5 MiB", "3 KiB", "12 bytes": a size for messages.
std::string FormatByteSize(uint64_t bytes);
