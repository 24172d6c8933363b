#include "parts/demo_part.h"

#include <filesystem>

std::string DemoAssetPath(const std::string& dataFolder, const std::string& fileName) {
  if (dataFolder.empty()) return fileName;
  return (std::filesystem::path(dataFolder) / fileName).string();
}

void TDemoPart::Init(const TDemoSetup& setup) {
  Device = setup.Device;
  Enabled = true;
}

void TDemoPart::Start() {}

void TDemoPart::Before() { Checkpoint("before frame"); }

void TDemoPart::Draw() { Checkpoint("before frame"); }

void TDemoPart::Stop() {}

void TDemoPart::Rewind() {}

void TDemoPart::AdvanceBefore() {}

bool TDemoPart::CoversPicture(double) const { return false; }

void TDemoPart::AdvanceDraw() {}
