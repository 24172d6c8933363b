// dwtool compare: how far two pictures, or two folders of frames, lie apart.
//
//   dwtool compare A.png B.png [--crop WxH] [--limit L] [--worst N]
//   dwtool compare DIR_A DIR_B ...      every frame_*.png of DIR_A against DIR_B's
//
// The measure is the mean absolute difference of the red, green and blue values, as a
// fraction of full scale (0: the same picture, 1: black against white); alpha is not
// compared. --crop compares only the top-left W x H pixels of both (a browser's
// screenshot holds the canvas at its top left). Prints one JSON object: the number of
// pictures, the mean and the largest difference, and the N worst pictures. Exits 1 when
// a picture differs by more than --limit, or a pair cannot be read or compared.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/pixel_size.h"
#include "platform/image_decode.h"
#include "tools/dwtool/dwtool.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  std::vector<std::string> Paths;
  int CropWidth = 0, CropHeight = 0;
  double Limit = -1;
  int Worst = 5;
};

bool Load(const fs::path& file, ImageData& image, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot be opened";
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!ImageDecode(bytes.data(), bytes.size(), image, error)) {
    error = file.string() + ": " + error;
    return false;
  }
  return true;
}

// Red, green and blue of pixel (x, y), whatever layout the decoder gave.
void Rgb(const ImageData& image, int x, int y, int rgb[3]) {
  const int bytes = image.BitsPerPixel / 8;
  const uint8_t* p = image.Scanlines.data() + (size_t(y) * size_t(image.Width) + size_t(x)) * size_t(bytes);
  if (bytes == 1) {
    rgb[0] = rgb[1] = rgb[2] = p[0];
  } else {
    rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
  }
}

bool Difference(const fs::path& a, const fs::path& b, const Options& o, double& mad, std::string& error) {
  ImageData first, second;
  if (!Load(a, first, error) || !Load(b, second, error)) return false;
  int width = first.Width, height = first.Height;
  if (o.CropWidth > 0) {
    width = o.CropWidth, height = o.CropHeight;
    if (first.Width < width || first.Height < height || second.Width < width || second.Height < height) {
      error = a.string() + " or " + b.string() + " is smaller than the crop";
      return false;
    }
  } else if (first.Width != second.Width || first.Height != second.Height) {
    error = a.string() + " is " + std::to_string(first.Width) + "x" + std::to_string(first.Height) + ", " +
            b.string() + " " + std::to_string(second.Width) + "x" + std::to_string(second.Height);
    return false;
  }
  double sum = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int p[3], q[3];
      Rgb(first, x, y, p);
      Rgb(second, x, y, q);
      sum += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
    }
  mad = sum / (255.0 * 3.0 * double(width) * double(height));
  return true;
}

// The pairs to compare: the two files, or each frame_*.png of the first folder with
// the same name in the second.
bool Pairs(const Options& o, std::vector<std::pair<fs::path, fs::path>>& pairs, std::string& error) {
  const fs::path a = o.Paths[0], b = o.Paths[1];
  std::error_code ec;
  if (!fs::is_directory(a, ec)) {
    pairs.emplace_back(a, b);
    return true;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(a, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("frame_", 0) == 0 && entry.path().extension() == ".png") pairs.emplace_back(entry.path(), b / name);
  }
  std::sort(pairs.begin(), pairs.end());
  if (pairs.empty()) error = a.string() + " holds no frame_*.png";
  return !pairs.empty();
}

int ParseOptions(const std::vector<std::string>& args, Options& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--crop" || a == "--limit" || a == "--worst") {
      if (i + 1 >= args.size()) return DwtoolUsageError("compare", a + " needs a value");
      const std::string value = args[++i];
      try {
        if (a == "--crop" && !ParsePixelSize(value, o.CropWidth, o.CropHeight))
          return DwtoolUsageError("compare", "bad size \"" + value + "\" (expected WxH)");
        if (a == "--limit") o.Limit = std::stod(value);
        if (a == "--worst") o.Worst = std::max(0, std::stoi(value));
      } catch (const std::exception&) {
        return DwtoolUsageError("compare", "bad number \"" + value + "\"");
      }
    } else if (!a.empty() && a[0] == '-') {
      return DwtoolUsageError("compare", "unknown option " + a);
    } else {
      o.Paths.push_back(a);
    }
  }
  if (o.Paths.size() != 2) return DwtoolUsageError("compare", "two pictures or two folders are needed");
  return 0;
}

int RunCompare(const std::vector<std::string>& args) {
  Options o;
  if (int usage = ParseOptions(args, o)) return usage;
  std::vector<std::pair<fs::path, fs::path>> pairs;
  std::string error;
  if (!Pairs(o, pairs, error)) {
    std::fprintf(stderr, "dwtool compare: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::pair<double, std::string>> results;
  double sum = 0;
  for (const auto& [a, b] : pairs) {
    double mad = 0;
    if (!Difference(a, b, o, mad, error)) {
      std::fprintf(stderr, "dwtool compare: %s\n", error.c_str());
      return 1;
    }
    sum += mad;
    results.emplace_back(mad, a.filename().string());
  }
  std::sort(results.begin(), results.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  std::printf("{\"pictures\": %zu, \"mean\": %.6f, \"max\": %.6f, \"worst\": [", results.size(),
              sum / double(results.size()), results.front().first);
  for (size_t i = 0; i < results.size() && i < size_t(o.Worst); ++i)
    std::printf("%s{\"picture\": %s, \"difference\": %.6f}", i ? ", " : "", DwtoolJsonString(results[i].second).c_str(),
                results[i].first);
  std::printf("]}\n");
  return o.Limit >= 0 && results.front().first > o.Limit ? 1 : 0;
}

}  // namespace

DWTOOL_COMMAND("compare", "A B [--crop WxH] [--limit L] [--worst N]  (pictures, or folders of frame_*.png)",
               RunCompare);
