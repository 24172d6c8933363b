// PNG (libpng) and JPEG (libjpeg-turbo) writers, and our own TGA writer. Library
// errors longjmp back into the Encode* helpers, which hold no C++ objects of their own.
#include "platform/image_encode.h"

#include "platform/image_codec_errors.h"
#include "platform/posix_io.h"
#include "platform/unnamed_file.h"

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kMaxSide = 16384;

std::string CheckPixels(int width, int height, const uint8_t* pixels) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
    return "cannot encode an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (pixels == nullptr) return "no pixels to encode";
  return {};
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  return WriteWholeFile(path, bytes.data(), bytes.size(), error);
}

// ---- PNG ----

struct PngSink {
  std::vector<uint8_t>* Out = nullptr;
  PngErrorText Errors;
};

void AppendToSink(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  try {
    sink->Out->insert(sink->Out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void FlushSink(png_structp) {}

bool WritePngRows(png_structp png, png_infop info, int width, int height, int channels, const uint8_t* pixels) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int colourType = channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  const size_t rowBytes = static_cast<size_t>(width) * channels;
  for (int y = 0; y < height; ++y) png_write_row(png, pixels + rowBytes * y);
  png_write_end(png, nullptr);
  return true;
}

// ---- JPEG ----

bool WriteJpegRows(jpeg_compress_struct* cinfo, JpegErrors* errors, int width, int height, int channels,
                   const uint8_t* pixels, int quality, unsigned char** buffer, unsigned long* size) {
  if (setjmp(errors->Jump)) return false;
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, buffer, size);
  cinfo->image_width = static_cast<JDIMENSION>(width);
  cinfo->image_height = static_cast<JDIMENSION>(height);
  cinfo->input_components = channels;
  cinfo->in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  if (quality >= 90) {  // keep full colour resolution for the high qualities
    cinfo->comp_info[0].h_samp_factor = 1;
    cinfo->comp_info[0].v_samp_factor = 1;
  }
  cinfo->optimize_coding = TRUE;
  jpeg_start_compress(cinfo, TRUE);
  const size_t rowBytes = static_cast<size_t>(width) * channels;
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<uint8_t*>(pixels + rowBytes * cinfo->next_scanline);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

// ---- TGA ----

void AppendLe16(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// One row of stored pixels (B,G,R(,A) or grey) as run-length packets: runs of two or
// more equal pixels become repeat packets, the rest literal packets; packets do not
// cross rows.
void AppendRleRow(std::vector<uint8_t>& out, const uint8_t* row, int width, int bytes) {
  auto same = [&](int a, int b) { return std::memcmp(row + a * bytes, row + b * bytes, bytes) == 0; };
  int x = 0;
  while (x < width) {
    int run = 1;
    while (x + run < width && run < 128 && same(x, x + run)) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), row + x * bytes, row + (x + 1) * bytes);
      x += run;
      continue;
    }
    int literal = 1;
    while (x + literal < width && literal < 128 && !(x + literal + 1 < width && same(x + literal, x + literal + 1)))
      ++literal;
    out.push_back(static_cast<uint8_t>(literal - 1));
    out.insert(out.end(), row + x * bytes, row + (x + literal) * bytes);
    x += literal;
  }
}

}  // namespace

bool ImageEncodePng(int width, int height, int channels, const uint8_t* pixels, std::vector<uint8_t>& out,
                    std::string& error) {
  if (std::string problem = CheckPixels(width, height, pixels); !problem.empty()) {
    error = "PNG: " + problem;
    return false;
  }
  if (channels != 1 && channels != 3 && channels != 4) {
    error = "PNG: " + std::to_string(channels) + " channels (1, 3 or 4 expected)";
    return false;
  }
  std::vector<uint8_t> bytes;
  PngSink sink;
  sink.Out = &bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink.Errors, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(png ? &png : nullptr, nullptr);
    error = "PNG: encoder could not be created";
    return false;
  }
  png_set_write_fn(png, &sink, AppendToSink, FlushSink);
  const bool ok = WritePngRows(png, info, width, height, channels, pixels);
  png_destroy_write_struct(&png, &info);
  if (!ok) {
    error = std::string("PNG: ") + sink.Errors.Message;
    return false;
  }
  out = std::move(bytes);
  return true;
}

bool ImageEncodeJpeg(int width, int height, int channels, const uint8_t* pixels, int quality,
                     std::vector<uint8_t>& out, std::string& error) {
  if (std::string problem = CheckPixels(width, height, pixels); !problem.empty()) {
    error = "JPEG: " + problem;
    return false;
  }
  if (channels != 1 && channels != 3) {
    error = "JPEG: " + std::to_string(channels) + " channels (1 or 3 expected)";
    return false;
  }
  if (quality < 1 || quality > 100) {
    error = "JPEG: quality " + std::to_string(quality) + " outside 1..100";
    return false;
  }
  jpeg_compress_struct cinfo{};
  JpegErrors errors;
  cinfo.err = UseJpegErrors(errors);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = WriteJpegRows(&cinfo, &errors, width, height, channels, pixels, quality, &buffer, &size);
  jpeg_destroy_compress(&cinfo);
  if (ok) out.assign(buffer, buffer + size);
  std::free(buffer);
  if (!ok) {
    error = std::string("JPEG: ") + errors.Message;
    return false;
  }
  return true;
}

bool ImageEncodeTga(int width, int height, int channels, const uint8_t* pixels, bool rle,
                    std::vector<uint8_t>& out, std::string& error) {
  if (std::string problem = CheckPixels(width, height, pixels); !problem.empty()) {
    error = "TGA: " + problem;
    return false;
  }
  if (channels != 1 && channels != 3 && channels != 4) {
    error = "TGA: " + std::to_string(channels) + " channels (1, 3 or 4 expected)";
    return false;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(18 + static_cast<size_t>(width) * height * channels + 26);
  bytes.push_back(0);                                        // no image id
  bytes.push_back(0);                                        // no colour map
  bytes.push_back(static_cast<uint8_t>((channels == 1 ? 3 : 2) + (rle ? 8 : 0)));
  for (int i = 0; i < 5; ++i) bytes.push_back(0);            // colour map fields (no map)
  AppendLe16(bytes, 0);                                      // x origin
  AppendLe16(bytes, 0);                                      // y origin
  AppendLe16(bytes, width);
  AppendLe16(bytes, height);
  bytes.push_back(static_cast<uint8_t>(channels * 8));
  bytes.push_back(static_cast<uint8_t>(channels == 4 ? 8 : 0));  // alpha bits; rows bottom first

  std::vector<uint8_t> row(static_cast<size_t>(width) * channels);
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* in = pixels + static_cast<size_t>(y) * width * channels;
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = in + x * channels;
      uint8_t* q = row.data() + x * channels;
      if (channels == 1) {
        q[0] = p[0];
      } else {  // R,G,B(,A) → B,G,R(,A)
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        if (channels == 4) q[3] = p[3];
      }
    }
    if (rle)
      AppendRleRow(bytes, row.data(), width, channels);
    else
      bytes.insert(bytes.end(), row.begin(), row.end());
  }
  for (int i = 0; i < 8; ++i) bytes.push_back(0);  // no extension area, no developer area
  const char signature[18] = "TRUEVISION-XFILE.";
  bytes.insert(bytes.end(), signature, signature + sizeof signature);
  out = std::move(bytes);
  return true;
}

bool ImageWritePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
                   std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ImageEncodePng(width, height, channels, pixels, bytes, error)) {
    error = path + ": " + error;
    return false;
  }
  return WriteFile(path, bytes, error);
}

bool ImageWriteJpeg(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
                    int quality, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ImageEncodeJpeg(width, height, channels, pixels, quality, bytes, error)) {
    error = path + ": " + error;
    return false;
  }
  return WriteFile(path, bytes, error);
}

bool ImageWriteTga(const std::string& path, int width, int height, int channels, const uint8_t* pixels, bool rle,
                   std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ImageEncodeTga(width, height, channels, pixels, rle, bytes, error)) {
    error = path + ": " + error;
    return false;
  }
  return WriteFile(path, bytes, error);
}
