#include "parts/demo_part.h"

void TDemoPart::Init(const TDemoSetup& setup) {
  Device = setup.Device;
  Enabled = true;
}

void TDemoPart::Start() {}

void TDemoPart::Before() { Checkpoint("before frame"); }

void TDemoPart::Draw() { Checkpoint("before frame"); }

void TDemoPart::Stop() {}

void TDemoPart::Rewind() {}
