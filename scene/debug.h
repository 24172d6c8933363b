// debug.h: the diagnostic hooks the runner and the scene graph call at fixed points.
//
// Checkpoint(label) marks a point in the frame or in loading ("DrawFrame Start",
// "Reading texture:tst.jpg"); CheckGLError(label) is called by paint operations at
// their checkpoints and several of them report success as "it returned 0". In the
// shipped configuration both do nothing and CheckGLError returns 0: the demo never
// tests or logs GL errors. Tests and tools may install a sink to watch the labels.
//
// Main thread only, like everything that paints.
#pragma once

#include <string_view>

using TCheckpointSink = void (*)(std::string_view label);

// Installs `sink` (null removes it) and returns the previous one.
TCheckpointSink SetCheckpointSink(TCheckpointSink sink);

// Passes `label` to the installed sink, if any; otherwise does nothing.
void Checkpoint(std::string_view label);

// Returns 0; passes the label to the sink like Checkpoint.
int CheckGLError(std::string_view label);
