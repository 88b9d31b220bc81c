// Fitting the back buffer into windows of other shapes, and mapping the mouse back.
#include "platform/Letterbox.h"

#include <gtest/gtest.h>

namespace {

using platform::LetterboxViewport;
using platform::Viewport;
using platform::WindowToBackBuffer;

TEST(Letterbox, ViewportKeepsTheAspectAndCentres) {
  struct Case {
    int32_t w, h;
    Viewport expected;
  };
  const Case cases[] = {
      {1024, 768, {0, 0, 1024, 768}},      // exact fit
      {2048, 1536, {0, 0, 2048, 1536}},    // exact, scaled
      {1920, 1080, {240, 0, 1440, 1080}},  // wide: bars left and right
      {1280, 1024, {0, 32, 1280, 960}},    // tall: bars top and bottom
      {0, 768, {0, 0, 0, 0}},              // degenerate window
  };
  for (const Case& c : cases) {
    const Viewport v = LetterboxViewport(c.w, c.h, 1024, 768);
    EXPECT_EQ(v.x, c.expected.x) << c.w << "x" << c.h;
    EXPECT_EQ(v.y, c.expected.y) << c.w << "x" << c.h;
    EXPECT_EQ(v.width, c.expected.width) << c.w << "x" << c.h;
    EXPECT_EQ(v.height, c.expected.height) << c.w << "x" << c.h;
  }
}

TEST(Letterbox, MouseMapsBackToBackBufferPixelsAndClampsOnTheBars) {
  const Viewport v = LetterboxViewport(1920, 1080, 1024, 768);
  struct Case {
    int32_t wx, wy, bx, by;
  };
  const Case cases[] = {
      {240, 0, 0, 0},           // top-left of the picture
      {960, 540, 512, 384},     // centre
      {1679, 1079, 1023, 767},  // bottom-right pixel
      {10, 500, 0, 355},        // on the left bar: clamped to the edge
      {1900, 500, 1023, 355},   // on the right bar
  };
  for (const Case& c : cases) {
    int32_t x = -1, y = -1;
    WindowToBackBuffer(v, 1024, 768, c.wx, c.wy, x, y);
    EXPECT_EQ(x, c.bx) << c.wx << "," << c.wy;
    EXPECT_EQ(y, c.by) << c.wx << "," << c.wy;
  }
}

}  // namespace
