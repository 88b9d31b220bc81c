/*
 * Fits the back buffer into a window while keeping its aspect, and maps window points back into
 * back-buffer pixels. WindowToBackBuffer expects the viewport that LetterboxViewport produced for
 * the same back-buffer size.
 */
#include "platform/Letterbox.h"

#include <algorithm>

namespace platform {

Viewport LetterboxViewport(int32_t windowWidth, int32_t windowHeight, int32_t backWidth,
                           int32_t backHeight) {
  Viewport v;
  // Any non-positive size gives an all-zero viewport, and WindowToBackBuffer then maps every point
  // to (0,0).
  if (windowWidth <= 0 || windowHeight <= 0 || backWidth <= 0 || backHeight <= 0) return v;
  // Compare aspect ratios in integers to keep exact fits exact.
  const int64_t lhs = static_cast<int64_t>(windowWidth) * backHeight;
  const int64_t rhs = static_cast<int64_t>(windowHeight) * backWidth;
  // Example: a 1920x1080 window and a 640x480 buffer give lhs 921600 > rhs 691200, so the height
  // is 1080, the width is 691200/480 = 1440, and x is (1920-1440)/2 = 240.
  if (lhs > rhs) {  // window wider: bars left and right
    v.height = windowHeight;
    v.width = static_cast<int32_t>(rhs / backHeight);
  } else {  // window taller (or exact): bars top and bottom
    v.width = windowWidth;
    v.height = static_cast<int32_t>(lhs / backWidth);
  }
  v.x = (windowWidth - v.width) / 2;
  v.y = (windowHeight - v.height) / 2;
  return v;
}

void WindowToBackBuffer(const Viewport& viewport, int32_t backWidth, int32_t backHeight,
                        int32_t windowX, int32_t windowY, int32_t& backX, int32_t& backY) {
  if (viewport.width <= 0 || viewport.height <= 0) {
    backX = 0;
    backY = 0;
    return;
  }
  // A point left of the viewport gives a negative x, which the clamp below pins to column 0.
  const int64_t x = static_cast<int64_t>(windowX - viewport.x) * backWidth / viewport.width;
  const int64_t y = static_cast<int64_t>(windowY - viewport.y) * backHeight / viewport.height;
  backX = static_cast<int32_t>(std::clamp<int64_t>(x, 0, backWidth - 1));
  backY = static_cast<int32_t>(std::clamp<int64_t>(y, 0, backHeight - 1));
}

}  // namespace platform
