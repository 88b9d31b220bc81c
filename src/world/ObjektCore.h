// The root of every world object and widget: the shared state block, the
// drawable elements, the nine virtual operations, the spawn and removal lists,
// the per-client send queue and the class-code table.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "world/MapTiles.h"
#include "world/ObjectRecords.h"
#include "world/Random.h"

class TMap;
class TObjekt;
class TSpawnList;
class TRemovalList;

// One state byte per action code, 1 = pressed.
using TActionStates = std::array<uint8_t, 256>;
// Game time of day in seconds; one per simulation step, wrapping at 86,400.
using TGameTime = uint32_t;
// A 30-character field: zero-padded, no terminator when all 30 are used.
using TObjektName = std::array<char, 30>;

inline constexpr int kNameLength = 30;

enum TRenderKind : uint8_t { kRenderSprite = 0, kRenderBar = 1, kRenderText = 2 };

// Blend factor codes as the renderer understands them.
inline constexpr uint8_t kBlendOne = 2;
inline constexpr uint8_t kBlendSrcAlpha = 5;
inline constexpr uint8_t kBlendInvSrcAlpha = 6;

// One drawable element of an object or widget.
struct TRenderItem {
  float Rotation = 0;
  float OffsetX = 0;
  float OffsetY = 0;
  float Width = 0;
  float Height = 0;
  float Scale = 0;
  uint32_t Colour = 0;
  uint16_t Texture = 0;
  uint8_t SrcBlend = 0;
  uint8_t DestBlend = 0;
  uint8_t Kind = kRenderSprite;
  std::string Text;
};

// The render items of one object. Nearly every object has exactly one, its
// own picture, so the first lives inside the object and only widgets with
// several items allocate: making and freeing the 100,000 objects of a large
// map then costs one allocation each instead of two.
class TRenderItemList {
 public:
  template <typename List, typename Item>
  class TIterator {
   public:
    TIterator(List* list, size_t index) : list_(list), index_(index) {}
    Item& operator*() const { return (*list_)[index_]; }
    Item* operator->() const { return &(*list_)[index_]; }
    TIterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const TIterator& other) const = default;

   private:
    List* list_;
    size_t index_;
  };
  using iterator = TIterator<TRenderItemList, TRenderItem>;
  using const_iterator = TIterator<const TRenderItemList, const TRenderItem>;

  size_t size() const { return hasFirst_ ? 1 + rest_.size() : 0; }
  bool empty() const { return !hasFirst_; }
  void push_back(TRenderItem item) {
    if (hasFirst_) {
      rest_.push_back(std::move(item));
      return;
    }
    first_ = std::move(item);
    hasFirst_ = true;
  }
  // Adds a default item and gives it to be filled in.
  TRenderItem& emplace_back() {
    if (hasFirst_) return rest_.emplace_back();
    hasFirst_ = true;
    return first_;
  }
  // The first item; a default item while the list is empty.
  TRenderItem& front() { return first_; }
  const TRenderItem& front() const { return first_; }
  TRenderItem& operator[](size_t index) { return index == 0 ? first_ : rest_[index - 1]; }
  const TRenderItem& operator[](size_t index) const {
    return index == 0 ? first_ : rest_[index - 1];
  }
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size()}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  TRenderItem first_;
  bool hasFirst_ = false;
  std::vector<TRenderItem> rest_;
};

// Fills every field of a render item.
void SetRenderItem(TRenderItem& item, uint32_t colour, uint16_t texture, float rotation,
                   float offsetX, float offsetY, float width, float height, float scale,
                   uint8_t srcBlend, uint8_t destBlend, std::string_view text, uint8_t kind);

// A reference to an object that may be freed before the holder: Get() gives
// nullptr once it is gone, so a bullet never credits a player who has left.
template <typename T>
class TObjektRef {
 public:
  TObjektRef() = default;
  TObjektRef(T* object);  // NOLINT(google-explicit-constructor): reads like a pointer
  T* Get() const {
    const auto anchor = anchor_.lock();
    return anchor ? static_cast<T*>(*anchor) : nullptr;
  }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() { anchor_.reset(); }

 private:
  std::weak_ptr<TObjekt* const> anchor_;
};

class TObjekt {
 public:
  TObjekt() = default;
  virtual ~TObjekt();
  TObjekt(const TObjekt&) = delete;
  TObjekt& operator=(const TObjekt&) = delete;

  // --- State block, in declaration order ---
  int32_t RecordSize = 0;
  uint16_t ClassCode = 0;
  TObjektName Name{};
  int32_t ID = 0;
  TObjekt* NextInCell = nullptr;
  uint16_t Texture = 0;
  uint16_t BaseTexture = 0;
  uint8_t Alpha = 0;
  uint8_t SrcBlend = 0;
  uint8_t DestBlend = 0;
  uint8_t Width = 0;
  uint8_t Height = 0;
  uint16_t CellX = 0;
  uint16_t CellY = 0;
  uint8_t Layer = 0;
  float OffsetX = 0;
  float OffsetY = 0;
  float VelocityX = 0;
  float VelocityY = 0;
  float Spin = 0;
  float Angle = 0;
  uint16_t Mass = 0;
  bool Collectable = false;
  float Damping = 0;
  uint8_t Radius = 0;
  uint8_t AuxByte = 0;
  bool Collides = false;
  uint8_t SpareByte = 0;
  bool WantsToMove = false;
  bool InMovingList = false;
  bool Ages = false;
  bool Replicated = false;
  // The first item is the object's own picture (see UpdateRenderItem).
  TRenderItemList RenderItems;

  // --- Virtual operations; the root's do nothing ---
  virtual void HandleInput(TActionStates& states, TGameTime time, TSpawnList& spawns);
  virtual void Age(TSpawnList& spawns, TRemovalList& removals, TGameTime time);
  virtual void ApplyLight(TMapTileArray& tiles, double fraction, TRandom& random);
  virtual void Animate(TGameTime time, TSpawnList& spawns, TRandom& random);
  virtual void OnCollide(TObjekt& other, bool& selfDestroyed, bool& otherDestroyed);
  // True when the object died of it.
  virtual bool TakeDamage(uint16_t amount, uint8_t kind);
  virtual void Physics(TMapTileArray& tiles);
  // Writes the record at position and advances it by RecordSize. Returns false
  // and writes nothing when the record does not fit into the buffer.
  virtual bool WriteRecord(TWriteBuffer buffer, int32_t& position) const;
  // Reads the record from position (just after the class code, except for
  // players) and advances it. Returns false and changes nothing when the
  // buffer holds fewer bytes than the record.
  virtual bool ReadRecord(TReadBuffer buffer, int32_t& position);

  // Copies Width, Height, SrcBlend, DestBlend, Alpha and Texture into the
  // first render item, if there is one.
  void UpdateRenderItem();
  // Stores a name, cut to 30 characters and zero-padded.
  void SetName(std::string_view name);
  // The name up to its first zero.
  std::string NameText() const;
  bool HasMotion() const { return VelocityX != 0 || VelocityY != 0 || Spin != 0; }

  // The anchor TObjektRef holds on to; made on first use.
  std::shared_ptr<TObjekt* const> Anchor() const;

 protected:
  // The record size of the class itself, independent of the RecordSize field.
  virtual int32_t RecordBytes() const { return 0; }
  // Hand every record field after the class code to the writer (reader) in
  // record order; the caller has checked the bound. Each class lists its
  // fields once, in a Fields template both of these call.
  virtual void WriteFields(TRecordWriter& io) const;
  virtual void ReadFields(TRecordReader& io);

  // Pieces the record layouts are made of: the head after the class code
  // (name, textures, alpha, blends, size), the place and motion of a map
  // item, and the screen place of a widget.
  template <typename Self, typename Io>
  static void HeadFields(Self& self, Io& io);
  template <typename Self, typename Io>
  static void ItemBodyFields(Self& self, Io& io);
  template <typename Self, typename Io>
  static void WidgetBodyFields(Self& self, Io& io);

  // Sets the code and size a constructor gives its class.
  void SetClass(uint16_t classCode, int32_t recordSize) {
    ClassCode = classCode;
    RecordSize = recordSize;
  }
  // The first render item of a world object: a sprite at the object's centre.
  void AddOwnPicture();

 private:
  friend class TMap;
  friend class TRemovalList;

  // Book-keeping of the map this object is known to; never part of a record.
  TMap* world_ = nullptr;
  size_t storeIndex_ = kNotStored;
  bool inCell_ = false;
  // The cell lists are linked both ways so that leaving a long list (old
  // particles sit at its end) costs no walk.
  TObjekt* prevInCell_ = nullptr;
  uint16_t linkedCellX_ = 0;
  uint16_t linkedCellY_ = 0;
  bool inMoving_ = false;
  TObjekt* movingPrev_ = nullptr;
  TObjekt* movingNext_ = nullptr;
  bool inAgeing_ = false;
  TObjekt* ageingPrev_ = nullptr;
  TObjekt* ageingNext_ = nullptr;
  int32_t tableID_ = 0;
  TRemovalList* pendingRemoval_ = nullptr;
  mutable std::shared_ptr<TObjekt* const> anchor_;

  static constexpr size_t kNotStored = static_cast<size_t>(-1);
};

template <typename T>
TObjektRef<T>::TObjektRef(T* object) {
  if (object != nullptr) anchor_ = static_cast<const TObjekt*>(object)->Anchor();
}

// What a record may ask of an object's place and motion (pixels, pixels and
// degrees a step, degrees). Move keeps offsets within half a cell, angles in
// 0 .. 360 and speeds under 256 (a car's top speed is a byte); a record
// beyond these is damaged or hostile, and would carry an object across the
// map in one step or leave it spinning without end.
inline constexpr TFieldBounds<float> kOffsetBounds{-256.0f, 256.0f};
inline constexpr TFieldBounds<float> kVelocityBounds{-256.0f, 256.0f};
inline constexpr TFieldBounds<float> kSpinBounds{-360.0f, 360.0f};
// A player's walking speed is multiplied by its Damping: a factor that is no
// number would carry it off the map.
inline constexpr TFieldBounds<float> kDampingBounds{-4.0f, 4.0f};
// Widgets sit at screen pixels.
inline constexpr TFieldBounds<float> kScreenBounds{-65536.0f, 65536.0f};

template <typename Self, typename Io>
void TObjekt::HeadFields(Self& self, Io& io) {
  io(self.Name);
  io(self.Texture);
  io(self.BaseTexture);
  io(self.Alpha);
  io(self.SrcBlend);
  io(self.DestBlend);
  io(self.Width);
  io(self.Height);
}

template <typename Self, typename Io>
void TObjekt::ItemBodyFields(Self& self, Io& io) {
  io(self.CellX);
  io(self.CellY);
  io(self.Layer);
  io(self.OffsetX, kOffsetBounds);
  io(self.OffsetY, kOffsetBounds);
  io(self.VelocityX, kVelocityBounds);
  io(self.VelocityY, kVelocityBounds);
  io(self.Spin, kSpinBounds);
  io.Angle(self.Angle);
  io(self.Mass);
  io(self.Collectable);
  io(self.Ages);
  io(self.Damping, kDampingBounds);
  io(self.Radius);
  io(self.AuxByte);
  io(self.Collides);
  io(self.SpareByte);
}

template <typename Self, typename Io>
void TObjekt::WidgetBodyFields(Self& self, Io& io) {
  io(self.OffsetX, kScreenBounds);
  io(self.OffsetY, kScreenBounds);
  io.Angle(self.Angle);
}

// Objects created during a step, waiting to be placed; the list owns them.
struct TSpawnEntry {
  std::unique_ptr<TObjekt> Object;
  bool AppendToCell = true;
};

class TSpawnList {
 public:
  // A particle beyond the room the map has left is dropped at once.
  void Push(std::unique_ptr<TObjekt> object, bool appendToCell);
  // False once the particles waiting here fill the room their map has left
  // for particles: an emitter then makes no more of them this step.
  bool TakesParticle() const { return particles_ < particleRoom_; }
  // The map keeps this up to date as particles come and go.
  void SetParticleRoom(size_t room) { particleRoom_ = room; }
  bool Empty() const { return entries_.empty(); }
  size_t Size() const { return entries_.size(); }
  // The newest entry (the head); the list must not be empty.
  const TSpawnEntry& Newest() const { return entries_.back(); }
  // Takes every entry out, newest first; the list is empty afterwards.
  std::vector<TSpawnEntry> Detach();

 private:
  std::vector<TSpawnEntry> entries_;  // oldest first
  size_t particles_ = 0;
  size_t particleRoom_ = static_cast<size_t>(-1);
};

// Objects to destroy at the end of the ageing pass. An object appears at most
// once, and an object freed while listed drops out of the list by itself.
class TRemovalList {
 public:
  TRemovalList() = default;
  TRemovalList(const TRemovalList&) = delete;
  TRemovalList& operator=(const TRemovalList&) = delete;
  ~TRemovalList();

  void Push(TObjekt& object);
  bool Empty() const { return entries_.empty(); }
  size_t Size() const { return entries_.size(); }
  bool Contains(const TObjekt& object) const { return object.pendingRemoval_ == this; }
  // Takes every entry out, newest first; the list is empty afterwards.
  std::vector<TObjekt*> Detach();
  // Takes one object out of the list, if it is in it.
  void Forget(TObjekt& object);

 private:
  std::vector<TObjekt*> entries_;  // oldest first
};

void AddSpawn(std::unique_ptr<TObjekt> object, bool appendToCell, TSpawnList& spawns);
void AddRemoval(TObjekt& object, TRemovalList& removals);

// One client's queue of objects still to send: (object ID, byte cost), first
// in first out.
class TObjektBuffer {
 public:
  void Enqueue(int32_t id, uint32_t cost);
  bool IsEmpty() const { return entries_.empty(); }
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  // The head entry's fields, or 0 when empty.
  int32_t PeekID() const { return entries_.empty() ? 0 : entries_.front().ID; }
  uint32_t PeekCost() const { return entries_.empty() ? 0 : entries_.front().Cost; }
  // Removes the head entry and returns its ID; 0 (and no change) when empty.
  int32_t Dequeue();

 private:
  struct Entry {
    int32_t ID;
    uint32_t Cost;
  };
  std::deque<Entry> entries_;
};

// A class of the class-code table, able to make a fresh instance of itself.
struct TObjektClass {
  uint16_t Code;
  std::string_view Name;
  std::unique_ptr<TObjekt> (*Create)();
};

// The class of a code 1..13, or nullptr for any other code.
const TObjektClass* ClassForCode(uint16_t code);
