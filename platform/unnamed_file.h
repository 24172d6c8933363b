// Files that have no name while they are written, so nothing is left behind however
// the program ends (a crash or SIGKILL included):
//
// - MemoryFile: bytes in an anonymous in-memory file, e.g. a soundtrack handed to a
//   child process as /dev/fd/N.
// - TUnnamedFile: a file made nameless in the folder of its final path; Commit gives it
//   that name (replacing what was there) in one step, and until then the old file at
//   that path stays exactly as it was. Dropping it uncommitted discards it. A final
//   path that is a symbolic link names the link's target: the target is replaced and
//   the link stays. A file replaced keeps its permission bits (a 600 file stays 600);
//   a new one gets 666 less the umask.
//
//   TUnnamedFile video;
//   if (!video.Create("out/demo.mp4", error)) fail(error);   // the folder is checked here
//   child.Start({..., "/dev/fd/3"}, error, {video.Fd()}); ... child.Finish();
//   if (!video.Commit(error)) fail(error);
//
// On a file system without nameless files, TUnnamedFile falls back to a hidden
// "<folder>/.<name>.partial-<pid><ext>" that it removes when it is discarded (only a
// SIGKILL can leave that one behind). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A new in-memory file holding `bytes`, positioned at its start: its descriptor, or -1
// with the reason in `error`. The caller closes it.
int MemoryFile(const char* name, const std::vector<uint8_t>& bytes, std::string& error);

// Writes `size` bytes as the file `path`, whole or not at all: written without a name
// and named only once complete, so a write that fails (a full disk) leaves no truncated
// file and a file that was at that path stays as it was. False with the reason, naming
// the file.
bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string& error);

class TUnnamedFile {
 public:
  TUnnamedFile() = default;
  ~TUnnamedFile();  // discards an uncommitted file
  TUnnamedFile(const TUnnamedFile&) = delete;
  TUnnamedFile& operator=(const TUnnamedFile&) = delete;

  // Makes the nameless file beside `finalPath` (beside the file a link there points
  // to). False with the reason when the folder does not exist or cannot be written, or
  // when something other than a file is at that path (a folder, a device).
  bool Create(const std::string& finalPath, std::string& error);
  // The open descriptor (read and write), -1 before Create.
  int Fd() const { return fd_; }
  // Gives the file its final name, replacing the file there.
  bool Commit(std::string& error);
  // Drops the file; the final path is left untouched.
  void Discard();

 private:
  int fd_ = -1;
  std::string finalPath_;     // with links followed
  std::string fallbackPath_;  // set when the file system made us use a named file
};
