// Ground and roof tiles of the map, their fixed 16- and 4-byte layouts, and
// the [X][Y] arrays that hold them.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

// One ground cell. Byte layout (also the ground layer file's record):
// 0 Grip, 1..3 Surface1..3, 4 SurfaceFlag, 5 reserved, 6 Texture (16),
// 8 TileParam (signed 16), 10 reserved (2), 12 Light (ARGB 32).
struct TMapTile {
  static constexpr int kBytes = 16;

  uint8_t Grip = 0;
  uint8_t Surface1 = 0;
  uint8_t Surface2 = 0;
  uint8_t Surface3 = 0;
  uint8_t SurfaceFlag = 0;
  uint8_t Reserved5 = 0;
  uint16_t Texture = 0;
  int16_t TileParam = 0;
  uint16_t Reserved10 = 0;
  uint32_t Light = 0;

  // Writes the 16 bytes to out (at least kBytes long).
  void Encode(std::span<uint8_t, kBytes> out) const;
  static TMapTile Decode(std::span<const uint8_t, kBytes> in);
  bool operator==(const TMapTile&) const = default;
};

// One roof cell: 0 RoofPresent (0 or 1), 1 reserved, 2 RoofTexture (signed 16).
struct TRoofTile {
  static constexpr int kBytes = 4;

  // Kept as the stored byte so a layer file round-trips byte for byte; any
  // non-zero value means a roof.
  uint8_t RoofPresent = 0;
  uint8_t Reserved1 = 0;
  int16_t RoofTexture = 0;

  void Encode(std::span<uint8_t, kBytes> out) const;
  static TRoofTile Decode(std::span<const uint8_t, kBytes> in);
  bool operator==(const TRoofTile&) const = default;
};

// A Width x Height grid addressed by (X, Y) and stored row by row, like the
// layer files; every access outside it is refused
// (At returns nullptr), so rules that look at the tiles around an object can
// never step outside the storage.
template <typename Tile>
class TTileGrid {
 public:
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  Tile* At(int64_t x, int64_t y) { return Inside(x, y) ? &tiles_[Index(x, y, width_)] : nullptr; }
  const Tile* At(int64_t x, int64_t y) const {
    return Inside(x, y) ? &tiles_[Index(x, y, width_)] : nullptr;
  }
  // Changes the size; cells inside both the old and the new size keep their
  // content, every new cell is made by makeTile(), columns outer, rows inner.
  template <typename MakeTile>
  void ResizeWith(int32_t width, int32_t height, MakeTile&& makeTile) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    std::vector<Tile> resized(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t y = 0; y < height; ++y) {
        resized[Index(x, y, width)] = Inside(x, y) ? tiles_[Index(x, y, width_)] : makeTile();
      }
    }
    tiles_.swap(resized);
    width_ = width;
    height_ = height;
  }
  // Puts tiles, row by row, in place of the whole content when they are
  // exactly Width x Height; false and nothing changed otherwise.
  bool ReplaceAll(std::vector<Tile>&& tiles) {
    if (tiles.size() != static_cast<size_t>(width_) * static_cast<size_t>(height_)) return false;
    tiles_.swap(tiles);
    return true;
  }
  // The same with every new cell a copy of fill; the order of the cells does
  // not matter here, so the grid is gone through row by row, as it lies in
  // memory.
  void Resize(int32_t width, int32_t height, const Tile& fill = Tile{}) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    std::vector<Tile> resized(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    const int32_t keptWidth = std::min(width, width_);
    for (int32_t y = 0; y < std::min(height, height_); ++y) {
      const auto from = tiles_.begin() + static_cast<std::ptrdiff_t>(Index(0, y, width_));
      std::copy(from, from + keptWidth,
                resized.begin() + static_cast<std::ptrdiff_t>(Index(0, y, width)));
    }
    tiles_.swap(resized);
    width_ = width;
    height_ = height;
  }
  void Clear() {
    std::vector<Tile>().swap(tiles_);
    width_ = height_ = 0;
  }

 private:
  static size_t Index(int64_t x, int64_t y, int32_t width) {
    return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
  }

  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<Tile> tiles_;
};

// True when a tile's bytes in memory are exactly its record (a little-endian
// machine, fields at their record offsets, no padding), so a layer can be
// unpacked straight into tile storage.
template <typename Tile>
constexpr bool TileMemoryIsRecord();

template <>
constexpr bool TileMemoryIsRecord<TMapTile>() {
  return std::endian::native == std::endian::little && std::is_trivially_copyable_v<TMapTile> &&
         sizeof(TMapTile) == TMapTile::kBytes && offsetof(TMapTile, Grip) == 0 &&
         offsetof(TMapTile, Surface1) == 1 && offsetof(TMapTile, Surface2) == 2 &&
         offsetof(TMapTile, Surface3) == 3 && offsetof(TMapTile, SurfaceFlag) == 4 &&
         offsetof(TMapTile, Reserved5) == 5 && offsetof(TMapTile, Texture) == 6 &&
         offsetof(TMapTile, TileParam) == 8 && offsetof(TMapTile, Reserved10) == 10 &&
         offsetof(TMapTile, Light) == 12;
}

template <>
constexpr bool TileMemoryIsRecord<TRoofTile>() {
  return std::endian::native == std::endian::little && std::is_trivially_copyable_v<TRoofTile> &&
         sizeof(TRoofTile) == TRoofTile::kBytes && offsetof(TRoofTile, RoofPresent) == 0 &&
         offsetof(TRoofTile, Reserved1) == 1 && offsetof(TRoofTile, RoofTexture) == 2;
}

using TMapTileArray = TTileGrid<TMapTile>;
using TRoofTileArray = TTileGrid<TRoofTile>;
