// Ground and roof tile layouts and the bounded [X][Y] grid.
#include "world/MapTiles.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace {

TEST(MapTiles, GroundTileHasItsSixteenByteLayout) {
  TMapTile tile;
  tile.Grip = 100;
  tile.Surface1 = 1;
  tile.Surface2 = 2;
  tile.Surface3 = 70;
  tile.SurfaceFlag = 4;
  tile.Texture = 0x0201;
  tile.TileParam = -2;
  tile.Light = 0x11223344;
  std::array<uint8_t, 16> bytes{};
  tile.Encode(bytes);
  const std::array<uint8_t, 16> expected = {100,  1,    2,    70,
                                            4,    0,     // Grip, Surface1..3, SurfaceFlag, reserved
                                            0x01, 0x02,  // 6 Texture
                                            0xFE, 0xFF,  // 8 TileParam
                                            0,    0,     // 10 reserved
                                            0x44, 0x33, 0x22, 0x11};  // 12 Light
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(TMapTile::Decode(expected), tile);

  // Reserved bytes survive a round trip, so a layer file is kept byte for byte.
  std::array<uint8_t, 16> odd = expected;
  odd[5] = 0x5A;
  odd[10] = 0xA5;
  std::array<uint8_t, 16> again{};
  TMapTile::Decode(odd).Encode(again);
  EXPECT_EQ(again, odd);
}

TEST(MapTiles, RoofTileHasItsFourByteLayout) {
  TRoofTile roof;
  roof.RoofPresent = 1;
  roof.RoofTexture = 300;
  std::array<uint8_t, 4> bytes{};
  roof.Encode(bytes);
  EXPECT_EQ(bytes, (std::array<uint8_t, 4>{1, 0, 0x2C, 0x01}));
  const std::array<uint8_t, 4> stored = {2, 7, 0xFF, 0xFF};
  const TRoofTile read = TRoofTile::Decode(stored);
  EXPECT_TRUE(read.RoofPresent);
  EXPECT_EQ(read.RoofTexture, -1);
  read.Encode(bytes);
  EXPECT_EQ(bytes, stored);
}

TEST(MapTiles, GridKeepsOverlapOnResizeAndRefusesOutsideAccess) {
  TMapTileArray grid;
  EXPECT_EQ(grid.At(0, 0), nullptr);
  grid.Resize(3, 2);
  grid.At(2, 1)->Texture = 21;
  grid.At(0, 1)->Texture = 1;
  grid.Resize(4, 4, TMapTile{.Grip = 9});
  EXPECT_EQ(grid.At(2, 1)->Texture, 21);
  EXPECT_EQ(grid.At(0, 1)->Texture, 1);
  EXPECT_EQ(grid.At(3, 3)->Grip, 9);
  EXPECT_EQ(grid.At(2, 1)->Grip, 0);
  EXPECT_EQ(grid.At(4, 0), nullptr);
  EXPECT_EQ(grid.At(0, -1), nullptr);
  grid.Resize(2, 3);  // narrower: each kept row keeps its own cells
  EXPECT_EQ(grid.At(0, 1)->Texture, 1);
  EXPECT_EQ(grid.At(1, 1)->Texture, 0);
  EXPECT_EQ(grid.At(1, 2)->Grip, 9);
  grid.Resize(1, 1);
  EXPECT_EQ(grid.At(1, 0), nullptr);
  EXPECT_EQ(grid.At(0, 0)->Texture, 0);
}

// Layers are unpacked straight into tile storage where a tile's bytes are its
// record; the bytes of a tile with every field distinct must then be exactly
// what Encode writes.
TEST(MapTiles, TilesInMemoryAreTheirRecordsOnALittleEndianMachine) {
  if constexpr (std::endian::native == std::endian::little) {
    EXPECT_TRUE(TileMemoryIsRecord<TMapTile>());
    EXPECT_TRUE(TileMemoryIsRecord<TRoofTile>());
  }
  if constexpr (TileMemoryIsRecord<TMapTile>()) {
    const TMapTile tile{1, 2, 3, 4, 5, 6, 0x0807, 0x0A09, 0x0C0B, 0x100F0E0D};
    std::array<uint8_t, 16> encoded{};
    tile.Encode(encoded);
    std::array<uint8_t, 16> memory{};
    std::memcpy(memory.data(), &tile, sizeof tile);
    EXPECT_EQ(memory, encoded);
  }
  if constexpr (TileMemoryIsRecord<TRoofTile>()) {
    const TRoofTile roof{1, 2, 0x0403};
    std::array<uint8_t, 4> encoded{};
    roof.Encode(encoded);
    std::array<uint8_t, 4> memory{};
    std::memcpy(memory.data(), &roof, sizeof roof);
    EXPECT_EQ(memory, encoded);
  }
}

TEST(MapTiles, ReplaceAllTakesOnlyTilesOfTheGridsSize) {
  TRoofTileArray grid;
  grid.Resize(3, 2);
  std::vector<TRoofTile> wrong(5, TRoofTile{.RoofPresent = 1});
  EXPECT_FALSE(grid.ReplaceAll(std::move(wrong)));
  EXPECT_EQ(grid.At(0, 0)->RoofPresent, 0);
  std::vector<TRoofTile> right(6);
  right[5].RoofTexture = 55;  // row 1, column 2
  EXPECT_TRUE(grid.ReplaceAll(std::move(right)));
  EXPECT_EQ(grid.At(2, 1)->RoofTexture, 55);
  EXPECT_EQ(grid.Width(), 3);
  EXPECT_EQ(grid.Height(), 2);
}

}  // namespace
