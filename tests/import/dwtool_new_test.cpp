// dwtool new on a folder that already holds some of the starter, on a damaged kept file,
// on a read-only folder and on a full disk (a small tmpfs, where mounting is allowed).
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/import/dwtool_run.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The order matters to the cases below: the read-only message lists the names after demo.toml in
// this order, and on the full disk demo.toml and trumpet.y3d are finished before beach.tga fails.
const std::vector<std::string> kStarter = {"demo.toml", "trumpet.y3d", "beach.tga", "chrome.jpg", "glow.jpg", "tune.mp3", "sky.frag"};

// Only an unset variable falls back to the current folder. The tests also read their reference
// copies from here, so both they and the tool see the same data.
std::string DataDir() {
  const char* data = std::getenv("DUSKWAVE_DATA");
  return data ? data : ".";
}

// `scratch` must exist and be writable, because RunDwtool captures the tool's output in files
// there. That is why the disk cases pass a folder outside the small disk: the captures could not
// be created on a read-only one and would use up space on a full one.
TToolRun RunNew(const fs::path& dir, const fs::path& scratch) {
  return RunDwtool({"new", dir.string(), "--data", DataDir()}, scratch);
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are written out before the next run of the tool reads them; binary mode keeps them exact
// for later comparison.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A tmpfs of `kilobytes` mounted on a fresh folder for as long as the object lives;
// Mounted() is false where the test may not mount (not root, no mount namespace).
class TSmallDisk {
 public:
  explicit TSmallDisk(int kilobytes) : dir_("dw_new_disk") {
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    mounted_ = ::mount("tmpfs", dir_.Path().c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  // The body runs before the members are destroyed, so the mount is detached before dir_ goes.
  // MNT_DETACH lets this work even if something still has the file system open.
  ~TSmallDisk() {
    if (mounted_) ::umount2(dir_.Path().c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  // Remounting keeps the files already there, so a test must put its folder and files in place
  // before this call.
  bool MakeReadOnly() {
    return ::mount("tmpfs", dir_.Path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  const fs::path& Path() const { return dir_.Path(); }

 private:
  TTempDir dir_;
  bool mounted_ = false;
};

}  // namespace

TEST(DwtoolNew, OnAnExistingFolderSaysWhatItKeptAndWhatItWrote) {
  TTempDir scratch("dw_new");
  const fs::path dir = scratch.Path() / "starter";
  const TToolRun first = RunNew(dir, scratch.Path());
  ASSERT_EQ(first.ExitCode, 0) << first.Err;
  for (const std::string& name : kStarter) EXPECT_TRUE(Contains(first.Out, "wrote " + (dir / name).string() + "\n")) << first.Out;
  EXPECT_TRUE(Contains(first.Out, "wrote a starter demo into")) << first.Out;

  // An edited demo file stays as it is; a removed picture comes back.
  const std::string edited = SlurpFile(dir / "demo.toml") + "# my own line\n";
  WriteText(dir / "demo.toml", edited);
  fs::remove(dir / "beach.tga");
  const TToolRun again = RunNew(dir, scratch.Path());
  ASSERT_EQ(again.ExitCode, 0) << again.Err;
  EXPECT_EQ(again.Err, "");
  for (const std::string& name : kStarter) {
    // For beach.tga this gives "wrote <path>" and a line end, for glow.jpg "kept <path> as it
    // was".
    const std::string said = (name == "beach.tga" ? "wrote " : "kept ") + (dir / name).string();
    EXPECT_TRUE(Contains(again.Out, said + (name == "beach.tga" ? "\n" : " as it was\n"))) << again.Out;
  }
  EXPECT_TRUE(Contains(again.Out, "the starter demo is complete in")) << again.Out;
  EXPECT_EQ(SlurpFile(dir / "demo.toml"), edited);
  // The starter's beach.tga is a byte-for-byte copy of Strand.tga in the data folder.
  EXPECT_EQ(SlurpFile(dir / "beach.tga"), SlurpFile(fs::path(DataDir()) / "Strand.tga"));
}

TEST(DwtoolNew, AKeptFileThatDoesNotReadIsNamedWithWhatIsWrong) {
  TTempDir scratch("dw_new");
  const fs::path dir = scratch.Path() / "starter";
  ASSERT_EQ(RunNew(dir, scratch.Path()).ExitCode, 0);
  struct Case {
    std::string file;
    std::string bytes;
    std::string reason;  // part of what the reader says
  };
  const std::string model = SlurpFile(dir / "trumpet.y3d");
  const Case cases[] = {
      {"demo.toml", "[demo]\nend = \n", (dir / "demo.toml").string() + ":2:"},
      {"glow.jpg", "not a picture", "not a PNG, JPEG or TGA picture"},
      {"beach.tga", "", "beach.tga"},
      {"trumpet.y3d", model.substr(0, model.size() / 2), "trumpet.y3d"},
      {"tune.mp3", std::string(4000, 'x'), "tune.mp3"},
      {"sky.frag", "void mainImage(out vec4 c, in vec2 p) {\n  c = glow;\n}\n", "sky.frag:2: "},
  };
  for (const Case& c : cases) {
    const std::string good = SlurpFile(dir / c.file);
    WriteText(dir / c.file, c.bytes);
    const TToolRun run = RunNew(dir, scratch.Path());
    EXPECT_EQ(run.ExitCode, 1) << c.file << "\n" << run.Err;
    EXPECT_TRUE(Contains(run.Err, "dwtool new: the kept " + (dir / c.file).string() + " does not read: ")) << run.Err;
    EXPECT_TRUE(Contains(run.Err, c.reason)) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "remove it and run dwtool new again")) << run.Err;
    EXPECT_TRUE(Contains(run.Out, "kept " + (dir / c.file).string() + " as it was")) << run.Out;
    EXPECT_EQ(SlurpFile(dir / c.file), c.bytes) << "a kept file is never replaced";
    // Puts the good bytes back, so each case runs with exactly one damaged file.
    WriteText(dir / c.file, good);
  }
}

TEST(DwtoolNew, AReadOnlyFolderIsCalledReadOnlyAndNothingIsWritten) {
  TTempDir scratch("dw_new");
  TSmallDisk disk(4096);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (not root)";
  const fs::path dir = disk.Path() / "starter";
  fs::create_directories(dir);
  WriteText(dir / "demo.toml", "# mine\n");
  ASSERT_TRUE(disk.MakeReadOnly());
  const TToolRun run = RunNew(dir, scratch.Path());
  EXPECT_EQ(run.ExitCode, 1);
  // demo.toml is missing from the list because it was put there before the remount and is kept;
  // the other six would have to be written.
  EXPECT_EQ(run.Err, "dwtool new: the folder " + dir.string() +
                         " is read-only (it is on a read-only file system): cannot write trumpet.y3d, beach.tga, "
                         "chrome.jpg, glow.jpg, tune.mp3, sky.frag; nothing was written\n");
  // Here the folder itself does not exist yet, so the run stops at making it and gives a different
  // message.
  const TToolRun below = RunNew(dir / "more", scratch.Path());
  EXPECT_EQ(below.ExitCode, 1);
  EXPECT_EQ(below.Err, "dwtool new: cannot make the folder " + (dir / "more").string() +
                           ": it would be on a read-only file system\n");
}

// 300 KiB hold the demo file and the model, not the 1 MiB picture after them.
TEST(DwtoolNew, AFullDiskLeavesOnlyCompleteFilesAndSaysWhichFailed) {
  TTempDir scratch("dw_new");
  TSmallDisk disk(300);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (not root)";
  const fs::path dir = disk.Path() / "starter";
  const TToolRun run = RunNew(dir, scratch.Path());
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(Contains(run.Err, (dir / "beach.tga").string() + ": write failed: No space left on device")) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "the files written before it are complete (demo.toml, trumpet.y3d)")) << run.Err;
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order. Comparing the whole list also catches a partial
  // beach.tga or a temporary file left behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"demo.toml", "trumpet.y3d"}));
  EXPECT_EQ(SlurpFile(dir / "trumpet.y3d"), SlurpFile(fs::path(DataDir()) / "trumpet.y3d"));
  EXPECT_TRUE(Contains(SlurpFile(dir / "demo.toml"), "duskwave --demo demo.toml"));
}
