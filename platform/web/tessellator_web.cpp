// The tessellator in the browser build: there is no GLU there, and nothing the page
// shows is lettered at run time (platform/web/font_web.cpp opens no font).
#include "platform/tessellator.h"

#include <stdexcept>

TTessellation TessellateNonZero(const std::vector<TContour>&) {
  throw std::runtime_error("outlines are not tessellated in the browser build");
}
