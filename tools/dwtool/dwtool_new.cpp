// dwtool new DIR [--data DATA]
//
// Writes a starter demo into DIR (made if missing; files already there are never
// replaced): demo.toml, a short demo of the demo-file kinds and one feedback warp with
// comments to learn the format from, and the files it uses, taken from our own assets
// in DATA (default: the build's data folder beside dwtool): a model, pictures and a
// 20-second soundtrack cut from ours. `duskwave --demo DIR/demo.toml` plays it.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/audio_decode.h"
#include "platform/audio_encode.h"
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

// The file names in this text must match the second column of kCopies and the tune.mp3 that RunNew
// writes, or the starter names files that are not there. Part keys run on the part's own clock:
// trumpet plays from 1.0 to 19.0, so its last keys sit at 18.0. The toml delimiter lets the text
// hold quotes and brackets freely, as long as )toml" does not occur in it.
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

// Writes `bytes` to `path` unless a file is there; true when the file is there afterwards.
bool WriteNew(const fs::path& path, const std::string& bytes, std::vector<std::string>& kept, std::string& error) {
  std::error_code ec;
  // Anything of that name counts, a folder too. Its path goes into `kept`, which RunNew prints
  // when all has gone well.
  if (fs::exists(path, ec)) {
    kept.push_back(path.string());
    return true;
  }
  // A failed open sets the stream's fail state, which the write and close leave set, so the one
  // test after them covers all three steps.
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing flushes what is still buffered, so a full disk may show only here; the test has to
  // come after it.
  file.close();
  if (file) return true;
  error = "cannot write " + path.string();
  // A half-written file left behind would count as already there on the next run and be kept.
  fs::remove(path, ec);
  return false;
}

// Works as WriteNew does, with the bytes coming from a file on disk.
bool CopyNew(const fs::path& from, const fs::path& to, std::vector<std::string>& kept, std::string& error) {
  std::error_code ec;
  if (fs::exists(to, ec)) {
    kept.push_back(to.string());
    return true;
  }
  // With no copy options, copy_file reports an error when the target exists, so a file that
  // appears after the check above is not replaced either.
  if (fs::copy_file(from, to, ec)) return true;
  error = "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message();
  return false;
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

int RunNew(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::string data = DefaultDataFolder();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--data") {
      if (i + 1 >= args.size()) return Usage("--data needs a folder");
      // Takes the next argument as it stands, even one that starts with a dash; a repeated --data
      // replaces the earlier one.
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
  // The soundtrack's presence marks a data folder, tested before anything is written. The files in
  // kCopies are not tested here; a missing one ends the run at its copy.
  if (!fs::is_directory(data, ec) || !fs::exists(fs::path(data) / "duskwave.mp3", ec)) {
    std::fprintf(stderr, "dwtool new: %s holds no duskwave assets; --data names the build's data folder\n",
                 data.c_str());
    return 1;
  }
  // Returns false for a folder that already exists, so the is_directory test below decides
  // instead.
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "dwtool new: cannot make the folder %s: %s\n", dir.c_str(),
                 ec ? ec.message().c_str() : "a file of that name is in the way");
    return 1;
  }
  std::vector<std::string> kept;
  std::string error, tune;
  // From here each step runs only if those before it succeeded, so `error` holds the first
  // failure. Files written before a failure stay, and a second run keeps them and goes on with the
  // rest.
  bool ok = WriteNew(dir / "demo.toml", kDemoToml, kept, error);
  for (const auto& [from, to] : kCopies) ok = ok && CopyNew(fs::path(data) / from, dir / to, kept, error);
  // An existing tune.mp3 spares the decoding and encoding. `tune` is then empty, but the WriteNew
  // below finds the file, lists it as kept and does not write the empty bytes.
  ok = ok && (fs::exists(dir / "tune.mp3", ec) || CutSoundtrack(fs::path(data) / "duskwave.mp3", tune, error));
  ok = ok && WriteNew(dir / "tune.mp3", tune, kept, error);
  if (!ok) {
    std::fprintf(stderr, "dwtool new: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& file : kept) std::printf("kept %s as it was\n", file.c_str());
  std::printf("wrote a starter demo into %s; play it with: duskwave --demo %s\n", dir.c_str(),
              (dir / "demo.toml").c_str());
  return 0;
}

}  // namespace

DWTOOL_COMMAND("new", "DIR [--data DATA]", RunNew);
