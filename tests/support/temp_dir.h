// temp_dir.h: private scratch folders for tests.
//
// A TTempDir is a fresh folder under TMPDIR (or /tmp when TMPDIR is unset), made with
// mkdtemp so parallel test processes never share one, and removed with everything in
// it when the object goes, whether the test passed, failed or stopped at an ASSERT.
//
//   TTempDir dir("dw_loader");               // one test's folder
//   std::string file = dir.File("cut.y3d");  // a path inside it
//
// ScratchDir() is one such folder for the whole test program, made on first use and
// removed when the program exits; helpers that write fixtures from many tests use it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class TTempDir {
 public:
  explicit TTempDir(const std::string& prefix = "dw_test") {
    std::string pattern = (Root() / (prefix + "_XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder " + pattern);
    path_ = pattern;
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  // TMPDIR when set (std::filesystem honours it), else /tmp.
  static std::filesystem::path Root() {
    std::error_code error;
    std::filesystem::path root = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : root;
  }

  std::filesystem::path path_;
};

// The test program's shared scratch folder, removed at exit.
inline const TTempDir& ScratchDir() {
  static const TTempDir dir("dw_scratch");
  return dir;
}
