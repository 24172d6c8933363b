// Nameless files and the child process that writes into them: the old file at the final
// path stays untouched until Commit, and nothing else ever appears in the folder.
#include "platform/unnamed_file.h"

#include <gtest/gtest.h>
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

}  // namespace
