#include "scene/debug.h"

namespace {
TCheckpointSink gSink = nullptr;
}

TCheckpointSink SetCheckpointSink(TCheckpointSink sink) {
  TCheckpointSink previous = gSink;
  gSink = sink;
  return previous;
}

void Checkpoint(std::string_view label) {
  if (gSink) gSink(label);
}

int CheckGLError(std::string_view label) {
  Checkpoint(label);
  return 0;
}
