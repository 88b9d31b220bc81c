// Loading and saving maps: the description file and the ground, roof and
// object layers, each layer packed in the compressed container, with the
// progress screen redrawn while the work runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "content/ProgressScreenU.h"
#include "platform/Clock.h"
#include "world/WorldU.h"

class TLayerContent;
class TLayersAhead;

// What the texture preload needs from the renderer's texture manager.
class TTexturePreload {
 public:
  virtual ~TTexturePreload() = default;
  // False while there is no device to load textures for.
  virtual bool Ready() const = 0;
  // Number of lines of the texture table.
  virtual uint32_t EntryCount() const = 0;
  // Loads the texture of id unless it is loaded already.
  virtual void GetTexture(uint32_t id) = 0;
};

// What the last object layer load did with the records it met. Records are
// never half taken: each is placed, or skipped whole for the reason counted.
struct TObjectLayerReport {
  uint32_t Loaded = 0;
  // Records of classes a map never stores (players, particles, widgets):
  // their length is known, so they are passed over and reading goes on.
  uint32_t SkippedLocal = 0;
  // Records naming a cell outside the map.
  uint32_t SkippedOutside = 0;
  // Placed without an ID because the ID pool was empty.
  uint32_t WithoutID = 0;
  // A class code without a class (or without a record) ends the reading: no
  // length is known to skip by. The bytes from that code on stay unread.
  bool StoppedAtUnknownCode = false;
  uint16_t UnknownCode = 0;
  uint64_t UnreadBytes = 0;
};

// The map file operations, working on one map.
//
// Failures raise EContentError (or the container's ECompressError) to the
// caller. A failed load leaves MapReady cleared, so a half-loaded map is never
// taken for a complete one. A load unpacks each layer whole before it changes
// anything (TLayerContent: in memory, or for an enormous layer in a scratch
// file of this process in the temporary folder, removed in every case); the
// roof and object layers unpack on a helper thread while the ground unpacks,
// and their errors are raised in layer order all the same. A
// save streams each layer through the compressor into a file beside the old
// one and renames it over it, so a crash at any moment leaves every file
// either old or new, each of them loadable.
class TMapFiles {
 public:
  // Largest record an object may write into a layer.
  static constexpr int32_t kRecordLimit = 1999;

  TMapFiles(TMap& map, TProgressScreen& screen, const platform::Clock& clock,
            TTexturePreload* textures = nullptr)
      : map_(map), meter_(screen, clock), textures_(textures) {}

  // The renderer can supply (or withdraw) its textures later.
  void SetTextures(TTexturePreload* textures) { textures_ = textures; }
  // Receives one line for every documented skip of a load (for error.log).
  void SetWarningSink(std::function<void(const std::string&)> sink) { warn_ = std::move(sink); }

  // Saves the map as folder/Maps/name.bmm, .map, .rof and .obj.
  void SaveMap(const std::filesystem::path& folder, std::string_view name);
  // Loads folder/Maps/name.bmm and the layers it names. Does nothing at all
  // when the description file is missing; sets MapReady once everything is in.
  void LoadMap(const std::filesystem::path& folder, std::string_view name, bool loadObjects,
               bool assignIDs);

  void SaveGroundLayer(const std::filesystem::path& path);
  void SaveRoofLayer(const std::filesystem::path& path);
  void SaveObjectLayer(const std::filesystem::path& path);
  // A missing layer file is skipped: the layer keeps what it holds.
  void LoadGroundLayer(const std::filesystem::path& path);
  void LoadRoofLayer(const std::filesystem::path& path);
  void LoadObjectLayer(const std::filesystem::path& path, bool assignIDs);

  // Empties the cells: every object but the players is destroyed; players
  // belong to their slots and stay where they are.
  void ClearObjectLayer();
  // Loads every texture of the table once, when the renderer is ready.
  void PreloadTextures();

  const TObjectLayerReport& LastObjectLayer() const { return report_; }

 private:
  template <typename Tile>
  void SaveTileLayer(const std::filesystem::path& path, TProgressPhase phase,
                     const TTileGrid<Tile>& tiles);
  template <typename Tile>
  void LoadTileLayer(const std::filesystem::path& path, TProgressPhase phase,
                     TTileGrid<Tile>& tiles, const char* what);
  // The quick way for a layer whose records are the tiles' own bytes and
  // that fits in memory: unpacks straight into new tile storage and swaps it
  // in. False, with nothing done, when the layer must go the general way.
  template <typename Tile>
  bool UnpackTilesInPlace(const std::filesystem::path& path, TProgressPhase phase,
                          TTileGrid<Tile>& tiles, const char* what);
  // The roof layer as the helper of `ahead` unpacks it.
  void TakeRoofLayer(const std::filesystem::path& path, TLayersAhead& ahead);
  // Replaces the objects of the cells by those of an unpacked layer.
  void LoadObjectRecords(const std::filesystem::path& path, TLayerContent& content, bool assignIDs);
  // Every object of the cells but the players, cell by cell: what clearing
  // the object layer destroys. Clears ObjectsReady.
  std::vector<TObjekt*> ListClearable();
  void Warn(const std::string& line) const;

  TMap& map_;
  TProgressMeter meter_;
  TTexturePreload* textures_;
  std::function<void(const std::string&)> warn_;
  TObjectLayerReport report_;
};

// folder/Maps/base + extension.
std::filesystem::path MapFilePath(const std::filesystem::path& folder, std::string_view base,
                                  std::string_view extension);
