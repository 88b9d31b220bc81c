// Colour arithmetic and plane geometry helpers.
#include "render/GFXmaths.h"

#include <algorithm>
#include <cmath>

namespace {

// ORed into each colour operation's result, so the inputs' alpha is ignored.
constexpr uint32_t kOpaque = 0xFF000000u;

// A scaled channel kept within a byte, so a factor above 1 saturates instead
// of spilling into the neighbouring channel; NaN and negatives give 0.
uint32_t ScaleChannel(uint32_t value, double factor) {
  const double scaled = std::nearbyint(static_cast<double>(value) * factor);
  // This comparison is false for NaN as well as for zero and negatives.
  if (!(scaled > 0.0)) return 0;
  if (scaled >= 255.0) return 255;
  return static_cast<uint32_t>(scaled);
}

}  // namespace

uint32_t SetAlpha(uint32_t colour, uint8_t alpha) {
  return (colour & 0x00FFFFFFu) | (uint32_t{alpha} << 24);
}

uint32_t AverageColour4(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
  // The sum of four channels is at most 1020, so it cannot overflow; for example, 255, 255, 255
  // and 0 give 765 / 4 = 191.
  const uint32_t r = (RedOf(c1) + RedOf(c2) + RedOf(c3) + RedOf(c4)) / 4;
  const uint32_t g = (GreenOf(c1) + GreenOf(c2) + GreenOf(c3) + GreenOf(c4)) / 4;
  const uint32_t b = (BlueOf(c1) + BlueOf(c2) + BlueOf(c3) + BlueOf(c4)) / 4;
  return kOpaque | (r << 16) | (g << 8) | b;
}

uint32_t AddColour(uint32_t c1, uint32_t c2) {
  // For example, red 200 plus red 100 saturates to 255.
  const uint32_t r = std::min<uint32_t>(RedOf(c1) + RedOf(c2), 255);
  const uint32_t g = std::min<uint32_t>(GreenOf(c1) + GreenOf(c2), 255);
  const uint32_t b = std::min<uint32_t>(BlueOf(c1) + BlueOf(c2), 255);
  return kOpaque | (r << 16) | (g << 8) | b;
}

uint32_t ScaleColour(uint32_t colour, double factor) {
  return kOpaque | (ScaleChannel(RedOf(colour), factor) << 16) |
         (ScaleChannel(GreenOf(colour), factor) << 8) | ScaleChannel(BlueOf(colour), factor);
}

float DistanceFraction(float x1, float y1, float x2, float y2, float radius) {
  const double dx = static_cast<double>(x1) - x2;
  const double dy = static_cast<double>(y1) - y2;
  // Computed in double; a radius of 0 gives infinity (clamped to 1) for distinct points, and 0/0 =
  // NaN (mapped to 0) for the same point.
  const float d = static_cast<float>(std::sqrt(dx * dx + dy * dy) / radius);
  if (!(d > 0.0f)) return 0.0f;
  if (!(d < 1.0f)) return 1.0f;
  return d;
}

double Distance(double x1, double y1, double x2, double y2) {
  const double dx = x1 - x2;
  const double dy = y1 - y2;
  return std::sqrt(dx * dx + dy * dy);
}

double PointLineDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double length2 = dx * dx + dy * dy;
  if (length2 == 0.0) return Distance(px, py, ax, ay);
  // u is the projection of P onto AB, not clamped to 0..1; for A(0,0), B(2,0) and P(5,3), u = 2.5,
  // the foot is (5,0) and the distance is 3.
  const double u = ((px - ax) * dx + (py - ay) * dy) / length2;
  return Distance(ax + u * dx, ay + u * dy, px, py);
}

std::string DurationText(int64_t milliseconds) {
  const int64_t n = milliseconds;
  // For example, 90,061,001 ms gives "1:1:1:1:1"; integer division truncates, so a negative input
  // gives negative fields.
  return std::to_string(n / 86'400'000) + ":" + std::to_string((n / 3'600'000) % 24) + ":" +
         std::to_string((n / 60'000) % 60) + ":" + std::to_string((n / 1000) % 60) + ":" +
         std::to_string(n % 1000);
}
