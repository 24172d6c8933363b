// The page has no libopenmpt: no module opens, so no song position is ever reached. See
// module_timing.h.
#include "platform/module_timing.h"

struct TModuleTiming::TState {};

TModuleTiming::TModuleTiming() : state_(std::make_unique<TState>()) {}
TModuleTiming::~TModuleTiming() = default;

bool TModuleTiming::Open(const std::string& path, std::string& error) {
  error = path + ": tracker modules do not play in the page; give the soundtrack as MP3";
  return false;
}

bool TModuleTiming::IsOpen() const { return false; }
double TModuleTiming::SongSeconds() const { return 0; }
int TModuleTiming::Orders() const { return 0; }
int TModuleTiming::Channels() const { return 0; }
std::optional<double> TModuleTiming::SecondsAt(TSongPosition) { return std::nullopt; }
TSongPosition TModuleTiming::PositionAt(double) { return {}; }
std::vector<float> TModuleTiming::ChannelLevels(int, int) { return {}; }
std::vector<TModuleTiming::TRowStart> TModuleTiming::RowStarts(int) { return {}; }
