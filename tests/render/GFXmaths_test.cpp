// Tests of the colour and geometry helpers.
#include "render/GFXmaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

uint32_t Grey(uint8_t level, uint8_t alpha = 255) {
  return ARGB(alpha, level, level, level);
}

TEST(ARGB, PacksChannelsIntoTheirBytes) {
  EXPECT_EQ(ARGB(0x12, 0x34, 0x56, 0x78), 0x12345678u);
  EXPECT_EQ(AlphaOf(0x12345678u), 0x12);
  EXPECT_EQ(RedOf(0x12345678u), 0x34);
  EXPECT_EQ(GreenOf(0x12345678u), 0x56);
  EXPECT_EQ(BlueOf(0x12345678u), 0x78);
}

TEST(SetAlpha, ReplacesOnlyTheAlpha) {
  struct Case {
    uint32_t colour;
    uint8_t alpha;
    uint32_t expected;
  } const cases[] = {
      {ARGB(0, 18, 52, 86), 128, ARGB(128, 18, 52, 86)},  // alpha 0 raised
      {ARGB(255, 18, 52, 86), 0, ARGB(0, 18, 52, 86)},    // the input's alpha is dropped
      {ARGB(77, 255, 255, 255), 255, 0xFFFFFFFFu},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SetAlpha(c.colour, c.alpha), c.expected) << std::hex << c.colour;
}

TEST(AverageColour4, AveragesEachChannelDroppingTheRemainderAndIsOpaque) {
  struct Case {
    uint32_t c[4];
    uint32_t expected;
  } const cases[] = {
      {{0xFFFFFFFFu, 0, 0, 0}, ARGB(255, 63, 63, 63)},  // 255 / 4 drops the remainder
      {{Grey(255, 0), Grey(255, 0), Grey(255, 0), Grey(255, 0)}, Grey(255)},  // no overflow
      {{ARGB(9, 4, 0, 100), ARGB(9, 4, 8, 100), ARGB(9, 4, 0, 100), ARGB(9, 5, 0, 103)},
       ARGB(255, 4, 2, 100)},  // channels stay apart
      {{0, 0, 0, 0}, ARGB(255, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AverageColour4(c.c[0], c.c[1], c.c[2], c.c[3]), c.expected) << std::hex << c.expected;
  }
}

TEST(AddColour, AddsChannelsCappedAt255AndIsOpaque) {
  struct Case {
    uint32_t a, b, expected;
  } const cases[] = {
      {Grey(128), Grey(144), Grey(255)},                             // capped, not wrapped
      {0, 0, ARGB(255, 0, 0, 0)},                                    // opaque black
      {ARGB(0, 255, 0, 0), ARGB(0, 1, 1, 1), ARGB(255, 255, 1, 1)},  // full stays full
      {ARGB(0, 10, 20, 30), ARGB(0, 1, 2, 3), ARGB(255, 11, 22, 33)},
      {ARGB(0, 0, 0, 200), ARGB(0, 0, 0, 200), ARGB(255, 0, 0, 255)},  // no carry into green
  };
  for (const auto& c : cases) EXPECT_EQ(AddColour(c.a, c.b), c.expected) << std::hex << c.expected;
}

TEST(ScaleColour, ScalesRoundingHalvesToEvenAndIsOpaque) {
  struct Case {
    uint32_t colour;
    double factor;
    uint32_t expected;
  } const cases[] = {
      {Grey(200), 0.5, Grey(100)},
      {ARGB(0, 1, 3, 5), 0.5, ARGB(255, 0, 2, 2)},   // 0.5, 1.5, 2.5: halves go to even
      {ARGB(0, 7, 9, 11), 0.5, ARGB(255, 4, 4, 6)},  // 3.5, 4.5, 5.5
      {ARGB(10, 100, 150, 250), 1.0, ARGB(255, 100, 150, 250)},
      {ARGB(10, 100, 150, 250), 0.0, ARGB(255, 0, 0, 0)},
      {ARGB(0, 100, 101, 102), 0.3, ARGB(255, 30, 30, 31)},
      // Out-of-range factors saturate per channel instead of carrying over.
      {ARGB(0, 200, 10, 200), 2.0, ARGB(255, 255, 20, 255)},
      {ARGB(0, 200, 10, 200), -1.0, ARGB(255, 0, 0, 0)},
      {Grey(200), std::numeric_limits<double>::quiet_NaN(), ARGB(255, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScaleColour(c.colour, c.factor), c.expected)
        << std::hex << c.colour << " * " << c.factor;
  }
}

TEST(DistanceFraction, IsDistanceOverRadiusClampedToZeroOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x1, y1, x2, y2, radius, expected;
  } const cases[] = {
      {5, 5, 5, 5, 8, 0.0f},                           // equal points
      {0, 0, 16, 0, 8, 1.0f},                          // beyond the radius
      {0, 0, 8, 0, 8, 1.0f},                           // exactly the radius
      {0, 0, 3, 4, 10, 0.5f},                          // 3-4-5 triangle
      {1, 1, 1, 3, 8, 0.25f},  {0, 0, 3, 4, 0, 1.0f},  // zero radius: infinitely far
      {1, 1, 1, 1, 0, 0.0f},                           // 0 / 0 is not a number
      {0, 0, 3, 4, -10, 0.0f},                         // negative radius
      {nan, 0, 0, 0, 8, 0.0f},                         // NaN coordinate
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(DistanceFraction(c.x1, c.y1, c.x2, c.y2, c.radius), c.expected)
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " r " << c.radius;
  }
}

TEST(Distance, IsEuclidean) {
  struct Case {
    double x1, y1, x2, y2, expected;
  } const cases[] = {
      {0, 0, 3, 4, 5},
      {3, 4, 0, 0, 5},
      {-1, -1, -1, -1, 0},
      {-2, 1, 1, -3, 5},
      {0, 0, 1, 1, std::sqrt(2.0)},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Distance(c.x1, c.y1, c.x2, c.y2), c.expected);
}

TEST(PointLineDistance, MeasuresToTheWholeLineNotTheSegment) {
  struct Case {
    double px, py, ax, ay, bx, by, expected;
  } const cases[] = {
      {0, 5, -3, 0, 7, 0, 5},     // above the segment
      {20, 5, -3, 0, 7, 0, 5},    // beyond B's end
      {-40, -5, -3, 0, 7, 0, 5},  // beyond A's end, below
      {2, 0, -3, 0, 7, 0, 0},     // on the line
      {0, 0, 0, 0, 1, 1, 0},      // on a diagonal line
      {1, 0, 0, 0, 1, 1, std::sqrt(0.5)},
      {3, 4, 0, 0, 0, 10, 3},               // vertical line
      {3, 4, 1, 1, 1, 1, std::sqrt(13.0)},  // A equals B: distance to that point
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(PointLineDistance(c.px, c.py, c.ax, c.ay, c.bx, c.by), c.expected, 1e-12)
        << c.px << "," << c.py;
  }
}

TEST(DurationText, SplitsMillisecondsIntoUnpaddedFields) {
  struct Case {
    int64_t ms;
    const char* text;
  } const cases[] = {
      {0, "0:0:0:0:0"},          {3'723'456, "0:1:2:3:456"},
      {86'400'000, "1:0:0:0:0"}, {86'399'999, "0:23:59:59:999"},
      {90'061'001, "1:1:1:1:1"}, {1'000LL * 86'400'000, "1000:0:0:0:0"},  // days are not capped
      {-1'500, "0:0:0:-1:-500"},  // truncating division keeps the sign in each field
  };
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.ms), c.text) << c.ms;
}

}  // namespace
