#include "scene/capabilities.h"

#include <string>

#include "platform/gl_api.h"

namespace {
bool gKnown = false;
std::string gExtensions;
}  // namespace

bool TgrGlOffers(const char* name) {
  if (!gKnown) {
    const GLubyte* text = gl->GetString ? gl->GetString(GL_EXTENSIONS) : nullptr;
    if (!text) return false;
    gExtensions = reinterpret_cast<const char*>(text);
    gKnown = true;
  }
  return GlExtensionListed(gExtensions.c_str(), name);
}

void TgrForgetGlExtensions() {
  gKnown = false;
  gExtensions.clear();
}
