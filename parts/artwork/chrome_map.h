// chrome_map.h: the sphere environment map that gives the chrome lettering and the
// trumpet their look (chrome.jpg): a sunset sky with streaks of cloud, a bright horizon
// line over dark ground that lightens to sand below, a sun and a soft window-like
// highlight. The image generator writes it as chrome.jpg; the text part draws it at Init
// when a maker's demo brings no reflection of its own.
//
// The map is laid out for how it is used: OpenGL's sphere mapping sends reflections
// pointing up to large t, and the first stored row is t = 0, so the sky fills the lower
// half of the picture and the ground the upper half. On the models it reads the right
// way up: sky above, ground below.
//
//   TPixels map = ChromeMapPixels(512);   // RGB, 512 x 512: chrome.jpg before compression
//
// Any thread; the same size gives the same bytes.
#pragma once

#include "parts/artwork/picture.h"

namespace art {

TPixels ChromeMapPixels(int size);

}  // namespace art
