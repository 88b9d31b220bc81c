// The map load and save sequences, clearing the object layer and the
// texture preload.
#include "content/MapFilesU.h"

#include <vector>

#include "content/ContentErrors.h"
#include "content/ContentFilesU.h"
#include "content/LayersAheadU.h"
#include "content/MapDescriptionU.h"
#include "content/TileRowsU.h"
#include "world/ObjectU.h"

namespace fs = std::filesystem;

fs::path MapFilePath(const fs::path& folder, std::string_view base, std::string_view extension) {
  return folder / "Maps" / (std::string(base) + std::string(extension));
}

namespace {

void RequirePlainName(std::string_view name, std::string_view what) {
  if (!IsPlainFileName(name)) {
    throw EContentFileError(std::string(what) + " '" + std::string(name) +
                            "' is not a plain file name");
  }
}

}  // namespace

void TMapFiles::SaveMap(const fs::path& folder, std::string_view name) {
  RequirePlainName(name, "Map name");
  SaveGroundLayer(MapFilePath(folder, name, ".map"));
  SaveRoofLayer(MapFilePath(folder, name, ".rof"));
  SaveObjectLayer(MapFilePath(folder, name, ".obj"));

  const fs::path description = MapFilePath(folder, name, ".bmm");
  const fs::path replacement = ReplacementPath(description);
  TScratchGuard guard(replacement);
  const std::string text = MapDescriptionText(map_.Width(), map_.Height(), name);
  TBinaryWriter writer(replacement);
  writer.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  writer.Close();
  CommitReplacement(replacement, description);
}

void TMapFiles::LoadMap(const fs::path& folder, std::string_view name, bool loadObjects,
                        bool assignIDs) {
  const fs::path descriptionPath = MapFilePath(folder, name, ".bmm");
  if (!FileExists(descriptionPath)) return;
  map_.MapReady = false;

  const TMapDescription description = ReadMapDescription(descriptionPath);
  const TMapSize size = ParseMapSize(description);
  // Layer names come from the file: they may only name files in Maps, never
  // reach out to files elsewhere.
  RequirePlainName(description.MapFile, "Ground layer name");
  RequirePlainName(description.RoofMapFile, "Roof layer name");
  RequirePlainName(description.ObjectMapFile, "Object layer name");
  map_.MapName = description.MapFile;
  map_.ObjectMapName = description.ObjectMapFile;

  // Players in dropped cells move to the nearest kept cell. A map of the
  // same size keeps its grid as it is.
  if (size.Width != map_.Width() || size.Height != map_.Height()) {
    // The size was checked by ParseMapSize, so this cannot be refused.
    map_.SetSize(size.Width, size.Height);
  }
  const fs::path groundPath = MapFilePath(folder, description.MapFile, ".map");
  const fs::path roofPath = MapFilePath(folder, description.RoofMapFile, ".rof");
  const fs::path objectPath = MapFilePath(folder, description.ObjectMapFile, ".obj");
  // The roof and object layers unpack on a helper thread while the ground
  // unpacks here.
  const bool roofAhead = FileExists(roofPath) &&
                         CanUnpackTilesInPlace<TRoofTile>(size.Width, size.Height) &&
                         map_.Roofs.Width() == size.Width && map_.Roofs.Height() == size.Height;
  const bool objectsAhead = loadObjects && FileExists(objectPath);
  TLayersAhead ahead(roofAhead ? roofPath : fs::path(), size.Width, size.Height,
                     objectsAhead ? objectPath : fs::path());

  LoadGroundLayer(groundPath);
  if (ahead.HasRoof()) {
    TakeRoofLayer(roofPath, ahead);
  } else {
    LoadRoofLayer(roofPath);
  }
  if (ahead.HasObjects()) {
    LoadObjectRecords(objectPath, *ahead.TakeObjects(), assignIDs);
  } else if (loadObjects) {
    LoadObjectLayer(objectPath, assignIDs);
  } else {
    ClearObjectLayer();
  }
  PreloadTextures();
  map_.MapReady = true;
}

void TMapFiles::ClearObjectLayer() {
  for (TObjekt* object : ListClearable()) map_.DestroyObject(*object);
  map_.ObjectsReady = true;
}

std::vector<TObjekt*> TMapFiles::ListClearable() {
  map_.ObjectsReady = false;
  meter_.BeginPhase(TProgressPhase::ClearObjects);
  const int32_t width = map_.Width();
  const uint64_t total = uint64_t(width) * uint64_t(map_.Height());
  std::vector<TObjekt*> clearable;
  clearable.reserve(map_.ObjectCount());
  std::vector<int32_t> listed;
  for (int32_t y = 0; y < map_.Height(); ++y) {
    // Empty cells need nothing done, so the progress is checked before each
    // row and each cell with objects.
    meter_.Step(uint64_t(width) * uint64_t(y), total);
    // The first objects of the row's cells are asked for all at once: each
    // is a trip to memory of its own.
    listed.clear();
    for (int32_t x = map_.NextListedCell(0, y); x < width; x = map_.NextListedCell(x + 1, y)) {
      listed.push_back(x);
      __builtin_prefetch(map_.CellHead(x, y));
    }
    for (const int32_t x : listed) {
      if (x > 0) meter_.Step(uint64_t(x) + uint64_t(width) * uint64_t(y), total);
      for (TObjekt* o = map_.CellHead(x, y); o != nullptr; o = o->NextInCell) {
        // The class code settles it for every other object without a cast.
        if (o->ClassCode != kPlayerCode || dynamic_cast<TPlayer*>(o) == nullptr) {
          clearable.push_back(o);
        }
      }
    }
  }
  return clearable;
}

void TMapFiles::PreloadTextures() {
  if (textures_ == nullptr || !textures_->Ready()) return;
  const uint32_t count = textures_->EntryCount();
  if (count == 0) return;
  meter_.BeginPhase(TProgressPhase::PreloadTextures);
  for (uint32_t id = 0; id < count; ++id) {
    meter_.Step(id, count - 1);
    textures_->GetTexture(id);
  }
}

void TMapFiles::Warn(const std::string& line) const {
  if (warn_) warn_(line);
}
