#include "app/command_line.h"

#include <charconv>
#include <cmath>
#include <set>
#include <system_error>

#include "device/pixel_size.h"
#include "platform/number_text.h"

namespace {

constexpr double DemoLengthSeconds = 115.0;

bool ParseInt(const std::string& text, int& value) {
  if (text.empty() || text[0] == '+' || text[0] == '-') return false;
  auto [end, ec] = dwtext::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseCount(const std::string& text, int64_t& value) {
  if (text.empty() || text[0] == '+' || text[0] == '-') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseSeconds(const std::string& text, double& value) {
  if (text.empty() || text[0] == '+') return false;
  auto [end, ec] = dwtext::from_chars(text.data(), text.data() + text.size(), value,
                                   std::chars_format::fixed);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Splits "--name=value" into name and value; a plain "--name" leaves value empty.
void SplitOption(const std::string& arg, std::string& name, std::optional<std::string>& value) {
  size_t eq = arg.find('=');
  if (eq == std::string::npos) {
    name = arg;
    value.reset();
  } else {
    name = arg.substr(0, eq);
    value = arg.substr(eq + 1);
  }
}

const std::set<std::string> kFlags = {"--help",       "-h",           "--version", "--windowed", "--headless",
                                      "--bench",      "--bench-parts", "--dev",     "--overlay",  "--watch", "--editor",
                                      "--list-parts", "--json",       "--video-only", "--run-info",
                                      "--sound-only"};
const std::set<std::string> kValued = {"--size",    "--data",   "--start", "--to",     "--fps",   "--frames",
                                       "--capture", "--aspect", "--loop",  "--passes", "--shots", "--demo",
                                       "--export-demo", "--renderer", "--first-frame", "--frame-count", "--join-video",
                                       "--join-sound"};

// "A:B" in seconds, 0 <= A < B (within the demo's length: checked with the demo).
std::string ApplyLoop(const std::string& value, TCommandLine& o) {
  const std::string usage =
      "--loop expects A:B in seconds with 0 <= A < B <= the demo's end, e.g. 56:60, not \"" + value + "\"";
  const size_t colon = value.find(':');
  double from = 0, to = 0;
  if (colon == std::string::npos || !ParseSeconds(value.substr(0, colon), from) ||
      !ParseSeconds(value.substr(colon + 1), to) || from < 0 || to <= from)
    return usage;
  o.LoopFrom = from;
  o.LoopTo = to;
  return {};
}

// "W:H" with whole sides from 1 to 100, e.g. 4:3.
bool ParseAspect(const std::string& text, double& aspect) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  int sides[2] = {};
  const std::string parts[2] = {text.substr(0, colon), text.substr(colon + 1)};
  for (int i = 0; i < 2; ++i) {
    const std::string& part = parts[i];
    auto [end, ec] = dwtext::from_chars(part.data(), part.data() + part.size(), sides[i]);
    if (part.empty() || part[0] == '-' || part[0] == '+' || ec != std::errc() || end != part.data() + part.size() ||
        sides[i] < 1 || sides[i] > 100)
      return false;
  }
  aspect = static_cast<double>(sides[0]) / static_cast<double>(sides[1]);
  return true;
}

}  // namespace

std::string CheckAgainstEnd(const TCommandLine& o, double endSeconds) {
  auto text = [](double seconds) {
    char number[32];
    std::snprintf(number, sizeof number, "%.9g", seconds);
    return std::string(number);
  };
  const std::string end = "the demo's end at " + text(endSeconds) + " s";
  // A loop's start was taken as the run's start; it is named as the loop.
  if (o.LoopFrom && o.LoopTo && *o.LoopTo > endSeconds)
    return "--loop " + text(*o.LoopFrom) + ":" + text(*o.LoopTo) + " reaches past " + end;
  if (o.StartSeconds > endSeconds) return "--start " + text(o.StartSeconds) + " is past " + end;
  if (o.StartSeconds == endSeconds) return "--start " + text(o.StartSeconds) + " is " + end + "; start before it";
  return {};
}

bool ParseSyncAddress(const std::string& text, TSyncAddress& address, std::string& error) {
  const std::string usage = "--sync expects [HOST:]PORT with a port from 1 to 65535, e.g. 1338 or localhost:1338, not \"" +
                            text + "\"";
  std::string host = "localhost", port = text;
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string::npos) host.clear();  // an IPv6 number needs its brackets
  }
  int number = 0;
  if (host.empty() || !ParseInt(port, number) || number < 1 || number > 65535) {
    error = usage;
    return false;
  }
  address.Host = host;
  address.Port = uint16_t(number);
  return true;
}

namespace {

std::string ApplyFlag(const std::string& name, TCommandLine& o) {
  if (name == "--windowed") o.Windowed = true;
  else if (name == "--headless") o.Headless = true;
  else if (name == "--bench") o.Bench = true;
  else if (name == "--bench-parts") o.Bench = o.BenchParts = true;
  else if (name == "--dev") o.Dev = true;
  else if (name == "--overlay") o.Overlay = true;
  else if (name == "--editor") o.Editor = true;
  else if (name == "--watch") o.Watch = true;
  else if (name == "--list-parts") o.ListParts = true;
  else if (name == "--json") o.Json = true;
  else if (name == "--video-only") o.VideoOnly = true;
  else if (name == "--run-info") o.RunInfo = true;
  else if (name == "--sound-only") o.SoundOnly = true;
  return {};
}

std::string ApplyValue(const std::string& name, const std::string& value, TCommandLine& o) {
  if (name == "--size") {
    int w = 0, h = 0;
    if (!ParsePixelSize(value, w, h))
      return "--size expects WIDTHxHEIGHT with sides from 1 to 16384, e.g. 1280x720, not \"" +
             value + "\"";
    o.Width = w;
    o.Height = h;
  } else if (name == "--data") {
    if (value.empty()) return "--data expects a folder";
    o.DataDir = value;
  } else if (name == "--start") {
    if (!ParseSeconds(value, o.StartSeconds) || o.StartSeconds < 0)
      return "--start expects seconds (0 or more, before the demo's end), e.g. 72.5, not \"" + value + "\"";
  } else if (name == "--to") {
    double to = 0;
    if (!ParseSeconds(value, to) || to < 0)
      return "--to expects seconds (0 or more), e.g. 20, not \"" + value + "\"";
    o.ToSeconds = to;
  } else if (name == "--fps") {
    TFrameRate rate;
    if (!ParseFrameRate(value, rate))
      return "--fps expects frames per second from 1 to 1000 as N, N/D or a decimal (25, 30000/1001, "
             "29.97), not \"" + value + "\"";
    o.Fps = rate;
  } else if (name == "--aspect") {
    double aspect = 0;
    if (!ParseAspect(value, aspect)) return "--aspect expects WIDTH:HEIGHT, e.g. 4:3, not \"" + value + "\"";
    o.Aspect = aspect;
  } else if (name == "--frames") {
    if (value.empty()) return "--frames expects a folder";
    o.FramesDir = value;
  } else if (name == "--loop") {
    return ApplyLoop(value, o);
  } else if (name == "--passes") {
    int passes = 0;
    if (!ParseInt(value, passes) || passes < 1) return "--passes expects a whole number from 1, not \"" + value + "\"";
    o.Passes = passes;
  } else if (name == "--shots") {
    if (value.empty()) return "--shots expects a folder";
    o.ShotsDir = value;
  } else if (name == "--renderer") {
    if (value != "gl" && value != "gles2") return "--renderer expects gl or gles2, not \"" + value + "\"";
    o.Gles2 = value == "gles2";
  } else if (name == "--capture") {
    if (value.empty()) return "--capture expects a video file name, e.g. out.mp4";
    o.CaptureFile = value;
  } else if (name == "--demo") {
    if (value.empty()) return "--demo expects a demo file, e.g. demo.toml";
    o.DemoFile = value;
  } else if (name == "--export-demo") {
    if (value.empty()) return "--export-demo expects the file to write, e.g. demo.toml";
    o.ExportDemo = value;
  } else if (name == "--first-frame") {
    if (!ParseCount(value, o.FirstFrame))
      return "--first-frame expects a frame number from 0 (the run's first frame), not \"" + value + "\"";
  } else if (name == "--frame-count") {
    int64_t count = 0;
    if (!ParseCount(value, count) || count < 1)
      return "--frame-count expects a whole number of frames from 1, not \"" + value + "\"";
    o.FrameCount = count;
  } else if (name == "--join-video") {
    if (value.empty()) return "--join-video expects a list of videos (ffmpeg's concat format)";
    o.JoinList = value;
  } else if (name == "--join-sound") {
    if (value.empty()) return "--join-sound expects a file made by --sound-only";
    o.JoinSound = value;
  }
  return {};
}

// The options of a capture across machines, among themselves and with the others.
std::string CheckFarmCombination(const TCommandLine& o) {
  const bool range = o.FirstFrame > 0 || o.FrameCount;
  if (range && o.LoopFrom) return "--first-frame and --frame-count pick frames of one pass; drop --loop";
  if (o.VideoOnly && o.CaptureFile.empty()) return "--video-only leaves the sound out of a video; give --capture FILE";
  if (o.SoundOnly && o.CaptureFile.empty()) return "--sound-only writes the run's sound into --capture FILE; give it";
  if (o.SoundOnly && (range || o.VideoOnly || !o.JoinList.empty() || !o.FramesDir.empty() || o.Bench || o.LoopFrom))
    return "--sound-only renders nothing; drop --first-frame, --frame-count, --video-only, --join-video, --frames, "
           "--bench and --loop";
  if (!o.JoinSound.empty() && o.JoinList.empty()) return "--join-sound goes with --join-video LIST";
  if (o.JoinList.empty()) return {};
  if (o.CaptureFile.empty()) return "--join-video makes the video of --capture FILE; give it";
  if (range || o.VideoOnly || !o.FramesDir.empty() || o.Bench || o.LoopFrom)
    return "--join-video renders nothing; drop --first-frame, --frame-count, --video-only, --frames, --bench "
           "and --loop";
  return {};
}

std::string CheckCombination(const TCommandLine& o) {
  if (o.Json && !o.ListParts) return "--json goes with --list-parts";
  if (o.Sync && o.DemoFile.empty()) return "--sync goes with --demo FILE: a demo file binds parameters to tracks";
  if (o.Bench && (!o.FramesDir.empty() || !o.CaptureFile.empty()))
    return std::string(o.BenchParts ? "--bench-parts" : "--bench") +
           " writes nothing; it cannot be combined with --frames or --capture";
  if (o.Headless && o.Windowed) return "--headless has no window; drop --windowed";
  if (o.Editor && !o.Dev) return "--editor is part of development mode: add --dev";
  if (o.ToSeconds && *o.ToSeconds < o.StartSeconds) return "--to lies before --start";
  if (o.LoopFrom && (o.ToSeconds || o.StartSeconds != 0))
    return "--loop sets where the run starts and ends; drop --start and --to";
  if (o.Passes && !o.LoopFrom) return "--passes counts passes of a loop; give --loop A:B";
  if (o.LoopFrom && !o.CaptureFile.empty()) return "--capture records the demo once; it cannot be combined with --loop";
  return CheckFarmCombination(o);
}

}  // namespace

TParseResult ParseCommandLine(const std::vector<std::string>& args, TCommandLine& options,
                              std::string& error) {
  options = TCommandLine{};
  error.clear();
  std::set<std::string> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name;
    std::optional<std::string> value;
    SplitOption(args[i], name, value);
    if (name == "--help" || name == "-h") {
      if (value) return error = name + " takes no value", prError;
      return prHelp;
    }
    if (name == "--version") {
      if (value) return error = name + " takes no value", prError;
      return prVersion;
    }
    if (!seen.insert(name).second && (kFlags.count(name) || kValued.count(name) || name == "--sync"))
      return error = name + " is given more than once", prError;
    if (name == "--sync") {
      // The address may be left out (localhost:1338): a next argument that is no option is it.
      if (!value && i + 1 < args.size() && !args[i + 1].starts_with("-")) value = args[++i];
      options.Sync = TSyncAddress{};
      if (value && !ParseSyncAddress(*value, *options.Sync, error)) return prError;
    } else if (kFlags.count(name)) {
      if (value) return error = name + " takes no value", prError;
      ApplyFlag(name, options);
    } else if (kValued.count(name)) {
      if (!value) {
        if (i + 1 >= args.size()) return error = name + " expects a value", prError;
        value = args[++i];
      }
      error = ApplyValue(name, *value, options);
      if (!error.empty()) return prError;
    } else {
      error = "unknown argument \"" + args[i] + "\"";
      return prError;
    }
  }
  error = CheckCombination(options);
  if (!error.empty()) return prError;
  if (options.LoopFrom) options.StartSeconds = *options.LoopFrom;  // a loop starts where it begins
  // A demo file's own end is checked once the file is read.
  if (options.DemoFile.empty()) error = CheckAgainstEnd(options, DemoLengthSeconds);
  return error.empty() ? prRun : prPastEnd;
}

std::string UsageText(const std::string& program) {
  return "Usage: " + program + " [options]\n"
         "Plays the duskwave demo: borderless and desktop-sized with its soundtrack; Escape quits.\n"
         "\n"
         "  --help              show this text\n"
         "  --version           show the program's version\n"
         "  --windowed          a normal movable window instead of the desktop-sized one\n"
         "  --size WxH          window size (implies --windowed) or off-screen size (headless;\n"
         "                      default 1280x720)\n"
         "  --data DIR          folder holding the demo's files (default: the current directory)\n"
         "  --start SECONDS     start the soundtrack and the demo clock at this song time\n"
         "  --to SECONDS        end early: the first frame past this time is the last one\n"
         "  --aspect W:H        draw the picture at this shape (4:3, as it was composed), centred\n"
         "                      with black bars\n"
         "  --renderer NAME     gl: the system's OpenGL (default); gles2: our renderer drawing the\n"
         "                      same pictures through OpenGL ES 2.0, as the browser build does\n"
         "\n"
         "Offline rendering (a stepped clock, a fixed random seed, no sound):\n"
         "  --headless          render without a display into an off-screen surface\n"
         "  --fps RATE          step the clock by exactly 1/RATE s per frame (default 60); RATE is\n"
         "                      N, N/D or a decimal: 30000/1001, 29.97 (= 30000/1001), 23.976, 59.94\n"
         "  --frames DIR        write every frame as DIR/frame_000001.png, ...\n"
         "  --capture FILE.mp4  encode the frames and the soundtrack into one video (needs ffmpeg;\n"
         "                      .mp4, .m4v, .mov or .mkv), saved only when the run completes\n"
         "  --bench             render without writing, then print frame-time statistics as JSON,\n"
         "                      with the floor (the least a feedback frame costs here) and the\n"
         "                      mean's multiple of it\n"
         "  --bench-parts       as --bench, each part's Before and Draw fenced with glFinish and\n"
         "                      their mean and 99th percentile listed per slot (slows the frames)\n"
         "\n"
         "Making demos:\n"
         "  --dev               keys: Space pauses, Left/Right jump 5 s, PageUp/PageDown 30 s,\n"
         "                      Home goes back to the start point, F1 overlay, F12 screenshot, F2 editor\n"
         "  --overlay           show the overlay (time, song position, fps, active parts) from the start\n"
         "  --editor            with --dev: show the editor in the window from the start (F2 shows and\n"
         "                      hides it: timeline, inspector, saving into the demo file)\n"
         "  --shots DIR         where F12 writes its PNG screenshots (default: the current directory)\n"
         "  --loop A:B          play from A to B seconds, then jump back to A (until Escape)\n"
         "  --passes N          offline: end after N passes of the loop (default 1)\n"
         "  --watch             reload a file of the data folder (or the demo file) when it changes\n"
         "\n"
         "Demo files (your own demo: parts, times, parameters with keys, soundtrack):\n"
         "  --demo FILE         play the demo file FILE; its files are found beside it (then in --data)\n"
         "  --list-parts        list every kind of part with its parameters and defaults, then exit\n"
         "  --json              with --list-parts: as one JSON document\n"
         "  --export-demo FILE  write the demo played (the demo's own, or --demo's) as a demo file\n"
         "                      with every parameter, then exit\n"
         "  --sync [HOST:]PORT  parameters bound to tracks follow a sync editor (GNU Rocket's protocol;\n"
         "                      default localhost:1338): its keys, cursor and pause, and its command\n"
         "                      to save the tracks; offline, the tracks are asked for once at start\n"
         "\n"
         "Capture on several machines (scripts/capture-farm.sh runs these on every host):\n"
         "  --first-frame K     offline: draw from frame K of the run on (frames count from 0 at its\n"
         "                      start); the frames before it are replayed, so frame K is the one an\n"
         "                      uninterrupted run draws, and --frames numbers files as that run does\n"
         "  --frame-count N     offline: end after drawing N frames\n"
         "  --video-only        with --capture: the video without its sound stream\n"
         "  --join-video LIST   with --capture: render nothing; the video is the H.264 videos of LIST\n"
         "                      (ffmpeg's concat list) joined without re-encoding, and the run's\n"
         "                      soundtrack is encoded beside it\n"
         "  --sound-only        with --capture: render nothing; the file holds only the run's\n"
         "                      soundtrack, encoded as the capture's\n"
         "  --join-sound FILE   with --join-video: copy the sound of FILE (made by --sound-only)\n"
         "                      in place of encoding it\n"
         "  --run-info          print the program's version, the OpenGL renderer and its version,\n"
         "                      the number of frames and the rate of the run the other\n"
         "                      options describe, and the stretches of its frames a range's\n"
         "                      replay may paint\n"
         "\n"
         "Without a display, render a video instead:  " + program + " --headless --capture out.mp4\n"
         "\n"
         "Environment:\n"
         "  DUSKWAVE_NO_PBUFFER=1    render the effects' targets in a corner of the window instead\n"
         "                           of off-screen buffers, as on a driver without them\n"
         "  DUSKWAVE_GL_LIBS=GL:GLU  load these OpenGL and GLU libraries instead of the system's\n"
         "  LP_NUM_THREADS=N         raster threads of Mesa's llvmpipe (default: twice the cores)\n"
         "\n"
         "Exit codes:\n"
         "  0 the demo ran to its end or the viewer quit (also --help, --version)\n"
         "  1 it could not start or finish: no display or OpenGL, missing or damaged data, an\n"
         "    output that could not be written\n"
         "  2 a bad command line\n"
         "  130, 143 interrupted by Ctrl+C (SIGINT) or SIGTERM; an unfinished video is not saved\n";
}
