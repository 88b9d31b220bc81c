// The world: a grid of 32-pixel cells with ground and roof tiles and object
// lists, the world-ID table and its pool, the moving and ageing lists, and
// Move, which advances one object by one step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/UniqueIDQueue.h"
#include "world/MapTiles.h"
#include "world/ObjectU.h"
#include "world/Random.h"

enum class TMoveOutcome { Continue, Stop, Destroyed };

struct TCellPos {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TCellPos&) const = default;
};

// What the painting operations need to find the cell under the cursor.
struct TViewPoint {
  int32_t PointX = 0;  // cursor, screen pixels
  int32_t PointY = 0;
  int32_t ViewWidth = 1024;
  int32_t ViewHeight = 768;
  int32_t CellSize = 32;
  double Zoom = 1.0;
};

class TMap {
 public:
  static constexpr int32_t kIDTableSize = 1'000'001;
  static constexpr uint32_t kHostPoolSize = 1'000'000;
  static constexpr int32_t kCellSize = 32;
  static constexpr int32_t kMinSide = 10;
  // Cell coordinates are 16-bit.
  static constexpr int32_t kMaxSide = 65535;
  // Particles alive in one map at most; beyond this no new particle enters
  // (a busy scene of 200 fires keeps some 17,000).
  static constexpr size_t kMaxLiveParticles = 25'000;
  // Where killed players reappear.
  static constexpr int32_t kRespawnCellX = 5;
  static constexpr int32_t kRespawnCellY = 11;

  // An empty 0 x 0 map. Its pool holds IDs 1 .. 1,000,000 when it owns the ID
  // pool (a host) and only ID 1 otherwise.
  explicit TMap(bool ownsIDPool);
  ~TMap();
  TMap(const TMap&) = delete;
  TMap& operator=(const TMap&) = delete;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool CellInside(int64_t x, int64_t y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  }
  // The first cell from (x, y) on along row y whose object list is not
  // empty, or Width() when there is none (also for a row outside the map).
  int32_t NextListedCell(int32_t x, int32_t y) const;
  // Head of a cell's object list; nullptr outside the map.
  TObjekt* CellHead(int64_t x, int64_t y) const {
    return CellInside(x, y) ? cells_[CellIndex(x, y)] : nullptr;
  }

  // --- Size ---
  // Editor resizing: never below 10 x 10 (nor above 65,535 a side); new cells
  // get random ground; dropped cells lose their objects but not players.
  void Resize(int32_t width, int32_t height, TRandom& random);
  // Loader resizing, players kept: 0 to 65,535 a side, blank new tiles.
  // Returns false and changes nothing for a size outside that range or above
  // kMaxCells in all.
  static constexpr int64_t kMaxCells = int64_t{1} << 26;
  bool SetSize(int32_t width, int32_t height);

  // --- Editor ---
  TCellPos ScreenToCell(int32_t pointX, int32_t pointY, int32_t viewWidth, int32_t viewHeight,
                        int32_t cellSize, double zoom) const;
  void PaintGround(bool active, uint16_t texture, int16_t tileParam, uint32_t light,
                   int16_t roofTexture, const TViewPoint& view);
  void PaintGroundOnly(bool active, uint16_t texture, int16_t tileParam, uint32_t light,
                       uint8_t grip, uint8_t surface1, uint8_t surface2, uint8_t surface3,
                       uint8_t surfaceFlag, const TViewPoint& view);
  void PaintRoof(bool active, int16_t roofTexture, const TViewPoint& view);
  void MarkSlippery(int32_t texture);
  void Scroll(bool left, bool up, bool right, bool down);

  // --- Lists ---
  void AddMoving(TObjekt& object);
  void RemoveMoving(TObjekt& object);
  void AddAgeing(TObjekt& object);
  void RemoveAgeing(TObjekt& object);
  // Newest first. Read the next entry only after the current object's Move
  // has returned: Move may destroy other moving objects.
  TObjekt* FirstMoving() const { return movingHead_; }
  static TObjekt* NextMoving(const TObjekt& object) { return object.movingNext_; }
  TObjekt* FirstAgeing() const { return ageingHead_; }
  static TObjekt* NextAgeing(const TObjekt& object) { return object.ageingNext_; }
  size_t MovingCount() const { return movingCount_; }
  size_t AgeingCount() const { return ageingCount_; }

  // --- Cells ---
  void UnlinkFromCell(TObjekt& object);
  // Appends the object at the end of the list of cell (CellX, CellY). Returns
  // false when that cell lies outside the map: the object then stays out of
  // every cell (it is still the map's if it was; put it back with a valid
  // position or DestroyObject it).
  bool AppendToCell(TObjekt& object);

  // --- Entering and leaving the world ---
  // Places the object at the end (Insert) or the head (InsertAtHead) of its
  // cell's list and into the ageing and moving lists its flags ask for; the
  // map then owns it and `object` is left empty. An object whose cell lies
  // outside the map (records come from datagrams and files), and a particle
  // while kMaxLiveParticles live, are refused: false, and `object` still
  // holds it, untouched.
  bool Insert(std::unique_ptr<TObjekt>& object);
  bool InsertAtHead(std::unique_ptr<TObjekt>& object);
  // Takes the object out of the moving, ageing and cell lists and hands it
  // back (nullptr if the map did not own it). Its ID table entry stays until
  // it is freed or destroyed.
  std::unique_ptr<TObjekt> Remove(TObjekt& object);
  // Gives the object an ID from the pool and enters it in the ID table.
  // Returns false when the pool is exhausted: the object keeps ID 0 and
  // should not be announced. An object already entered keeps its ID.
  bool RegisterObject(TObjekt& object);
  // Enters an object under an ID a host assigned (a client's table). False
  // for an ID outside 1 .. 1,000,000. Whatever held that entry loses it.
  bool EnterID(TObjekt& object, int32_t id);
  // The object with world ID id, or nullptr (also for IDs out of range).
  TObjekt* ObjectByID(int64_t id) const;
  // Takes the object out of every list and the ID table (its ID goes back to
  // the pool) and frees it if the map owns it. Safe after Move's Destroyed.
  void DestroyObject(TObjekt& object);
  // Frees every object and empties every list, array and the pool.
  void Destroy();
  // Frees every object in the world, keeping the tiles.
  void DestroyAllObjects();
  // Number of objects the map owns (in a cell, or between Move's Destroyed
  // and the caller's DestroyObject).
  size_t ObjectCount() const { return store_.size(); }
  // Particles among them.
  size_t ParticleCount() const { return particles_; }

  // --- Movement ---
  // One step: border bounce, offsets and angle, cell change, collisions over
  // the 5 x 5 cells around the destination, kills and respawns, leaving the
  // map (a player never leaves: it is held at the border). On Destroyed the
  // object is out of its cell, the ageing list and the ID table; the caller
  // unlinks it from the moving list and frees it, as DestroyObject does.
  TMoveOutcome Move(TObjekt& object, int32_t cellSize = kCellSize);

  // --- Fields ---
  TMapTileArray Tiles;
  TRoofTileArray Roofs;
  TUniqueIDQueue IDPool;
  TSpawnList SpawnList;
  TRemovalList RemovalList;
  int32_t ScrollX = 0;
  int32_t ScrollY = 0;
  float ScrollVelocityX = 0;
  float ScrollVelocityY = 0;
  bool MapReady = false;
  bool ObjectsReady = false;
  uint32_t EditGroundTexture = 1;
  uint32_t EditRoofTexture = 1;
  std::string MapName;
  std::string ObjectMapName;

 private:
  friend class TObjekt;

  size_t CellIndex(int64_t x, int64_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }
  bool Occupied(size_t index) const { return (occupied_[index >> 6] >> (index & 63)) & 1u; }
  // The occupancy bits of the count (1 .. 64) cells from index on, all inside
  // the map, lowest bit first: a row of the collision square in one read.
  uint64_t OccupiedRun(size_t index, uint32_t count) const {
    const size_t word = index >> 6;
    const uint32_t shift = static_cast<uint32_t>(index & 63);
    uint64_t bits = occupied_[word] >> shift;
    // A run across a word boundary ends in the next word, which then exists.
    if (shift + count > 64) bits |= occupied_[word + 1] << (64 - shift);
    return count >= 64 ? bits : bits & ((uint64_t{1} << count) - 1);
  }
  void NoteOccupancy(size_t index) {
    const uint64_t bit = uint64_t{1} << (index & 63);
    if (cells_[index] != nullptr) {
      occupied_[index >> 6] |= bit;
    } else {
      occupied_[index >> 6] &= ~bit;
    }
  }
  // True when the object may be used with this map (not known to another).
  bool Adopt(TObjekt& object);
  // Clears the object's tie to this map once it is in none of its structures.
  void LetGoIfFree(TObjekt& object);
  // Takes the object out of every structure without freeing it; its
  // destructor calls this.
  void Forget(TObjekt& object);
  void ForgetID(TObjekt& object);
  bool Place(std::unique_ptr<TObjekt>& object, bool atHead);
  void Store(std::unique_ptr<TObjekt> object);
  // One particle more (+1) or less (-1), and the spawn list's room after it.
  void CountParticles(int change);
  std::unique_ptr<TObjekt> Unstore(TObjekt& object);
  bool PrependToCell(TObjekt& object);
  // Resizes the cell grid and both tile arrays; objects in dropped cells are
  // destroyed (players go to the nearest kept cell); resizeTiles(width,
  // height) resizes the ground tiles.
  template <typename ResizeTiles>
  void ResizeGrid(int32_t width, int32_t height, ResizeTiles&& resizeTiles);
  void DestroyObjectsOutside(int32_t width, int32_t height);
  void Respawn(TPlayer& victim, TPlayer* killer, bool movingVictim);
  TPlayer* KillerOf(TObjekt& other, const TPlayer& victim) const;
  // Move's removal of an object that was destroyed or left the map.
  void TakeOutOfWorld(TObjekt& object);

  int32_t width_ = 0;
  int32_t height_ = 0;
  // Heads of the cell lists, row by row: the 5 x 5 collision square then
  // reads five short runs of memory.
  std::vector<TObjekt*> cells_;
  // Last object of each cell's list, so that appending needs no walk.
  std::vector<TObjekt*> tails_;
  // One bit per cell, set while its list is not empty. Most cells are empty,
  // and this small map answers for them without touching cells_.
  std::vector<uint64_t> occupied_;
  std::vector<TObjekt*> objekts_;
  std::vector<std::unique_ptr<TObjekt>> store_;
  TObjekt* movingHead_ = nullptr;
  TObjekt* ageingHead_ = nullptr;
  size_t movingCount_ = 0;
  size_t ageingCount_ = 0;
  size_t particles_ = 0;
};

// The ground a new cell gets: texture 108 mostly, 109 and 111 .. 118 rarely.
TMapTile NewGroundTile(TRandom& random);
