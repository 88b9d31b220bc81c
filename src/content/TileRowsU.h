// Unpacking a tile layer straight into new tile storage, row by row, for
// tiles whose bytes in memory are their records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "content/CompressU.h"
#include "content/ContentErrors.h"
#include "content/LayerContentU.h"
#include "world/MapTiles.h"

[[noreturn]] void ThrowShortTileLayer(const char* what, const std::filesystem::path& path,
                                      uint64_t tiles, uint64_t total);

// True when a width x height layer of Tile can be unpacked in place: the
// tiles' bytes are their records and the layer stays within the memory a
// layer may take.
template <typename Tile>
bool CanUnpackTilesInPlace(int32_t width, int32_t height) {
  return TileMemoryIsRecord<Tile>() && width >= 0 && height >= 0 &&
         uint64_t(width) * uint64_t(height) * Tile::kBytes <= TLayerContent::kMemoryLimit;
}

// The width x height tiles of the container at path, row by row, for a layer
// CanUnpackTilesInPlace allows (the bytes go straight into the tiles). rowsDone(n)
// is called before each row with the rows finished so far and once more with
// height at the end. Records beyond the tiles are ignored but still unpacked,
// so that damage anywhere in the container fails the layer: EContentFileError
// for a layer with too few records, the container's errors otherwise.
template <typename Tile, typename RowsDone>
std::vector<Tile> UnpackTileRows(const std::filesystem::path& path, int32_t width, int32_t height,
                                 const char* what, RowsDone&& rowsDone) {
  TContainerReader reader(path);
  const uint64_t total = uint64_t(width) * uint64_t(height);
  std::vector<Tile> tiles(static_cast<size_t>(total));
  auto* const bytes = reinterpret_cast<uint8_t*>(tiles.data());
  const size_t rowBytes = size_t(width) * Tile::kBytes;
  for (int32_t y = 0; y < height; ++y) {
    rowsDone(y);
    const std::span<uint8_t> row(bytes + size_t(y) * rowBytes, rowBytes);
    for (size_t got = 0; got < rowBytes;) {
      const size_t produced = reader.Read(row.subspan(got));
      if (produced == 0) {
        ThrowShortTileLayer(what, path, (size_t(y) * rowBytes + got) / Tile::kBytes, total);
      }
      got += produced;
    }
  }
  std::vector<uint8_t> rest(64 * 1024);
  while (reader.Read(rest) != 0) {
  }
  rowsDone(height);
  return tiles;
}
