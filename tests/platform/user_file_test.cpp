// Reading files a user named: whatever the name points at, the answer comes at once and
// names the file; only regular files within the limit are read.
#include "platform/user_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

struct TRefusal {
  const char* Name;
  std::string (*Make)(const TTempDir& dir);   // returns the path to read
  const char* Says;
};

std::string Folder(const TTempDir& dir) { return dir.Path().string(); }
std::string Fifo(const TTempDir& dir) {
  const std::string path = dir.File("pipe.toml");
  mkfifo(path.c_str(), 0600);   // nobody writes: an ordinary open would wait forever
  return path;
}
std::string LinkToZero(const TTempDir& dir) {
  const std::string path = dir.File("zero.track");
  symlink("/dev/zero", path.c_str());   // a read would never end
  return path;
}
std::string Missing(const TTempDir& dir) { return dir.File("absent.toml"); }
std::string TooLarge(const TTempDir& dir) {
  const std::string path = dir.File("large.toml");
  std::ofstream(path) << std::string(2048, 'x');
  return path;
}

TEST(UserFileTest, AnythingButASmallRegularFileIsRefusedAtOnceByName) {
  const TRefusal cases[] = {
      {"folder", Folder, "is a folder, not a regular file"},
      {"FIFO", Fifo, "is a FIFO, not a regular file"},
      {"link to /dev/zero", LinkToZero, "is a character device, not a regular file"},
      {"missing", Missing, "No such file or directory"},
      {"over the limit", TooLarge, "is 2 KiB, more than the 1 KiB a demo file may have"},
  };
  for (const TRefusal& refusal : cases) {
    SCOPED_TRACE(refusal.Name);
    TTempDir dir("dw_user_file");
    const std::string path = refusal.Make(dir);
    std::string bytes = "stale", error;
    EXPECT_FALSE(ReadUserFile(path, 1024, "a demo file", bytes, error));
    EXPECT_EQ(error, path + ": " + refusal.Says);
    EXPECT_TRUE(bytes.empty());
    std::string checkError;
    EXPECT_FALSE(CheckUserFile(path, 1024, "a demo file", checkError));
    EXPECT_EQ(checkError, error);
  }
}

TEST(UserFileTest, ARegularFileIsReadWholeThroughALinkAndUpToItsLimit) {
  TTempDir dir("dw_user_file");
  const std::string path = dir.File("demo.toml");
  std::ofstream(path, std::ios::binary) << std::string(100000, 'a') << '\0' << "end";
  symlink(path.c_str(), dir.File("link.toml").c_str());
  for (const std::string& name : {path, dir.File("link.toml")}) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ReadUserFile(name, 100004, "a demo file", bytes, error)) << error;
    ASSERT_EQ(bytes.size(), 100004u);
    EXPECT_EQ(bytes[100000], 0);
    EXPECT_EQ(bytes.back(), 'd');
  }
  std::string text, error;
  EXPECT_FALSE(ReadUserFile(path, 100003, "a demo file", text, error));
}

TEST(UserFileTest, SizesAreSaidInTheUnitThatFits) {
  EXPECT_EQ(FormatByteSize(1), "1 byte");
  EXPECT_EQ(FormatByteSize(1023), "1023 bytes");
  EXPECT_EQ(FormatByteSize(16ull << 20), "16 MiB");
  EXPECT_EQ(FormatByteSize(3ull << 29), "1.5 GiB");
}

}  // namespace
