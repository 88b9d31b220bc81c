// Small stateless helpers on packed ARGB colours and plane geometry, shared by
// the renderer and the light sources of objects.
#pragma once

#include <cstdint>
#include <string>

// A colour is one 32-bit word: alpha in bits 24-31, red 16-23, green 8-15,
// blue 0-7.
constexpr uint32_t ARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | uint32_t{b};
}
constexpr uint8_t AlphaOf(uint32_t colour) {
  return static_cast<uint8_t>(colour >> 24);
}
constexpr uint8_t RedOf(uint32_t colour) {
  return static_cast<uint8_t>(colour >> 16);
}
constexpr uint8_t GreenOf(uint32_t colour) {
  return static_cast<uint8_t>(colour >> 8);
}
constexpr uint8_t BlueOf(uint32_t colour) {
  return static_cast<uint8_t>(colour);
}

// The colour's red, green and blue under a new alpha.
uint32_t SetAlpha(uint32_t colour, uint8_t alpha);
// Channel-wise mean of four colours (remainder dropped), opaque.
uint32_t AverageColour4(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);
// Channel-wise sum capped at 255, opaque: how lights accumulate on a tile.
uint32_t AddColour(uint32_t c1, uint32_t c2);
// Each channel times `factor`, rounded half to even and kept within 0..255,
// opaque. Meant for factors from 0 to 1.
uint32_t ScaleColour(uint32_t colour, double factor);

// Distance of the two points over `radius`, clamped to 0..1; anything that is
// not a number comes out as 0.
float DistanceFraction(float x1, float y1, float x2, float y2, float radius);
double Distance(double x1, double y1, double x2, double y2);
// Distance from P to the infinite line through A and B. When A and B coincide
// there is no line and the distance to that point is returned.
double PointLineDistance(double px, double py, double ax, double ay, double bx, double by);

// "days:hours:minutes:seconds:milliseconds", each field unpadded.
std::string DurationText(int64_t milliseconds);
