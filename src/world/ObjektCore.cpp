// The root object: its default operations, render-item helpers, record
// pieces shared by every class, and the spawn, removal and send queues.
#include "world/ObjektCore.h"

#include <algorithm>
#include <span>

#include "world/WorldU.h"

void SetRenderItem(TRenderItem& item, uint32_t colour, uint16_t texture, float rotation,
                   float offsetX, float offsetY, float width, float height, float scale,
                   uint8_t srcBlend, uint8_t destBlend, std::string_view text, uint8_t kind) {
  item.Colour = colour;
  item.Texture = texture;
  item.Rotation = rotation;
  item.OffsetX = offsetX;
  item.OffsetY = offsetY;
  item.Width = width;
  item.Height = height;
  item.Scale = scale;
  item.SrcBlend = srcBlend;
  item.DestBlend = destBlend;
  item.Text.assign(text);
  item.Kind = kind;
}

TObjekt::~TObjekt() {
  // Whatever still points at this object is told first, so that no list,
  // cell or ID table entry outlives it.
  if (pendingRemoval_ != nullptr) pendingRemoval_->Forget(*this);
  if (world_ != nullptr) world_->Forget(*this);
}

void TObjekt::HandleInput(TActionStates&, TGameTime, TSpawnList&) {}
void TObjekt::Age(TSpawnList&, TRemovalList&, TGameTime) {}
void TObjekt::ApplyLight(TMapTileArray&, double, TRandom&) {}
void TObjekt::Animate(TGameTime, TSpawnList&, TRandom&) {}
void TObjekt::OnCollide(TObjekt&, bool&, bool&) {}
bool TObjekt::TakeDamage(uint16_t, uint8_t) {
  return false;
}
void TObjekt::Physics(TMapTileArray&) {}

// A class whose RecordBytes is 0 writes nothing and still succeeds. The whole record is checked
// once here, so no field write fails halfway: with RecordBytes 40, position 100 and a 130-byte
// buffer only 30 bytes are left, so it returns false and position stays 100.
bool TObjekt::WriteRecord(TWriteBuffer buffer, int32_t& position) const {
  const int32_t bytes = RecordBytes();
  if (bytes == 0) return true;
  if (!RecordFits(buffer.size(), position, bytes)) return false;
  TRecordWriter io(buffer, position);
  io(ClassCode);
  WriteFields(io);
  return true;
}

bool TObjekt::ReadRecord(TReadBuffer buffer, int32_t& position) {
  const int32_t bytes = RecordBytes();
  if (bytes == 0) return true;
  // The caller has consumed the class code already.
  if (!RecordFits(buffer.size(), position, bytes - 2)) return false;
  TRecordReader io(buffer, position);
  ReadFields(io);
  return true;
}

void TObjekt::WriteFields(TRecordWriter&) const {}
void TObjekt::ReadFields(TRecordReader&) {}

// Alpha becomes the item's Colour as a plain number 0..255.
void TObjekt::UpdateRenderItem() {
  if (RenderItems.empty()) return;
  TRenderItem& own = RenderItems.front();
  own.Width = Width;
  own.Height = Height;
  own.SrcBlend = SrcBlend;
  own.DestBlend = DestBlend;
  own.Colour = Alpha;
  own.Texture = Texture;
}

// The field is zeroed first so a shorter name leaves none of the old one behind; a 35-character
// name keeps its first 30 with no terminator.
void TObjekt::SetName(std::string_view name) {
  Name.fill(0);
  std::copy_n(name.begin(), std::min(name.size(), Name.size()), Name.begin());
}

// With all 30 characters used, find returns end and the whole field is taken.
std::string TObjekt::NameText() const {
  const auto end = std::find(Name.begin(), Name.end(), '\0');
  return std::string(Name.begin(), end);
}

// The object keeps this shared copy and TObjektRef holds only a weak one, so refs expire once the
// object is destroyed and no other shared copy remains.
std::shared_ptr<TObjekt* const> TObjekt::Anchor() const {
  if (!anchor_) anchor_ = std::make_shared<TObjekt* const>(const_cast<TObjekt*>(this));
  return anchor_;
}

// Colour 255, no rotation or offset, scale 1, drawn as a sprite.
void TObjekt::AddOwnPicture() {
  SetRenderItem(RenderItems.emplace_back(), 255, Texture, 0, 0, 0, Width, Height, 1, SrcBlend,
                DestBlend, "", kRenderSprite);
}

// A refused particle is destroyed as object leaves scope; particles_ counts only accepted ones.
void TSpawnList::Push(std::unique_ptr<TObjekt> object, bool appendToCell) {
  if (!object) return;
  const bool particle = IsParticle(*object);
  if (particle && !TakesParticle()) return;
  entries_.push_back(TSpawnEntry{std::move(object), appendToCell});
  if (particle) ++particles_;
}

// The count restarts at 0, so emitters may add particles again.
std::vector<TSpawnEntry> TSpawnList::Detach() {
  particles_ = 0;
  std::vector<TSpawnEntry> detached;
  detached.swap(entries_);
  std::reverse(detached.begin(), detached.end());
  return detached;
}

// Listed objects lose their back-pointer so their destructors never call Forget on a list that is
// gone.
TRemovalList::~TRemovalList() {
  for (TObjekt* object : entries_) object->pendingRemoval_ = nullptr;
}

// Pushing an object twice is a no-op; pushing it onto another list moves it there.
void TRemovalList::Push(TObjekt& object) {
  if (object.pendingRemoval_ == this) return;
  // An object waits on one removal list at a time.
  if (object.pendingRemoval_ != nullptr) object.pendingRemoval_->Forget(object);
  object.pendingRemoval_ = this;
  entries_.push_back(&object);
}

std::vector<TObjekt*> TRemovalList::Detach() {
  std::vector<TObjekt*> detached;
  detached.swap(entries_);
  // Cleared before returning so callers may destroy or push the objects again without touching
  // this list.
  for (TObjekt* object : detached) object->pendingRemoval_ = nullptr;
  std::reverse(detached.begin(), detached.end());
  return detached;
}

void TRemovalList::Forget(TObjekt& object) {
  if (object.pendingRemoval_ != this) return;
  object.pendingRemoval_ = nullptr;
  // Erasing searches the whole list, linear in its size.
  std::erase(entries_, &object);
}

void AddSpawn(std::unique_ptr<TObjekt> object, bool appendToCell, TSpawnList& spawns) {
  spawns.Push(std::move(object), appendToCell);
}

void AddRemoval(TObjekt& object, TRemovalList& removals) {
  removals.Push(object);
}

void TObjektBuffer::Enqueue(int32_t id, uint32_t cost) {
  entries_.push_back(Entry{id, cost});
}

// Only the ID comes back, so a caller needing the cost reads PeekCost first.
int32_t TObjektBuffer::Dequeue() {
  if (entries_.empty()) return 0;
  const int32_t id = entries_.front().ID;
  entries_.pop_front();
  return id;
}
