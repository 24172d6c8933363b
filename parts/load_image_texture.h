// load_image_texture.h: an image file turned into a device texture, the way every
// scene effect loads its pictures, and the one-line binding the effects draw it with.
//
//   T3dTexture* sun = LoadAssetTexture(setup, "Sun.jpg", sfRGB, /*repeat=*/true);  // in Init
//   BindOnUnit0(*Device, sun, teModulate);   // SetTexture, SetTextureEnv, ApplyTextures
//
// The image is decoded by a TgrTexMap2d (sides rounded up to powers of two, rows top
// first, red before blue, alpha last), copied into a 2-D texture of source format
// `format` (sfLuminance, sfRGB or sfRGBA) stored in its 8-bit internal format, set to linear filtering without mipmaps, clamped
// or repeating, and uploaded once. `mipmapped` asks for a full mipmap chain instead, for
// a picture mostly seen shrunk; it is built in that one upload. Call it from a part's
// Init, with a context current.
//
// Never returns null and never reads past the decoded pixels:
//   - an unreadable, missing or empty image gives a 1x1 texture of zero bytes (black;
//     fully transparent for RGBA), and `error` names the file and reason;
//   - a decoded image whose bytes per pixel differ from the format's is converted pixel
//     by pixel (grey spreads to every colour channel, a missing alpha is opaque, extra
//     channels are dropped); when that loses something (an alpha channel, colours) `error`
//     says what: "palmTop.png: decoded with 4 bytes per pixel (RGBA), converted to 3
//     (RGB): its alpha channel is dropped". LoadAssetTexture names the part it loads for
//     (TDemoSetup::PartName) before that.
// `error` is left empty when the image loaded as it is or lost nothing.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "device/device.h"
#include "parts/demo_part.h"

T3dTexture* LoadImageTexture(T3dDevice* device, const std::string& fileName, uint8_t format, bool repeat,
                             std::string& error, bool mipmapped = false);

// A texture made and uploaded as above from `width` x `height` pixels of `bytesPerPixel`
// bytes each (rows top first, converted to `format` as above; null pixels: zero bytes).
T3dTexture* PixelTexture(T3dDevice* device, int width, int height, uint8_t format, const uint8_t* pixels,
                         int bytesPerPixel, bool repeat, bool mipmapped = false);

// The asset `fileName` of the setup's data folder, loaded as above onto setup.Device;
// what went wrong is passed to setup.Warn.
T3dTexture* LoadAssetTexture(const TDemoSetup& setup, const std::string& fileName, uint8_t format, bool repeat,
                             bool mipmapped = false);

// Copies `pixelCount` pixels of `fromBytes` bytes each into `to`, which holds pixels of
// `toBytes` bytes (1, 3 or 4 on either side). Exposed for tests.
void ConvertImagePixels(const uint8_t* from, int fromBytes, uint8_t* to, int toBytes, size_t pixelCount);

// `texture` on texture unit 0 with environment `envMode`, pushed to GL.
void BindOnUnit0(T3dDevice& device, T3dTexture* texture, uint8_t envMode);
// No texture on unit 0 (its environment unchanged), pushed to GL. Texturing is switched
// off; the texture object stays bound, so texture parameters set next still reach it.
void UnbindUnit0(T3dDevice& device);
