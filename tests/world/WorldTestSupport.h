// Small helpers the map tests share: a probe object that records its
// collisions, and shorthands for placing objects.
#pragma once

#include <memory>
#include <vector>

#include "world/WorldU.h"

// An item that takes part in collisions and remembers who touched it; it can
// be told to die of any damage.
class TProbe : public TItem {
 public:
  explicit TProbe(uint8_t radius = 8, bool collides = true) {
    Radius = radius;
    Collides = collides;
  }
  void OnCollide(TObjekt& other, bool&, bool&) override { touched.push_back(&other); }
  bool TakeDamage(uint16_t, uint8_t) override { return diesOfDamage; }

  std::vector<TObjekt*> touched;
  bool diesOfDamage = false;
};

template <typename T>
T* Place(TMap& map, std::unique_ptr<T> object, int cellX, int cellY, float offsetX = 0,
         float offsetY = 0) {
  object->CellX = static_cast<uint16_t>(cellX);
  object->CellY = static_cast<uint16_t>(cellY);
  object->OffsetX = offsetX;
  object->OffsetY = offsetY;
  T* raw = object.get();
  std::unique_ptr<TObjekt> owned = std::move(object);
  return map.Insert(owned) ? raw : nullptr;
}

inline std::vector<TObjekt*> CellList(const TMap& map, int x, int y) {
  std::vector<TObjekt*> list;
  for (TObjekt* o = map.CellHead(x, y); o != nullptr; o = o->NextInCell) list.push_back(o);
  return list;
}

inline std::vector<TObjekt*> MovingList(const TMap& map) {
  std::vector<TObjekt*> list;
  for (TObjekt* o = map.FirstMoving(); o != nullptr; o = TMap::NextMoving(*o)) list.push_back(o);
  return list;
}

// A 50 x 50 client map with plain ground.
inline std::unique_ptr<TMap> SmallMap(bool host = false, int size = 50) {
  auto map = std::make_unique<TMap>(host);
  map->SetSize(size, size);
  return map;
}
