// The three layer files of a map: ground and roof tiles as fixed records in
// cell order, objects as their records in cell and list order, each streamed
// through the compressor into a replacement of its container (and back).
#include <memory>
#include <string>
#include <vector>

#include "content/CompressU.h"
#include "content/ContentErrors.h"
#include "content/ContentFilesU.h"
#include "content/LayerContentU.h"
#include "content/LayersAheadU.h"
#include "content/MapFilesU.h"
#include "content/TileRowsU.h"
#include "world/ObjectU.h"

namespace fs = std::filesystem;

namespace {

// Records are encoded into blocks of this size and handed to the compressor
// a block at a time.
constexpr size_t kBlockBytes = 64 * 1024;

uint64_t CellCount(const TMap& map) {
  return uint64_t(map.Width()) * uint64_t(map.Height());
}

// The new version of a layer file, written beside it and put in its place
// in one rename once complete; dropped unless committed.
class TLayerReplacement {
 public:
  explicit TLayerReplacement(const fs::path& path)
      : path_(path), guard_(ReplacementPath(path)), writer_(guard_.Path()) {}

  void Write(std::span<const uint8_t> bytes) { writer_.Write(bytes); }
  void Commit() {
    writer_.Finish();
    CommitReplacement(guard_.Path(), path_);
  }

 private:
  fs::path path_;
  TScratchGuard guard_;
  TContainerWriter writer_;
};

}  // namespace

template <typename Tile>
void TMapFiles::SaveTileLayer(const fs::path& path, TProgressPhase phase,
                              const TTileGrid<Tile>& tiles) {
  TLayerReplacement replacement(path);
  meter_.BeginPhase(phase);
  const int32_t width = tiles.Width();
  const uint64_t total = uint64_t(width) * uint64_t(tiles.Height());
  std::vector<uint8_t> block(kBlockBytes - kBlockBytes % Tile::kBytes);
  size_t used = 0;
  for (int32_t y = 0; y < tiles.Height(); ++y) {
    for (int32_t x = 0; x < width; ++x) {
      meter_.Step(uint64_t(x) + uint64_t(width) * uint64_t(y), total);
      if (used == block.size()) {
        replacement.Write(block);
        used = 0;
      }
      tiles.At(x, y)->Encode(std::span<uint8_t, Tile::kBytes>(block.data() + used, Tile::kBytes));
      used += Tile::kBytes;
    }
  }
  replacement.Write(std::span<const uint8_t>(block.data(), used));
  replacement.Commit();
}

void ThrowShortTileLayer(const char* what, const fs::path& path, uint64_t tiles, uint64_t total) {
  throw EContentFileError(std::string(what) + " '" + path.string() + "' holds " +
                          std::to_string(tiles) + " of " + std::to_string(total) + " tiles");
}

template <typename Tile>
bool TMapFiles::UnpackTilesInPlace(const fs::path& path, TProgressPhase phase,
                                   TTileGrid<Tile>& tiles, const char* what) {
  const int32_t width = map_.Width();
  const int32_t height = map_.Height();
  if (!CanUnpackTilesInPlace<Tile>(width, height) || tiles.Width() != width ||
      tiles.Height() != height) {
    return false;
  }
  const uint64_t total = CellCount(map_);
  meter_.BeginPhase(phase);
  // The rows go into tiles of their own, which take the grid's place only
  // once the whole container has been read without fault.
  tiles.ReplaceAll(UnpackTileRows<Tile>(path, width, height, what, [&](int32_t rows) {
    if (rows < height) meter_.Step(uint64_t(width) * uint64_t(rows), total);
  }));
  return true;
}

void TMapFiles::TakeRoofLayer(const fs::path& path, TLayersAhead& ahead) {
  const int32_t width = map_.Width();
  const int32_t height = map_.Height();
  const uint64_t total = CellCount(map_);
  meter_.BeginPhase(TProgressPhase::LoadRoof);
  // Each row is taken once the helper has it.
  for (int32_t y = 0; y < height; ++y) {
    meter_.Step(uint64_t(width) * uint64_t(y), total);
    ahead.WaitForRoofRow(y);
  }
  if (!map_.Roofs.ReplaceAll(ahead.TakeRoof())) LoadRoofLayer(path);
}

template <typename Tile>
void TMapFiles::LoadTileLayer(const fs::path& path, TProgressPhase phase, TTileGrid<Tile>& tiles,
                              const char* what) {
  if (!FileExists(path)) return;
  if (UnpackTilesInPlace(path, phase, tiles, what)) return;
  TLayerContent content(path);
  const int32_t width = map_.Width();
  const uint64_t total = CellCount(map_);
  // Checked before the first tile changes: a short layer fails as a whole.
  if (content.Size() < total * Tile::kBytes) {
    ThrowShortTileLayer(what, path, content.Size() / Tile::kBytes, total);
  }
  meter_.BeginPhase(phase);
  for (int32_t y = 0; y < map_.Height(); ++y) {
    const std::span<const uint8_t> row = content.Take(size_t(width) * Tile::kBytes);
    for (int32_t x = 0; x < width; ++x) {
      meter_.Step(uint64_t(x) + uint64_t(width) * uint64_t(y), total);
      *tiles.At(x, y) = Tile::Decode(std::span<const uint8_t, Tile::kBytes>(
          row.data() + size_t(x) * Tile::kBytes, Tile::kBytes));
    }
  }
  // Records beyond Width x Height are ignored.
}

void TMapFiles::SaveGroundLayer(const fs::path& path) {
  SaveTileLayer(path, TProgressPhase::SaveGround, map_.Tiles);
}

void TMapFiles::SaveRoofLayer(const fs::path& path) {
  SaveTileLayer(path, TProgressPhase::SaveRoof, map_.Roofs);
}

void TMapFiles::LoadGroundLayer(const fs::path& path) {
  LoadTileLayer(path, TProgressPhase::LoadGround, map_.Tiles, "Ground layer");
}

void TMapFiles::LoadRoofLayer(const fs::path& path) {
  LoadTileLayer(path, TProgressPhase::LoadRoof, map_.Roofs, "Roof layer");
}

void TMapFiles::SaveObjectLayer(const fs::path& path) {
  TLayerReplacement replacement(path);
  meter_.BeginPhase(TProgressPhase::SaveObjects);
  const int32_t width = map_.Width();
  const uint64_t total = CellCount(map_);
  // Each object writes straight into the block, into a record-sized window.
  std::vector<uint8_t> block(kBlockBytes);
  size_t used = 0;
  for (int32_t y = 0; y < map_.Height(); ++y) {
    for (int32_t x = 0; x < width; ++x) {
      meter_.Step(uint64_t(x) + uint64_t(width) * uint64_t(y), total);
      for (const TObjekt* o = map_.CellHead(x, y); o != nullptr; o = o->NextInCell) {
        if (!o->Replicated) continue;
        if (block.size() - used < size_t(kRecordLimit)) {
          replacement.Write(std::span<const uint8_t>(block.data(), used));
          used = 0;
        }
        const TWriteBuffer record(block.data() + used, kRecordLimit);
        int32_t length = 0;
        if (o->WriteRecord(record, length) && length > 0) used += static_cast<size_t>(length);
      }
    }
  }
  replacement.Write(std::span<const uint8_t>(block.data(), used));
  replacement.Commit();
}

void TMapFiles::LoadObjectLayer(const fs::path& path, bool assignIDs) {
  if (!FileExists(path)) {
    // The objects the map holds stay, and they are ready to animate.
    map_.ObjectsReady = true;
    return;
  }
  // Unpacked before the cells are cleared: a damaged container must not cost
  // the map its objects.
  TLayerContent content(path);
  LoadObjectRecords(path, content, assignIDs);
}

void TMapFiles::LoadObjectRecords(const fs::path& path, TLayerContent& content, bool assignIDs) {
  // The content is whole in hand, so the old objects go first; however the
  // reading ends, none of them stays.
  for (TObjekt* object : ListClearable()) map_.DestroyObject(*object);
  report_ = {};
  meter_.BeginPhase(TProgressPhase::LoadObjects);
  const uint64_t size = content.Size();
  while (content.Position() < size) {
    const uint64_t start = content.Position();
    meter_.Step(start, size);
    if (size - start < 2) {
      throw EContentFileError("Object record cut short at byte " + std::to_string(start) + " of '" +
                              path.string() + "'");
    }
    const std::span<const uint8_t> code = content.Take(2);
    const uint16_t classCode = static_cast<uint16_t>(code[0] | (code[1] << 8));
    const TObjektClass* objectClass = ClassForCode(classCode);
    std::unique_ptr<TObjekt> object = objectClass ? objectClass->Create() : nullptr;
    if (!object || object->RecordSize < 2 || object->RecordSize > kRecordLimit) {
      report_.StoppedAtUnknownCode = true;
      report_.UnknownCode = classCode;
      report_.UnreadBytes = size - start;
      Warn("Object layer '" + path.string() + "': class code " + std::to_string(classCode) +
           " at byte " + std::to_string(start) + " has no record; the last " +
           std::to_string(size - start) + " bytes were not read");
      break;
    }
    const size_t rest = static_cast<size_t>(object->RecordSize - 2);
    if (size - content.Position() < rest) {
      throw EContentFileError("Object record cut short at byte " + std::to_string(start) + " of '" +
                              path.string() + "'");
    }
    const std::span<const uint8_t> body = content.Take(rest);

    // Players, particles and widgets are never written to a map; a record of
    // one is passed over whole (a player's record would even need its class
    // code, which map records do not carry).
    if (!object->Replicated) {
      ++report_.SkippedLocal;
      continue;
    }
    int32_t position = 0;
    if (!object->ReadRecord(body, position)) {
      throw EContentFileError("Object record at byte " + std::to_string(start) + " of '" +
                              path.string() + "' cannot be read");
    }
    if (!map_.CellInside(object->CellX, object->CellY)) {
      ++report_.SkippedOutside;
      continue;
    }
    if (assignIDs && !map_.RegisterObject(*object)) ++report_.WithoutID;
    map_.Insert(object);
    ++report_.Loaded;
  }
  if (report_.SkippedLocal > 0 || report_.SkippedOutside > 0 || report_.WithoutID > 0) {
    Warn("Object layer '" + path.string() + "': " + std::to_string(report_.SkippedLocal) +
         " records of unstored classes and " + std::to_string(report_.SkippedOutside) +
         " records outside the map skipped, " + std::to_string(report_.WithoutID) +
         " objects without an ID");
  }
  map_.ObjectsReady = true;
}
