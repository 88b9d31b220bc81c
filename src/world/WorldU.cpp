// The map's book-keeping: ownership of placed objects, the cell lists, the
// moving and ageing lists, and the ID table with its pool.
#include "world/WorldU.h"

#include <bit>

// The table has one slot more than the host pool, so ID 1,000,000 indexes its last slot; slot 0
// stays empty because a tableID_ of 0 means the object is not entered.
TMap::TMap(bool ownsIDPool)
    : IDPool(ownsIDPool ? kHostPoolSize : 1), objekts_(kIDTableSize, nullptr) {}

TMap::~TMap() {
  // Destroy frees every owned object before the arrays go, so no object outlives the map still
  // linked into it.
  Destroy();
}

// --- Ties between objects and this map ---

bool TMap::Adopt(TObjekt& object) {
  // A free object is claimed here; one tied to another map keeps its tie and the call answers
  // false.
  if (object.world_ == nullptr) object.world_ = this;
  return object.world_ == this;
}

void TMap::LetGoIfFree(TObjekt& object) {
  // Every removal path ends here, so the tie drops only once the last of the five memberships is
  // gone, and another map may then adopt the object.
  if (object.world_ == this && !object.inCell_ && !object.inMoving_ && !object.inAgeing_ &&
      object.tableID_ == 0 && object.storeIndex_ == TObjekt::kNotStored) {
    object.world_ = nullptr;
  }
}

void TMap::Forget(TObjekt& object) {
  if (object.world_ != this) return;
  // world_ is cleared only at the end because each removal step returns early once world_ is not
  // this map.
  RemovalList.Forget(object);
  RemoveMoving(object);
  RemoveAgeing(object);
  UnlinkFromCell(object);
  ForgetID(object);
  if (object.storeIndex_ != TObjekt::kNotStored) {
    // Only reached if an owned object were freed behind the map's back; the
    // store must then not free it a second time.
    static_cast<void>(Unstore(object).release());
  }
  object.world_ = nullptr;
}

void TMap::Store(std::unique_ptr<TObjekt> object) {
  if (IsParticle(*object)) CountParticles(+1);
  // The slot index is kept on the object so Unstore finds it without a search.
  object->storeIndex_ = store_.size();
  store_.push_back(std::move(object));
}

void TMap::CountParticles(int change) {
  // Any positive change counts as one more and anything else as one less. At 24,990 live particles
  // the spawn list gets room for 10; at 25,000 or more, none.
  particles_ = change > 0 ? particles_ + 1 : particles_ - 1;
  SpawnList.SetParticleRoom(particles_ < kMaxLiveParticles ? kMaxLiveParticles - particles_ : 0);
}

std::unique_ptr<TObjekt> TMap::Unstore(TObjekt& object) {
  const size_t index = object.storeIndex_;
  // An index that does not lead back to this very object means the map does not own it: nothing
  // changes.
  if (index == TObjekt::kNotStored || index >= store_.size() || store_[index].get() != &object) {
    return nullptr;
  }
  // Removals that run front to back (clearing a map) move a different last
  // object each time; asking early for the one a later removal moves hides
  // its memory latency. Every slot is still full here.
  constexpr size_t kMovedAhead = 8;
  if (store_.size() > kMovedAhead) {
    __builtin_prefetch(&store_[store_.size() - kMovedAhead]->storeIndex_, 1);
  }
  std::unique_ptr<TObjekt> owned = std::move(store_[index]);
  // Swap-remove: the last object fills the freed slot and gets its new index, so store_ keeps no
  // order. With 5 stored, removing index 1 moves index 4 to 1; removing the last just pops.
  if (index + 1 != store_.size()) {
    store_[index] = std::move(store_.back());
    store_[index]->storeIndex_ = index;
  }
  store_.pop_back();
  object.storeIndex_ = TObjekt::kNotStored;
  if (IsParticle(object)) CountParticles(-1);
  return owned;
}

// --- Moving and ageing lists: newest first, each object at most once ---

void TMap::AddMoving(TObjekt& object) {
  if (!Adopt(object)) return;
  // The public flag follows the request even when the object is already linked.
  object.InMovingList = true;
  // A second add is a no-op, so each object is in the list at most once.
  if (object.inMoving_) return;
  object.inMoving_ = true;
  object.movingPrev_ = nullptr;
  // Pushed at the head, which gives the list its newest-first order.
  object.movingNext_ = movingHead_;
  if (movingHead_ != nullptr) movingHead_->movingPrev_ = &object;
  movingHead_ = &object;
  ++movingCount_;
}

void TMap::RemoveMoving(TObjekt& object) {
  if (object.world_ != this) return;
  object.InMovingList = false;
  if (!object.inMoving_) return;
  // A null previous means the object is the head, so the head itself moves on.
  if (object.movingPrev_ != nullptr) {
    object.movingPrev_->movingNext_ = object.movingNext_;
  } else {
    movingHead_ = object.movingNext_;
  }
  if (object.movingNext_ != nullptr) object.movingNext_->movingPrev_ = object.movingPrev_;
  object.movingPrev_ = object.movingNext_ = nullptr;
  object.inMoving_ = false;
  --movingCount_;
  // May drop the object's tie to the map if this was its last membership.
  LetGoIfFree(object);
}

void TMap::AddAgeing(TObjekt& object) {
  // Same head insertion as the moving list, without a public flag.
  if (!Adopt(object) || object.inAgeing_) return;
  object.inAgeing_ = true;
  object.ageingPrev_ = nullptr;
  object.ageingNext_ = ageingHead_;
  if (ageingHead_ != nullptr) ageingHead_->ageingPrev_ = &object;
  ageingHead_ = &object;
  ++ageingCount_;
}

void TMap::RemoveAgeing(TObjekt& object) {
  if (object.world_ != this || !object.inAgeing_) return;
  if (object.ageingPrev_ != nullptr) {
    object.ageingPrev_->ageingNext_ = object.ageingNext_;
  } else {
    ageingHead_ = object.ageingNext_;
  }
  if (object.ageingNext_ != nullptr) object.ageingNext_->ageingPrev_ = object.ageingPrev_;
  object.ageingPrev_ = object.ageingNext_ = nullptr;
  object.inAgeing_ = false;
  --ageingCount_;
  LetGoIfFree(object);
}

// --- Cell lists ---

void TMap::UnlinkFromCell(TObjekt& object) {
  if (object.world_ != this || !object.inCell_) return;
  // The cell the object was linked into, even if its CellX/CellY changed since.
  const size_t index = CellIndex(object.linkedCellX_, object.linkedCellY_);
  TObjekt* const previous = object.prevInCell_;
  TObjekt* const next = object.NextInCell;
  // A null previous marks the cell's head and a null next its tail; both ends of the cell's list
  // are kept right.
  if (previous != nullptr) {
    previous->NextInCell = next;
  } else {
    cells_[index] = next;
  }
  if (next != nullptr) {
    next->prevInCell_ = previous;
  } else {
    tails_[index] = previous;
  }
  // Recomputed from the head, so the bit clears only when the list has emptied.
  NoteOccupancy(index);
  object.NextInCell = nullptr;
  object.prevInCell_ = nullptr;
  object.inCell_ = false;
  LetGoIfFree(object);
}

int32_t TMap::NextListedCell(int32_t x, int32_t y) const {
  if (x < 0) x = 0;
  // A column past the row, or a row outside the map, reports no listed cell.
  if (y < 0 || y >= height_ || x >= width_) return width_;
  // Whole words of occupancy bits at a time: 64 empty cells cost one read.
  const size_t rowEnd = CellIndex(width_, y);
  size_t index = CellIndex(x, y);
  while (index < rowEnd) {
    // Shifting puts this cell's bit lowest; countr_zero then gives the distance to the next
    // occupied cell in the word.
    const uint64_t bits = occupied_[index >> 6] >> (index & 63);
    if (bits != 0) {
      index += static_cast<size_t>(std::countr_zero(bits));
      break;
    }
    // Skips to the next word's first cell: index 70 becomes 128.
    index = (index | 63) + 1;
  }
  // A found bit may lie in the next row. With width 100, a search of row 0 from x 70 reads cells
  // 70 .. 127; if only 105 is occupied, the index lands past rowEnd 100 and width_ is returned.
  return index < rowEnd ? static_cast<int32_t>(index - CellIndex(0, y)) : width_;
}

bool TMap::AppendToCell(TObjekt& object) {
  if (!Adopt(object)) return false;
  // Unlinking first moves an object already in a cell instead of linking it twice.
  UnlinkFromCell(object);
  if (!CellInside(object.CellX, object.CellY)) {
    LetGoIfFree(object);
    return false;
  }
  const size_t index = CellIndex(object.CellX, object.CellY);
  // The tail pointer makes appending constant time.
  TObjekt* const tail = tails_[index];
  object.NextInCell = nullptr;
  object.prevInCell_ = tail;
  if (tail != nullptr) {
    tail->NextInCell = &object;
  } else {
    cells_[index] = &object;
  }
  tails_[index] = &object;
  NoteOccupancy(index);
  object.inCell_ = true;
  // Recorded so a later unlink finds this cell even after CellX/CellY change.
  object.linkedCellX_ = object.CellX;
  object.linkedCellY_ = object.CellY;
  return true;
}

bool TMap::PrependToCell(TObjekt& object) {
  if (!Adopt(object)) return false;
  UnlinkFromCell(object);
  if (!CellInside(object.CellX, object.CellY)) {
    LetGoIfFree(object);
    return false;
  }
  const size_t index = CellIndex(object.CellX, object.CellY);
  // A reference to the head slot, so the assignment below updates cells_ itself.
  TObjekt*& head = cells_[index];
  object.NextInCell = head;
  object.prevInCell_ = nullptr;
  if (head != nullptr) {
    head->prevInCell_ = &object;
  } else {
    // In an empty cell the new object is also the tail.
    tails_[index] = &object;
  }
  head = &object;
  NoteOccupancy(index);
  object.inCell_ = true;
  object.linkedCellX_ = object.CellX;
  object.linkedCellY_ = object.CellY;
  return true;
}

// --- Entering and leaving the world ---

bool TMap::Place(std::unique_ptr<TObjekt>& object, bool atHead) {
  if (!object) return false;
  TObjekt& placed = *object;
  // All refusals come before any change, so a refused object is left untouched.
  if (placed.world_ != nullptr && placed.world_ != this) return false;
  if (!CellInside(placed.CellX, placed.CellY)) return false;
  if (particles_ >= kMaxLiveParticles && IsParticle(placed)) return false;
  if (atHead) {
    PrependToCell(placed);
  } else {
    AppendToCell(placed);
  }
  // Linking is done before Store because Store empties `object`; `placed` stays valid since store_
  // keeps the same object.
  if (placed.Ages) AddAgeing(placed);
  if (placed.HasMotion()) AddMoving(placed);
  Store(std::move(object));
  return true;
}

bool TMap::Insert(std::unique_ptr<TObjekt>& object) {
  return Place(object, false);
}
bool TMap::InsertAtHead(std::unique_ptr<TObjekt>& object) {
  return Place(object, true);
}

std::unique_ptr<TObjekt> TMap::Remove(TObjekt& object) {
  // The ID entry stays, so LetGoIfFree keeps the tie while tableID_ is set.
  if (object.world_ != this) return nullptr;
  RemoveMoving(object);
  RemoveAgeing(object);
  UnlinkFromCell(object);
  std::unique_ptr<TObjekt> owned = Unstore(object);
  LetGoIfFree(object);
  return owned;
}

bool TMap::RegisterObject(TObjekt& object) {
  if (!Adopt(object)) return false;
  // An object already entered keeps its ID and takes none from the pool.
  if (object.tableID_ != 0) return true;
  const uint32_t id = IDPool.TakeID();
  if (id == TUniqueIDQueue::kNoID || id >= static_cast<uint32_t>(kIDTableSize)) {
    // An ID the table cannot hold goes straight back.
    if (id != TUniqueIDQueue::kNoID) IDPool.ReleaseID(id);
    // Adopt may have just claimed the object; with nothing else holding it, the tie is dropped
    // again.
    LetGoIfFree(object);
    return false;
  }
  return EnterID(object, static_cast<int32_t>(id));
}

bool TMap::EnterID(TObjekt& object, int32_t id) {
  if (id < 1 || id >= kIDTableSize) return false;
  if (!Adopt(object)) return false;
  // Moving to another ID clears the old entry first, which may send that ID back to the pool.
  if (object.tableID_ != 0 && object.tableID_ != id) ForgetID(object);
  TObjekt*& entry = objekts_[static_cast<size_t>(id)];
  if (entry != nullptr && entry != &object) {
    TObjekt& previous = *entry;
    // The displaced holder only loses its table ID, which may end its tie to the map; its ID field
    // is left as it was.
    previous.tableID_ = 0;
    LetGoIfFree(previous);
  }
  entry = &object;
  object.tableID_ = id;
  object.ID = id;
  return true;
}

TObjekt* TMap::ObjectByID(int64_t id) const {
  if (id < 1 || id >= kIDTableSize) return nullptr;
  return objekts_[static_cast<size_t>(id)];
}

void TMap::ForgetID(TObjekt& object) {
  const int32_t id = object.tableID_;
  if (id == 0) return;
  TObjekt*& entry = objekts_[static_cast<size_t>(id)];
  // The entry is cleared only if it still names this object; EnterID may have handed it to
  // another.
  if (entry == &object) entry = nullptr;
  object.tableID_ = 0;
  // Only an ID the pool lent goes back. A client's objects carry the host's
  // IDs, and pooling those would grow its list for the whole session.
  const int64_t lent = IDPool.UsedCount;
  // With UsedCount 3 and FreeCount 2, IDs 1 .. 5 go back to the pool; an ID such as 700 only
  // leaves the table.
  if (lent > 0 && static_cast<uint32_t>(id) <= lent + IDPool.FreeCount) {
    IDPool.ReleaseID(static_cast<uint32_t>(id));
  }
}

void TMap::DestroyObject(TObjekt& object) {
  if (object.world_ != this) return;
  RemovalList.Forget(object);
  RemoveMoving(object);
  RemoveAgeing(object);
  UnlinkFromCell(object);
  ForgetID(object);
  // The object is unlinked from everything before it is freed, so LetGoIfFree has cleared world_
  // and the destructor's Forget returns at once.
  std::unique_ptr<TObjekt> owned = Unstore(object);
  LetGoIfFree(object);
  owned.reset();
}

void TMap::TakeOutOfWorld(TObjekt& object) {
  // The moving link and the store slot stay, so the moving pass can still read movingNext_ and
  // DestroyObject later finds the object owned.
  UnlinkFromCell(object);
  RemoveAgeing(object);
  ForgetID(object);
}

void TMap::DestroyAllObjects() {
  RemovalList.Detach();
  while (!store_.empty()) DestroyObject(*store_.back());
  // Objects the map does not own but still lists are only let go.
  for (TObjekt*& head : cells_) {
    while (head != nullptr) UnlinkFromCell(*head);
  }
  while (movingHead_ != nullptr) RemoveMoving(*movingHead_);
  while (ageingHead_ != nullptr) RemoveAgeing(*ageingHead_);
  // ID entries for objects the map does not own are cleared here, and such an object loses its tie
  // once it is in nothing else.
  for (TObjekt* entry : objekts_) {
    if (entry != nullptr) {
      ForgetID(*entry);
      LetGoIfFree(*entry);
    }
  }
}

void TMap::Destroy() {
  SpawnList.Detach();
  // Objects go before the grid arrays because unlinking indexes cells_, tails_ and occupied_.
  DestroyAllObjects();
  IDPool.Destroy();
  cells_.clear();
  cells_.shrink_to_fit();
  tails_.clear();
  tails_.shrink_to_fit();
  occupied_.clear();
  occupied_.shrink_to_fit();
  Tiles.Clear();
  Roofs.Clear();
  // At 0 x 0, CellInside refuses every cell, so later placements fail.
  width_ = height_ = 0;
}
