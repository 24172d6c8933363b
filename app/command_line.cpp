#include "app/command_line.h"

#include <charconv>
#include <cmath>
#include <set>
#include <system_error>

#include "device/pixel_size.h"

namespace {

constexpr double DemoLengthSeconds = 115.0;
constexpr int MaxFps = 1000;

bool ParseInt(const std::string& text, int& value) {
  if (text.empty() || text[0] == '+' || text[0] == '-') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseSeconds(const std::string& text, double& value) {
  if (text.empty() || text[0] == '+') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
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

const std::set<std::string> kFlags = {"--help", "-h", "--windowed", "--headless", "--bench"};
const std::set<std::string> kValued = {"--size", "--data", "--start", "--to",
                                       "--fps",  "--frames", "--capture"};

std::string ApplyFlag(const std::string& name, TCommandLine& o) {
  if (name == "--windowed") o.Windowed = true;
  else if (name == "--headless") o.Headless = true;
  else if (name == "--bench") o.Bench = true;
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
    if (!ParseSeconds(value, o.StartSeconds) || o.StartSeconds < 0 ||
        o.StartSeconds >= DemoLengthSeconds)
      return "--start expects seconds from 0 to below 115, e.g. 72.5, not \"" + value + "\"";
  } else if (name == "--to") {
    double to = 0;
    if (!ParseSeconds(value, to) || to < 0)
      return "--to expects seconds (0 or more), e.g. 20, not \"" + value + "\"";
    o.ToSeconds = to;
  } else if (name == "--fps") {
    int fps = 0;
    if (!ParseInt(value, fps) || fps < 1 || fps > MaxFps)
      return "--fps expects a whole number of frames per second from 1 to 1000, not \"" + value +
             "\"";
    o.Fps = fps;
  } else if (name == "--frames") {
    if (value.empty()) return "--frames expects a folder";
    o.FramesDir = value;
  } else if (name == "--capture") {
    if (value.empty()) return "--capture expects a video file name, e.g. out.mp4";
    o.CaptureFile = value;
  }
  return {};
}

std::string CheckCombination(const TCommandLine& o) {
  if (o.Bench && (!o.FramesDir.empty() || !o.CaptureFile.empty()))
    return "--bench writes nothing; it cannot be combined with --frames or --capture";
  if (o.Headless && o.Windowed) return "--headless has no window; drop --windowed";
  if (o.ToSeconds && *o.ToSeconds < o.StartSeconds) return "--to lies before --start";
  return {};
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
    if (!seen.insert(name).second && (kFlags.count(name) || kValued.count(name)))
      return error = name + " is given more than once", prError;
    if (kFlags.count(name)) {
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
  return error.empty() ? prRun : prError;
}

std::string UsageText(const std::string& program) {
  return "Usage: " + program + " [options]\n"
         "Plays the duskwave demo: borderless and desktop-sized with its soundtrack; Escape quits.\n"
         "\n"
         "  --help              show this text\n"
         "  --windowed          a normal movable window instead of the desktop-sized one\n"
         "  --size WxH          window size (implies --windowed) or off-screen size (headless;\n"
         "                      default 1280x720)\n"
         "  --data DIR          folder holding the demo's files (default: the current directory)\n"
         "  --start SECONDS     start the soundtrack and the demo clock at this song time\n"
         "  --to SECONDS        end early: the first frame past this time is the last one\n"
         "\n"
         "Offline rendering (a stepped clock, a fixed random seed, no sound):\n"
         "  --headless          render without a display into an off-screen surface\n"
         "  --fps N             step the clock by exactly 1/N s per frame (default 60)\n"
         "  --frames DIR        write every frame as DIR/frame_000001.png, ...\n"
         "  --capture FILE.mp4  encode the frames and the soundtrack into one video (needs ffmpeg)\n"
         "  --bench             render without writing, then print frame-time statistics as JSON\n"
         "\n"
         "Without a display, render a video instead:  " + program + " --headless --capture out.mp4\n";
}
