// Storage of destroyed objects kept to build new objects of the same class
// in: clearing a map's objects and loading objects of the same kinds again
// then costs no allocator calls, which with other threads running are each a
// locked operation.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "world/ObjektCore.h"

class TObjektRecycler {
 public:
  TObjektRecycler() = default;
  TObjektRecycler(const TObjektRecycler&) = delete;
  TObjektRecycler& operator=(const TObjektRecycler&) = delete;
  // Frees the storage nobody took.
  ~TObjektRecycler();

  // Destroys the object. Its storage is kept when the object is exactly one
  // of the classes of the class-code table, and freed otherwise.
  void Keep(std::unique_ptr<TObjekt> object);
  // A fresh instance of the class, in kept storage of the class while there
  // is some, storage kept first used first.
  std::unique_ptr<TObjekt> Make(const TObjektClass& objectClass);

  // True when storage of the class is kept and not yet used.
  bool Has(const TObjektClass& objectClass) const;
  // Pieces of storage kept and not yet used.
  size_t Kept() const;

 private:
  struct TShelf {
    const TObjektClass* Class = nullptr;
    std::vector<void*> Storage;
    size_t Next = 0;
  };
  TShelf* ShelfOf(const TObjektClass& objectClass);
  const TShelf* ShelfOf(const TObjektClass& objectClass) const;

  std::vector<TShelf> shelves_;
};
