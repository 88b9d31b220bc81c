// Fitting the fixed back buffer into a window of any size, and mapping window
// pixels back to back-buffer pixels.
#pragma once

#include <cstdint>

namespace platform {

struct Viewport {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The largest rectangle of the back buffer's aspect that fits the window, centred.
Viewport LetterboxViewport(int32_t windowWidth, int32_t windowHeight, int32_t backWidth,
                           int32_t backHeight);

// A window pixel in back-buffer pixels; points on the bars are clamped to the edge.
void WindowToBackBuffer(const Viewport& viewport, int32_t backWidth, int32_t backHeight,
                        int32_t windowX, int32_t windowY, int32_t& backX, int32_t& backY);

}  // namespace platform
