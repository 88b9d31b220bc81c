// The state the simulation drives for the renderer: the camera anchor and its
// follow rule, the zoom control, the day clock and its light, and the cell
// under the mouse.
#include <cmath>

#include "render/GFXmaths.h"
#include "render/RenderU.h"
#include "world/ObjectU.h"
#include "world/WorldU.h"

namespace {

// Zero and NaN both give 0; ConstrainCamera only calls it once the distance has reached its limit,
// so there it is always plus or minus 1.
double Sign(double value) {
  return value > 0 ? 1.0 : (value < 0 ? -1.0 : 0.0);
}

// Cell coordinates are 16-bit and wrap: -1 becomes 65535.
uint16_t WrapCell(double cell) {
  // Non-finite input gives cell 0. The clamp to the 32-bit range keeps the conversion to int64_t
  // defined, and the conversion to uint16_t then keeps the value modulo 65536, so 65536 gives 0
  // and -2 gives 65534.
  if (!std::isfinite(cell)) return 0;
  const double bounded = std::fmax(-2147483648.0, std::fmin(2147483647.0, cell));
  return static_cast<uint16_t>(static_cast<int64_t>(bounded));
}

}  // namespace

// Scroll is in world pixels, the cell times TileSize plus the rounded offset. The velocity is
// copied so that DrawFrame can move the camera by a fraction of a step between updates. Without a
// map nothing changes.
void DXGraphics::SetCameraToObject(const TObjekt& object) {
  if (map_ == nullptr) return;
  map_->ScrollX = RoundToInt(object.OffsetX) + object.CellX * TileSize;
  map_->ScrollY = RoundToInt(object.OffsetY) + object.CellY * TileSize;
  map_->ScrollVelocityX = object.VelocityX;
  map_->ScrollVelocityY = object.VelocityY;
}

// fraction moves the player by that part of its velocity, so the player is interpolated the same
// way as the camera it is checked against.
void DXGraphics::ConstrainCamera(const TObjekt& p, TCameraPoint& c, double fraction) const {
  // The player may stray 480 pixels sideways and 350 up or down before the
  // camera follows.
  const double ox = p.OffsetX + p.VelocityX * fraction;
  const double dx = static_cast<double>(p.CellX) * TileSize + ox - c.X;
  // Example: player at world X 1000 and camera at 400 give dx = 600, so the camera jumps to 1000 -
  // 480 = 520 and the player sits exactly on the edge of the free zone.
  if (std::fabs(dx) >= 480) {
    c.X = static_cast<float>(std::nearbyint(ox) + static_cast<double>(p.CellX) * TileSize -
                             480 * Sign(dx));
  }
  const double oy = p.OffsetY + p.VelocityY * fraction;
  const double dy = static_cast<double>(p.CellY) * TileSize + oy - c.Y;
  if (std::fabs(dy) >= 350) {
    c.Y = static_cast<float>(std::nearbyint(oy) + static_cast<double>(p.CellY) * TileSize -
                             350 * Sign(dy));
  }
  if (map_ == nullptr) return;

  // The map's edges: never show what lies beyond cell 0's outer edge, and
  // the right and bottom edges win on a map smaller than the screen.
  const double hw = BackBufferWidth / 2;
  const double hh = BackBufferHeight / 2;
  const double ht = TileSize / 2;
  // Cell i is centred on i * TileSize, so cell 0's outer edge is at -TileSize/2. The camera centre
  // must stay half a screen inside it, measured in world pixels, hence the division by Zoom: 1024
  // wide at Zoom 2 keeps c.X at least 256 - ht.
  if (c.X <= hw / Zoom - ht) c.X = static_cast<float>(std::nearbyint(hw / Zoom) - ht);
  if (c.Y <= hh / Zoom - ht) c.Y = static_cast<float>(std::nearbyint(hh / Zoom) - ht);
  const double mapWidth = static_cast<double>(map_->Width()) * TileSize;
  const double mapHeight = static_cast<double>(map_->Height()) * TileSize;
  // The last cell's outer edge is at mapWidth - ht, so the screen's right edge may not pass it.
  if (c.X >= mapWidth - hw / Zoom - ht) {
    c.X = static_cast<float>(std::nearbyint(mapWidth - hw / Zoom) - ht);
  }
  if (c.Y >= mapHeight - hh / Zoom - ht) {
    c.Y = static_cast<float>(std::nearbyint(mapHeight - hh / Zoom) - ht);
  }
}

// Held buttons step Zoom by 0.1. ZoomAngle rises towards pi/2 while a pulse flag is set and falls
// otherwise. Zoom is SavedZoom multiplied or divided by sin(ZoomAngle) * ZoomFactor. During a
// pulse SavedZoom stays fixed, so the 0.1 steps are overwritten in the same call.
void DXGraphics::UpdateZoom(bool zoomIn, bool zoomOut, bool magnifyPulse, bool shrinkPulse) {
  if (zoomOut) Zoom -= 0.1;
  if (zoomIn) Zoom += 0.1;
  if (ZoomAngle == 0) SavedZoom = Zoom;
  // Example: ZoomFactor 2 gives start = pi/6, where sin * ZoomFactor is exactly 1, so the pulse
  // begins without a jump. It doubles Zoom after 21 calls.
  const double start = std::asin(1 / ZoomFactor);
  if (magnifyPulse || shrinkPulse) {
    ZoomMagnify = magnifyPulse;
    if (ZoomAngle == 0) ZoomAngle = start;
    ZoomAngle = std::fmin(ZoomAngle + 0.05, std::numbers::pi / 2);
  } else {
    ZoomAngle -= 0.05;
    // ZoomAngle 0 marks that no pulse is running; resetting it here returns Zoom exactly to
    // SavedZoom.
    if (ZoomAngle <= start) ZoomAngle = 0;
  }
  if (ZoomAngle != 0) {
    Zoom = ZoomMagnify ? SavedZoom * std::sin(ZoomAngle) * ZoomFactor
                       : SavedZoom / (std::sin(ZoomAngle) * ZoomFactor);
  } else {
    Zoom = SavedZoom;
  }
  if (Zoom <= 0.1) Zoom = 0.1;
  if (Zoom >= 50) Zoom = 50;
}

void DXGraphics::AdvanceDayTime() {
  DayTime += DayStep;
  // The clock steps back by kDayLength instead of restarting at zero.
  if (DayTime >= DayLength) DayTime = DayLength - kDayLength;
}

uint32_t DXGraphics::DayLight() const {
  // Noon gives the full daylight, midnight none.
  const double s = (std::sin((static_cast<double>(DayTime) + 64800) * DayPhaseRate) + 1) / 2;
  // DayPhaseRate is 2 pi / 86400 from the constructor. DayTime 0 gives sin(3 pi / 2) = -1 and s =
  // 0, 21600 gives s = 0.5, and 43200 gives sin(5 pi / 2) = 1 and s = 1.
  return ScaleColour(DaylightColour, s);
}

TCursorTile DXGraphics::CursorToTile() const {
  TCursorTile out;
  const double scrollX = map_ != nullptr ? map_->ScrollX : 0;
  const double scrollY = map_ != nullptr ? map_->ScrollY : 0;
  // The mouse's distance from the screen centre is divided by Zoom and added to the map scroll,
  // not to the constrained camera.
  const double wx = scrollX + (MouseX - BackBufferWidth / 2) / Zoom;
  const double wy = scrollY + (MouseY - BackBufferHeight / 2) / Zoom;
  // The cell is found by rounding, not flooring, because cells are centred on multiples of
  // TileSize; the offset is then measured from that centre.
  out.CellX = WrapCell(std::nearbyint(wx / TileSize));
  out.CellY = WrapCell(std::nearbyint(wy / TileSize));
  out.OffsetX = static_cast<float>(wx - static_cast<double>(out.CellX) * TileSize);
  out.OffsetY = static_cast<float>(wy - static_cast<double>(out.CellY) * TileSize);
  return out;
}

TVisibleRange DXGraphics::VisibleRange(const TCameraPoint& camera) const {
  TVisibleRange range;
  range.CellOnScreen = static_cast<float>(TileSize * Zoom);
  const double t = range.CellOnScreen;
  const double w = BackBufferWidth;
  const double h = BackBufferHeight;
  // Two extra columns and rows give a margin. Example: with 32-pixel cells on screen, w = 1024 and
  // camera.X * Zoom = 640, Columns = 34 and FirstColumn = 20 - 16 - 1 = 3. The callers loop
  // inclusively, so 35 columns are visited.
  range.Columns = RoundToInt(w / t) + 2;
  range.Rows = RoundToInt(h / t) + 2;
  range.FirstColumn = RoundToInt(camera.X * Zoom / t - w / (2 * t) - 1);
  range.FirstRow = RoundToInt(camera.Y * Zoom / t - h / (2 * t) - 1);
  return range;
}
