// Nameless files and the child process that writes into them: the old file at the final
// path stays untouched until Commit, and nothing else ever appears in the folder.
#include "platform/unnamed_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace fs = std::filesystem;

namespace {

class UnnamedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("duskwave-unnamed-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::ofstream(folder_ / "video.mp4", std::ios::binary) << "old";
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Final() const { return (folder_ / "video.mp4").string(); }
  std::string Read(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

// A child copies an in-memory file (its fd 3) into the nameless file (its fd 4).
void CopyInChild(const std::string& text, TUnnamedFile& file) {
  std::string error;
  const int source = MemoryFile("test", std::vector<uint8_t>(text.begin(), text.end()), error);
  ASSERT_GE(source, 0) << error;
  TChildProcess child;
  ASSERT_TRUE(child.Start({"sh", "-c", "cat /dev/fd/3 > /dev/fd/4"}, error, {source, file.Fd()})) << error;
  close(source);
  EXPECT_EQ(child.Finish(), 0);
}

TEST_F(UnnamedFileTest, TheOldFileStaysUntilCommitReplacesIt) {
  TUnnamedFile file;
  std::string error;
  ASSERT_TRUE(file.Create(Final(), error)) << error;
  CopyInChild("new video", file);
  EXPECT_EQ(Read(Final()), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"video.mp4"});
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(Read(Final()), "new video");
  EXPECT_EQ(Entries(), std::vector<std::string>{"video.mp4"});
}

TEST_F(UnnamedFileTest, AnUncommittedFileLeavesNothingBehind) {
  {
    TUnnamedFile file;
    std::string error;
    ASSERT_TRUE(file.Create(Final(), error)) << error;
    CopyInChild("half a video", file);
  }
  EXPECT_EQ(Read(Final()), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"video.mp4"});
}

TEST_F(UnnamedFileTest, AMissingFolderIsReportedAtCreate) {
  TUnnamedFile file;
  std::string error;
  EXPECT_FALSE(file.Create((folder_ / "missing" / "video.mp4").string(), error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

// Saved through a link, the file the link points to is replaced and the link stays;
// a replaced file keeps its permission bits, a new one gets the usual ones.
TEST_F(UnnamedFileTest, ALinkedTargetIsReplacedWithItsPermissionsKept) {
  fs::permissions(Final(), fs::perms(0600));
  fs::create_symlink("video.mp4", folder_ / "link.mp4");
  fs::create_symlink(folder_ / "link.mp4", folder_ / "chain.mp4");
  fs::create_symlink("fresh.mp4", folder_ / "dangling.mp4");
  struct Case {
    const char* saveAs;
    const char* written;  // the file that gets the text
    unsigned mode;        // its permission bits afterwards (0: 666 less the umask)
  };
  const mode_t mask = umask(022);
  umask(mask);
  for (const Case& c : {Case{"link.mp4", "video.mp4", 0600}, Case{"chain.mp4", "video.mp4", 0600},
                        Case{"dangling.mp4", "fresh.mp4", 0}}) {
    SCOPED_TRACE(c.saveAs);
    TUnnamedFile file;
    std::string error;
    ASSERT_TRUE(file.Create((folder_ / c.saveAs).string(), error)) << error;
    CopyInChild(std::string("through ") + c.saveAs, file);
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_TRUE(fs::is_symlink(folder_ / c.saveAs));
    EXPECT_EQ(Read(folder_ / c.written), std::string("through ") + c.saveAs);
    struct stat st {};
    ASSERT_EQ(stat((folder_ / c.written).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode ? c.mode : (0666 & ~mask));
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"chain.mp4", "dangling.mp4", "fresh.mp4", "link.mp4", "video.mp4"}));
}

// Something other than a file at the path is refused before anything is written, and
// left alone.
TEST_F(UnnamedFileTest, AFolderOrADeviceAtThePathIsRefusedAtCreate) {
  fs::create_directories(folder_ / "x.mp4");
  fs::create_symlink(folder_ / "x.mp4", folder_ / "to-folder.mp4");
  struct Case {
    std::string path;
    const char* reason;
  };
  for (const Case& c : {Case{(folder_ / "x.mp4").string(), "it is a folder"},
                        Case{(folder_ / "to-folder.mp4").string(), "it is a folder"},
                        Case{"/dev/null", "not a regular file"}}) {
    TUnnamedFile file;
    std::string error;
    EXPECT_FALSE(file.Create(c.path, error)) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
  }
  EXPECT_TRUE(fs::is_directory(folder_ / "x.mp4"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
