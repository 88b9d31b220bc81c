// Byte layouts of the ground and roof tiles, written field by field.
#include "world/MapTiles.h"

namespace {

// Writes the low byte first: 0x1234 at `at` becomes 0x34 there and 0x12 at `at` + 1, the order the
// tile layouts in the header list.
void Put16(std::span<uint8_t> out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(std::span<uint8_t> out, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
// Both bytes are promoted to int before the shift, so the high byte moves into bits 8..15 without
// being lost.
uint16_t Get16(std::span<const uint8_t> in, size_t at) {
  return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}
uint32_t Get32(std::span<const uint8_t> in, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{in[at + i]} << (8 * i);
  return value;
}

}  // namespace

// Each field goes to its fixed record offset. TileParam is written as its unsigned bit pattern, so
// -1 becomes FF FF, and Decode casts it back, which gives the same value.
void TMapTile::Encode(std::span<uint8_t, kBytes> out) const {
  out[0] = Grip;
  out[1] = Surface1;
  out[2] = Surface2;
  out[3] = Surface3;
  out[4] = SurfaceFlag;
  out[5] = Reserved5;
  Put16(out, 6, Texture);
  Put16(out, 8, static_cast<uint16_t>(TileParam));
  Put16(out, 10, Reserved10);
  Put32(out, 12, Light);
}

// The reserved bytes are kept too, so decoding a record and encoding it again gives the same 16
// bytes.
TMapTile TMapTile::Decode(std::span<const uint8_t, kBytes> in) {
  TMapTile tile;
  tile.Grip = in[0];
  tile.Surface1 = in[1];
  tile.Surface2 = in[2];
  tile.Surface3 = in[3];
  tile.SurfaceFlag = in[4];
  tile.Reserved5 = in[5];
  tile.Texture = Get16(in, 6);
  tile.TileParam = static_cast<int16_t>(Get16(in, 8));
  tile.Reserved10 = Get16(in, 10);
  tile.Light = Get32(in, 12);
  return tile;
}

void TRoofTile::Encode(std::span<uint8_t, kBytes> out) const {
  out[0] = RoofPresent;
  out[1] = Reserved1;
  Put16(out, 2, static_cast<uint16_t>(RoofTexture));
}

// RoofPresent is copied as stored rather than turned into 0 or 1, so any non-zero byte survives a
// round trip.
TRoofTile TRoofTile::Decode(std::span<const uint8_t, kBytes> in) {
  TRoofTile roof;
  roof.RoofPresent = in[0];
  roof.Reserved1 = in[1];
  roof.RoofTexture = static_cast<int16_t>(Get16(in, 2));
  return roof;
}
