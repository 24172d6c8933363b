// PNG decoding through libpng. Every colour type and depth is normalised by libpng's
// own transforms to 8-bit grey, B,G,R or B,G,R,A. libpng reports errors by longjmp:
// the jump lands in ReadPngImage, which holds no C++ objects of its own, so nothing
// is skipped; everything it fills belongs to the caller.
#include "platform/image_decode.h"

#include "platform/image_codec_errors.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

namespace {

// Deflate cannot expand data by more than about 1032:1; with the chunk framing a PNG
// can never hold more raw image bytes than this many times its own size.
constexpr size_t kMostRawBytesPerFileByte = 1100;

struct PngSource {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  size_t Pos = 0;
  PngErrorText Errors;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->Size - source->Pos) png_error(png, "file ends early");
  std::memcpy(out, source->Data + source->Pos, length);
  source->Pos += length;
}

// What ReadPngImage hands back; owned by the caller so a longjmp cannot leak it.
struct PngResult {
  ImageData Image;
  std::vector<png_bytep> Rows;
  std::string Problem;  // set when the header is refused (no libpng error)
};

size_t RawImageBytes(png_uint_32 width, png_uint_32 height, int bitDepth, int channels) {
  const size_t rowBits = static_cast<size_t>(width) * bitDepth * channels;
  return static_cast<size_t>(height) * (1 + (rowBits + 7) / 8);
}

// Sets libpng's transforms so that rows come out as 8-bit grey, B,G,R or B,G,R,A.
void NormaliseToBitmapLayout(png_structp png, png_infop info) {
  const int colourType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparency) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_scale_16(png);
  const bool grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
  if (grey && ((colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparency)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
}

// Returns 0 on success, 1 when libpng reported an error (message in the source) and
// 2 when the header was refused (reason in result.Problem).
int ReadPngImage(png_structp png, png_infop info, PngResult* result, size_t fileSize) {
  if (setjmp(png_jmpbuf(png))) return 1;
  // Our own side limit replaces libpng's, so that the refusal names the size.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width > static_cast<png_uint_32>(kImageMaxSide) || height > static_cast<png_uint_32>(kImageMaxSide)) {
    result->Problem = "PNG image is " + std::to_string(width) + " x " + std::to_string(height) +
                      ", larger than " + std::to_string(kImageMaxSide) + " pixels a side";
    return 2;
  }
  const size_t raw = RawImageBytes(width, height, png_get_bit_depth(png, info), png_get_channels(png, info));
  if (raw / kMostRawBytesPerFileByte > fileSize) {
    result->Problem = "PNG file of " + std::to_string(fileSize) + " bytes is too short to hold a " +
                      std::to_string(width) + " x " + std::to_string(height) + " image";
    return 2;
  }
  NormaliseToBitmapLayout(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  ImageData& image = result->Image;
  const int channels = png_get_channels(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  image.Width = static_cast<int>(width);
  image.Height = static_cast<int>(height);
  image.BitsPerPixel = channels * 8;
  if (passes == 1) {
    // Row by row, growing as data arrives: a truncated file costs only what it holds.
    // The first reservation trusts the header only as far as the file size makes plausible.
    image.Scanlines.reserve(std::min(rowBytes * height, std::max(fileSize * 32, size_t{1} << 20)));
    for (png_uint_32 y = 0; y < height; ++y) {
      image.Scanlines.resize(rowBytes * (y + 1));
      png_read_row(png, image.Scanlines.data() + rowBytes * y, nullptr);
    }
  } else {
    image.Scanlines.resize(rowBytes * height);
    result->Rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) result->Rows[y] = image.Scanlines.data() + rowBytes * y;
    png_read_image(png, result->Rows.data());
  }
  return 0;
}

}  // namespace

bool ImageDecodePng(const uint8_t* data, size_t size, ImageData& image, std::string& error) {
  if (!ImageLooksLikePng(data, size)) {
    error = "not a PNG file (no PNG signature)";
    return false;
  }
  PngSource source;
  source.Data = data;
  source.Size = size;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source.Errors, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
    error = "PNG decoder could not be created";
    return false;
  }
  png_set_read_fn(png, &source, ReadFromMemory);

  PngResult result;
  int outcome = 1;
  try {
    outcome = ReadPngImage(png, info, &result, size);
  } catch (const std::bad_alloc&) {
    std::snprintf(source.Errors.Message, sizeof source.Errors.Message, "not enough memory for the image");
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (outcome == 2) {
    error = result.Problem;
    return false;
  }
  if (outcome != 0) {
    error = std::string("PNG: ") + source.Errors.Message;
    return false;
  }
  if (result.Image.BitsPerPixel != 8 && result.Image.BitsPerPixel != 24 && result.Image.BitsPerPixel != 32) {
    error = "PNG decoded to an unexpected " + std::to_string(result.Image.BitsPerPixel) + " bits per pixel";
    return false;
  }
  image = std::move(result.Image);
  return true;
}
