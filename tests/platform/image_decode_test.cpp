// Decoder tests: every format and depth from fixtures built here byte by byte (PNG with
// stored deflate blocks, TGA by hand), content recognition, and the malformed inputs
// that must fail cleanly, without touching the output and without large allocations.
#include "platform/image_decode.h"
#include "platform/image_encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

// In image_allocation_watch.cpp.
void StartAllocationWatch();
size_t StopAllocationWatch();

namespace {

// The work is wrapped in its std::function by the caller, before the watch starts, so that
// wrapper's own allocation is not counted. Watches do not nest, since each start resets the shared
// maximum to zero. Memory taken directly with malloc does not pass through operator new and stays
// unseen.
size_t LargestAllocationDuring(const std::function<void()>& work) {
  StartAllocationWatch();
  work();
  return StopAllocationWatch();
}

using Bytes = std::vector<uint8_t>;

// ---- PNG fixtures: chunks with their CRC, image data as stored (uncompressed) deflate ----

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  // Inverting on entry and again on exit cancels out between calls, so an earlier result can be
  // passed as crc to continue over more data. The default 0 becomes the all-ones start value that
  // PNG requires.
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch. It is the bit-reversed form, which goes with shifting right.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBe32(Bytes& out, uint32_t v) {
  // The cast keeps the low eight bits of each shift: 258 comes out as 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length field counts the body alone, while the CRC covers type and body. An empty chunk such
// as IEND therefore takes 12 bytes: length 0, type, CRC. The type must have at least four
// characters, because exactly four are copied.
void AddChunk(Bytes& png, const char* type, const Bytes& body) {
  PutBe32(png, static_cast<uint32_t>(body.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  png.insert(png.end(), typed.begin(), typed.end());
  PutBe32(png, Crc32(typed.data(), typed.size()));
}

Bytes ZlibStored(const Bytes& raw) {
  // The zlib header: deflate with a 32 KB window. Read as a big-endian number, the two bytes must
  // be a multiple of 31, and 0x7801 is 31 * 991, so neither can be changed alone.
  Bytes z = {0x78, 0x01};
  size_t pos = 0;
  // The test comes at the end so that empty input still writes one final block of length zero;
  // without any block the deflate stream would be invalid.
  do {
    // A stored block has a 16-bit length, so larger input is split: 70000 bytes become blocks of
    // 65535 and 4465, and the second is marked last.
    const size_t n = std::min<size_t>(raw.size() - pos, 65535);
    const bool last = pos + n == raw.size();
    // Bit 0 marks the final block and the two bits above it, both zero, mean "stored". The rest of
    // the byte is padding, as a stored block's length starts on a byte boundary.
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    // The length is repeated as its complement, low byte first, and inflaters compare the two. For
    // n = 6 the four bytes are 06 00 F9 FF.
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  // Adler-32 over the raw bytes, without the block headers. For raw {0, 1}, a goes 1, 1, 2 and b
  // goes 0, 1, 3, which gives 0x00030002. It is stored high byte first, unlike the block lengths.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(z, (b << 16) | a);
  return z;
}

// The tests fill this by position, so a new field belongs at the end with a default. MakePng does
// not check the values against each other, which lets the malformed cases claim sides that Raw
// cannot fill.
struct PngLayout {
  uint32_t Width, Height;
  int BitDepth, ColourType;
  Bytes Raw;            // filtered scanlines: a filter byte (0) before every row
  Bytes Palette = {};   // PLTE body
  Bytes Transparency = {};  // tRNS body
  int Interlace = 0;
};

Bytes MakePng(const PngLayout& s) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBe32(ihdr, s.Width);
  PutBe32(ihdr, s.Height);
  // The two zeros are the compression and filter methods, the single values PNG defines. With the
  // sides before them the body is 13 bytes, a size WithCorruptedIhdrCrc counts on.
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(s.BitDepth), static_cast<uint8_t>(s.ColourType), 0, 0,
                           static_cast<uint8_t>(s.Interlace)});
  AddChunk(png, "IHDR", ihdr);
  // PNG wants the palette before tRNS and both before the image data, so the order of these calls
  // matters.
  if (!s.Palette.empty()) AddChunk(png, "PLTE", s.Palette);
  if (!s.Transparency.empty()) AddChunk(png, "tRNS", s.Transparency);
  AddChunk(png, "IDAT", ZlibStored(s.Raw));
  AddChunk(png, "IEND", {});
  return png;
}

// ---- TGA fixtures ----

struct TgaLayout {
  // In Descriptor the low four bits count alpha bits, bit 4 means right to left and bit 5 top row
  // first. 0x28 is thus top first with 8 alpha bits.
  int ImageType, Depth, Descriptor, Width, Height;
  Bytes Pixels;          // as stored (already run-length encoded for types 9..11)
  Bytes Map = {};        // colour map entries
  // MapFirst is the pixel value that selects the first stored entry: with 5, a pixel of 6 takes
  // the second entry.
  int MapFirst = 0, MapEntryBits = 0;
  Bytes Id = {};
  bool Footer = false;
};

Bytes MakeTga(const TgaLayout& s) {
  // The header wants the number of entries, not bytes: 6 map bytes at 24 bits are 2 entries.
  // Without the test for zero bits, a file with no map would divide by zero.
  const int mapLength = s.MapEntryBits ? static_cast<int>(s.Map.size()) / ((s.MapEntryBits + 7) / 8) : 0;
  // These are the 18 header bytes, with 16-bit values low byte first. The four zeros after the
  // entry size are the picture's x and y origin.
  Bytes t = {static_cast<uint8_t>(s.Id.size()), static_cast<uint8_t>(s.Map.empty() ? 0 : 1),
             static_cast<uint8_t>(s.ImageType),
             static_cast<uint8_t>(s.MapFirst), static_cast<uint8_t>(s.MapFirst >> 8),
             static_cast<uint8_t>(mapLength), static_cast<uint8_t>(mapLength >> 8),
             static_cast<uint8_t>(s.MapEntryBits), 0, 0, 0, 0,
             static_cast<uint8_t>(s.Width), static_cast<uint8_t>(s.Width >> 8),
             static_cast<uint8_t>(s.Height), static_cast<uint8_t>(s.Height >> 8),
             static_cast<uint8_t>(s.Depth), static_cast<uint8_t>(s.Descriptor)};
  t.insert(t.end(), s.Id.begin(), s.Id.end());
  t.insert(t.end(), s.Map.begin(), s.Map.end());
  t.insert(t.end(), s.Pixels.begin(), s.Pixels.end());
  if (s.Footer) {
    // Two 4-byte offsets, to the extension area and the developer directory; zero means there is
    // none.
    t.insert(t.end(), 8, 0);
    // The text has 17 characters, and its terminating zero is the 18th byte of the signature, so
    // the footer takes 26 bytes in all.
    const char sig[18] = "TRUEVISION-XFILE.";
    t.insert(t.end(), sig, sig + 18);
  }
  return t;
}

struct DecodeCase {
  const char* Name;
  Bytes File;
  int Width, Height, Bits;
  Bytes Expected;  // Scanlines, top row first, B,G,R(,A)
};

void ExpectDecodes(const DecodeCase& c) {
  SCOPED_TRACE(c.Name);
  ImageData image;
  std::string error;
  // A failed ASSERT returns from this helper alone, so the loops in the tests go on to the next
  // case.
  ASSERT_TRUE(ImageDecode(c.File.data(), c.File.size(), image, error)) << error;
  EXPECT_EQ(image.Width, c.Width);
  EXPECT_EQ(image.Height, c.Height);
  EXPECT_EQ(image.BitsPerPixel, c.Bits);
  EXPECT_EQ(image.Scanlines, c.Expected);
}

}  // namespace

// A 2x2 picture in every PNG colour type: top row red, green; bottom row blue, white
// (or their grey / palette equivalents). Expected bytes are B,G,R(,A), top row first.
TEST(ImageDecodePng, EveryColourTypeAndDepthComesOutAsABitmapHolds) {
  // Some values worth tracing: in 1-bit grey, 0x80 starts with bits 1,0 and gives 255, 0. 16-bit
  // samples keep their high byte, so 0x1234 becomes 0x12. The 4-bit bytes 0x01 0x20 hold indices
  // 0, 1, 2 and a padding nibble. The grey tRNS body is one 16-bit sample, 7, which turns
  // transparent. The palette's tRNS has one alpha for two entries, and the missing one counts as
  // 255.
  const std::vector<DecodeCase> cases = {
      {"grey 8", MakePng({2, 2, 8, 0, {0, 10, 20, 0, 30, 40}}), 2, 2, 8, {10, 20, 30, 40}},
      {"grey 1-bit", MakePng({2, 2, 1, 0, {0, 0x80, 0, 0x40}}), 2, 2, 8, {255, 0, 0, 255}},
      {"grey 16", MakePng({1, 2, 16, 0, {0, 0x12, 0x34, 0, 0xFF, 0xFF}}), 1, 2, 8, {0x12, 0xFF}},
      {"grey + alpha", MakePng({1, 2, 8, 4, {0, 50, 200, 0, 60, 0}}), 1, 2, 32, {50, 50, 50, 200, 60, 60, 60, 0}},
      {"grey + tRNS", MakePng({2, 1, 8, 0, {0, 7, 9}, {}, {0, 7}}), 2, 1, 32, {7, 7, 7, 0, 9, 9, 9, 255}},
      {"RGB 8", MakePng({2, 2, 8, 2, {0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255}}), 2, 2, 24,
       {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}},
      {"RGB 16", MakePng({1, 1, 16, 2, {0, 0xFF, 0xFF, 0, 0, 0x80, 0x00}}), 1, 1, 24, {0x80, 0, 255}},
      {"RGBA 8", MakePng({2, 1, 8, 6, {0, 1, 2, 3, 4, 5, 6, 7, 8}}), 2, 1, 32, {3, 2, 1, 4, 7, 6, 5, 8}},
      {"palette 8", MakePng({2, 1, 8, 3, {0, 1, 0}, {10, 20, 30, 40, 50, 60}}), 2, 1, 24, {60, 50, 40, 30, 20, 10}},
      {"palette 4-bit", MakePng({3, 1, 4, 3, {0, 0x01, 0x20}, {10, 20, 30, 40, 50, 60, 70, 80, 90}}), 3, 1, 24,
       {30, 20, 10, 60, 50, 40, 90, 80, 70}},
      {"palette + tRNS", MakePng({2, 1, 8, 3, {0, 0, 1}, {10, 20, 30, 40, 50, 60}, {128}}), 2, 1, 32,
       {30, 20, 10, 128, 60, 50, 40, 255}},
      // Adam7: pass 1 holds (0,0), pass 6 (1,0), pass 7 the whole second row.
      {"interlaced RGB", MakePng({2, 2, 8, 2, {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12}, {}, {}, 1}), 2, 2, 24,
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
  };
  for (const DecodeCase& c : cases) ExpectDecodes(c);
}

TEST(ImageDecodeTga, EveryTypeDepthAndRowOrderComesOutTopRowFirst) {
  // Pixels are stored B,G,R(,A). Without descriptor bit 5 the first stored row is the bottom one.
  const Bytes bgr2x2 = {1, 2, 3, 4, 5, 6, /*row 2*/ 7, 8, 9, 10, 11, 12};
  // A run-length packet's low seven bits hold the count minus one, and the top bit marks a repeat.
  // In the bottom-first grey case 0x01 copies 5, 6 and 0x83 repeats 9 four times, giving stored
  // rows 5 6 9 and 9 9 9, which then swap. The 16-bit pixels are 0x001F, full blue, and 0x7C00,
  // full red; five bits of 31 widen to 255.
  const std::vector<DecodeCase> cases = {
      {"24-bit bottom first", MakeTga({2, 24, 0x00, 2, 2, bgr2x2}), 2, 2, 24, {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
      {"24-bit top first", MakeTga({2, 24, 0x20, 2, 2, bgr2x2}), 2, 2, 24, bgr2x2},
      {"24-bit right to left", MakeTga({2, 24, 0x30, 2, 2, bgr2x2}), 2, 2, 24, {4, 5, 6, 1, 2, 3, 10, 11, 12, 7, 8, 9}},
      {"32-bit keeps alpha", MakeTga({2, 32, 0x28, 2, 1, {1, 2, 3, 0, 5, 6, 7, 255}}), 2, 1, 32, {1, 2, 3, 0, 5, 6, 7, 255}},
      {"8-bit grey", MakeTga({3, 8, 0x00, 2, 2, {10, 20, 30, 40}}), 2, 2, 8, {30, 40, 10, 20}},
      {"16-bit colour", MakeTga({2, 16, 0x20, 2, 1, {0x1F, 0x00, 0x00, 0x7C}}), 2, 1, 24, {255, 0, 0, 0, 0, 255}},
      // A repeat packet of 3 that crosses from the first stored row into the second, then a literal.
      {"RLE 32-bit", MakeTga({10, 32, 0x28, 2, 2, {0x82, 9, 8, 7, 6, 0x00, 1, 2, 3, 4}}), 2, 2, 32,
       {9, 8, 7, 6, 9, 8, 7, 6, 9, 8, 7, 6, 1, 2, 3, 4}},
      {"RLE grey bottom first", MakeTga({11, 8, 0x00, 3, 2, {0x01, 5, 6, 0x83, 9}}), 3, 2, 8, {9, 9, 9, 5, 6, 9}},
      {"RLE 24-bit", MakeTga({10, 24, 0x20, 3, 1, {0x81, 1, 2, 3, 0x00, 4, 5, 6}}), 3, 1, 24, {1, 2, 3, 1, 2, 3, 4, 5, 6}},
      {"colour-mapped", MakeTga({1, 8, 0x20, 3, 1, {5, 6, 5}, {1, 2, 3, 4, 5, 6}, 5, 24}), 3, 1, 24,
       {1, 2, 3, 4, 5, 6, 1, 2, 3}},
      {"id field and footer", MakeTga({2, 24, 0x20, 1, 1, {1, 2, 3}, {}, 0, 0, {'h', 'i'}, true}), 1, 1, 24, {1, 2, 3}},
  };
  for (const DecodeCase& c : cases) ExpectDecodes(c);
}

TEST(ImageDecodeJpeg, ColourAndGreyKeepTheirColoursAndDepth) {
  // Left half orange, right half dark blue (RGB), and a grey ramp.
  const int w = 32, h = 16;
  Bytes rgb(w * h * 3), grey(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(y * w + x) * 3];
      // The colours meet at x = 16, a boundary of both 8- and 16-pixel blocks, so no JPEG block
      // mixes them.
      if (x < w / 2) { p[0] = 240; p[1] = 140; p[2] = 20; } else { p[0] = 10; p[1] = 30; p[2] = 120; }
      grey[y * w + x] = static_cast<uint8_t>(x * 8);
    }
  Bytes colourJpeg, greyJpeg;
  std::string error;
  ASSERT_TRUE(ImageEncodeJpeg(w, h, 3, rgb.data(), 95, colourJpeg, error)) << error;
  ASSERT_TRUE(ImageEncodeJpeg(w, h, 1, grey.data(), 95, greyJpeg, error)) << error;

  ImageData image;
  ASSERT_TRUE(ImageDecode(colourJpeg.data(), colourJpeg.size(), image, error)) << error;
  ASSERT_EQ(image.BitsPerPixel, 24);
  // The braces compile because w and h are constants whose product is known to fit; with run-time
  // sides this would be a narrowing error.
  ASSERT_EQ(image.Scanlines.size(), size_t{w * h * 3});
  // Columns 4 and 28 of row 8 lie well away from the colour edge. Red and blue differ by 220 on
  // the left and 110 on the right, so a tolerance of 6 allows for JPEG loss but still catches
  // swapped channels.
  const uint8_t* left = &image.Scanlines[(8 * w + 4) * 3];
  const uint8_t* right = &image.Scanlines[(8 * w + 28) * 3];
  EXPECT_NEAR(left[0], 20, 6);    // blue first
  EXPECT_NEAR(left[2], 240, 6);   // red last
  EXPECT_NEAR(right[0], 120, 6);
  EXPECT_NEAR(right[2], 10, 6);

  ASSERT_TRUE(ImageDecode(greyJpeg.data(), greyJpeg.size(), image, error)) << error;
  ASSERT_EQ(image.BitsPerPixel, 8);
  ASSERT_EQ(image.Scanlines.size(), size_t{w * h});
  // The ramp is x * 8, so column 2 should be near 16 and column 30 near 240.
  EXPECT_NEAR(image.Scanlines[3 * w + 2], 16, 4);
  EXPECT_NEAR(image.Scanlines[3 * w + 30], 240, 4);
}

TEST(ImageDecode, RecognisesTheFormatByContentNotByName) {
  const Bytes png = MakePng({1, 1, 8, 0, {0, 1}});
  const Bytes tga = MakeTga({2, 24, 0, 1, 1, {1, 2, 3}});
  const Bytes tgaFooterOnly = [] {  // an odd header, but the TGA 2.0 footer says what it is
    Bytes t = MakeTga({2, 24, 0, 1, 1, {1, 2, 3}, {}, 0, 0, {}, true});
    t[17] |= 0x40;  // interleaving bits: no plausible header has them
    return t;
  }();
  Bytes jpeg;
  std::string error;
  const uint8_t grey = 100;
  ASSERT_TRUE(ImageEncodeJpeg(1, 1, 1, &grey, 90, jpeg, error));

  EXPECT_TRUE(ImageLooksLikePng(png.data(), png.size()));
  EXPECT_FALSE(ImageLooksLikeTga(png.data(), png.size()));
  EXPECT_TRUE(ImageLooksLikeTga(tga.data(), tga.size()));
  EXPECT_TRUE(ImageLooksLikeTga(tgaFooterOnly.data(), tgaFooterOnly.size()));
  EXPECT_FALSE(ImageLooksLikePng(tga.data(), tga.size()));
  EXPECT_FALSE(ImageLooksLikeTga(jpeg.data(), jpeg.size()));
  EXPECT_FALSE(ImageLooksLikePng(jpeg.data(), jpeg.size()));

  ImageData image;
  ASSERT_TRUE(ImageDecode(jpeg.data(), jpeg.size(), image, error)) << error;
  EXPECT_EQ(image.BitsPerPixel, 8);

  // Neither PNG, TGA nor JPEG: refused, naming what it starts with.
  const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!', '!', '!'};
  // The text is 19 bytes, longer than a TGA header, so it has to be refused for its content and
  // not for its length.
  EXPECT_FALSE(ImageLooksLikeTga(text.data(), text.size()));
  EXPECT_FALSE(ImageDecode(text.data(), text.size(), image, error));
  EXPECT_EQ(error, "not a PNG, JPEG or TGA picture: it starts with 68 65 6C 6C 6F 20 77 6F");
}

// A damaged header is reported as the format the file claims to be, with the bytes
// found where that format's mark belongs, not as some other format's complaint.
TEST(ImageDecode, ADamagedHeaderNamesTheFormatItClaimsAndWhatWasFound) {
  Bytes jpeg;
  std::string error;
  const uint8_t grey = 100;
  ASSERT_TRUE(ImageEncodeJpeg(1, 1, 1, &grey, 90, jpeg, error));
  struct Case {
    const char* what;
    Bytes bytes;
    size_t at;
    uint8_t value;  // written at `at`
    const char* message;
  };
  // Each case changes one byte: 0x1A becomes 0x0A, 0x89 without its top bit is 0x09, and the D8 of
  // the JPEG start marker becomes 00.
  const Case cases[] = {
      {"PNG, line ending translated", MakePng({1, 1, 8, 0, {0, 1}}), 6, 0x0A,
       "damaged PNG header: the file claims to be a PNG, but its signature is 89 50 4E 47 0D 0A 0A 0A instead of "
       "89 50 4E 47 0D 0A 1A 0A"},
      {"PNG, first byte lost its high bit", MakePng({1, 1, 8, 0, {0, 1}}), 0, 0x09,
       "damaged PNG header: the file claims to be a PNG, but its signature is 09 50 4E 47 0D 0A 1A 0A instead of "
       "89 50 4E 47 0D 0A 1A 0A"},
      {"JPEG, start marker zeroed", jpeg, 1, 0x00,
       "damaged JPEG header: the file claims to be a JPEG, but it starts with FF 00 FF E0 instead of the start "
       "marker FF D8 FF"},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.bytes;
    bytes[c.at] = c.value;
    ImageData image;
    EXPECT_FALSE(ImageDecode(bytes.data(), bytes.size(), image, error)) << c.what;
    // The whole message is compared, so rewording it in the decoder means changing it here. The
    // error string is shared by the cases, so a decoder that appended to it would fail from the
    // second one on.
    EXPECT_EQ(error, c.message) << c.what;
  }
}

namespace {

Bytes NoisyPng(int w, int h) {
  Bytes rgb(static_cast<size_t>(w) * h * 3);
  uint32_t s = 12345;
  // A fixed seed gives the same noise on each run, and noise hardly compresses, so the file stays
  // large enough for a cut to remove real picture data. The top byte is used because the low bits
  // of such a generator repeat quickly.
  for (uint8_t& v : rgb) v = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
  Bytes out;
  std::string error;
  // An ASSERT cannot be used here, since it needs a function that returns void.
  EXPECT_TRUE(ImageEncodePng(w, h, 3, rgb.data(), out, error)) << error;
  return out;
}

Bytes NoisyJpeg(int w, int h) {
  Bytes rgb(static_cast<size_t>(w) * h * 3);
  uint32_t s = 777;
  for (uint8_t& v : rgb) v = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
  Bytes out;
  std::string error;
  EXPECT_TRUE(ImageEncodeJpeg(w, h, 3, rgb.data(), 90, out, error)) << error;
  return out;
}

// A JPEG whose frame header claims other sides than its data has.
Bytes JpegClaiming(int w, int h) {
  Bytes jpeg = NoisyJpeg(16, 16);
  // After the two marker bytes come two of length and one of precision, so height is at offset 5
  // and width at 7, high byte first: 20000 is written as 4E 20. The loop bound keeps offset 8
  // inside the file. The scan data is left as it was for 16 x 16.
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC1 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<uint8_t>(h >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(h);
      jpeg[i + 7] = static_cast<uint8_t>(w >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(w);
      break;
    }
  return jpeg;
}

Bytes Cut(Bytes b, size_t keep) {
  // The minimum keeps resize from padding a short file with zeros. The argument is a copy, so the
  // caller's fixture stays whole for other cases.
  b.resize(std::min(keep, b.size()));
  return b;
}

// The data is one filter byte and one RGB pixel, enough for 1 x 1 and nothing larger.
Bytes PngClaiming(uint32_t w, uint32_t h) { return MakePng({w, h, 8, 2, {0, 1, 2, 3}}); }

Bytes WithCorruptedIhdrCrc() {
  Bytes png = MakePng({1, 1, 8, 0, {0, 1}});
  // That is 8 bytes of signature, 8 of length and type, and 13 of body. XOR with 0xFF changes the
  // byte whatever it holds.
  png[8 + 8 + 13] ^= 0xFF;  // first CRC byte of IHDR
  return png;
}

struct BadCase {
  const char* Name;
  Bytes File;
  const char* Mentions;  // a word the error must contain ("" for any non-empty error)
};

}  // namespace

TEST(ImageDecode, MalformedInputFailsCleanlyAndLeavesTheImageAlone) {
  const Bytes png = NoisyPng(64, 64);
  const Bytes jpeg = NoisyJpeg(64, 64);
  // The sizes are chosen around the limit of 16384: 16000 passes it and must fail for lack of
  // data. The truncated TGA needs 4 * 4 * 4 = 64 bytes and has 20. The packet past the image
  // brings 2 + 3 pixels for 4 places. The 16384 x 16384 RLE file would need at least 2097152
  // packets of 128 pixels, about 10 MB, and has one.
  const std::vector<BadCase> cases = {
      {"empty", {}, "empty"},
      {"PNG signature only", Cut(png, 8), ""},
      {"PNG cut inside its image data", Cut(png, png.size() / 2), ""},
      {"PNG 100000 x 100000", PngClaiming(100000, 100000), "16384"},
      {"PNG 16000 x 16000 from a few bytes", PngClaiming(16000, 16000), "too short"},
      {"PNG zero width", PngClaiming(0, 4), ""},
      {"PNG header with a bad CRC", WithCorruptedIhdrCrc(), ""},
      {"JPEG cut in half", Cut(jpeg, jpeg.size() / 2), ""},
      {"JPEG header only", Cut(jpeg, 200), ""},
      {"JPEG 20000 x 20000", JpegClaiming(20000, 20000), "16384"},
      {"JPEG 16000 x 16000 from a few bytes", JpegClaiming(16000, 16000), ""},
      {"JPEG zero height", JpegClaiming(16, 0), ""},
      {"not an image", Bytes(64, 0x55), "JPEG"},
      {"TGA zero sides", MakeTga({2, 24, 0, 0, 0, {}}), "zero"},
      {"TGA 65535 x 65535", MakeTga({2, 24, 0, 65535, 65535, {1, 2, 3}}), "16384"},
      {"TGA pixel data truncated", MakeTga({2, 32, 0, 4, 4, Bytes(20, 7)}), "truncated"},
      {"TGA RLE packet past the image", MakeTga({10, 24, 0, 2, 2, {0x81, 1, 2, 3, 0x82, 4, 5, 6}}), "past the end"},
      {"TGA RLE data ends inside a packet", MakeTga({10, 24, 0, 2, 1, {0x01, 1, 2, 3, 4, 5}}), "ends"},
      {"TGA RLE 16384 x 16384 from a few bytes", MakeTga({10, 32, 0, 16384, 16384, {0xFF, 1, 2, 3, 4}}), "too short"},
      {"TGA colour index outside the map", MakeTga({1, 8, 0x20, 2, 1, {0, 3}, {1, 2, 3}, 0, 24}), "outside"},
      {"TGA 16-bit grey", MakeTga({3, 16, 0, 1, 1, {1, 2}}), ""},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ImageData image;
    // Recognisable values are set first, because an empty image could not show whether a failed
    // decode had cleared it.
    image.Width = 3;
    image.Height = 1;
    image.BitsPerPixel = 8;
    image.Scanlines = {7, 8, 9};
    std::string error;
    bool decoded = true;
    // Just the decoder call is watched; the fixtures were built earlier and do not count. decoded
    // starts as true, so a false can only come from the call.
    const size_t largest = LargestAllocationDuring([&] { decoded = ImageDecode(c.File.data(), c.File.size(), image, error); });
    EXPECT_FALSE(decoded);
    EXPECT_FALSE(error.empty());
    // An empty Mentions is found at position 0 in any string, so for those cases the check above,
    // that there is an error text, does the work.
    EXPECT_NE(error.find(c.Mentions), std::string::npos) << error;
    EXPECT_EQ(image.Width, 3);
    EXPECT_EQ(image.BitsPerPixel, 8);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(image.Scanlines, (Bytes{7, 8, 9}));
    // The bound is 32 MB for one request, while 16000 x 16000 in RGB would need 768 million bytes,
    // so a buffer sized from the header alone fails here.
    EXPECT_LT(largest, size_t{32} << 20) << "a lying header made the decoder allocate " << largest << " bytes";
  }
}
