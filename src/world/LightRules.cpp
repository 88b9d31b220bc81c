// Light falloff of round glows and of the flashlight beam.
#include "world/LightRules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/GFXmaths.h"
#include "world/ObjektCore.h"

namespace {

constexpr int32_t kCellSize = 32;
constexpr int32_t kHalfCell = kCellSize / 2;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr int32_t kBeamLength = 14;
// Offsets beyond this are no position a light could be drawn at.
constexpr double kFarOffset = 1e9;

// Splits an offset into whole cells and the remainder, with Move's rounding:
// round(offset +- half) div size, nothing while the offset stays within half.
bool Normalise(double offset, int64_t& cells, double& remainder) {
  if (!std::isfinite(offset) || std::fabs(offset) > kFarOffset) return false;
  cells = 0;
  if (offset > kHalfCell) {
    cells = static_cast<int64_t>(std::nearbyint(offset + kHalfCell)) / kCellSize;
  } else if (offset < -kHalfCell) {
    cells = static_cast<int64_t>(std::nearbyint(offset - kHalfCell)) / kCellSize;
  }
  remainder = offset - static_cast<double>(cells) * kCellSize;
  return true;
}

double Clamp01(double value) {
  // A NaN falls to 0: no light rather than a garbage colour.
  if (!(value > 0)) return 0;
  return value < 1 ? value : 1;
}

void AddTo(TMapTile& tile, uint32_t colour, double factor) {
  tile.Light = AddColour(tile.Light, ScaleColour(colour, factor));
}

}  // namespace

double SinDeg(double degrees) {
  return std::sin(degrees * std::numbers::pi / 180.0);
}

double CosDeg(double degrees) {
  return std::cos(degrees * std::numbers::pi / 180.0);
}

bool InterpolatedOrigin(const TObjekt& object, double fraction, TLightOrigin& origin) {
  const double x = double{object.OffsetX} + double{object.VelocityX} * fraction;
  const double y = double{object.OffsetY} + double{object.VelocityY} * fraction;
  int64_t dX = 0;
  int64_t dY = 0;
  double restX = 0;
  double restY = 0;
  if (!Normalise(x, dX, restX) || !Normalise(y, dY, restY)) return false;
  origin.CellX = int64_t{object.CellX} + dX;
  origin.CellY = int64_t{object.CellY} + dY;
  origin.FracX = restX / kCellSize;
  origin.FracY = restY / kCellSize;
  return true;
}

void AddRadialLight(TMapTileArray& tiles, const TLightOrigin& origin, int32_t radius,
                    uint32_t colour) {
  if (radius <= 0) return;
  const double reach = std::sqrt(2.0 * (radius / 1.5) * (radius / 1.5));
  const double cx = static_cast<double>(origin.CellX) + origin.FracX;
  const double cy = static_cast<double>(origin.CellY) + origin.FracY;
  // Only the part of the square that lies inside the arrays is visited.
  const int64_t x0 = std::max<int64_t>(origin.CellX - radius, 0);
  const int64_t x1 = std::min<int64_t>(origin.CellX + radius, int64_t{tiles.Width()} - 1);
  const int64_t y0 = std::max<int64_t>(origin.CellY - radius, 0);
  const int64_t y1 = std::min<int64_t>(origin.CellY + radius, int64_t{tiles.Height()} - 1);
  for (int64_t ty = y0; ty <= y1; ++ty) {
    for (int64_t tx = x0; tx <= x1; ++tx) {
      const double d = Distance(cx, cy, static_cast<double>(tx), static_cast<double>(ty));
      AddTo(*tiles.At(tx, ty), colour, 1.0 - Clamp01(d / reach));
    }
  }
}

void AddBeamLight(TMapTileArray& tiles, const TLightOrigin& origin, double heading) {
  // The beam's end point, in cells from the origin.
  const double bx = -SinDeg(heading) * kBeamLength;
  const double by = -CosDeg(heading) * kBeamLength;
  const int64_t x0 = std::max<int64_t>(origin.CellX - kBeamLength, 0);
  const int64_t x1 = std::min<int64_t>(origin.CellX + kBeamLength, int64_t{tiles.Width()} - 1);
  const int64_t y0 = std::max<int64_t>(origin.CellY - kBeamLength, 0);
  const int64_t y1 = std::min<int64_t>(origin.CellY + kBeamLength, int64_t{tiles.Height()} - 1);
  for (int64_t ty = y0; ty <= y1; ++ty) {
    for (int64_t tx = x0; tx <= x1; ++tx) {
      const double rx = static_cast<double>(tx - origin.CellX) - origin.FracX;
      const double ry = static_cast<double>(ty - origin.CellY) - origin.FracY;
      const double d = std::sqrt(rx * rx + ry * ry);
      double intensity = Clamp01(1.0 - d / kBeamLength);
      // Tiles beyond the beam's reach round its end stay out, which also
      // keeps everything behind the holder dark.
      if (Distance(rx, ry, bx, by) > kBeamLength) intensity = 0;
      if (intensity > 0) {
        // The cone widens with the distance; light fades towards its edges.
        const double halfWidth = 0.25 * d + 0.5;
        const double off = PointLineDistance(rx, ry, 0, 0, bx, by);
        intensity *= Clamp01(1.0 - 0.5 * off / halfWidth);
      }
      AddTo(*tiles.At(tx, ty), kWhite, intensity);
    }
  }
}
