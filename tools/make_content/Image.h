// A small RGBA raster for the content generator: filling, shapes with soft
// edges, tileable noise, and copying parts between images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace content {

struct TColour {
  float R = 0, G = 0, B = 0, A = 1;
};

inline TColour Rgb(int r, int g, int b, float a = 1) {
  return {r / 255.0f, g / 255.0f, b / 255.0f, a};
}
TColour Mix(const TColour& a, const TColour& b, float t);
TColour Scale(const TColour& c, float factor);  // colour channels only

class TImage {
 public:
  TImage(int width, int height, TColour fill = {0, 0, 0, 0});
  int Width() const { return width_; }
  int Height() const { return height_; }
  TColour& At(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  const TColour& At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  // Coordinates wrap around, so patterns drawn across an edge tile.
  TColour& Wrapped(int x, int y);

  // Source-over blending of colour onto one pixel with the given coverage.
  void Blend(int x, int y, const TColour& colour, float coverage = 1);
  void FillRect(float x0, float y0, float x1, float y1, const TColour& colour);
  // A disc (or ellipse) with an edge softened over `soft` pixels.
  void Ellipse(float cx, float cy, float rx, float ry, const TColour& colour, float soft = 1);
  void Line(float x0, float y0, float x1, float y1, float width, const TColour& colour);
  // Copies a part of another image in place of this one's pixels.
  void Paste(const TImage& from, int fromX, int fromY, int toX, int toY, int width, int height);
  const std::vector<TColour>& Pixels() const { return pixels_; }

 private:
  int width_;
  int height_;
  std::vector<TColour> pixels_;
};

// Value noise in 0..1 that repeats every `period` lattice cells, so a tile
// made with a period dividing its size meets itself at every edge.
class TNoise {
 public:
  explicit TNoise(uint32_t seed) : seed_(seed) {}
  float Lattice(int x, int y, int period) const;
  // Smoothly interpolated noise at (x, y) in lattice units.
  float At(float x, float y, int period) const;
  // Several octaves, each twice as fine and half as strong.
  float Fractal(float x, float y, int period, int octaves) const;

 private:
  uint32_t seed_;
};

// Deterministic small random numbers (the same on every machine).
class TDice {
 public:
  explicit TDice(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t Next();
  // 0 .. n - 1
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  // 0 .. 1
  float Unit() { return (Next() >> 8) / 16777216.0f; }

 private:
  uint32_t state_;
};

}  // namespace content
