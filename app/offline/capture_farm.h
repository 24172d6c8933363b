// capture_farm.h: what a capture shared between several machines (scripts/capture-farm.sh)
// asks of the program beyond drawing a range of frames (--first-frame, --frame-count,
// --video-only, which the frame loop and the form handle):
//
//   --run-info        PrintRunInfo: the build and the OpenGL renderer of this host, which
//                     must be this machine's on every host (their frames would differ
//                     otherwise), and the number of frames of the run the options describe
//                     and their exact rate, which the farm splits into ranges, with the
//                     stretches a range's replay paints, which its plan weighs;
//   --join-video      JoinRangeVideos: the ranges' videos joined without re-encoding and
//                     the soundtrack of the whole run encoded beside them, into --capture
//                     (--join-sound FILE: FILE's sound copied in, as --sound-only made it
//                     while the ranges rendered);
//   --sound-only      JoinRangeVideos too: only the run's soundtrack, encoded, into --capture;
//   a range's check   CheckFrameRange: a range asked for lies inside the run.
//
// The runner calls these after reading the command line, before any window. Main thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "app/command_line.h"

struct TDemoDescription;
class TPartRegistry;

// The frames of the offline run of `demo` that `options` describe (--start, --to, --fps,
// --loop, --passes), as the frame loop draws them and computed however far the end lies
// (OfflineRunFrames): frame k shows start + k·Den/Num s, and the first frame past the end
// (the demo's, or --to) is the last.
int64_t RunFrameCount(const TCommandLine& options, const TDemoDescription& demo);

// False with the reason when --first-frame and --frame-count ask for frames the run
// does not have.
bool CheckFrameRange(const TCommandLine& options, const TDemoDescription& demo, std::string& error);

// Prints "duskwave VERSION", "renderer: …", "gl version: …" (of the renderer --renderer
// picks), "frames: N" and "rate: N/D" (frames per second, exactly) on `out`, a line each,
// then "paints: FIRST END" (" linked" after it when another part links to the part) for
// every stretch of frames a range's replay may paint (app/offline/range_replay.h).
// Returns the exit code: 1 (with the reason on `err`) when no OpenGL context can be made.
int PrintRunInfo(const TCommandLine& options, const TDemoDescription& demo, const TPartRegistry& registry,
                 std::ostream& out, std::ostream& err);

// --capture FILE --join-video LIST: the video of LIST's files joined as they are, with the
// run's soundtrack (the demo's, from --start, as long as the run's frames) encoded as
// --capture encodes it, or with --join-sound's copied; --capture FILE --sound-only: that
// soundtrack alone. FILE appears only when that succeeded. Ctrl+C ends it and saves
// nothing. Returns the exit code.
int JoinRangeVideos(const TCommandLine& options, const TDemoDescription& demo, std::ostream& err);
