// Reusing the storage of destroyed objects for new ones, and the in-object
// first render item.
#include "world/ObjectRecycler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "world/ObjectU.h"
#include "world/WorldTestSupport.h"

namespace {

TEST(Recycler, MakesTheNextObjectOfAClassInTheStorageKeptFirst) {
  TObjektRecycler recycler;
  auto first = std::make_unique<TItem>();
  auto second = std::make_unique<TItem>();
  const void* firstStorage = first.get();
  const void* secondStorage = second.get();
  first->Texture = 77;
  first->SetName("old");
  first->RenderItems.push_back(TRenderItem{});
  recycler.Keep(std::move(first));
  recycler.Keep(std::move(second));
  EXPECT_EQ(recycler.Kept(), 2u);

  const TObjektClass& item = *ClassForCode(kItemCode);
  std::unique_ptr<TObjekt> made = recycler.Make(item);
  EXPECT_EQ(static_cast<const void*>(made.get()), firstStorage);
  // A fresh object: nothing of the one that lived there before.
  ASSERT_NE(dynamic_cast<TItem*>(made.get()), nullptr);
  EXPECT_EQ(made->Texture, TItem().Texture);
  EXPECT_EQ(made->NameText(), TItem().NameText());
  EXPECT_EQ(made->RenderItems.size(), 1u);
  EXPECT_EQ(static_cast<const void*>(recycler.Make(item).get()), secondStorage);
  // Storage runs out: new objects come from the allocator again.
  EXPECT_NE(recycler.Make(item), nullptr);
  EXPECT_EQ(recycler.Kept(), 0u);
}

TEST(Recycler, StorageIsKeptOnlyForItsOwnClass) {
  TObjektRecycler recycler;
  recycler.Keep(std::make_unique<TBullet>());
  std::unique_ptr<TObjekt> car = recycler.Make(*ClassForCode(kBaseCarCode));
  ASSERT_NE(dynamic_cast<TBaseCar*>(car.get()), nullptr);
  EXPECT_EQ(recycler.Kept(), 1u);
  // A class derived further has another size: it is freed, never kept; so is
  // an object whose code names another class.
  recycler.Keep(std::make_unique<TProbe>());
  auto relabelled = std::make_unique<TItem>();
  relabelled->ClassCode = kBaseCarCode;
  recycler.Keep(std::move(relabelled));
  recycler.Keep(nullptr);
  EXPECT_EQ(recycler.Kept(), 1u);
  // The bullet's storage that nobody took is freed with the recycler (the
  // sanitizer build sees a leak or a mismatched size otherwise).
}

TEST(Recycler, AReferenceToAKeptObjectSeesItGone) {
  TObjektRecycler recycler;
  auto target = std::make_unique<TItem>();
  const TObjektRef<TItem> ref(target.get());
  ASSERT_NE(ref.Get(), nullptr);
  recycler.Keep(std::move(target));
  EXPECT_EQ(ref.Get(), nullptr);
  // Nor does the object made in the same storage answer to the old reference.
  const std::unique_ptr<TObjekt> made = recycler.Make(*ClassForCode(kItemCode));
  EXPECT_EQ(ref.Get(), nullptr);
}

TEST(Recycler, ARetiredObjectLeavesTheMapWholeAndItsStorageServesAgain) {
  // Retire hands an object out of every structure of the map, as DestroyObject
  // would before freeing it.
  auto map = SmallMap(true);
  TItem* item = Place(*map, std::make_unique<TItem>(), 3, 4);
  ASSERT_NE(item, nullptr);
  item->Spin = 1;
  map->AddMoving(*item);
  map->AddAgeing(*item);
  ASSERT_TRUE(map->RegisterObject(*item));
  const int32_t id = item->ID;
  map->RemovalList.Push(*item);

  std::unique_ptr<TObjekt> retired = map->Retire(*item);
  ASSERT_EQ(retired.get(), item);
  EXPECT_EQ(map->CellHead(3, 4), nullptr);
  EXPECT_EQ(map->FirstMoving(), nullptr);
  EXPECT_EQ(map->FirstAgeing(), nullptr);
  EXPECT_EQ(map->ObjectByID(id), nullptr);
  EXPECT_TRUE(map->RemovalList.Empty());
  EXPECT_EQ(map->ObjectCount(), 0u);
  // An object the map does not hold is not handed out.
  TItem stranger;
  EXPECT_EQ(map->Retire(stranger), nullptr);

  TObjektRecycler recycler;
  recycler.Keep(std::move(retired));
  std::unique_ptr<TObjekt> again = recycler.Make(*ClassForCode(kItemCode));
  again->CellX = 3;
  again->CellY = 4;
  ASSERT_TRUE(map->RegisterObject(*again));
  TObjekt* placed = again.get();
  ASSERT_TRUE(map->Insert(again));
  EXPECT_EQ(map->CellHead(3, 4), placed);
  EXPECT_EQ(map->ObjectByID(placed->ID), placed);
  map->DestroyObject(*placed);
  EXPECT_EQ(map->ObjectCount(), 0u);
}

TEST(RenderItemList, KeepsOrderAcrossTheItemInsideAndThoseOutside) {
  TRenderItemList list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  for (const char* text : {"a", "b", "c"}) {
    TRenderItem item;
    item.Text = text;
    list.push_back(item);
  }
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.front().Text, "a");
  EXPECT_EQ(list[2].Text, "c");
  std::vector<std::string> seen;
  for (const TRenderItem& item : std::as_const(list)) seen.push_back(item.Text);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  for (TRenderItem& item : list) item.Texture = 9;
  EXPECT_EQ(list[1].Texture, 9);
}

}  // namespace
