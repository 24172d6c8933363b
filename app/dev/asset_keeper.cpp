#include "app/dev/asset_keeper.h"

#include <unistd.h>

#include <filesystem>

#include "parts/demo_part.h"
#include "platform/unnamed_file.h"
#include "platform/user_file.h"

namespace {

// Never waits on a FIFO nor reads a device: anything but a regular file within the
// limit is refused, with the message in `why`.
bool ReadBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& why) {
  return ReadUserFile(path, AssetKeeperLimit, "an asset", bytes, why);
}

}  // namespace

TAssetKeeper::TAssetKeeper(std::string dataFolder, TChecker loads)
    : folder_(std::move(dataFolder)), loads_(std::move(loads)) {}

TAssetKeeper::~TAssetKeeper() {
  for (auto& [name, kept] : kept_)
    if (kept.StandInFd >= 0) close(kept.StandInFd);
}

std::string TAssetKeeper::Locate(const std::string& name) {
  const std::string path = DemoAssetPath(folder_, name);
  auto [at, first] = kept_.try_emplace(name);
  TKept& kept = at->second;
  std::string why;
  if (first) ReadBytes(path, kept.Bytes, why);
  // A file that is no longer a readable regular file is not opened: the kept version stands in.
  if (kept.Damaged || !CheckUserFile(path, AssetKeeperLimit, "an asset", why)) return StandIn(name, kept);
  return path;
}

// The kept version as an in-memory file, made once per version; the data folder's path
// when nothing was kept (the part then reports the file as missing).
std::string TAssetKeeper::StandIn(const std::string& name, TKept& kept) {
  if (kept.Bytes.empty()) return DemoAssetPath(folder_, name);
  if (kept.StandInFd < 0) {
    std::string error;
    kept.StandInFd = MemoryFile(("duskwave-kept-" + name).c_str(), kept.Bytes, error);
    if (kept.StandInFd < 0) return DemoAssetPath(folder_, name);
  }
  return "/proc/self/fd/" + std::to_string(kept.StandInFd);
}

TAssetReview TAssetKeeper::Review(const std::string& name, std::string& why) {
  const auto at = kept_.find(name);
  if (at == kept_.end()) return TAssetReview::Unused;
  TKept& kept = at->second;
  const std::string path = DemoAssetPath(folder_, name);
  std::vector<uint8_t> bytes;
  if (!ReadBytes(path, bytes, why)) {
    kept.Damaged = true;
    return TAssetReview::Unreadable;
  }
  if (bytes == kept.Bytes) {
    // Back to the version the parts have (an editor's undo, a folder made again).
    kept.Damaged = false;
    return TAssetReview::Unchanged;
  }
  if (!loads_(path, why)) {
    kept.Damaged = true;
    return TAssetReview::Damaged;
  }
  kept.Bytes = std::move(bytes);
  kept.Damaged = false;
  if (kept.StandInFd >= 0) close(kept.StandInFd);
  kept.StandInFd = -1;
  return TAssetReview::Reloaded;
}
