// import_files.h: where `dwtool import` may write and how it writes there, so that
// nothing a user already has is lost: not the model being read, not another model's
// pictures.
//
//   std::string problem = ImportTargetProblem("m.obj", "out/m.y3d");  // empty: fine
//   TFilesBesideScene files("out/m.y3d");
//   TPlacedImage skin = files.Place("m_skin.png", bytes);  // "m_skin.png" or "m_skin_2.png"
//   std::vector<std::string> written = files.Commit(sceneBytes);  // raises std::runtime_error
//
// The scene file replaces whatever OUT names: the user chose it, and ImportTargetProblem
// has ruled out the input itself. An image written beside it never replaces a file: a
// name that a file with other bytes already has is passed over for the next free one
// (name_2.png, name_3.png, ...), a file with the very same bytes is used as it is, and
// the final move refuses to replace a file that appeared in the meantime. Names are
// compared without letter case, so the set also fits case-insensitive file systems.
// Everything is written under temporary names first and moved into place at the end;
// when anything fails, nothing new remains. Single-threaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

// Why an import of `inFile` must not write `outFile`, or empty when it may: the output
// must end in .y3d (any letter case), must not be a folder, and must not be the input
// itself, by device and inode (so also through a symbolic or a hard link).
std::string ImportTargetProblem(const std::string& inFile, const std::string& outFile);

struct TPlacedImage {
  std::string Name;           // file name beside the scene
  bool AlreadyThere = false;  // a file of that name holds exactly these bytes: nothing to write
  std::string PassedOver;     // the wanted name, when another file already had it
};

class TFilesBesideScene {
 public:
  explicit TFilesBesideScene(const std::string& sceneFile);

  // A name beside the scene for an image of `bytes`, as close to `wanted` as the files
  // already there allow. `bytes` must outlive Commit.
  TPlacedImage Place(const std::string& wanted, const std::vector<uint8_t>& bytes);
  // Writes the placed images that are not already there, then the scene. Returns the
  // paths written (the scene's folder joined with each name), the scene last.
  std::vector<std::string> Commit(const std::vector<uint8_t>& scene);

 private:
  std::filesystem::path folder_, scene_;
  std::set<std::string> taken_;  // lower-case names given out, the scene's own included
  std::vector<std::pair<std::string, const std::vector<uint8_t>*>> images_;  // to write
};
