// Painters for every texture of the shipped table, and the table itself. The
// pictures are drawn in daylight colours: the game's lighting makes the
// night.
#include "make_content/Textures.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>

#include "make_content/ContentIds.h"
#include "make_content/Font.h"
#include "make_content/Image.h"
#include "make_content/Png.h"

namespace content {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Every ground tile is 32 pixels square; the noise periods used with it divide 32, so the tiles
// meet seamlessly.
constexpr int kTile = 32;

// --- Ground ---

// A tile of base colour shaded by tileable noise, with optional speckles.
TImage Speckled(uint32_t seed, TColour base, float variation, int period = 4, float speckles = 0,
                TColour speckle = {}) {
  TImage image(kTile, kTile);
  TNoise noise(seed);
  TDice dice(seed + 17);
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      // Coordinates are scaled so that the tile spans exactly `period` lattice cells, which makes
      // the noise wrap at the tile edge; with period 4, x = 8 maps to 1.0.
      const float n =
          noise.Fractal(x * period / float(kTile), y * period / float(kTile), period, 3);
      // The noise is centred on zero and stretched to ±variation: a variation of 0.35 gives
      // brightness factors from 0.65 to 1.35.
      image.At(x, y) = Scale(base, 1 + variation * (n - 0.5f) * 2);
      // `speckles` is the fraction of pixels that get a speckle, each at 0.5..1 coverage; the
      // default of 0 never passes, because Unit() is never below 0.
      if (dice.Unit() < speckles) image.Blend(x, y, speckle, 0.5f + 0.5f * dice.Unit());
    }
  }
  return image;
}

TImage Grass(uint32_t seed) {
  return Speckled(seed, Rgb(70, 112, 50), 0.35f, 4, 0.08f, Rgb(110, 150, 70));
}

// Random stones in a grid of cells, nearest-point shading, wrapping at the
// edges so the tile repeats without seams.
TImage Cobbles(uint32_t seed, TColour stone, TColour joint, int cells, float spread) {
  TImage image(kTile, kTile);
  TDice dice(seed);
  // One jittered point per cell: spread 0 keeps each point in its cell's centre, and spread 1 lets
  // it move up to half a cell either way. Each point also gets a brightness of 0.8..1.2.
  const float size = float(kTile) / cells;
  struct Point {
    float X, Y, Shade;
  };
  std::vector<Point> points;
  for (int cy = 0; cy < cells; ++cy) {
    for (int cx = 0; cx < cells; ++cx) {
      points.push_back({(cx + 0.5f + (dice.Unit() - 0.5f) * spread) * size,
                        (cy + 0.5f + (dice.Unit() - 0.5f) * spread) * size,
                        0.8f + 0.4f * dice.Unit()});
    }
  }
  TNoise noise(seed + 5);
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      float d1 = 1e9, d2 = 1e9;
      float shade = 1;
      for (const Point& p : points) {
        // The distances are measured the short way round the tile, so points near one edge also
        // count for pixels at the opposite edge.
        float dx = std::fabs(x + 0.5f - p.X);
        float dy = std::fabs(y + 0.5f - p.Y);
        dx = std::min(dx, kTile - dx);
        dy = std::min(dy, kTile - dy);
        const float d = std::hypot(dx, dy);
        // Keeps the nearest (d1) and second-nearest (d2) distances, and the shade of the nearest
        // point.
        if (d < d1) {
          d2 = d1;
          d1 = d;
          shade = p.Shade;
        } else if (d < d2) {
          d2 = d;
        }
      }
      // d2 - d1 is near zero on the border between two stones, so small values mark the joints.
      const float edge = d2 - d1;
      const float n = noise.Fractal(x / 8.0f, y / 8.0f, 4, 2);
      // Stone brightness combines the point's shade, the noise, and a fall-off towards the rim of
      // each stone (d1 / size).
      TColour c = Scale(stone, shade * (0.85f + 0.3f * n) * (1.05f - 0.25f * d1 / size));
      // Within 0.6 pixels of a border the pixel is pure joint colour, and between 0.6 and 1.6 it
      // fades into stone: an edge of 1.1 gives an even mix.
      if (edge < 1.6f) c = Mix(joint, c, std::clamp(edge - 0.6f, 0.0f, 1.0f));
      image.At(x, y) = c;
    }
  }
  return image;
}

TImage Asphalt(uint32_t seed) {
  return Speckled(seed, Rgb(58, 58, 62), 0.18f, 8, 0.12f, Rgb(95, 95, 98));
}

void DashAlong(TImage& image, bool alongX, TColour paint) {
  // A stripe two pixels wide (rows or columns 15 and 16) runs from 4 to 19, at 0.9 coverage.
  for (int i = 4; i < 20; ++i) {
    for (int w = 15; w < 17; ++w) {
      if (alongX) {
        image.Blend(i, w, paint, 0.9f);
      } else {
        image.Blend(w, i, paint, 0.9f);
      }
    }
  }
}

TImage Zebra(bool barsAlongX) {
  TImage image = Asphalt(31);
  for (int a = 0; a < kTile; ++a) {
    for (int b = 4; b < 28; ++b) {
      // Bars are four pixels wide with four-pixel gaps: a = 0..3, 8..11 and so on are painted,
      // across positions 4..27.
      if (a % 8 >= 4) continue;
      const int x = barsAlongX ? b : a;
      const int y = barsAlongX ? a : b;
      image.Blend(x, y, Rgb(225, 225, 215), 0.9f);
    }
  }
  return image;
}

// Square slabs with joints.
TImage Slabs(uint32_t seed, TColour slab, TColour joint, int size) {
  TImage image = Speckled(seed, slab, 0.12f, 8, 0.05f, Scale(slab, 0.8f));
  TDice dice(seed);
  // Each slab gets its own brightness of 0.9..1.1. The inner loops run to by + size, so `size` has
  // to divide kTile; both callers pass 16.
  for (int by = 0; by < kTile; by += size) {
    for (int bx = 0; bx < kTile; bx += size) {
      const float shade = 0.9f + 0.2f * dice.Unit();
      for (int y = by; y < by + size; ++y) {
        for (int x = bx; x < bx + size; ++x) image.At(x, y) = Scale(image.At(x, y), shade);
      }
    }
  }
  // Joint lines are drawn at every multiple of `size` in both directions; with 16 these are rows
  // and columns 0 and 16, and the neighbouring tile's 0 closes the edge at 32.
  for (int i = 0; i < kTile; ++i) {
    for (int j = 0; j < kTile; j += size) {
      image.At(i, j) = joint;
      image.At(j, i) = joint;
    }
  }
  return image;
}

TImage Pavement() {
  return Slabs(19, Rgb(150, 148, 140), Rgb(95, 93, 88), 16);
}

// Rows of bricks (or blocks), every other row shifted by half a brick.
TImage Masonry(uint32_t seed, TColour brick, TColour mortar, int length, int height,
               float variation) {
  TImage image(kTile, kTile);
  TDice dice(seed);
  TNoise noise(seed + 3);
  std::vector<float> shades(64);
  // 64 brightness factors centred on 1: a variation of 0.3 gives 0.85..1.15.
  for (float& s : shades) s = 1 - variation / 2 + variation * dice.Unit();
  for (int y = 0; y < kTile; ++y) {
    const int row = y / height;
    // Odd courses start half a brick later.
    const int shift = (row % 2) * (length / 2);
    for (int x = 0; x < kTile; ++x) {
      // The shifted x wraps at the tile width, so a shifted course still repeats every 32 pixels.
      const int column = ((x + shift) % kTile) / length;
      // Mortar lies on the first row of each course and on the first column of each brick.
      const bool joint = y % height == 0 || (x + shift) % length == 0;
      const float n = noise.Fractal(x / 4.0f, y / 4.0f, 8, 2);
      // The index (row * 7 + column) % 64 gives neighbouring bricks different factors without
      // storing a grid.
      image.At(x, y) = joint ? Scale(mortar, 0.9f + 0.2f * n)
                             : Scale(brick, shades[(row * 7 + column) % 64] * (0.85f + 0.3f * n));
    }
  }
  return image;
}

// Boards running along Y with grain and staggered ends.
TImage Boards(uint32_t seed, TColour wood, int width, bool alongY = true) {
  TImage image(kTile, kTile);
  TDice dice(seed);
  TNoise grain(seed + 1);
  // The ceiling of kTile / width, so a partial last board still has its entries: width 5 gives 7
  // boards.
  const size_t count = size_t((kTile + width - 1) / width);
  std::vector<float> shade(count), end(count);
  for (size_t i = 0; i < shade.size(); ++i) {
    shade[i] = 0.8f + 0.35f * dice.Unit();
    // Each board has one end joint at a random position along it.
    end[i] = float(dice.Below(kTile));
  }
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      const int across = alongY ? x : y;
      const int along = alongY ? y : x;
      const int board = across / width;
      // The grain is fine across the board (two cells per board width) and long along it (one cell
      // per 16 pixels).
      const float g = grain.Fractal(across * 2.0f / width, along / 16.0f, 16, 2);
      TColour c = Scale(wood, shade[board] * (0.8f + 0.4f * g));
      // Board edges and each board's end joint are drawn at 0.45 brightness of the wood.
      if (across % width == 0 || along == int(end[board])) c = Scale(wood, 0.45f);
      image.At(x, y) = c;
    }
  }
  return image;
}

TImage Parquet() {
  TImage image(kTile, kTile);
  TNoise grain(37);
  TDice dice(37);
  for (int by = 0; by < kTile; by += 8) {
    for (int bx = 0; bx < kTile; bx += 8) {
      // The 8 x 8 blocks alternate direction like a checkerboard, and the grain is stretched along
      // each block's direction.
      const bool vertical = ((bx + by) / 8) % 2 == 0;
      const float shade = 0.85f + 0.25f * dice.Unit();
      for (int y = by; y < by + 8; ++y) {
        for (int x = bx; x < bx + 8; ++x) {
          const int across = vertical ? x : y;
          const float g =
              grain.Fractal(vertical ? x * 0.8f : x / 6.0f, vertical ? y / 6.0f : y * 0.8f, 32, 2);
          TColour c = Scale(Rgb(150, 100, 55), shade * (0.85f + 0.3f * g));
          // Every fourth line across a block is darkened, which splits each block into two strips.
          if (across % 4 == 0) c = Scale(c, 0.75f);
          // The first row and column of each block are darkened further, giving the block joints.
          if (x == bx || y == by) c = Scale(c, 0.6f);
          image.At(x, y) = c;
        }
      }
    }
  }
  return image;
}

TImage Checker() {
  TImage image(kTile, kTile);
  TNoise noise(34);
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      // Squares of eight pixels are dark where their column plus row is odd.
      const bool dark = ((x / 8) + (y / 8)) % 2 == 1;
      const float n = noise.Fractal(x / 4.0f, y / 4.0f, 8, 2);
      TColour c = dark ? Rgb(60, 62, 70) : Rgb(205, 200, 185);
      c = Scale(c, 0.92f + 0.16f * n);
      // Grout lines run along every eighth row and column.
      if (x % 8 == 0 || y % 8 == 0) c = Rgb(120, 118, 110);
      image.At(x, y) = c;
    }
  }
  return image;
}

TImage Carpet() {
  TImage image = Speckled(35, Rgb(120, 28, 32), 0.12f, 16);
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      // A small diamond lattice in gold.
      const int dx = std::abs((x % 16) - 8);
      const int dy = std::abs((y % 16) - 8);
      // Within each 16-pixel cell, a taxicab distance of 6 from the cell's centre traces a diamond
      // outline, and a distance of 0 marks its centre dot.
      if (dx + dy == 6) image.Blend(x, y, Rgb(200, 160, 70), 0.7f);
      if (dx + dy == 0) image.Blend(x, y, Rgb(220, 180, 90), 1);
    }
  }
  return image;
}

TImage Concrete() {
  TImage image = Speckled(36, Rgb(128, 128, 124), 0.2f, 4, 0.06f, Rgb(90, 90, 88));
  // Two joined segments at 0.6 alpha form a crack.
  image.Line(3, 26, 12, 20, 1, Rgb(80, 80, 78, 0.6f));
  image.Line(12, 20, 15, 21, 1, Rgb(80, 80, 78, 0.6f));
  return image;
}

TImage Fence() {
  TImage image = Speckled(28, Rgb(60, 75, 45), 0.3f);
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      // The rails fill rows 12..19; (x * 7) % 5 steps through five shades from 0.8 to 1.0 along
      // them.
      if (y >= 12 && y < 20)
        image.At(x, y) = Scale(Rgb(125, 90, 55), 0.8f + 0.2f * ((x * 7) % 5) / 4.0f);
      // Dark edges along the top and bottom rows of the rail.
      if ((y == 12 || y == 19) && y >= 12) image.At(x, y) = Rgb(80, 55, 35);
    }
  }
  // Posts three pixels wide every 10 pixels, at x = 2, 12 and 22, standing one pixel above and
  // below the rail.
  for (int x = 2; x < kTile; x += 10)
    image.FillRect(float(x), 11, float(x + 3), 21, Rgb(70, 50, 30));
  return image;
}

TImage Doorway() {
  TImage image = Boards(29, Rgb(105, 70, 40), 8, false);
  // A lighter band across the boards, rows 14..17.
  image.FillRect(0, 14, 32, 18, Rgb(150, 130, 80));
  return image;
}

// --- Roofs ---

TImage ClayRoof() {
  TImage image(kTile, kTile);
  TDice dice(40);
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      const int row = y / 8;
      const int shift = (row % 2) * 4;
      const float cx = float(((x + shift) / 8) * 8 + 4 - shift);
      // The tiles are eight pixels square, and odd rows are shifted by four; cx is the centre of
      // the tile the pixel lies in. For example, in row 1 with x = 2: (6 / 8) * 8 + 4 - 4 = 0.
      const float local = float(y % 8);
      // Round-bottomed tiles: darker towards the lower rim of each.
      const float d = std::hypot(x + 0.5f - cx, (local - 2) * 1.2f) / 5.0f;
      // d measures from a point two rows into the tile, with rows weighted by 1.2, in units of
      // five pixels. Brightness falls with d and by 0.03 per row, and past 1.05 the pixel belongs
      // to the shadowed gap.
      TColour c = Scale(Rgb(170, 72, 45), 1.1f - 0.35f * std::min(d, 1.2f) - 0.03f * local);
      if (d > 1.05f) c = Scale(Rgb(120, 48, 32), 0.9f);
      image.At(x, y) = c;
    }
  }
  // 40 dark spots at random pixels, each at 0.4 coverage.
  for (int i = 0; i < 40; ++i) {
    image.Blend(dice.Below(kTile), dice.Below(kTile), Rgb(90, 80, 60), 0.4f);
  }
  return image;
}

TImage SlateRoof() {
  TImage image = Masonry(41, Rgb(78, 88, 105), Rgb(40, 44, 52), 8, 6, 0.25f);
  return image;
}

TImage TinRoof() {
  TImage image(kTile, kTile);
  TNoise rust(45);
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      // A sine with a period of four pixels gives eight corrugations across the tile, with
      // brightness from 0.55 to 1.05.
      const float wave = 0.8f + 0.25f * std::sin(x * 2 * kPi / 4);
      TColour c = Scale(Rgb(140, 150, 160), wave);
      const float r = rust.Fractal(x / 8.0f, y / 8.0f, 4, 3);
      // Rust appears where the noise exceeds 0.62 and is at full strength from 0.82, since (0.82 -
      // 0.62) * 5 = 1.
      if (r > 0.62f) c = Mix(c, Rgb(140, 80, 40), std::min(1.0f, (r - 0.62f) * 5));
      image.At(x, y) = c;
    }
  }
  return image;
}

TImage Thatch() {
  TImage image = Speckled(47, Rgb(150, 120, 60), 0.2f);
  TDice dice(47);
  // 120 short strokes from (x, y) to (x + 1, y + 5); strokes near the bottom are clipped by Line
  // rather than wrapped.
  for (int i = 0; i < 120; ++i) {
    const float x = float(dice.Below(kTile));
    const float y = float(dice.Below(kTile));
    // Below(2) returns 0 or 1, so about half the straws are light and half are dark.
    const TColour c = dice.Below(2) ? Rgb(190, 160, 85, 0.7f) : Rgb(100, 75, 35, 0.6f);
    image.Line(x, y, x + 1, y + 5, 0.8f, c);
  }
  return image;
}

TImage Chimney() {
  TImage image = SlateRoof();
  TImage bricks = Masonry(48, Rgb(140, 60, 45), Rgb(90, 85, 80), 8, 4, 0.3f);
  // A 16 x 16 square of brick replaces the slate in the middle, copied from the same position in
  // the brick picture.
  image.Paste(bricks, 8, 8, 8, 8, 16, 16);
  // The dark flue opening inside the brick stack.
  image.FillRect(11, 11, 21, 21, Rgb(20, 18, 18));
  return image;
}

// --- Park and yards ---

TImage Lawn() {
  TImage image = Speckled(24, Rgb(72, 120, 52), 0.15f, 8);
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      // Mowing stripes: the even eight-pixel column bands are brightened by 12%.
      if ((x / 8) % 2 == 0) image.At(x, y) = Scale(image.At(x, y), 1.12f);
    }
  }
  return image;
}

TImage Hedge() {
  TImage image = Speckled(49, Rgb(35, 70, 32), 0.2f);
  TDice dice(49);
  for (int i = 0; i < 30; ++i) {
    const float x = float(dice.Below(kTile));
    const float y = float(dice.Below(kTile));
    // 30 soft leaf clusters of radius 4, each in a random green at 0.7 alpha.
    image.Ellipse(x, y, 4, 4, Rgb(50 + dice.Below(30), 95 + dice.Below(30), 40, 0.7f), 2);
  }
  return image;
}

TImage Water() {
  TImage image(kTile, kTile);
  TNoise noise(54);
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      const float n = noise.Fractal(x / 8.0f, y / 8.0f, 4, 3);
      // A sine of the noise plus y / 4 gives horizontal bands bent by the noise; these mix up to
      // 60% towards the lighter blue.
      const float ripple = 0.5f + 0.5f * std::sin((n * 6 + y / 4.0f) * kPi);
      image.At(x, y) = Mix(Rgb(30, 60, 110), Rgb(80, 130, 180), ripple * 0.6f);
    }
  }
  return image;
}

TImage Flowerbed() {
  TImage image = Speckled(55, Rgb(70, 50, 35), 0.3f);
  TDice dice(55);
  const TColour colours[] = {Rgb(220, 60, 60), Rgb(240, 210, 70), Rgb(230, 230, 240),
                             Rgb(170, 80, 200)};
  for (int i = 0; i < 26; ++i) {
    const float x = float(dice.Below(kTile));
    const float y = float(dice.Below(kTile));
    // Each flower is a green disc of radius 2.5 under a petal disc of radius 1.3 in one of four
    // colours.
    image.Ellipse(x, y, 2.5f, 2.5f, Rgb(50, 100, 40), 1);
    image.Ellipse(x, y, 1.3f, 1.3f, colours[dice.Below(4)], 0.8f);
  }
  return image;
}

TImage Bench() {
  TImage image = Lawn();
  // The shadow goes first, so the slats and legs are drawn over it.
  image.FillRect(4, 10, 28, 22, Rgb(40, 35, 30, 0.5f));  // shadow
  for (int slat = 0; slat < 4; ++slat) {
    image.FillRect(3, 9.0f + slat * 3, 27, 11.0f + slat * 3, Rgb(140, 95, 55));
  }
  image.FillRect(4, 8, 6, 21, Rgb(50, 50, 55));
  image.FillRect(24, 8, 26, 21, Rgb(50, 50, 55));
  return image;
}

// One quarter of a 64 x 64 tree top; the rest of each tile is transparent.
TImage CanopyQuarter(int quarter) {
  TImage crown(64, 64);
  TDice dice(50);
  TNoise noise(50);
  // The whole 64 x 64 crown is redrawn on every call from the same seeds, so the four quarters cut
  // from it fit together.
  crown.Ellipse(32, 32, 28, 28, Rgb(30, 70, 30, 0.95f), 3);
  for (int i = 0; i < 40; ++i) {
    const float a = dice.Unit() * 2 * kPi;
    // The clusters lie within 22 pixels of the centre, inside the main disc of radius 28.
    const float r = dice.Unit() * 22;
    crown.Ellipse(32 + std::cos(a) * r, 32 + std::sin(a) * r, 6 + dice.Unit() * 4,
                  6 + dice.Unit() * 4,
                  Rgb(40 + dice.Below(35), 85 + dice.Below(45), 35 + dice.Below(20), 0.8f), 2);
  }
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      TColour& c = crown.At(x, y);
      // Scale leaves alpha alone, so the transparent corners stay transparent.
      c = Scale(c, 0.85f + 0.3f * noise.Fractal(x / 6.0f, y / 6.0f, 16, 2));
    }
  }
  TImage tile(kTile, kTile);
  // Quarter 0 is top-left, 1 top-right, 2 bottom-left and 3 bottom-right; Paste copies alpha too,
  // so the ground around the crown stays transparent.
  tile.Paste(crown, (quarter % 2) * 32, (quarter / 2) * 32, 0, 0, 32, 32);
  return tile;
}

// --- Decals on the ground ---

TImage Drain() {
  TImage image = Pavement();
  image.FillRect(8, 12, 24, 20, Rgb(40, 40, 42));
  // Slots one pixel wide every three pixels, at x = 9, 12, 15, 18 and 21.
  for (int x = 9; x < 24; x += 3) image.FillRect(float(x), 13, float(x + 1), 19, Rgb(15, 15, 15));
  return image;
}

TImage Manhole() {
  TImage image = Asphalt(21);
  image.Ellipse(16, 16, 11, 11, Rgb(70, 68, 65), 1);
  image.Ellipse(16, 16, 9.5f, 9.5f, Rgb(90, 86, 80), 1);
  // Five bars, at offsets -8, -4, 0, 4 and 8 from the centre.
  for (int i = -8; i <= 8; i += 4) {
    image.Line(16.0f + i, 8, 16.0f + i, 24, 1, Rgb(60, 58, 55, 0.8f));
  }
  return image;
}

TImage Puddle() {
  TImage image = Asphalt(23);
  // Two overlapping dark pools, then a pale, flat highlight at 0.5 alpha.
  image.Ellipse(15, 17, 11, 7, Rgb(40, 55, 75, 0.85f), 3);
  image.Ellipse(20, 13, 6, 4, Rgb(40, 55, 75, 0.85f), 2);
  image.Ellipse(12, 15, 4, 1.2f, Rgb(150, 170, 200, 0.5f), 1.5f);
  return image;
}

TImage Bin() {
  TImage image = Pavement();
  // The shadow is offset one pixel down and right, then the rim and the lid are drawn over it.
  image.Ellipse(17, 17, 9, 9, Rgb(20, 20, 20, 0.4f), 2);
  image.Ellipse(16, 16, 8, 8, Rgb(45, 90, 55), 1);
  image.Ellipse(16, 16, 6, 6, Rgb(60, 115, 70), 1);
  return image;
}

TImage Barrel() {
  TImage image = Concrete();
  image.Ellipse(17, 17, 10, 10, Rgb(20, 20, 20, 0.4f), 2);
  image.Ellipse(16, 16, 10, 10, Rgb(70, 90, 120), 1);
  image.Ellipse(16, 16, 8.5f, 8.5f, Rgb(90, 110, 140), 1);
  image.Ellipse(12, 12, 1.5f, 1.5f, Rgb(30, 30, 30), 0.8f);
  return image;
}

TImage Crate() {
  TImage image = Concrete();
  image.FillRect(6, 6, 28, 28, Rgb(20, 20, 20, 0.4f));
  TImage boards = Boards(82, Rgb(160, 120, 70), 5, false);
  // The pasted boards overwrite the shadow where they lie, so the shadow shows only along the
  // right and bottom, from 26 to 28.
  image.Paste(boards, 4, 4, 4, 4, 22, 22);
  image.Line(5, 5, 25, 25, 2, Rgb(110, 80, 45));
  image.FillRect(4, 4, 26, 6, Rgb(110, 80, 45));
  image.FillRect(4, 24, 26, 26, Rgb(110, 80, 45));
  return image;
}

// --- Objects ---

TImage Glow(int size, TColour inner, TColour outer, float radius) {
  TImage image(size, size);
  const float c = size / 2.0f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // d is the distance from the centre in units of the radius; pixels at d ≥ 1 stay
      // transparent.
      const float d = std::hypot(x + 0.5f - c, y + 0.5f - c) / radius;
      if (d >= 1) continue;
      TColour colour = Mix(inner, outer, d);
      // Alpha falls as (1 - d)²: 1 at the centre, 0.25 half-way out, 0 at the radius.
      colour.A = (1 - d) * (1 - d);
      image.At(x, y) = colour;
    }
  }
  return image;
}

TImage Lamp() {
  TImage image(kTile, kTile);
  image.Ellipse(16, 16, 13, 13, Rgb(35, 35, 38), 1);
  image.Ellipse(16, 16, 10, 10, Rgb(255, 230, 160), 2);
  image.Ellipse(16, 16, 6, 6, Rgb(255, 250, 230), 2);
  return image;
}

TImage SupplyBox(bool glint) {
  TImage image(kTile, kTile);
  image.FillRect(5, 7, 29, 29, Rgb(0, 0, 0, 0.35f));
  image.FillRect(4, 5, 27, 27, Rgb(120, 85, 45));
  image.FillRect(6, 7, 25, 25, Rgb(150, 110, 60));
  image.FillRect(4, 14, 27, 18, Rgb(185, 150, 70));  // brass band
  // Brass corner plates of three pixels at (4, 5), (4, 24), (24, 5) and (24, 24).
  for (float x : {4.0f, 24.0f}) {
    for (float y : {5.0f, 24.0f}) image.FillRect(x, y, x + 3, y + 3, Rgb(200, 170, 90));
  }
  if (glint) {
    // Two thin crossed ellipses make the glint star.
    image.Ellipse(21, 10, 5, 1.2f, Rgb(255, 255, 220, 0.9f), 1.5f);
    image.Ellipse(21, 10, 1.2f, 5, Rgb(255, 255, 220, 0.9f), 1.5f);
  }
  return image;
}

// A panel of 8 x 4 slots of 64 pixels in leather and brass.
TImage InventoryBack() {
  TImage image(512, 256);
  TNoise noise(85);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 512; ++x) {
      const float n = noise.Fractal(x / 32.0f, y / 32.0f, 16, 3);
      image.At(x, y) = Scale(Rgb(58, 40, 30, 0.92f), 0.8f + 0.3f * n);
    }
  }
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 8; ++sx) {
      // Each 64-pixel slot gets a darker 56-pixel inset from 4 to 60, with a light line along its
      // top.
      const float x = sx * 64.0f, y = sy * 64.0f;
      image.FillRect(x + 4, y + 4, x + 60, y + 60, Rgb(25, 18, 14, 0.6f));
      image.FillRect(x + 4, y + 4, x + 60, y + 5, Rgb(140, 110, 60, 0.7f));
    }
  }
  // The frame is four pixels wide, light on the top and left and dark on the bottom and right,
  // with rivets near the corners.
  image.FillRect(0, 0, 512, 4, Rgb(180, 145, 70));
  image.FillRect(0, 252, 512, 256, Rgb(120, 90, 40));
  image.FillRect(0, 0, 4, 256, Rgb(180, 145, 70));
  image.FillRect(508, 0, 512, 256, Rgb(120, 90, 40));
  for (float x : {8.0f, 504.0f}) {
    for (float y : {8.0f, 248.0f}) image.Ellipse(x, y, 3, 3, Rgb(220, 190, 110), 1);
  }
  return image;
}

TImage StatusBar() {
  // Unlike the other pictures, this one starts filled with a translucent background and has a
  // two-pixel frame lit the same way as the inventory panel.
  TImage image(256, 32, Rgb(30, 24, 20, 0.8f));
  image.FillRect(0, 0, 256, 2, Rgb(180, 145, 70));
  image.FillRect(0, 30, 256, 32, Rgb(110, 85, 40));
  image.FillRect(0, 0, 2, 32, Rgb(180, 145, 70));
  image.FillRect(254, 0, 256, 32, Rgb(110, 85, 40));
  return image;
}

TImage EmitterGrate() {
  TImage image(kTile, kTile);
  image.Ellipse(16, 16, 12, 12, Rgb(50, 45, 40), 1);
  image.Ellipse(16, 16, 9, 9, Rgb(110, 50, 20), 2);
  // Four bars one pixel tall, at y = 9, 13, 17 and 21.
  for (int i = 0; i < 4; ++i) image.FillRect(7, 9.0f + i * 4, 25, 10.0f + i * 4, Rgb(40, 38, 36));
  return image;
}

// A smouldering heap; the frames differ in which embers glow.
TImage Embers(int frame) {
  TImage image(kTile, kTile);
  // The same seed on every frame puts the embers in the same places; only their heat changes with
  // the frame.
  TDice dice(93);
  image.Ellipse(16, 17, 13, 11, Rgb(45, 40, 36), 2);
  image.Ellipse(16, 16, 10, 8, Rgb(70, 62, 55), 2);
  for (int i = 0; i < 14; ++i) {
    const float x = 8 + dice.Unit() * 16;
    const float y = 9 + dice.Unit() * 14;
    // i * 1.7 puts each ember at a different phase, so they pulse out of step; heat runs from 0 to
    // 1.
    const float heat = 0.5f + 0.5f * std::sin(i * 1.7f + frame * 1.9f);
    // Heat mixes from a dull red at 0 to yellow at 1.
    image.Ellipse(x, y, 1.6f, 1.6f, Mix(Rgb(120, 30, 10), Rgb(255, 200, 80), heat), 1);
  }
  return image;
}

TImage SkidMark() {
  TImage image(16, 16);
  image.FillRect(5, 0, 11, 16, Rgb(15, 15, 15, 0.7f));
  return image;
}

TImage DustEmitter() {
  TImage image(64, 64);
  TNoise noise(58);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const float dx = x + 0.5f - 32, dy = y + 0.5f - 32;
      const float r = std::hypot(dx, dy) / 30;
      if (r >= 1) continue;
      const float a = std::atan2(dy, dx);
      // sin(3a + 9r) gives a spiral with three arms.
      const float spiral = 0.5f + 0.5f * std::sin(a * 3 + r * 9);
      const float n = noise.Fractal(x / 8.0f, y / 8.0f, 8, 2);
      TColour c = Rgb(150, 120, 80);
      // Alpha peaks at 0.35, falls to zero at the rim, and is modulated by noise between 0.6 and
      // 1.4.
      c.A = 0.35f * spiral * (1 - r) * (0.6f + 0.8f * n);
      image.At(x, y) = c;
    }
  }
  return image;
}

// Smoke puff, frame 0 .. 79: grows, thins and drifts in its own swirl.
TImage SmokeFrame(int frame) {
  TImage image(kTile, kTile);
  TNoise noise(440);
  // t runs from 0 at frame 0 to 1 at frame 79, and the radius grows from 5 to 15 pixels.
  const float t = frame / 79.0f;
  const float radius = 5 + 10 * t;
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      const float dx = x + 0.5f - 16, dy = y + 0.5f - 16;
      const float r = std::hypot(dx, dy) / radius;
      // Pixels beyond 1.3 radii stay transparent.
      if (r >= 1.3f) continue;
      // The noise is sampled further along each frame, so the pattern drifts.
      const float n = noise.Fractal(x / 6.0f + frame * 0.05f, y / 6.0f - frame * 0.08f, 64, 3);
      // The body is 1.3 - r, reduced by up to 0.45 where the noise is low: r = 0.5 with n = 1
      // gives 0.8.
      const float body = std::clamp(1.3f - r - 0.45f * (1 - n), 0.0f, 1.0f);
      TColour c = Mix(Rgb(235, 230, 225), Rgb(150, 150, 155), t);
      // The puff fades to 45% of its opacity by the last frame, while its colour turns from
      // off-white to grey.
      c.A = body * (1 - 0.55f * t);
      image.At(x, y) = c;
    }
  }
  return image;
}

// Dust cloud, frame 0 .. 29 of a loop: the swirl turns once per loop.
TImage DustFrame(int frame) {
  TImage image(kTile, kTile);
  TNoise noise(580);
  // Over 30 frames the turn covers a full circle, so frame 30 would equal frame 0 and the loop has
  // no jump.
  const float turn = frame * 2 * kPi / 30;
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      const float dx = x + 0.5f - 16, dy = y + 0.5f - 16;
      const float r = std::hypot(dx, dy) / 14;
      if (r >= 1) continue;
      // Rotating the sample coordinates rotates the noise pattern about the centre.
      const float rx = dx * std::cos(turn) - dy * std::sin(turn);
      const float ry = dx * std::sin(turn) + dy * std::cos(turn);
      const float n = noise.Fractal(rx / 5.0f + 20, ry / 5.0f + 20, 64, 3);
      TColour c = Mix(Rgb(175, 140, 95), Rgb(120, 95, 65), n);
      // Opacity is capped at 0.75.
      c.A = std::clamp((1 - r) * 1.4f * (0.3f + n), 0.0f, 0.75f);
      image.At(x, y) = c;
    }
  }
  return image;
}

// A figure seen from above, facing up the screen. Frame 0 stands; frames 1..8
// are one walking cycle.
TImage PlayerFrame(int frame) {
  TImage image(kTile, kTile);
  // Frames 1..8 step the phase by an eighth of a turn, and the stride swings between ±5.5 pixels;
  // frame 0 has no stride.
  const float phase = frame == 0 ? 0 : (frame - 1) * 2 * kPi / 8;
  const float stride = frame == 0 ? 0 : 5.5f * std::sin(phase);
  const TColour boot = Rgb(45, 35, 30);
  const TColour coat = Rgb(60, 95, 120);
  const TColour sleeve = Rgb(50, 80, 105);
  // Feet swing forward and back under the body; the arms swing against them.
  image.Ellipse(12.5f, 17 - stride, 2.6f, 3.6f, boot, 1);
  image.Ellipse(19.5f, 17 + stride, 2.6f, 3.6f, boot, 1);
  // Later shapes cover earlier ones: the shadow goes over the feet, and the coat, sleeves, light,
  // head and hair follow in that order.
  image.Ellipse(16, 18, 9.5f, 5.5f, Rgb(0, 0, 0, 0.3f), 2);  // shadow
  image.Ellipse(16, 17, 9, 5, coat, 1);
  image.Ellipse(7.5f, 17 + stride * 0.6f, 2.6f, 3.2f, sleeve, 1);
  image.Ellipse(24.5f, 17 - stride * 0.6f - 2, 2.6f, 3.2f, sleeve, 1);
  // The right hand holds the light forward.
  image.Ellipse(24.5f, 12 - stride * 0.6f, 1.8f, 2.4f, Rgb(40, 40, 40), 0.8f);
  // The lit lens is drawn just in front of the dark torch body.
  image.Ellipse(24.5f, 10.5f - stride * 0.6f, 1.4f, 1.0f, Rgb(255, 240, 170), 0.8f);
  image.Ellipse(16, 16, 4.6f, 4.6f, Rgb(215, 170, 135), 1);  // head
  // The hair sits lower than the head and covers its back, leaving the face showing towards the
  // top.
  image.Ellipse(16, 17.2f, 4.5f, 3.4f, Rgb(70, 45, 30), 1);  // hair, back of the head
  return image;
}

TImage Car() {
  TImage image(32, 64);
  image.FillRect(3, 5, 30, 61, Rgb(0, 0, 0, 0.35f));  // shadow
  for (float y : {12.0f, 46.0f}) {
    image.FillRect(2, y, 5, y + 10, Rgb(25, 25, 25));
    image.FillRect(27, y, 30, y + 10, Rgb(25, 25, 25));
  }
  // The ellipse rounds the nose and tail, and the rectangle over it squares the sides; the wheels
  // are drawn first, so the body covers their inner edges.
  image.Ellipse(16, 32, 12, 29, Rgb(140, 30, 35), 1.5f);
  image.FillRect(5, 8, 27, 58, Rgb(140, 30, 35));
  image.FillRect(7, 20, 25, 27, Rgb(50, 65, 80));   // windscreen
  image.FillRect(8, 27, 24, 43, Rgb(165, 40, 45));  // roof
  image.FillRect(8, 43, 24, 48, Rgb(50, 65, 80));   // rear window
  // Headlights are at the top, which is the front; tail lights are at the bottom.
  image.Ellipse(9, 6, 2.5f, 1.8f, Rgb(255, 245, 190), 0.8f);
  image.Ellipse(23, 6, 2.5f, 1.8f, Rgb(255, 245, 190), 0.8f);
  image.FillRect(7, 58, 11, 60, Rgb(200, 30, 30));
  image.FillRect(21, 58, 25, 60, Rgb(200, 30, 30));
  return image;
}

// --- Interface ---

// A ring with four ticks; the game tints it.
TImage Pointer() {
  TImage ring(kTile, kTile);
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      const float d = std::hypot(x + 0.5f - 16, y + 0.5f - 16);
      // Alpha is 1 within 0.2 pixels of radius 9 and falls to 0 at 1.2 pixels away, giving a ring
      // about two pixels wide, drawn in white for the game to tint.
      const float a = std::clamp(1.2f - std::fabs(d - 9), 0.0f, 1.0f);
      ring.At(x, y) = Rgb(255, 255, 255, a);
    }
  }
  // Four ticks and a centre dot, at full opacity.
  ring.FillRect(15, 2, 17, 10, Rgb(255, 255, 255));
  ring.FillRect(15, 22, 17, 30, Rgb(255, 255, 255));
  ring.FillRect(2, 15, 10, 17, Rgb(255, 255, 255));
  ring.FillRect(22, 15, 30, 17, Rgb(255, 255, 255));
  ring.FillRect(15, 15, 17, 17, Rgb(255, 255, 255));
  return ring;
}

TImage Sweep() {
  TImage image(256, 128);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 256; ++x) {
      // Mid grey leaves the band as it is; the slanted stripes brighten it.
      const float u = std::fmod(float(x + y / 2), 64.0f) / 64.0f;
      // u repeats every 64 pixels along x + y / 2, so the stripes slant. The bell curve peaks at 1
      // in the middle of each period, so v runs from 0.5 up to 1.
      const float stripe = std::exp(-std::pow((u - 0.5f) * 6, 2.0f));
      const float v = 0.5f + 0.5f * stripe;
      image.At(x, y) = {v, v, v, 1};
    }
  }
  return image;
}

// Brass lettering, centred on a dark band.
TImage Lettering(int width, int height, std::string_view text, int scale, bool final) {
  TImage image(width, height);
  TNoise noise(5);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // edge is 0 on the top and bottom rows and reaches 1 a quarter of the height in, so the band
      // darkens towards its rims.
      const float edge = std::min(1.0f, std::min(y, height - 1 - y) / (height * 0.25f));
      image.At(x, y) = Scale(
          Rgb(22, 16, 14), 0.7f + 0.3f * edge + 0.1f * noise.Fractal(x / 32.0f, y / 32.0f, 16, 2));
    }
  }
  const int left = (width - TextWidth(text, scale)) / 2;
  // Centred by integer division: a height of 128 at scale 9 gives (128 - 63) / 2 = 32.
  const int top = (height - 7 * scale) / 2;
  const TColour light = final ? Rgb(255, 225, 150) : Rgb(240, 200, 110);
  const TColour dark = final ? Rgb(170, 95, 40) : Rgb(130, 80, 35);
  // The final version adds a faint reddish glow around every block, beneath everything else.
  if (final) {
    ForEachTextBlock(text, left, top, scale, [&](int x, int y) {
      image.Ellipse(x + scale / 2.0f, y + scale / 2.0f, scale * 1.2f, scale * 1.2f,
                    Rgb(200, 60, 20, 0.18f), scale * 0.8f);
    });
  }
  // A drop shadow at 0.7 black, offset scale / 3 down and right, goes under the letters.
  ForEachTextBlock(text, left, top, scale, [&](int x, int y) {
    image.FillRect(float(x + scale / 3), float(y + scale / 3), float(x + scale + scale / 3),
                   float(y + scale + scale / 3), Rgb(0, 0, 0, 0.7f));
  });
  ForEachTextBlock(text, left, top, scale, [&](int x, int y) {
    // Each block is filled row by row, with t running from 0 at the top of the text to 1 at its
    // bottom, so the gradient spans whole letters rather than single blocks.
    for (int py = y; py < y + scale; ++py) {
      const float t = float(py - top) / (7 * scale);
      image.FillRect(float(x), float(py), float(x + scale), float(py + 1), Mix(light, dark, t));
    }
    // A highlight strip scale / 6 tall, and at least one pixel, along the top of each block.
    image.FillRect(float(x), float(y), float(x + scale), float(y) + std::max(1, scale / 6),
                   Rgb(255, 245, 210, 0.5f));
  });
  return image;
}

// --- Inventory pictures, 64 x 64 on transparent ground ---

TImage Icon(const std::function<void(TImage&)>& draw) {
  // A transparent 64 x 64 canvas handed to the drawing function.
  TImage image(64, 64);
  draw(image);
  return image;
}

TImage KeyIcon() {
  return Icon([](TImage& i) {
    i.Ellipse(20, 32, 11, 11, Rgb(200, 165, 80), 1);
    i.Ellipse(20, 32, 5, 5, Rgb(0, 0, 0, 0), 1);
    i.FillRect(20, 29, 56, 35, Rgb(200, 165, 80));
    i.FillRect(46, 35, 50, 43, Rgb(200, 165, 80));
    i.FillRect(38, 35, 42, 41, Rgb(200, 165, 80));
  });
}

TImage AmmoIcon() {
  return Icon([](TImage& i) {
    i.FillRect(10, 24, 54, 52, Rgb(70, 85, 50));
    i.FillRect(10, 24, 54, 28, Rgb(95, 110, 65));
    for (int b = 0; b < 5; ++b) {
      // Five cartridges eight pixels apart from x = 14, each with a rounded tip.
      const float x = 14.0f + b * 8;
      i.FillRect(x, 12, x + 5, 26, Rgb(190, 150, 70));
      i.Ellipse(x + 2.5f, 12, 2.5f, 2.5f, Rgb(160, 110, 60), 0.8f);
    }
  });
}

TImage MedkitIcon() {
  return Icon([](TImage& i) {
    i.FillRect(8, 16, 56, 52, Rgb(230, 230, 225));
    i.FillRect(26, 8, 38, 16, Rgb(120, 120, 120));
    // The red cross is made of two overlapping rectangles.
    i.FillRect(28, 22, 36, 46, Rgb(200, 30, 35));
    i.FillRect(20, 30, 44, 38, Rgb(200, 30, 35));
  });
}

TImage PistolIcon() {
  return Icon([](TImage& i) {
    i.FillRect(10, 22, 54, 32, Rgb(70, 72, 78));
    i.FillRect(10, 22, 54, 24, Rgb(110, 112, 120));
    i.FillRect(36, 30, 48, 54, Rgb(60, 45, 35));
    i.FillRect(28, 32, 36, 40, Rgb(50, 50, 55));
    i.FillRect(10, 20, 13, 22, Rgb(90, 90, 95));
  });
}

TImage FlashlightIcon() {
  return Icon([](TImage& i) {
    i.FillRect(12, 27, 46, 37, Rgb(35, 35, 40));
    i.FillRect(44, 23, 54, 41, Rgb(55, 55, 60));
    i.FillRect(52, 25, 55, 39, Rgb(255, 240, 170));
    i.FillRect(24, 25, 28, 27, Rgb(180, 40, 30));
  });
}

TImage BatteryIcon() {
  return Icon([](TImage& i) {
    i.FillRect(16, 20, 48, 44, Rgb(40, 40, 45));
    i.FillRect(16, 20, 26, 44, Rgb(200, 160, 60));
    i.FillRect(48, 27, 52, 37, Rgb(170, 170, 170));
  });
}

TImage CoinIcon() {
  return Icon([](TImage& i) {
    i.Ellipse(32, 32, 16, 16, Rgb(170, 130, 50), 1);
    i.Ellipse(32, 32, 13, 13, Rgb(220, 180, 80), 1);
    i.FillRect(30, 24, 34, 40, Rgb(170, 130, 50));
  });
}

TImage BottleIcon() {
  return Icon([](TImage& i) {
    i.Ellipse(32, 40, 10, 14, Rgb(40, 110, 60, 0.9f), 1);
    i.FillRect(28, 10, 36, 30, Rgb(40, 110, 60, 0.9f));
    i.FillRect(28, 8, 36, 12, Rgb(150, 110, 70));
    i.FillRect(26, 36, 30, 48, Rgb(180, 230, 190, 0.5f));
  });
}

TImage KnifeIcon() {
  return Icon([](TImage& i) {
    i.FillRect(8, 28, 40, 34, Rgb(190, 195, 200));
    i.Line(8, 28, 40, 26, 2, Rgb(220, 225, 230));
    i.FillRect(40, 26, 44, 36, Rgb(80, 80, 85));
    i.FillRect(44, 27, 58, 35, Rgb(90, 55, 30));
  });
}

TImage NoteIcon() {
  return Icon([](TImage& i) {
    i.FillRect(14, 10, 50, 54, Rgb(225, 215, 185));
    for (int l = 0; l < 6; ++l) {
      i.FillRect(18, 16.0f + l * 6, 46, 17.0f + l * 6, Rgb(90, 90, 120, 0.7f));
    }
  });
}

// The picture written for table ids that have no entry.
TImage Unused() {
  return Speckled(999, Rgb(52, 50, 56), 0.15f);
}

// The file name within the picture folder, and the painter that MakeTextures calls only when it
// writes that file.
struct TEntry {
  std::string File;
  std::function<TImage()> Paint;
};

// The table is keyed by texture id; `put` assigns through operator[], so a later put with the same
// id replaces the earlier entry.
std::map<uint16_t, TEntry> Table() {
  namespace i = ids;
  std::map<uint16_t, TEntry> t;
  auto put = [&t](uint16_t id, std::string file, std::function<TImage()> paint) {
    t[id] = TEntry{std::move(file), std::move(paint)};
  };
  // A blank 8 x 8 picture, fully transparent.
  put(i::kText, "blank.png", [] { return TImage(8, 8); });
  put(i::kCobble, "cobbles.png",
      [] { return Cobbles(1, Rgb(130, 122, 112), Rgb(55, 50, 45), 4, 0.6f); });
  put(i::kWhite, "white.png", [] { return TImage(8, 8, {1, 1, 1, 1}); });
  put(i::kGravel, "gravel.png",
      [] { return Speckled(3, Rgb(125, 115, 100), 0.25f, 8, 0.35f, Rgb(170, 160, 145)); });
  put(i::kDirt, "dirt.png",
      [] { return Speckled(4, Rgb(105, 80, 55), 0.35f, 4, 0.1f, Rgb(75, 55, 40)); });
  put(i::kIntroUpper, "logo.png", [] { return Lettering(512, 128, "BRASSMOOR", 9, false); });
  put(i::kIntroLower, "logo_sub.png",
      [] { return Lettering(512, 32, "A TOWN AFTER DARK", 3, false); });
  put(i::kIntroUpperFinal, "logo_final.png",
      [] { return Lettering(512, 128, "BRASSMOOR", 9, true); });
  put(i::kIntroLowerFinal, "logo_sub_final.png",
      [] { return Lettering(512, 32, "WATCH YOUR BACK", 3, true); });
  put(i::kMossCobble, "cobbles_moss.png",
      [] { return Cobbles(9, Rgb(110, 118, 95), Rgb(50, 75, 40), 4, 0.7f); });
  put(i::kKey, "inv_key.png", KeyIcon);
  put(i::kAmmo, "inv_ammo.png", AmmoIcon);
  put(i::kMedkit, "inv_medkit.png", MedkitIcon);
  put(i::kPistol, "weapon_pistol.png", PistolIcon);
  put(i::kAsphalt, "asphalt.png", [] { return Asphalt(14); });
  put(i::kRoadLineAlongX, "road_line_x.png", [] {
    TImage image = Asphalt(15);
    DashAlong(image, true, Rgb(230, 200, 90));
    return image;
  });
  put(i::kRoadLineAlongY, "road_line_y.png", [] {
    TImage image = Asphalt(16);
    DashAlong(image, false, Rgb(230, 200, 90));
    return image;
  });
  put(i::kZebraAcrossY, "zebra_x.png", [] { return Zebra(true); });
  put(i::kZebraAcrossX, "zebra_y.png", [] { return Zebra(false); });
  put(i::kPavement, "pavement.png", Pavement);
  put(i::kPavementDrain, "pavement_drain.png", Drain);
  put(i::kManhole, "manhole.png", Manhole);
  put(i::kSweep, "intro_sweep.png", Sweep);
  put(i::kPuddle, "puddle.png", Puddle);
  put(i::kLawn, "lawn.png", Lawn);
  put(i::kPointer, "pointer.png", Pointer);
  put(i::kBrickWall, "wall_brick.png",
      [] { return Masonry(26, Rgb(150, 70, 50), Rgb(175, 165, 150), 16, 8, 0.3f); });
  put(i::kStoneWall, "wall_stone.png",
      [] { return Masonry(27, Rgb(125, 122, 115), Rgb(70, 68, 64), 16, 10, 0.35f); });
  put(i::kFence, "fence.png", Fence);
  put(i::kDoorway, "doorway.png", Doorway);
  put(i::kFlashlight, "inv_flashlight.png", FlashlightIcon);
  put(i::kBattery, "inv_battery.png", BatteryIcon);
  put(i::kCoin, "inv_coin.png", CoinIcon);
  put(i::kPlanks, "floor_planks.png", [] { return Boards(33, Rgb(140, 100, 60), 8); });
  put(i::kTiles, "floor_tiles.png", Checker);
  put(i::kCarpet, "floor_carpet.png", Carpet);
  put(i::kConcrete, "floor_concrete.png", Concrete);
  put(i::kParquet, "floor_parquet.png", Parquet);
  put(i::kFlagstones, "floor_flagstones.png",
      [] { return Slabs(38, Rgb(160, 150, 130), Rgb(90, 85, 75), 16); });
  put(i::kBottle, "inv_bottle.png", BottleIcon);
  put(i::kRoofClay, "roof_clay.png", ClayRoof);
  put(i::kRoofSlate, "roof_slate.png", SlateRoof);
  put(i::kKnife, "inv_knife.png", KnifeIcon);
  put(i::kNote, "inv_note.png", NoteIcon);
  put(i::kRoofTar, "roof_tar.png",
      [] { return Speckled(44, Rgb(45, 45, 48), 0.2f, 8, 0.3f, Rgb(110, 105, 95)); });
  put(i::kRoofTin, "roof_tin.png", TinRoof);
  put(i::kRoofCopper, "roof_copper.png",
      [] { return Speckled(46, Rgb(80, 150, 125), 0.35f, 4, 0.08f, Rgb(150, 110, 60)); });
  put(i::kRoofThatch, "roof_thatch.png", Thatch);
  put(i::kRoofChimney, "roof_chimney.png", Chimney);
  put(i::kHedge, "hedge.png", Hedge);
  // Four consecutive ids from kCanopy, one per quarter; q is captured by value, so each painter
  // draws its own quarter.
  for (int q = 0; q < 4; ++q) {
    put(uint16_t(i::kCanopy + q), "tree_" + std::to_string(q) + ".png",
        [q] { return CanopyQuarter(q); });
  }
  put(i::kWater, "water.png", Water);
  put(i::kFlowerbed, "flowerbed.png", Flowerbed);
  put(i::kSand, "sand.png",
      [] { return Speckled(56, Rgb(200, 175, 120), 0.2f, 8, 0.1f, Rgb(150, 130, 95)); });
  put(i::kBench, "bench.png", Bench);
  put(i::kDustEmitter, "emitter_dust.png", DustEmitter);
  // Nine consecutive ids from kPlayer: the standing frame, then the eight walking frames.
  for (int f = 0; f < 9; ++f) {
    put(uint16_t(i::kPlayer + f), "player_" + std::to_string(f) + ".png",
        [f] { return PlayerFrame(f); });
  }
  put(i::kLamp, "lamp.png", Lamp);
  put(i::kBin, "bin.png", Bin);
  put(i::kBarrel, "barrel.png", Barrel);
  put(i::kCrate, "crate.png", Crate);
  // Two consecutive ids: the plain box, then the box with a glint.
  put(i::kItem, "item_0.png", [] { return SupplyBox(false); });
  put(uint16_t(i::kItem + 1), "item_1.png", [] { return SupplyBox(true); });
  put(i::kInventoryBack, "inventory.png", InventoryBack);
  put(i::kStatusBar, "statusbar.png", StatusBar);
  put(i::kFlame, "flame.png", [] { return Glow(16, Rgb(255, 250, 220), Rgb(255, 120, 20), 8); });
  put(i::kEmitter, "emitter.png", EmitterGrate);
  put(i::kParticle, "particle.png",
      [] { return Glow(16, Rgb(255, 240, 200), Rgb(255, 150, 60), 8); });
  for (int f = 0; f < 4; ++f) {
    put(uint16_t(i::kSmokeEmitter + f), "emitter_smoke_" + std::to_string(f) + ".png",
        [f] { return Embers(f); });
  }
  put(i::kSkidMark, "skidmark.png", SkidMark);
  put(i::kCar, "car.png", Car);
  const uint32_t grassSeeds[] = {108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118};
  // grassSeeds is indexed by id - kGrass, so it needs one entry for each id from kGrass up to 118.
  // The lambda copies the array, since the painter runs after Table returns.
  for (uint16_t id = i::kGrass; id <= 118; ++id) {
    put(id, "grass_" + std::to_string(id - i::kGrass) + ".png", [id, grassSeeds] {
      TImage image = Grass(grassSeeds[id - ids::kGrass]);
      // The dice are seeded with the id, so each variant places its extras differently.
      TDice dice(id);
      // The cases use absolute ids to add features, and ids without a case stay plain grass.
      switch (id) {
        case 109:  // a few stones
          for (int s = 0; s < 3; ++s) {
            image.Ellipse(4 + dice.Below(24), 4 + dice.Below(24), 2.5f, 2, Rgb(140, 135, 125), 1);
          }
          break;
        case 110:  // a muddy patch
          image.Ellipse(16, 16, 11, 8, Rgb(90, 70, 45, 0.9f), 4);
          break;
        case 111:  // daisies
        case 117:
          for (int s = 0; s < 7; ++s) {
            // The same loop draws daisies on 111 in white and on 117 in yellow.
            image.Ellipse(2 + dice.Below(28), 2 + dice.Below(28), 1.2f, 1.2f,
                          id == 111 ? Rgb(240, 240, 230) : Rgb(240, 210, 60), 0.8f);
          }
          break;
        case 113:  // dry
          for (int y = 0; y < kTile; ++y) {
            for (int x = 0; x < kTile; ++x) {
              // Every pixel is moved 40% towards a straw colour.
              image.At(x, y) = Mix(image.At(x, y), Rgb(150, 140, 80), 0.4f);
            }
          }
          break;
        case 114:  // fallen leaves
          for (int s = 0; s < 9; ++s) {
            image.Ellipse(2 + dice.Below(28), 2 + dice.Below(28), 1.8f, 1.1f,
                          Rgb(190, 100 + dice.Below(60), 30), 0.8f);
          }
          break;
        case 115:  // weeds
          for (int s = 0; s < 8; ++s) {
            const float x = float(2 + dice.Below(28)), y = float(2 + dice.Below(28));
            // Short slanted strokes rising to the upper right.
            image.Line(x, y, x + 2, y - 4, 0.8f, Rgb(40, 80, 30));
          }
          break;
        case 116:  // a bare spot
          image.Ellipse(18, 14, 6, 5, Rgb(115, 90, 60, 0.8f), 3);
          break;
        default:
          break;
      }
      return image;
    });
  }
  // 80 smoke frames, then 30 dust frames, each on consecutive ids from their base.
  for (int f = 0; f < 80; ++f) {
    put(uint16_t(i::kSmoke + f), "smoke_" + std::to_string(f) + ".png",
        [f] { return SmokeFrame(f); });
  }
  for (int f = 0; f < 30; ++f) {
    put(uint16_t(i::kDust + f), "dust_" + std::to_string(f) + ".png", [f] { return DustFrame(f); });
  }
  return t;
}

}  // namespace

int MakeTextures(const std::filesystem::path& gfxFolder) {
  std::filesystem::create_directories(gfxFolder);
  const std::map<uint16_t, TEntry> table = Table();
  std::string lines;
  int written = 0;
  bool unusedWritten = false;
  // Ids are walked from 0 upwards, so line n of the table (counting from 0) names the picture of
  // id n; entries with an id of kTableSize or more are never written.
  for (uint16_t id = 0; id < ids::kTableSize; ++id) {
    const auto found = table.find(id);
    if (found == table.end()) {
      // Ids nobody uses still need a picture: the editor can paint with them.
      lines += "unused.png\r\n";
      // unused.png is written only once, however many ids have no entry, and is counted once in
      // the result.
      if (!unusedWritten) {
        WritePng(gfxFolder / "unused.png", Unused());
        unusedWritten = true;
        ++written;
      }
      continue;
    }
    lines += found->second.File + "\r\n";
    // Each picture is painted just before it is written; WritePng throws on failure, which stops
    // the rest of the run.
    WritePng(gfxFolder / found->second.File, found->second.Paint());
    ++written;
  }
  // Binary mode keeps the \r\n line endings exactly as written.
  std::ofstream out(gfxFolder / "TexTable.dat", std::ios::binary | std::ios::trunc);
  out << lines;
  if (!out) throw std::runtime_error("cannot write the texture table");
  // The number of picture files written, not the number of ids.
  return written;
}

}  // namespace content
