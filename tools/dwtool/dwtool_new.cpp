// dwtool new DIR [--data DATA]
//
// Writes a starter demo into DIR (made if missing; files already there are never
// replaced): demo.toml, a short demo of the demo-file kinds and one feedback warp with
// comments to learn the format from, and the files it uses, taken from our own assets
// in DATA (default: the build's data folder beside dwtool): a model, pictures and a
// 20-second soundtrack cut from ours, and a shader of our own (sky.frag). `duskwave --demo DIR/demo.toml` plays it.
//
// It says of every file whether it wrote it or kept it. A file is written under a
// nameless name and named only once complete (platform/unnamed_file.h), so a full disk
// leaves no empty or partial file, only the complete ones written before. A kept file
// is read as the demo will read it (the demo file with its assets, pictures decoded, the
// model loaded, the soundtrack decoded): a damaged one is named, with what is wrong, and
// the exit code is 1, since the starter would not play. A folder that cannot be written
// is called read-only before anything is tried.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "formats/loader.h"
#include "demo/demo_file.h"
#include "parts/schedule.h"
#include "parts/shader_part.h"
#include "platform/audio_decode.h"
#include "platform/audio_encode.h"
#include "platform/image_decode.h"
#include "platform/unnamed_file.h"
#include "platform/user_file.h"
#include "tools/dwtool/dwtool.h"

namespace fs = std::filesystem;

namespace {

// The soundtrack's cut: 20 s from where the beat comes in, faded out over its last second.
constexpr double kCutStart = 11.3;
// demo.toml's end is 20.0 as well, so change the two together. This is an upper limit: a source
// with less than this left after kCutStart gives a shorter tune.
constexpr double kCutSeconds = 20.0;
constexpr double kFadeOutSeconds = 1.0;

// Files copied from the data folder: (name in the data folder, name in the starter).
constexpr std::array<std::array<const char*, 2>, 4> kCopies = {{
    {"trumpet.y3d", "trumpet.y3d"},
    {"Strand.tga", "beach.tga"},
    {"chrome.jpg", "chrome.jpg"},
    {"tst.jpg", "glow.jpg"},
}};

constexpr const char* kDemoToml = R"toml(# A duskwave demo file. Play it:   duskwave --demo demo.toml
# Change anything and save while   duskwave --demo demo.toml --windowed --dev --watch
# is running: the demo shows the change at once. Every kind of part and its parameters:
#   duskwave --list-parts

# The whole demo: its soundtrack (MP3, Ogg Vorbis, FLAC or WAV, beside this file; leave it
# out for silence), when it ends, and the colour the picture is cleared with.
[demo]
soundtrack = "tune.mp3"
end = 20.0                                   # seconds
# Any number or vector may change over time with keys: [time, value, interpolation].
# The interpolation shapes the way to the next key: "step", "linear", "smooth" or "ramp".
# The demo's own keys count seconds since the demo's start.
background = { keys = [[0.0, [0.02, 0.02, 0.08], "smooth"], [18.0, [0.45, 0.12, 0.05]]] }
bpm = 150                                    # the music's tempo ...
rows_per_beat = 8                            # ... for keys given in rows: { rows = [[row, value], ...] }

# Each [[part]] is one part of the timeline: an id of your own, a kind, and the time it
# plays (start < t < end, seconds). Parts are drawn in the order of this file, later ones
# on top, unless a part gives a layer (lower layers first).

# A feedback warp keeps last frame's picture, grows and turns it a little and draws it
# again under this frame: the part it links leaves trails.
[[part]]
id = "trails"
kind = "T8x8Clear"
start = 0.0
end = 20.0
image = "glow.jpg"                           # drifting glow, drawn while no primary part is linked
decay = 0.96                                 # how much of last frame stays
zoom = { keys = [[0.0, 1.0, "linear"], [16.0, 1.02]] }   # above 1 the trails flow outwards
turn = 0.4                                   # degrees a frame
primary = "trumpet"                          # the part drawn into the trails

# A shader of one's own, written as on Shadertoy (mainImage, iTime, iResolution,
# iChannel0..3): sky.frag draws bands that swell with the music. channel0 is the
# soundtrack as Shadertoy's audio texture; each uniform the shader declares is a
# parameter here ("glow" has keys). Added over the trails, it lights them from behind.
[[part]]
id = "sky"
kind = "shader"
start = 0.0
end = 20.0
file = "sky.frag"
channel0 = "spectrum"
blend = "add"
glow = { keys = [[0.0, 0.2, "smooth"], [4.0, 0.8, "smooth"], [17.0, 1.0, "linear"], [20.0, 0.0]] }

# A picture over part of the frame: x, y, width and height from the top left, 0 … 1.
[[part]]
id = "beach"
kind = "image"
start = 0.0
end = 20.0
file = "beach.tga"
rect = [0.0, 0.62, 1.0, 0.38]
# Keys of a part count seconds since the part's start.
opacity = { keys = [[0.0, 0.0, "smooth"], [3.0, 1.0]] }

# A model from a scene file (make your own with: dwtool import model.glb model.y3d).
[[part]]
id = "trumpet"
kind = "model"
start = 1.0
end = 19.0
file = "trumpet.y3d"
position = { keys = [[0.0, [-30.0, 2.0, -10.0], "smooth"], [9.0, [0.0, 0.0, 0.0], "smooth"], [18.0, [30.0, 4.0, -10.0]]] }
rotation = { keys = [[0.0, [0.0, 0.0, 0.0], "linear"], [18.0, [0.0, 720.0, 30.0]]] }
scale = 0.15

# A line of text in one of the demo's two title styles, "chrome" or "plastic".
[[part]]
id = "title"
kind = "text"
start = 2.0
end = 8.0
text = "hello, world"
style = "chrome"
position = { keys = [[0.0, [0.5, 0.35], "smooth"], [6.0, [0.5, 0.2]]] }   # of the picture, from its top left
size = 0.12                                  # of the picture's height
rock = 20.0                                  # degrees it rocks either way

[[part]]
id = "credit"
kind = "text"
start = 9.0
end = 17.0
text = "made with duskwave"
style = "plastic"
position = [0.5, 0.3]
size = 0.08

# The whole picture in one colour: here a fade from black, and one to black at the end.
[[part]]
id = "fade_in"
kind = "fade"
start = 0.0
end = 2.0
color = [0.0, 0.0, 0.0]
opacity = { keys = [[0.0, 1.0, "linear"], [2.0, 0.0]] }

[[part]]
id = "fade_out"
kind = "fade"
start = 18.5
end = 20.0
opacity = { keys = [[0.0, 0.0, "ramp"], [1.5, 1.0]] }
)toml";

constexpr const char* kSkyFrag = R"glsl(// sky.frag: the starter's sky, a shader part of demo.toml (README "Shader parts").
// Four bands of light drift across the picture; the soundtrack's low end (iChannel0, the
// spectrum: row 0 at y 0.25) swells and sharpens them, its highs light up sparks.
uniform float glow;  // default 0.6   how bright it all is: keys in demo.toml
uniform vec3 tint;   // default 0.25, 0.45, 1.0

float Level(float frequency) { return texture(iChannel0, vec2(frequency, 0.25)).x; }

float Spark(vec2 cell) { return fract(sin(dot(cell, vec2(12.9898, 78.233))) * 43758.5453); }

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
  vec2 uv = fragCoord / iResolution.xy;
  vec2 p = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
  float low = Level(0.02), high = Level(0.35);
  vec3 colour = vec3(0.0);
  for (int i = 0; i < 4; ++i) {
    float f = float(i);
    float y = 0.16 * sin(p.x * (1.8 + 0.7 * f) + iTime * (0.25 + 0.08 * f) + 1.7 * f) + 0.11 * f - 0.17;
    float band = exp(-abs(p.y - y) * (22.0 - 12.0 * low));
    colour += band * mix(tint, tint.zyx, f / 3.0) * (0.3 + 0.7 * low);
  }
  colour += step(0.996 - 0.006 * high, Spark(floor(fragCoord / 4.0))) * high * vec3(1.0, 0.9, 0.7);
  colour = colour * glow + vec3(0.01, 0.01, 0.04) * (1.0 - uv.y);
  fragColor = vec4(colour, 1.0);
}
)glsl";

int Usage(std::string_view problem = {}) { return DwtoolUsageError("new", problem); }

// The build's data folder: dwtool sits in build/tools/dwtool/.
std::string DefaultDataFolder() {
  std::error_code ec;
  // Linux's link to the running binary, so the folder is found whatever the current directory is.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // For build/tools/dwtool/dwtool the parent is build/tools/dwtool, and two steps up plus data
  // gives build/data. The dots are folded as text, without looking at the disk; RunNew checks that
  // the folder exists. If the link cannot be read, data is taken relative to the current
  // directory.
  return ec ? std::string("data") : (self.parent_path() / ".." / ".." / "data").lexically_normal().string();
}

// 20 s of our soundtrack as MP3, faded out at its end.
bool CutSoundtrack(const fs::path& from, std::string& mp3Bytes, std::string& error) {
  TAudioPcm pcm;
  if (!AudioDecodeFile(from.string(), kCutStart, pcm, error)) return false;
  // Counted in frames, one sample for each channel; a short source limits the cut to what was
  // decoded.
  const size_t frames = std::min(pcm.Frames(), size_t(kCutSeconds * AudioRate));
  const size_t fadeFrames = size_t(kFadeOutSeconds * AudioRate);
  // A cut no longer than the fade starts fading at frame 0; the test also keeps the unsigned
  // subtraction from wrapping round.
  for (size_t f = frames > fadeFrames ? frames - fadeFrames : 0; f < frames; ++f) {
    // Falls in a straight line: 1.0 on the first faded frame of a full-length fade, 0.5 halfway,
    // and one step above zero on the last frame.
    const double gain = double(frames - f) / double(fadeFrames);
    for (int c = 0; c < AudioChannels; ++c) {
      // Samples are interleaved: with two channels, frame 3's second sample is at 3 * 2 + 1 = 7.
      // Each channel of a frame gets the same gain, so the balance holds.
      int16_t& s = pcm.Samples[f * AudioChannels + size_t(c)];
      // The gain is at most 1, so the product fits in 16 bits; the fraction is cut off towards
      // zero.
      s = int16_t(s * gain);
    }
  }
  std::vector<uint8_t> mp3;
  // Passing `frames` rather than pcm.Frames() is what ends the tune at the cut; decoded sound
  // beyond it is left out.
  if (!AudioEncodeMp3(pcm.Samples.data(), frames, AudioRate, AudioChannels, 192, mp3, error)) return false;
  mp3Bytes.assign(mp3.begin(), mp3.end());
  return true;
}

// Our assets copied are read up to this; the largest is 1 MiB.
constexpr uint64_t kAssetLimit = 64ull << 20;
// A kept picture or soundtrack larger than this is not read to check it.
constexpr uint64_t kKeptLimit = 256ull << 20;

// One file of the starter: its name in DIR, and where its bytes come from.
struct TStarterFile {
  enum TSource { Text, Shader, Copy, Soundtrack };
  std::string Name;
  TSource Source;
  std::string From;  // Copy: the name in the data folder
};

std::vector<TStarterFile> StarterFiles() {
  std::vector<TStarterFile> files = {{"demo.toml", TStarterFile::Text, ""}};
  for (const auto& [from, to] : kCopies) files.push_back({to, TStarterFile::Copy, from});
  files.push_back({"tune.mp3", TStarterFile::Soundtrack, ""});
  files.push_back({"sky.frag", TStarterFile::Shader, ""});
  return files;
}

// Why a folder cannot take new files, or "" when it can.
std::string ReadOnlyReason(const fs::path& dir) {
  if (access(dir.c_str(), W_OK) == 0) return {};
  return errno == EROFS ? "it is on a read-only file system" : "it is read-only for this user";
}

bool StarterBytes(const TStarterFile& file, const fs::path& data, std::string& bytes, std::string& error) {
  switch (file.Source) {
    case TStarterFile::Text: bytes = kDemoToml; return true;
    case TStarterFile::Shader: bytes = kSkyFrag; return true;
    case TStarterFile::Copy: return ReadUserFile((data / file.From).string(), kAssetLimit, "asset", bytes, error);
    case TStarterFile::Soundtrack: return CutSoundtrack(data / "duskwave.mp3", bytes, error);
  }
  return false;
}

// What is wrong with a kept file, read as the demo reads it; "" when nothing is.
// `checkAssets`: a demo file's read also opens the files it names (off when one of them
// is known to be damaged, which is said of that file itself).
std::string KeptFileProblem(const fs::path& dir, const std::string& name, bool checkAssets) {
  const std::string path = (dir / name).string();
  const std::string ext = fs::path(name).extension().string();
  std::string error;
  if (ext == ".toml") {
    TPartRegistry registry;
    RegisterScheduleClasses(registry);
    TDemoDescription demo;
    return ReadDemoFile(path, registry, {.AssetFolder = dir.string(), .CheckAssets = checkAssets}, demo, error)
               ? ""
               : error;
  }
  if (ext == ".mp3") {
    TAudioPcm pcm;
    return AudioDecodeFile(path, 0.0, pcm, error) ? "" : error;
  }
  if (ext == ".frag") {
    // Compiling needs a context: without one the uniforms are read, the rest left unchecked.
    std::unique_ptr<DwtoolHeadlessContext> context;
    try {
      context = std::make_unique<DwtoolHeadlessContext>(16, 16);
    } catch (const std::exception&) {
      std::string text;
      std::vector<TParamDef> params;
      return ShaderFileParams(path, params, error) ? "" : error;
    }
    return ShaderFileCompiles(path, error) ? "" : error;
  }
  if (ext == ".y3d") {
    // Loading a model makes GL calls; without a context here the model is left unchecked.
    std::unique_ptr<DwtoolHeadlessContext> context;
    try {
      context = std::make_unique<DwtoolHeadlessContext>(16, 16);
    } catch (const std::exception&) {
      return {};
    }
    try {
      TgrLoader loader;
      loader.RegisterStandardChunks();
      loader.LoadFromFile(path);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  std::vector<uint8_t> bytes;
  if (!ReadUserFile(path, kKeptLimit, "picture", bytes, error)) return error;
  ImageData image;
  return ImageDecode(bytes.data(), bytes.size(), image, error) ? "" : path + ": " + error;
}

std::string NameList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list;
}

int RunNew(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::string data = DefaultDataFolder();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--data") {
      if (i + 1 >= args.size()) return Usage("--data needs a folder");
      data = args[++i];
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return Usage("unknown option " + args[i]);
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 1) return Usage("expected the folder to write");
  const fs::path dir = positional[0];
  std::error_code ec;
  if (!fs::is_directory(data, ec) || !fs::exists(fs::path(data) / "duskwave.mp3", ec)) {
    std::fprintf(stderr, "dwtool new: %s holds no duskwave assets; --data names the build's data folder\n",
                 data.c_str());
    return 1;
  }
  std::error_code made;
  fs::create_directories(dir, made);
  if (!fs::is_directory(dir, ec)) {
    const std::string why = made == std::errc::read_only_file_system ? "it would be on a read-only file system"
                            : made                                   ? made.message()
                                                                     : "a file of that name is in the way";
    std::fprintf(stderr, "dwtool new: cannot make the folder %s: %s\n", dir.c_str(), why.c_str());
    return 1;
  }

  // What is there already stays; the rest is written.
  std::vector<TStarterFile> missing;
  std::vector<std::string> kept;
  for (const TStarterFile& file : StarterFiles()) {
    if (fs::exists(fs::symlink_status(dir / file.Name, ec)))
      kept.push_back(file.Name);
    else
      missing.push_back(file);
  }
  if (!missing.empty()) {
    if (const std::string why = ReadOnlyReason(dir); !why.empty()) {
      std::vector<std::string> names;
      for (const TStarterFile& file : missing) names.push_back(file.Name);
      std::fprintf(stderr, "dwtool new: the folder %s is read-only (%s): cannot write %s; nothing was written\n",
                   dir.c_str(), why.c_str(), NameList(names).c_str());
      return 1;
    }
  }
  std::vector<std::string> written;
  for (const TStarterFile& file : missing) {
    std::string bytes, error;
    const std::string path = (dir / file.Name).string();
    if (!StarterBytes(file, data, bytes, error) || !WriteWholeFile(path, bytes.data(), bytes.size(), error)) {
      for (const std::string& name : written) std::printf("wrote %s\n", (dir / name).c_str());
      std::fflush(stdout);
      std::fprintf(stderr, "dwtool new: %s\n", error.c_str());
      if (!written.empty())
        std::fprintf(stderr, "dwtool new: the files written before it are complete (%s); once that is mended, "
                     "dwtool new %s writes the rest\n", NameList(written).c_str(), dir.c_str());
      return 1;
    }
    written.push_back(file.Name);
  }

  for (const std::string& name : kept) std::printf("kept %s as it was\n", (dir / name).c_str());
  for (const std::string& name : written) std::printf("wrote %s\n", (dir / name).c_str());
  std::fflush(stdout);  // the problems follow the list
  // The demo file last: its read opens the other files, whose own damage is said first.
  std::stable_partition(kept.begin(), kept.end(), [](const std::string& name) { return name != "demo.toml"; });
  bool damaged = false;
  for (const std::string& name : kept) {
    const std::string problem = KeptFileProblem(dir, name, !damaged);
    if (problem.empty()) continue;
    damaged = true;
    std::fprintf(stderr, "dwtool new: the kept %s does not read: %s; remove it and run dwtool new again for a fresh one\n",
                 (dir / name).c_str(), problem.c_str());
  }
  if (damaged) return 1;
  std::printf("%s %s; play it with: duskwave --demo %s\n",
              kept.empty() ? "wrote a starter demo into" : "the starter demo is complete in", dir.c_str(),
              (dir / "demo.toml").c_str());
  return 0;
}

}  // namespace

DWTOOL_COMMAND("new", "DIR [--data DATA]", RunNew);
