// Map size and the editor's operations: resizing, the cell under the cursor,
// painting ground and roofs, slippery ground and view scrolling.
#include <algorithm>
#include <cmath>
#include <limits>

#include "world/WorldU.h"

namespace {

// Round to nearest (ties to even) into int32; NaN and values beyond the range
// land on the range's ends, which lie outside any map.
int32_t RoundToInt32(double value) {
  if (std::isnan(value)) return std::numeric_limits<int32_t>::min();
  const double rounded = std::nearbyint(value);
  if (rounded <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (rounded >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(rounded);
}

}  // namespace

// r is uniform over 0..499, so 8 in 500 tiles get 111..118, 1 in 500 gets 109 and 491 in 500 get
// 108.
TMapTile NewGroundTile(TRandom& random) {
  // r = 0 .. 7 give 118 down to 111, 8 gives 109, anything else 108.
  const int32_t r = random.Random(500);
  TMapTile tile;
  if (r <= 7) {
    tile.Texture = static_cast<uint16_t>(118 - r);
  } else if (r == 8) {
    tile.Texture = 109;
  } else {
    tile.Texture = 108;
  }
  // Fresh ground has full grip and surfaces (100), no flag and the same light on every tile.
  tile.TileParam = 0;
  tile.Light = 0x00404040;
  tile.Grip = tile.Surface1 = tile.Surface2 = tile.Surface3 = 100;
  tile.SurfaceFlag = 0;
  return tile;
}

// This must run before ResizeGrid copies the cells, so that no object stays linked in a dropped
// cell. For example, going from 10x8 to 6x12 keeps 6x8. The first loop clears columns 6..9 on all
// 8 rows; the second loop has no rows, since the height grows.
void TMap::DestroyObjectsOutside(int32_t width, int32_t height) {
  // Only the cells that go are visited: whole columns right of the new
  // width, then the rows below the new height left of it.
  const int32_t keptWidth = std::min(width, width_);
  const int32_t keptHeight = std::min(height, height_);
  const auto clear = [&](int32_t x, int32_t y) {
    TObjekt* object = cells_[CellIndex(x, y)];
    while (object != nullptr) {
      TObjekt& o = *object;
      // The next link is read first, because destroying or appending the object may rewrite its
      // links.
      object = o.NextInCell;
      // The class code is a cheap first test; dynamic_cast confirms that the object really is a
      // TPlayer.
      if (o.ClassCode != kPlayerCode || dynamic_cast<TPlayer*>(&o) == nullptr) {
        DestroyObject(o);
        continue;
      }
      // A slot still refers to the player: it moves to the nearest kept
      // cell, its offset and motion as they were. A map without kept cells
      // has nowhere to put it.
      if (keptWidth < 1 || keptHeight < 1) {
        DestroyObject(o);
        continue;
      }
      // The player is clamped to the nearest kept cell: at (9, 3) with 6x8 kept, it goes to (5,
      // 3). Kept cells are never swept, so a moved player is not visited again.
      o.CellX = static_cast<uint16_t>(std::min(x, keptWidth - 1));
      o.CellY = static_cast<uint16_t>(std::min(y, keptHeight - 1));
      AppendToCell(o);
    }
  };
  for (int32_t x = keptWidth; x < width_; ++x) {
    for (int32_t y = 0; y < height_; ++y) clear(x, y);
  }
  for (int32_t y = keptHeight; y < height_; ++y) {
    for (int32_t x = 0; x < keptWidth; ++x) clear(x, y);
  }
}

template <typename ResizeTiles>
void TMap::ResizeGrid(int32_t width, int32_t height, ResizeTiles&& resizeTiles) {
  DestroyObjectsOutside(width, height);
  // Cells outside the old area start empty.
  std::vector<TObjekt*> cells(static_cast<size_t>(width) * static_cast<size_t>(height), nullptr);
  std::vector<TObjekt*> tails(cells.size(), nullptr);
  for (int32_t y = 0; y < std::min(height, height_); ++y) {
    for (int32_t x = 0; x < std::min(width, width_); ++x) {
      // The new index is row-major in the new width, while CellIndex still uses the old
      // dimensions, which are changed only at the end.
      cells[static_cast<size_t>(y) * width + x] = cells_[CellIndex(x, y)];
      tails[static_cast<size_t>(y) * width + x] = tails_[CellIndex(x, y)];
    }
  }
  cells_.swap(cells);
  tails_.swap(tails);
  // The occupancy bitset is rebuilt from scratch at one bit per cell and 64 per word, rounded up:
  // 100 cells need 2 words.
  occupied_.assign((cells_.size() + 63) / 64, 0);
  for (size_t index = 0; index < cells_.size(); ++index) {
    if (cells_[index] != nullptr) occupied_[index >> 6] |= uint64_t{1} << (index & 63);
  }
  resizeTiles(width, height);
  Roofs.Resize(width, height);
  // width_ and height_ change last, because CellIndex above and DestroyObjectsOutside rely on the
  // old size.
  width_ = width;
  height_ = height;
}

void TMap::Resize(int32_t width, int32_t height, TRandom& random) {
  // Out-of-range sizes are clamped, so Resize never fails, unlike SetSize.
  width = std::clamp(width, kMinSide, kMaxSide);
  height = std::clamp(height, kMinSide, kMaxSide);
  // New ground is drawn column by column, each column top to bottom.
  const auto ground = [&](int32_t newWidth, int32_t newHeight) {
    Tiles.ResizeWith(newWidth, newHeight, [&random] { return NewGroundTile(random); });
  };
  // Columns first (at the old height), then rows across all columns.
  ResizeGrid(width, height_, ground);
  ResizeGrid(width, height, ground);
}

// SetSize rejects bad sizes instead of clamping them, and draws no random ground. The product is
// taken in int64 so that it cannot overflow before it is compared with kMaxCells.
bool TMap::SetSize(int32_t width, int32_t height) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
      int64_t{width} * height > kMaxCells) {
    return false;
  }
  ResizeGrid(width, height,
             [this](int32_t newWidth, int32_t newHeight) { Tiles.Resize(newWidth, newHeight); });
  return true;
}

TCellPos TMap::ScreenToCell(int32_t pointX, int32_t pointY, int32_t viewWidth, int32_t viewHeight,
                            int32_t cellSize, double zoom) const {
  // The point is taken relative to the view centre, with the scroll added in screen pixels, and
  // then divided by cell size and zoom. With ScrollX 320, zoom 1, point 400, view width 800 and
  // cell size 32: (320 + 400 - 400) / 32 = 10. A zero cell size or zoom gives an infinity or NaN,
  // which RoundToInt32 turns into a cell outside the map.
  const double x = (ScrollX * zoom + pointX - viewWidth / 2) / cellSize / zoom;
  const double y = (ScrollY * zoom + pointY - viewHeight / 2) / cellSize / zoom;
  return TCellPos{RoundToInt32(x), RoundToInt32(y)};
}

void TMap::PaintGround(bool active, uint16_t texture, int16_t tileParam, uint32_t light,
                       int16_t roofTexture, const TViewPoint& view) {
  if (!active) return;
  const TCellPos cell = ScreenToCell(view.PointX, view.PointY, view.ViewWidth, view.ViewHeight,
                                     view.CellSize, view.Zoom);
  TMapTile* tile = CellInside(cell.X, cell.Y) ? Tiles.At(cell.X, cell.Y) : nullptr;
  TRoofTile* roof = Roofs.At(cell.X, cell.Y);
  // Nothing is painted unless both the ground tile and the roof tile exist.
  if (tile == nullptr || roof == nullptr) return;
  tile->Texture = texture;
  tile->TileParam = tileParam;
  tile->Light = light;
  tile->Grip = tile->Surface1 = tile->Surface2 = tile->Surface3 = 100;
  tile->SurfaceFlag = 0;
  // The roof texture is stored but marked absent, so painting ground removes the roof and keeps
  // its texture.
  roof->RoofTexture = roofTexture;
  roof->RoofPresent = 0;
}

// Unlike PaintGround, the caller gives the grip and surface values, and the roof is left
// untouched.
void TMap::PaintGroundOnly(bool active, uint16_t texture, int16_t tileParam, uint32_t light,
                           uint8_t grip, uint8_t surface1, uint8_t surface2, uint8_t surface3,
                           uint8_t surfaceFlag, const TViewPoint& view) {
  if (!active) return;
  const TCellPos cell = ScreenToCell(view.PointX, view.PointY, view.ViewWidth, view.ViewHeight,
                                     view.CellSize, view.Zoom);
  TMapTile* tile = CellInside(cell.X, cell.Y) ? Tiles.At(cell.X, cell.Y) : nullptr;
  if (tile == nullptr) return;
  tile->Texture = texture;
  tile->TileParam = tileParam;
  tile->Light = light;
  tile->Grip = grip;
  tile->Surface1 = surface1;
  tile->Surface2 = surface2;
  tile->Surface3 = surface3;
  tile->SurfaceFlag = surfaceFlag;
}

void TMap::PaintRoof(bool active, int16_t roofTexture, const TViewPoint& view) {
  if (!active) return;
  const TCellPos cell = ScreenToCell(view.PointX, view.PointY, view.ViewWidth, view.ViewHeight,
                                     view.CellSize, view.Zoom);
  TRoofTile* roof = CellInside(cell.X, cell.Y) ? Roofs.At(cell.X, cell.Y) : nullptr;
  if (roof == nullptr) return;
  roof->RoofTexture = roofTexture;
  // Marks the roof present, the opposite of what PaintGround leaves.
  roof->RoofPresent = 1;
}

// Only grip and Surface3 change, so calling this again gives the same map. A texture outside
// 0..65535 matches no tile.
void TMap::MarkSlippery(int32_t texture) {
  for (int32_t x = 0; x < Tiles.Width(); ++x) {
    for (int32_t y = 0; y < Tiles.Height(); ++y) {
      TMapTile& tile = *Tiles.At(x, y);
      if (tile.Texture == texture) {
        tile.Grip = 50;
        tile.Surface3 = 70;
      }
    }
  }
}

void TMap::Scroll(bool left, bool up, bool right, bool down) {
  double vx = ScrollVelocityX;
  double vy = ScrollVelocityY;
  // Each held direction adds 10; opposite keys cancel. Holding one key from rest gives 7.5, then
  // 13.125, and settles at 30 pixels per call.
  if (right) vx += 10;
  if (left) vx -= 10;
  if (down) vy += 10;
  if (up) vy -= 10;
  vx *= 0.75;
  vy *= 0.75;
  // Once released, the speed loses a quarter per call and snaps to 0 below 3: from 30 it stops
  // after nine calls.
  if (std::fabs(vx) < 3) vx = 0;
  if (std::fabs(vy) < 3) vy = 0;
  ScrollVelocityX = static_cast<float>(vx);
  ScrollVelocityY = static_cast<float>(vy);
  // The stored float velocity is used, and rounding clamps the scroll to the int32 range.
  ScrollX = RoundToInt32(ScrollX + double{ScrollVelocityX});
  ScrollY = RoundToInt32(ScrollY + double{ScrollVelocityY});
}
