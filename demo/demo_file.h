// demo_file.h: demo files. A demo file is TOML: a [demo] table (soundtrack, end,
// background, bpm, rows_per_beat), an optional [sync] table (where the tracks of a sync
// editor are kept: tracks, project) and one [[part]] table per part (id, kind, start,
// end, optional origin and layer, then the kind's parameters by name, each a value, keys,
// or a sync editor's track). README "Demo files" documents every field; `duskwave
// --list-parts` lists every kind's parameters.
//
//   TDemoDescription demo;
//   if (!ReadDemoFile("demo.toml", registry, {.AssetFolder = "."}, demo, error)) ...;
//   std::string text = WriteDemoText(BuiltInDemo(), registry);   // --export-demo
//
// A file without a soundtrack plays none (a silent clock), one without a background
// clears to black.
//
// Reading checks the whole file before anything is used: syntax, kinds, parameter names
// and types, times, keys, links and (unless told not to) that every asset the parts
// will open exists and the soundtrack decodes. The first mistake ends the read with one
// line "FILE:LINE:COLUMN: what is wrong" and leaves the description untouched, so no
// half-read demo ever plays. Times in the file are seconds; the description keeps the
// demo clock's centiseconds, converted exactly (72.68 s is 7268 cs).
//
// Limits (README "Demo files"): a demo file holds at most DemoFileLimit bytes; every time
// lies within a day (DemoTimeLimit seconds), start and end at or after 0; numbers the
// engine keeps as floats within their range; strings are UTF-8 and a text at most
// TextLimit characters; the off-screen pictures of all parts together at most
// OffscreenLimit bytes. Assets must be regular files of at most their kind's limit, and
// are checked by their content: a scene file by its signature, a picture by decoding
// it. The track files a demo saves stay inside the demo file's folder.
// Any thread; nothing global.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "demo/demo_description.h"

inline constexpr uint64_t DemoFileLimit = uint64_t(16) << 20;         // bytes of a demo file
inline constexpr uint64_t SceneFileLimit = uint64_t(1) << 30;         // bytes of a scene file
inline constexpr uint64_t ImageFileLimit = uint64_t(256) << 20;       // bytes of a picture
inline constexpr uint64_t FontFileLimit = uint64_t(64) << 20;         // bytes of a font
inline constexpr double DemoTimeLimit = 86400;                        // seconds: a day
inline constexpr size_t TextLimit = 256;                              // characters of one text
inline constexpr uint64_t OffscreenLimit = uint64_t(1) << 30;         // bytes of all off-screen pictures

struct TDemoFileOptions {
  std::string AssetFolder;   // where the parts' files and the soundtrack are ("" the current directory)
  bool CheckAssets = true;   // false: names are taken as they are (tests, --export-demo of a file)
  std::string FallbackFolder = {};  // looked in when a file is not in AssetFolder ("" none): --data with --demo
};

bool ReadDemoFile(const std::string& path, const TPartRegistry& registry, const TDemoFileOptions& options,
                  TDemoDescription& demo, std::string& error);
// The same for text already in memory; `path` names it in messages.
bool ReadDemoText(std::string_view text, const std::string& path, const TPartRegistry& registry,
                  const TDemoFileOptions& options, TDemoDescription& demo, std::string& error);

// A demo file that describes `demo` with every parameter of every part written out (the
// defaults of its kind where the description sets none); reading it back gives a demo
// that plays the same frames. Kinds the registry lacks are written with their settings.
std::string WriteDemoText(const TDemoDescription& demo, const TPartRegistry& registry);

// A parameter's setting as a demo file writes it ("0.99", "[0.0, 30.0, 0.0]",
// "{ keys = [...] }", "\"tst.jpg\"" …); `width` is the parameter's for numbers and vectors.
std::string FormatParamValue(const TParamSetting& value, int width);

// The candidate nearest to `word` by edit distance, for "did you mean" in messages: ""
// when there are none or the nearest needs more edits than a third of the word's length
// (at least 1), as a guess that far off would mislead.
std::string NearestName(std::string_view word, const std::vector<std::string>& candidates);
