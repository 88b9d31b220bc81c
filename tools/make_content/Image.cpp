// Drawing operations of the generator's raster.
#include "make_content/Image.h"

#include <algorithm>
#include <cmath>

namespace content {

TColour Mix(const TColour& a, const TColour& b, float t) {
  return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t,
          a.A + (b.A - a.A) * t};
}

TColour Scale(const TColour& c, float factor) {
  return {std::clamp(c.R * factor, 0.0f, 1.0f), std::clamp(c.G * factor, 0.0f, 1.0f),
          std::clamp(c.B * factor, 0.0f, 1.0f), c.A};
}

TImage::TImage(int width, int height, TColour fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

TColour& TImage::Wrapped(int x, int y) {
  // The double modulo maps any integer into 0 .. width - 1: with width 32, x = -1 gives ((-1 % 32)
  // + 32) % 32 = 31, and x = 33 gives 1.
  x = ((x % width_) + width_) % width_;
  y = ((y % height_) + height_) % height_;
  return At(x, y);
}

void TImage::Blend(int x, int y, const TColour& colour, float coverage) {
  // Pixels off the image are ignored, so shapes may hang over the border without checks in the
  // callers.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // The effective opacity is the colour's own alpha times the coverage, clamped to 0..1; at zero
  // the pixel is left as it is.
  const float a = std::clamp(colour.A * coverage, 0.0f, 1.0f);
  if (a <= 0) return;
  TColour& d = At(x, y);
  // Source-over with non-premultiplied colours: the new alpha is a + dA(1 - a), and each channel
  // is the alpha-weighted sum divided by it. For example, a colour at alpha 0.5 over an opaque
  // pixel gives alpha 1 and the average of the two colours, while over a fully transparent pixel
  // the destination term drops out and the colour is copied with alpha a.
  const float outA = a + d.A * (1 - a);
  if (outA <= 0) return;
  d.R = (colour.R * a + d.R * d.A * (1 - a)) / outA;
  d.G = (colour.G * a + d.G * d.A * (1 - a)) / outA;
  d.B = (colour.B * a + d.B * d.A * (1 - a)) / outA;
  d.A = outA;
}

void TImage::FillRect(float x0, float y0, float x1, float y1, const TColour& colour) {
  // The loops take every pixel the rectangle touches, from the floor of its near edges to the
  // ceiling of its far edges, clipped to the image.
  for (int y = std::max(0, int(std::floor(y0))); y < std::min(height_, int(std::ceil(y1))); ++y) {
    for (int x = std::max(0, int(std::floor(x0))); x < std::min(width_, int(std::ceil(x1))); ++x) {
      // Partial coverage at fractional edges.
      const float cx = std::min(x + 1.0f, x1) - std::max(float(x), x0);
      // For example, with x0 = 3.25 the pixel at x = 3 has cx = 4 - 3.25 = 0.75; a corner pixel
      // covered half-way in both directions gets 0.5 * 0.5 = 0.25.
      const float cy = std::min(y + 1.0f, y1) - std::max(float(y), y0);
      Blend(x, y, colour, std::clamp(cx, 0.0f, 1.0f) * std::clamp(cy, 0.0f, 1.0f));
    }
  }
}

void TImage::Ellipse(float cx, float cy, float rx, float ry, const TColour& colour, float soft) {
  // The scanned box is the ellipse's bounds widened by the soft edge plus one pixel, clipped to
  // the image.
  const int x0 = std::max(0, int(cx - rx - soft - 1));
  const int x1 = std::min(width_ - 1, int(cx + rx + soft + 1));
  const int y0 = std::max(0, int(cy - ry - soft - 1));
  const int y1 = std::min(height_ - 1, int(cy + ry + soft + 1));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // dx and dy measure the pixel centre in units of the two radii, so the edge lies where their
      // length is 1.
      const float dx = (x + 0.5f - cx) / rx;
      const float dy = (y + 0.5f - cy) / ry;
      // Distance outside the edge, in pixels, roughly.
      const float d = (std::sqrt(dx * dx + dy * dy) - 1) * std::min(rx, ry);
      // Coverage is 0.5 on the edge and ramps to 1 inside and 0 outside across `soft` pixels: with
      // soft 2, d = -1 gives 1 and d = 1 gives 0. The 0.01 floor stops a zero softness from
      // dividing by zero and gives a hard edge instead.
      const float coverage = std::clamp(0.5f - d / std::max(soft, 0.01f), 0.0f, 1.0f);
      Blend(x, y, colour, coverage);
    }
  }
}

void TImage::Line(float x0, float y0, float x1, float y1, float width, const TColour& colour) {
  // Two samples per pixel of length, and at least one, so neighbouring dots overlap.
  const float length = std::hypot(x1 - x0, y1 - y0);
  const int steps = std::max(1, int(length * 2));
  // Drawn as overlapping soft dots: a little heavy at joints, good enough here.
  TImage dots(width_, height_);
  // Dots are first gathered as coverage in the alpha of a scratch image, keeping the highest value
  // per pixel, so the colour is blended only once at each pixel instead of once per overlapping
  // dot.
  for (int i = 0; i <= steps; ++i) {
    const float t = float(i) / steps;
    const float x = x0 + (x1 - x0) * t;
    const float y = y0 + (y1 - y0) * t;
    for (int py = int(y - width); py <= int(y + width); ++py) {
      for (int px = int(x - width); px <= int(x + width); ++px) {
        if (px < 0 || py < 0 || px >= width_ || py >= height_) continue;
        // The distance from the pixel centre to the dot's rim; `width` is the full thickness, so
        // the dot radius is width / 2.
        const float d = std::hypot(px + 0.5f - x, py + 0.5f - y) - width / 2;
        const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
        TColour& dot = dots.At(px, py);
        dot.A = std::max(dot.A, coverage);
      }
    }
  }
  // A second pass blends the colour once per pixel with the collected coverage.
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (dots.At(x, y).A > 0) Blend(x, y, colour, dots.At(x, y).A);
    }
  }
}

void TImage::Paste(const TImage& from, int fromX, int fromY, int toX, int toY, int width,
                   int height) {
  // Pixels are replaced, alpha included, not blended; both rectangles must lie within their
  // images, since `At` does no bounds checks.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) At(toX + x, toY + y) = from.At(fromX + x, fromY + y);
  }
}

float TNoise::Lattice(int x, int y, int period) const {
  // The lattice coordinates wrap modulo the period, so the noise repeats every `period` cells.
  x = ((x % period) + period) % period;
  y = ((y % period) + period) % period;
  // The seed and the wrapped cell coordinates are mixed by multiplies, xors and shifts into a
  // 32-bit hash, so the same inputs always give the same value.
  uint32_t h = seed_ ^ (uint32_t(x) * 374761393u) ^ (uint32_t(y) * 668265263u);
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // The low 24 bits are divided by 2^24 - 1, which maps them onto 0..1 inclusive.
  return (h & 0xFFFFFF) / 16777215.0f;
}

float TNoise::At(float x, float y, int period) const {
  const int ix = int(std::floor(x));
  const int iy = int(std::floor(y));
  float fx = x - ix;
  float fy = y - iy;
  // Smoothstep, 3f² - 2f³, removes creases at cell borders: f = 0.5 stays 0.5, and f = 0.25
  // becomes 0.15625.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  const float a = Lattice(ix, iy, period);
  const float b = Lattice(ix + 1, iy, period);
  const float c = Lattice(ix, iy + 1, period);
  const float d = Lattice(ix + 1, iy + 1, period);
  // Bilinear blend: the top and bottom corner pairs are interpolated along x, then the two results
  // are interpolated along y.
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

float TNoise::Fractal(float x, float y, int period, int octaves) const {
  float sum = 0, weight = 1, total = 0;
  for (int i = 0; i < octaves; ++i) {
    // Each octave doubles the frequency and the period together, so every octave repeats over the
    // same distance as the first. The weights 1, 0.5, 0.25 … are divided by their total (1.75 for
    // three octaves), which keeps the result in 0..1.
    sum += At(x, y, period) * weight;
    total += weight;
    x *= 2, y *= 2, period *= 2, weight *= 0.5f;
  }
  return sum / total;
}

uint32_t TDice::Next() {
  // xorshift32
  state_ ^= state_ << 13;
  // The state is both the output and the next call's input, so each TDice gives a fixed sequence
  // for its seed.
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

}  // namespace content
