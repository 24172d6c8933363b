/*
 * Makes the headless context or throws with its reason; the destructor is defined here because
 * unique_ptr needs the complete type.
 */
#include <stdexcept>

#include "platform/headless_context.h"
#include "tools/dwtool/dwtool.h"

DwtoolHeadlessContext::DwtoolHeadlessContext(int width, int height)
    : context_(std::make_unique<WsHeadlessContext>(width, height)) {
  if (!context_->Ok()) throw std::runtime_error("no headless OpenGL context: " + context_->Error());
}

DwtoolHeadlessContext::~DwtoolHeadlessContext() = default;
