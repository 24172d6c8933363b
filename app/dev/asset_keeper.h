// asset_keeper.h: the last good version of every asset the parts use, for reloading
// while the demo runs (--watch). The parts open their files through Locate (set as
// TDemoSetup::Locate); the first time a file is asked for, its bytes are kept. When the
// watch reports a change, Review compares the file with the kept bytes and checks that
// it loads: a good new version replaces the kept one; a damaged one (or a file that is
// gone) is not opened again, the parts are handed the kept version instead, until a
// good one arrives. A file no part asked for is neither kept nor reviewed.
//
//   TAssetKeeper keeper(dataFolder, AssetLoads);
//   setup.Locate = [&](const std::string& name) { return keeper.Locate(name); };
//   ... the parts are made ...
//   std::string why;
//   switch (keeper.Review("Sun.jpg", why)) { case TAssetReview::Reloaded: rebuild(); ... }
//
// Nothing is written to disk: kept bytes live in memory, and a version that stands in
// for a damaged file is handed out as an in-memory file (/proc/self/fd/N). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

enum class TAssetReview {
  Unused,     // no part uses the file: nothing to do
  Unchanged,  // the file holds the version the parts have
  Reloaded,    // a new version that loads: it is kept, the parts should be made again
  Damaged,     // a new version that does not load: the kept one stays
  Unreadable,  // gone, not a regular file (a folder, a FIFO, a link to a device) or too large: the kept one stays
};

// The most of an asset the keeper reads and keeps (a larger file counts as unreadable).
inline constexpr uint64_t AssetKeeperLimit = uint64_t(1) << 30;

class TAssetKeeper {
 public:
  // Whether the asset at `path` loads as the parts would load it; if not, why.
  using TChecker = std::function<bool(const std::string& path, std::string& why)>;

  TAssetKeeper(std::string dataFolder, TChecker loads);
  ~TAssetKeeper();
  TAssetKeeper(const TAssetKeeper&) = delete;
  TAssetKeeper& operator=(const TAssetKeeper&) = delete;

  // Where a part opens the asset `name`: the data folder's file, or the kept version
  // while the file is damaged or gone.
  std::string Locate(const std::string& name);
  bool Uses(const std::string& name) const { return kept_.count(name) != 0; }
  // Looks at the file `name` again (see TAssetReview); `why` says what is wrong with a
  // damaged one (the loader's reason) or an unreadable one (naming the file and what it is).
  TAssetReview Review(const std::string& name, std::string& why);

 private:
  struct TKept {
    std::vector<uint8_t> Bytes;  // the last good version (as first read, for a file damaged from the start)
    bool Damaged = false;        // the data folder's file is not to be opened
    int StandInFd = -1;          // the in-memory file handed out in its place
  };
  std::string StandIn(const std::string& name, TKept& kept);

  std::string folder_;
  TChecker loads_;
  std::map<std::string, TKept> kept_;
};
