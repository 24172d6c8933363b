// JPEG decoding through libjpeg-turbo: greyscale stays 8-bit grey, colour comes out
// as B,G,R. libjpeg reports fatal errors by calling error_exit, which here longjmps
// back into ReadJpegImage (a function with no C++ objects of its own). Data that ends
// before the image does is an error too, instead of libjpeg's grey filler.
#include "platform/image_decode.h"

#include "platform/image_codec_errors.h"

#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <new>

namespace {

// Working memory libjpeg may claim (coefficient buffers of progressive images).
constexpr long kJpegWorkingMemory = 768L << 20;

// Warnings are ignored, except the two that say the image data ended before the
// image did: the end of the file, or a marker (typically the end-of-image marker of a
// file whose header claims more rows than it holds). libjpeg would fill the rest grey.
void OnJpegMessage(j_common_ptr cinfo, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  if (level < 0 && (errors->Manager.msg_code == JWRN_JPEG_EOF || errors->Manager.msg_code == JWRN_HIT_MARKER))
    OnJpegError(cinfo);
}

// CMYK as Adobe writes it (inverted) to B,G,R.
void CmykRowToBgr(const uint8_t* cmyk, uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x) {
    const int c = cmyk[4 * x], m = cmyk[4 * x + 1], y = cmyk[4 * x + 2], k = cmyk[4 * x + 3];
    bgr[3 * x + 0] = static_cast<uint8_t>((y * k + 127) / 255);
    bgr[3 * x + 1] = static_cast<uint8_t>((m * k + 127) / 255);
    bgr[3 * x + 2] = static_cast<uint8_t>((c * k + 127) / 255);
  }
}

struct JpegResult {
  ImageData Image;
  std::vector<uint8_t> CmykRow;
  std::string Problem;  // set when the header is refused
};

// 0 on success, 1 on a libjpeg error (message in errors), 2 when the header is refused.
int ReadJpegImage(jpeg_decompress_struct* cinfo, JpegErrors* errors, const uint8_t* data, size_t size,
                  JpegResult* result) {
  if (setjmp(errors->Jump)) return 1;
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  if (cinfo->image_width > static_cast<JDIMENSION>(kImageMaxSide) ||
      cinfo->image_height > static_cast<JDIMENSION>(kImageMaxSide)) {
    result->Problem = "JPEG image is " + std::to_string(cinfo->image_width) + " x " +
                      std::to_string(cinfo->image_height) + ", larger than " + std::to_string(kImageMaxSide) +
                      " pixels a side";
    return 2;
  }
  const bool grey = cinfo->jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  cinfo->mem->max_memory_to_use = kJpegWorkingMemory;
  jpeg_start_decompress(cinfo);

  ImageData& image = result->Image;
  image.Width = static_cast<int>(cinfo->output_width);
  image.Height = static_cast<int>(cinfo->output_height);
  image.BitsPerPixel = grey ? 8 : 24;
  const size_t rowBytes = static_cast<size_t>(image.Width) * (image.BitsPerPixel / 8);
  if (cmyk) result->CmykRow.resize(static_cast<size_t>(image.Width) * 4);
  // Row by row, growing as data arrives: a truncated file costs only what it holds.
  // The first reservation trusts the header only as far as the file size makes plausible.
  image.Scanlines.reserve(std::min(rowBytes * image.Height, std::max(size * 32, size_t{1} << 20)));
  while (cinfo->output_scanline < cinfo->output_height) {
    const size_t y = cinfo->output_scanline;
    image.Scanlines.resize(rowBytes * (y + 1));
    uint8_t* out = image.Scanlines.data() + rowBytes * y;
    JSAMPROW row = cmyk ? result->CmykRow.data() : out;
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
      result->Problem = "JPEG decoder stopped at row " + std::to_string(y);
      return 2;
    }
    if (cmyk) CmykRowToBgr(result->CmykRow.data(), out, image.Width);
  }
  return 0;
}

}  // namespace

bool ImageDecodeJpeg(const uint8_t* data, size_t size, ImageData& image, std::string& error) {
  if (data == nullptr || size == 0) {
    error = "JPEG: empty data";
    return false;
  }
  jpeg_decompress_struct cinfo{};  // zeroed, so destroying it is safe however far creation got
  JpegErrors errors;
  cinfo.err = UseJpegErrors(errors);
  errors.Manager.emit_message = OnJpegMessage;

  JpegResult result;
  int outcome = 1;
  try {
    outcome = ReadJpegImage(&cinfo, &errors, data, size, &result);
  } catch (const std::bad_alloc&) {
    std::snprintf(errors.Message, sizeof errors.Message, "not enough memory for the image");
  }
  jpeg_destroy_decompress(&cinfo);
  if (outcome == 2) {
    error = result.Problem;
    return false;
  }
  if (outcome != 0) {
    error = std::string("JPEG: ") + errors.Message;
    return false;
  }
  image = std::move(result.Image);
  return true;
}
