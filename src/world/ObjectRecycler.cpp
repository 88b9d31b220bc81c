// Keeping the storage of destroyed objects by exact class, and building new
// objects in it.
#include "world/ObjectRecycler.h"

#include <new>
#include <typeinfo>

TObjektRecycler::~TObjektRecycler() {
  for (TShelf& shelf : shelves_) {
    for (size_t i = shelf.Next; i < shelf.Storage.size(); ++i) {
      ::operator delete(shelf.Storage[i]);
    }
  }
}

TObjektRecycler::TShelf* TObjektRecycler::ShelfOf(const TObjektClass& objectClass) {
  for (TShelf& shelf : shelves_) {
    if (shelf.Class == &objectClass) return &shelf;
  }
  return nullptr;
}

const TObjektRecycler::TShelf* TObjektRecycler::ShelfOf(const TObjektClass& objectClass) const {
  for (const TShelf& shelf : shelves_) {
    if (shelf.Class == &objectClass) return &shelf;
  }
  return nullptr;
}

bool TObjektRecycler::Has(const TObjektClass& objectClass) const {
  const TShelf* shelf = ShelfOf(objectClass);
  return shelf != nullptr && shelf->Next < shelf->Storage.size();
}

void TObjektRecycler::Keep(std::unique_ptr<TObjekt> object) {
  if (!object) return;
  const TObjektClass* objectClass = ClassForCode(object->ClassCode);
  // Only storage that `new` of a table class gave has a known size: anything
  // else (a class derived further, a code changed by hand) is freed as usual.
  const TObjekt& kept = *object;
  if (objectClass == nullptr || typeid(kept) != *objectClass->Type) return;
  TShelf* shelf = ShelfOf(*objectClass);
  if (shelf == nullptr) {
    shelf = &shelves_.emplace_back();
    shelf->Class = objectClass;
  }
  // The place is made first: nothing may throw once the object is gone.
  shelf->Storage.push_back(nullptr);
  TObjekt* const raw = object.release();
  shelf->Storage.back() = dynamic_cast<void*>(raw);
  raw->~TObjekt();
}

std::unique_ptr<TObjekt> TObjektRecycler::Make(const TObjektClass& objectClass) {
  TShelf* shelf = ShelfOf(objectClass);
  if (shelf == nullptr || shelf->Next == shelf->Storage.size()) return objectClass.Create();
  std::unique_ptr<TObjekt> made(objectClass.CreateAt(shelf->Storage[shelf->Next]));
  ++shelf->Next;
  return made;
}

size_t TObjektRecycler::Kept() const {
  size_t kept = 0;
  for (const TShelf& shelf : shelves_) kept += shelf.Storage.size() - shelf.Next;
  return kept;
}
