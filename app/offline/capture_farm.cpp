/*
 * Supports an offline capture that is rendered in separate frame ranges and then joined into one
 * video. RunFrameCount is the shared measure: the range check, the printed run information and the
 * length of the joined sound all take the frame total from it, so they agree for the same options
 * and demo. Failures are reported as text, and the two functions that do a whole job return a
 * process exit code, 0 on success.
 */
#include "app/offline/capture_farm.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "app/frame_loop.h"
#include "app/interrupt_handler.h"
#include "app/version.h"
#include "app/offline/range_replay.h"
#include "app/offline/video_capture.h"
#include "demo/demo_description.h"
#include "platform/gl_api.h"
#include "platform/headless_context.h"

namespace {

constexpr const char* ProgramName = "duskwave";

// Needs a current context. A null result becomes "(none)", since a std::string must not be built
// from a null pointer.
std::string GlText(GLenum name) {
  const GLubyte* text = gl->GetString(name);
  return text ? reinterpret_cast<const char*>(text) : "(none)";
}

}  // namespace

// Counts the whole run, loop passes included: the range in `options` is left out on purpose, so
// every range of one capture gets the same total.
int64_t RunFrameCount(const TCommandLine& options, const TDemoDescription& demo) {
  // As the runner ends a run: at the demo's end, or earlier at --to.
  double end = demo.EndTime / 100.0;
  // EndTime is in hundredths of a second: 6000 gives 60.0, and --to 45 lowers that to 45, while
  // --to 90 leaves it at 60.
  if (options.ToSeconds) end = std::min(end, *options.ToSeconds);
  return OfflineRunFrames({.StartSeconds = options.StartSeconds,
                           .EndSeconds = end,
                           .Rate = options.FramesPerSecond(),
                           .LoopFrom = options.LoopFrom,
                           .LoopTo = options.LoopTo,
                           .Passes = options.Passes.value_or(1),
                           .FirstFrame = 0,
                           .FrameCount = std::nullopt});
}

// Fills `error` only when it returns false. A first frame without a count is checked as a single
// frame.
bool CheckFrameRange(const TCommandLine& options, const TDemoDescription& demo, std::string& error) {
  if (options.FirstFrame == 0 && !options.FrameCount) return true;
  const int64_t frames = RunFrameCount(options, demo);
  // Inclusive, hence the -1: in a run of 3000 frames, first frame 2990 with count 10 ends at 2999
  // and passes; count 11 ends at 3000 and is refused.
  const int64_t last = options.FirstFrame + options.FrameCount.value_or(1) - 1;
  if (last < frames) return true;
  error = "the run has " + std::to_string(frames) + " frames (0 to " + std::to_string(frames - 1) + "); --first-frame " +
          std::to_string(options.FirstFrame) +
          (options.FrameCount ? " with --frame-count " + std::to_string(*options.FrameCount) : std::string()) +
          " asks for frames up to " + std::to_string(last);
  return false;
}

int PrintRunInfo(const TCommandLine& options, const TDemoDescription& demo, const TPartRegistry& registry,
                 std::ostream& out, std::ostream& err) {
  // The renderer is chosen before the context is made, so that the strings printed below describe
  // the one `options` ask for.
  GlSelectRenderer(options.Gles2 ? GlRenderer::Gles2 : GlRenderer::OpenGL);
  WsHeadlessContext context(16, 16);
  if (!context.Ok()) {
    err << ProgramName << ": cannot make an OpenGL context: " << context.Error() << "\n";
    return 1;
  }
  out << ProgramName << " " << ProgramVersion() << "\n"
      << "renderer: " << GlText(GL_RENDERER) << "\n"
      << "gl version: " << GlText(GL_VERSION) << "\n"
      << "frames: " << RunFrameCount(options, demo) << "\n"
      << "rate: " << options.FramesPerSecond().Num << "/" << options.FramesPerSecond().Den << "\n";
  for (const TPaintSpan& span :
       ReplayPaintSpans(demo, registry, options.StartSeconds, options.FramesPerSecond(), RunFrameCount(options, demo)))
    out << "paints: " << span.First << " " << span.End << (span.Linked ? " linked" : "") << "\n";
  return 0;
}

// Inputs and output are checked before the sound is rendered, so a wrong path fails early.
int JoinRangeVideos(const TCommandLine& options, const TDemoDescription& demo, std::ostream& err) {
  std::string error;
  if (!options.SoundOnly && !std::ifstream(options.JoinList)) {
    err << ProgramName << ": cannot read the list of videos \"" << options.JoinList << "\"\n";
    return 1;
  }
  if (!options.JoinSound.empty() && !std::ifstream(options.JoinSound)) {
    err << ProgramName << ": cannot read the sound \"" << options.JoinSound << "\"\n";
    return 1;
  }
  TVideoCapture capture;
  if (!capture.Prepare(options.CaptureFile, error)) {
    err << ProgramName << ": " << error << "\n";
    return 1;
  }
  // A sound made beforehand (--sound-only, while the ranges render) is copied: the join
  // then only copies packets.
  std::vector<int16_t> sound;
  // With a ready sound file `sound` stays empty and OpenJoinWithSound gets the path instead.
  if (options.JoinSound.empty())
    sound = CaptureAudio("", demo.Soundtrack.empty() ? "" : DemoAssetPath(options.DataDir, options.FallbackDataDir, demo.Soundtrack),
                         options.StartSeconds, RunFrameCount(options, demo), options.FramesPerSecond(), err);
  TInterruptHandler interrupt;
  const bool opened = options.SoundOnly           ? capture.OpenSoundOnly(sound, error)
                      : options.JoinSound.empty() ? capture.OpenJoin(options.JoinList, sound, error)
                                                  : capture.OpenJoinWithSound(options.JoinList, options.JoinSound, error);
  // Close runs only after a successful open, and polls for an interrupt while it finishes.
  if (!opened ||
      !capture.Close([&interrupt] { return interrupt.Interrupted(); }, error)) {
    // Tested before the general error, because an interrupted Close also lands here.
    if (interrupt.Interrupted()) {
      err << ProgramName << ": interrupted; no video was saved: \"" << options.CaptureFile
          << "\" is as it was before\n";
      // The shell's convention for ending on a signal: SIGINT, 2, gives 130.
      return 128 + interrupt.Signal();
    }
    err << ProgramName << ": " << error << "\n";
    return 1;
  }
  return 0;
}
