/*
 * Decides whether an import may write its output, picks names for the images beside the scene, and
 * writes the whole set so that a failure can be undone. Place comes first, once for each image: it
 * looks at the disk but only reserves a name and queues the bytes. Commit then writes all queued
 * images and the scene as temporaries, moves the images in and renames the scene last, so the old
 * scene stays until its new images are there. Failed writes are raised as std::runtime_error.
 */
#include "tools/import/import_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/posix_io.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Whether the file at `path` (links followed) is a regular file holding exactly `bytes`.
bool HoldsTheSameBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  struct stat info;
  // Comparing sizes first settles most cases without reading the file. A dangling link fails in
  // stat and counts as different.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || uint64_t(info.st_size) != bytes.size()) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> there{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return there == bytes;
}

// "name_2.png" for ("name.png", 2).
std::string Numbered(const std::string& name, int number) {
  // Only the last extension moves behind the number: "a.b.png" with 3 gives "a.b_3.png".
  const fs::path p(name);
  return p.stem().string() + "_" + std::to_string(number) + p.extension().string();
}

// Writes `bytes` to a new temporary file in `target`'s folder; returns its path.
fs::path WriteTemporary(const fs::path& target, const std::vector<uint8_t>& bytes) {
  std::string pattern = (target.parent_path().empty() ? fs::path(".") : target.parent_path()) /
                        ("." + target.filename().string() + ".XXXXXX");
  // mkstemp replaces the X's inside `pattern`, which from here on is the real path. The file is in
  // the target's own folder because neither a rename nor a hard link can cross file systems.
  int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot write in the folder of " + target.string() + ": " + std::strerror(errno));
  if (!WriteAll(fd, bytes.data(), bytes.size())) {
    // Saved at once, since close and unlink may change errno.
    const int code = errno;
    close(fd);
    unlink(pattern.c_str());
    throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(code));
  }
  // The mask can only be read by setting it, so it is put back at once. mkstemp creates the file
  // for its owner alone; with a mask of 022 the mode becomes 0644.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);  // as a file made the ordinary way would be
  // Some file systems report a failed write only on close.
  if (close(fd) != 0) {
    const int code = errno;
    unlink(pattern.c_str());
    throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(code));
  }
  return pattern;
}

// Moves `temporary` to `target` only while nothing has that name.
void MoveWithoutReplacing(const fs::path& temporary, const fs::path& target) {
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
  int code = errno;
  if (code == EINVAL || code == ENOSYS) {  // a file system without the flag: a hard link refuses just as well
    if (link(temporary.c_str(), target.c_str()) == 0) {
      unlink(temporary.c_str());
      return;
    }
    // Taking over link's errno lets the EEXIST test below serve both ways of moving.
    code = errno;
  }
  if (code == EEXIST)
    throw std::runtime_error(target.string() + " appeared while the import was writing; it is left as it is");
  throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(code));
}

}  // namespace

std::string ImportTargetProblem(const std::string& inFile, const std::string& outFile) {
  if (Lower(fs::path(outFile).extension().string()) != ".y3d")
    return "the output " + Quoted(outFile) + " must be a scene file whose name ends in .y3d";
  struct stat out, in;
  if (stat(outFile.c_str(), &out) != 0) return {};  // nothing there yet
  if (S_ISDIR(out.st_mode)) return "the output " + Quoted(outFile) + " is a folder";
  if (stat(inFile.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    return "the output " + Quoted(outFile) + " is the input " + Quoted(inFile) +
           " itself; the import would replace the model it reads";
  return {};
}

TFilesBesideScene::TFilesBesideScene(const std::string& sceneFile)
    : folder_(fs::path(sceneFile).parent_path()), scene_(sceneFile) {
  // Reserving the scene's name keeps images off it: beside "m.y3d", an image wanted as "M.y3d"
  // becomes "M_2.y3d".
  taken_.insert(Lower(scene_.filename().string()));
}

TPlacedImage TFilesBesideScene::Place(const std::string& wanted, const std::vector<uint8_t>& bytes) {
  TPlacedImage placed;
  for (int number = 1;; ++number) {
    const std::string name = number == 1 ? wanted : Numbered(wanted, number);
    // A name given out earlier is skipped even for equal bytes, and without setting PassedOver,
    // which reports only files found on disk.
    if (taken_.count(Lower(name))) continue;
    const fs::path path = folder_ / name;
    struct stat info;
    // lstat sees a dangling link as an occupied name, where stat would call it missing. An error
    // other than ENOENT also counts as occupied.
    const bool free = lstat(path.c_str(), &info) != 0 && errno == ENOENT;
    if (!free && !HoldsTheSameBytes(path, bytes)) {
      if (placed.PassedOver.empty()) placed.PassedOver = wanted;
      continue;
    }
    taken_.insert(Lower(name));
    placed.Name = name;
    placed.AlreadyThere = !free;
    if (free) images_.emplace_back(name, &bytes);
    return placed;
  }
}

std::vector<std::string> TFilesBesideScene::Commit(const std::vector<uint8_t>& scene) {
  std::vector<std::pair<fs::path, fs::path>> staged;  // temporary, final; the scene last
  std::vector<fs::path> placed;                       // images moved into place
  try {
    for (const auto& [name, bytes] : images_) staged.emplace_back(WriteTemporary(folder_ / name, *bytes), folder_ / name);
    staged.emplace_back(WriteTemporary(scene_, scene), scene_);
    // Stops before the last entry, the scene, which is to replace an existing file and so goes
    // through rename instead.
    for (size_t i = 0; i + 1 < staged.size(); ++i) {
      MoveWithoutReplacing(staged[i].first, staged[i].second);
      placed.push_back(staged[i].second);
    }
    if (rename(staged.back().first.c_str(), scene_.c_str()) != 0)
      throw std::runtime_error("cannot write " + scene_.string() + ": " + std::strerror(errno));
  } catch (const std::exception&) {
    std::error_code ignored;
    // Temporaries already moved no longer exist under these names, and `ignored` absorbs that.
    // `placed` holds only images this call moved in, so files that were AlreadyThere survive the
    // rollback.
    for (const auto& [temporary, final] : staged) fs::remove(temporary, ignored);
    for (const fs::path& image : placed) fs::remove(image, ignored);
    throw;
  }
  std::vector<std::string> written;
  for (const auto& [temporary, final] : staged) written.push_back(final.string());
  return written;
}
