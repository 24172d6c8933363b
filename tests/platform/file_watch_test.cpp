// The file watch on a real folder: an editor's save in several steps is one report,
// given once the file is quiet; a file removed or replaced is reported as well.
#include "platform/file_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> WaitForSettled(FileWatch& watch) {
  for (int i = 0; i < 40; ++i) {
    std::vector<std::string> names = watch.TakeSettled();
    if (!names.empty()) return names;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

}  // namespace

TEST(FileWatch, ASaveInSeveralStepsIsReportedOnceWhenQuiet) {
  TTempDir scratch("dw_file_watch");
  const fs::path& dir = scratch.Path();
  std::ofstream(dir / "Sun.jpg") << "old";
  FileWatch watch;
  std::string error;
  ASSERT_TRUE(watch.Open(dir.string(), error)) << error;
  EXPECT_TRUE(watch.TakeSettled().empty());

  // Truncate, write in two parts, then an editor's rename of its temporary file.
  std::ofstream(dir / "Sun.jpg", std::ios::trunc).flush();
  { std::ofstream(dir / "Sun.jpg", std::ios::app) << "new "; }
  { std::ofstream(dir / "Sun.jpg", std::ios::app) << "picture"; }
  std::ofstream(dir / ".Sun.jpg.swp") << "new picture";
  fs::rename(dir / ".Sun.jpg.swp", dir / "Sun.jpg");
  EXPECT_TRUE(watch.TakeSettled().empty()) << "still settling";
  EXPECT_EQ(WaitForSettled(watch), std::vector<std::string>{"Sun.jpg"}) << "the temporary name was written, not moved in";
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(watch.TakeSettled().empty()) << "reported once";

  FileWatch missing;
  EXPECT_FALSE(missing.Open((dir / "nope").string(), error));
  EXPECT_NE(error.find("nope"), std::string::npos) << error;
}

// The folder removed and made again (a generator writing the data afresh): the watch
// says so both times, reports the files of the new folder, and follows its changes.
TEST(FileWatch, AFolderRemovedAndMadeAgainIsWatchedAgain) {
  TTempDir scratch("dw_file_watch_folder");
  const fs::path dir = scratch.Path() / "data";
  fs::create_directories(dir);
  std::ofstream(dir / "Sun.jpg") << "old";
  FileWatch watch;
  std::string error;
  ASSERT_TRUE(watch.Open(dir.string(), error)) << error;

  fs::remove_all(dir);
  std::vector<FileWatch::TFolderEvent> events;
  auto waitForEvent = [&] {
    for (int i = 0; i < 40 && events.empty(); ++i) {
      watch.TakeSettled();
      if (const auto event = watch.TakeFolderEvent(); event != FileWatch::FolderSame) events.push_back(event);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  waitForEvent();
  EXPECT_EQ(events, std::vector<FileWatch::TFolderEvent>{FileWatch::FolderGone});

  fs::create_directories(dir);
  std::ofstream(dir / "Sun.jpg") << "new";
  std::ofstream(dir / "Hula1.png") << "new";
  events.clear();
  waitForEvent();
  EXPECT_EQ(events, std::vector<FileWatch::TFolderEvent>{FileWatch::FolderBack});
  std::vector<std::string> settled = WaitForSettled(watch);
  std::sort(settled.begin(), settled.end());
  EXPECT_EQ(settled, (std::vector<std::string>{"Hula1.png", "Sun.jpg"}));

  std::ofstream(dir / "Sun.jpg") << "newer";
  EXPECT_EQ(WaitForSettled(watch), std::vector<std::string>{"Sun.jpg"}) << "the new folder is watched";
}

// A file deleted, or replaced by something that is not a regular file, is reported too
// (the reader then says what is there); a name made and removed again between two
// looks, as an editor's temporary file, is not.
TEST(FileWatch, AFileRemovedOrReplacedByAnythingIsReported) {
  TTempDir scratch("dw_file_watch_kinds");
  const fs::path& dir = scratch.Path();
  const fs::path demo = dir / "demo.toml";
  std::ofstream(demo) << "[demo]\n";
  FileWatch watch;
  std::string error;
  ASSERT_TRUE(watch.Open(dir.string(), error)) << error;

  struct Step {
    const char* what;
    std::function<void()> make;  // from the state the step before left
  };
  const std::vector<Step> steps = {
      {"deleted", [&] { fs::remove(demo); }},
      {"a folder", [&] { fs::create_directory(demo); }},
      {"a FIFO", [&] { fs::remove(demo); ASSERT_EQ(mkfifo(demo.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { fs::remove(demo); fs::create_symlink("/dev/zero", demo); }},
      {"a regular file again", [&] { fs::remove(demo); std::ofstream(demo) << "[demo]\n"; }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.make();
    EXPECT_EQ(WaitForSettled(watch), std::vector<std::string>{"demo.toml"});
  }

  std::ofstream(dir / ".demo.toml.swp") << "draft";
  fs::remove(dir / ".demo.toml.swp");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(watch.TakeSettled().empty()) << "a name that came and went";
}
