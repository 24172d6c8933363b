// chrome.jpg: the sphere environment map of the chrome lettering and the trumpet, drawn
// by the shared recipe (parts/artwork/chrome_map.h).
#include "parts/artwork/chrome_map.h"
#include "platform/image_encode.h"
#include "tools/gen_images/gen_images.h"

namespace gen {

bool WriteChromeImage(const Output& out, std::string& error) {
  const art::TPixels map = art::ChromeMapPixels(512);
  return ImageWriteJpeg(out.Dir + "/chrome.jpg", map.Width, map.Height, 3, map.Bytes.data(), 92, error);
}

}  // namespace gen
