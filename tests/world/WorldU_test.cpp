// The map's book-keeping: creation, cell lists, entering and leaving the
// world, the ID table and pool, resizing, and the editor operations.
#include "world/WorldU.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "world/WorldTestSupport.h"

namespace {

// A fresh map has no size, no objects and empty lists. The host flag picks the pool: a host starts
// with 1'000'000 free IDs and a client with one.
TEST(MapCreate, StartsEmptyWithAHostOrAClientPool) {
  TMap host(true);
  EXPECT_EQ(host.Width(), 0);
  EXPECT_EQ(host.Height(), 0);
  EXPECT_EQ(host.IDPool.FreeCount, 1'000'000);
  EXPECT_EQ(host.EditGroundTexture, 1u);
  EXPECT_EQ(host.EditRoofTexture, 1u);
  EXPECT_FALSE(host.MapReady);
  EXPECT_FALSE(host.ObjectsReady);
  EXPECT_EQ(host.FirstMoving(), nullptr);
  EXPECT_EQ(host.FirstAgeing(), nullptr);
  EXPECT_EQ(host.ObjectByID(1), nullptr);
  EXPECT_EQ(host.CellHead(0, 0), nullptr);

  TMap client(false);
  EXPECT_EQ(client.IDPool.FreeCount, 1);
  // The client's single ID is 1, so IDs start at 1, which is why ObjectByID(0) is always empty
  // further down.
  EXPECT_EQ(client.IDPool.TakeID(), 1u);
}

// Insert appends to the tail of a cell list and InsertAtHead prepends to it. Joining the moving
// list depends on the object: a bullet joins on its type alone, a plain item only once Spin is
// nonzero.
TEST(MapCells, InsertAppendsInsertAtHeadPrependsAndFlagsChooseTheLists) {
  auto map = SmallMap();
  TItem* still = Place(*map, std::make_unique<TItem>(), 10, 10);
  auto moving = std::make_unique<TItem>();
  moving->Spin = 1;
  TItem* spinner = Place(*map, std::move(moving), 10, 10);
  TBullet* bullet = Place(*map, std::make_unique<TBullet>(), 10, 10);
  std::unique_ptr<TObjekt> particle = std::make_unique<TParticle>();
  particle->CellX = particle->CellY = 10;
  TObjekt* head = particle.get();
  ASSERT_TRUE(map->InsertAtHead(particle));
  // InsertAtHead takes the pointer by reference and empties it only on success; a refused object
  // stays with the caller.
  EXPECT_EQ(particle, nullptr) << "the map owns it now";

  // The particle heads the cell although it was inserted last, because it went in through
  // InsertAtHead.
  EXPECT_EQ(CellList(*map, 10, 10), (std::vector<TObjekt*>{head, still, spinner, bullet}));
  // The moving list is newest first, so the bullet, placed after the spinner, comes before it.
  EXPECT_EQ(MovingList(*map), (std::vector<TObjekt*>{bullet, spinner}));
  EXPECT_TRUE(bullet->InMovingList);
  EXPECT_FALSE(still->InMovingList);
  EXPECT_EQ(map->AgeingCount(), 2u);  // bullet and particle age
  EXPECT_EQ(map->ObjectCount(), 4u);
}

// A cell is refused when x >= width or y >= height. 65535 and 60000 check that large coordinates
// are refused rather than wrapped into the map.
TEST(MapCells, ObjectsOutsideTheMapAreRefusedAndStayWithTheCaller) {
  auto map = SmallMap();
  struct Case {
    int x, y;
  };
  for (const Case& c : {Case{50, 0}, Case{0, 50}, Case{65535, 65535}, Case{49, 60000}}) {
    std::unique_ptr<TObjekt> bullet = std::make_unique<TBullet>();
    bullet->CellX = static_cast<uint16_t>(c.x);
    bullet->CellY = static_cast<uint16_t>(c.y);
    TObjekt* raw = bullet.get();
    EXPECT_FALSE(map->Insert(bullet)) << c.x << "," << c.y;
    // On refusal the unique_ptr still holds the same object, so the caller can retry or free it.
    EXPECT_EQ(bullet.get(), raw);
    EXPECT_FALSE(map->InsertAtHead(bullet));
    // A refused bullet never reaches the moving list, although a placed bullet would join it.
    EXPECT_FALSE(bullet->InMovingList);
  }
  EXPECT_EQ(map->ObjectCount(), 0u);
  EXPECT_EQ(map->MovingCount(), 0u);
  EXPECT_EQ(map->AgeingCount(), 0u);

  // An empty map takes nothing.
  TMap empty(false);
  std::unique_ptr<TObjekt> item = std::make_unique<TItem>();
  item->CellX = item->CellY = 0;
  // Cell (0, 0) lies outside a 0 x 0 map.
  EXPECT_FALSE(empty.Insert(item));
}

// AppendToCell links into the cell named by CellX/CellY, and UnlinkFromCell does nothing to an
// object that is in no cell.
TEST(MapCells, UnlinkAndAppendFollowTheObjectsCell) {
  auto map = SmallMap();
  TItem* a = Place(*map, std::make_unique<TItem>(), 4, 4);
  TItem* b = Place(*map, std::make_unique<TItem>(), 4, 4);
  TItem* c = Place(*map, std::make_unique<TItem>(), 4, 4);
  map->UnlinkFromCell(*b);
  EXPECT_EQ(CellList(*map, 4, 4), (std::vector<TObjekt*>{a, c}));
  map->UnlinkFromCell(*b);  // not in a list: nothing changes
  EXPECT_EQ(CellList(*map, 4, 4), (std::vector<TObjekt*>{a, c}));
  b->CellX = 7;
  ASSERT_TRUE(map->AppendToCell(*b));
  EXPECT_EQ(CellList(*map, 7, 4), (std::vector<TObjekt*>{b}));
  // A position changed while linked (a record read into a placed object)
  // still unlinks from the cell the object is really in.
  a->CellX = 30;
  // So unlinking must not look the cell up from CellX/CellY, or it would search cell (30, 4) and
  // leave a linked in (4, 4).
  map->UnlinkFromCell(*a);
  EXPECT_EQ(CellList(*map, 4, 4), (std::vector<TObjekt*>{c}));
  // Appending to a cell outside the map is refused; the object is in no cell.
  a->CellX = 50;
  // After a refused append, a is in no cell, so the append that follows can link it without first
  // unlinking.
  EXPECT_FALSE(map->AppendToCell(*a));
  a->CellX = 4;
  ASSERT_TRUE(map->AppendToCell(*a));
  // The re-appended a goes to the tail, after c.
  EXPECT_EQ(CellList(*map, 4, 4), (std::vector<TObjekt*>{c, a}));
  // Appending an object already in a cell moves it rather than linking it twice.
  ASSERT_TRUE(map->AppendToCell(*c));
  EXPECT_EQ(CellList(*map, 4, 4), (std::vector<TObjekt*>{a, c}));
}

// AddMoving and AddAgeing prepend, ignore an object already listed, and their Remove counterparts
// ignore an unlisted one.
TEST(MapLists, AddAndRemoveKeepNewestFirstAndAtMostOnce) {
  auto map = SmallMap();
  TItem* a = Place(*map, std::make_unique<TItem>(), 5, 5);
  TItem* b = Place(*map, std::make_unique<TItem>(), 5, 5);
  TItem* c = Place(*map, std::make_unique<TItem>(), 5, 5);
  map->AddMoving(*a);
  map->AddMoving(*b);
  map->AddMoving(*c);
  // Adding b again neither duplicates it nor moves it to the front, so the order stays c, b, a.
  map->AddMoving(*b);
  EXPECT_EQ(MovingList(*map), (std::vector<TObjekt*>{c, b, a}));
  map->RemoveMoving(*b);
  EXPECT_FALSE(b->InMovingList);
  EXPECT_EQ(MovingList(*map), (std::vector<TObjekt*>{c, a}));
  // Removing an object that is not listed leaves the count at 2.
  map->RemoveMoving(*b);
  EXPECT_EQ(map->MovingCount(), 2u);

  map->AddAgeing(*a);
  map->AddAgeing(*c);
  // This second add of a is ignored, so c, added later, stays first.
  map->AddAgeing(*a);
  EXPECT_EQ(map->FirstAgeing(), c);
  EXPECT_EQ(TMap::NextAgeing(*c), a);
  EXPECT_EQ(map->AgeingCount(), 2u);
  map->RemoveAgeing(*c);
  EXPECT_EQ(map->FirstAgeing(), a);
}

// VelocityX puts the player on the moving list and Ages puts it on the ageing list. Remove must
// take it off both and out of its cell.
TEST(MapOwnership, RemoveHandsTheObjectBackOutOfEveryList) {
  auto map = SmallMap();
  auto player = std::make_unique<TPlayer>();
  player->VelocityX = 1;
  player->Ages = true;
  TPlayer* raw = Place(*map, std::move(player), 8, 8);
  ASSERT_NE(raw, nullptr);
  EXPECT_TRUE(raw->InMovingList);
  // The map hands back the very unique_ptr it held, so the caller owns the object again.
  std::unique_ptr<TObjekt> back = map->Remove(*raw);
  EXPECT_EQ(back.get(), raw);
  EXPECT_FALSE(raw->InMovingList);
  EXPECT_EQ(map->MovingCount(), 0u);
  EXPECT_EQ(map->AgeingCount(), 0u);
  EXPECT_EQ(map->CellHead(8, 8), nullptr);
  EXPECT_EQ(map->ObjectCount(), 0u);
  // It can come back.
  EXPECT_TRUE(map->Insert(back));
  EXPECT_EQ(map->CellHead(8, 8), raw);
}

// Each call on the second map must ignore an object the first map holds. DestroyObject in
// particular must not free it, since the first map still links it in cell (5, 5).
TEST(MapOwnership, AnObjectBelongsToOneMapOnly) {
  auto first = SmallMap();
  auto second = SmallMap();
  TItem* item = Place(*first, std::make_unique<TItem>(), 5, 5);
  second->AddMoving(*item);
  EXPECT_FALSE(item->InMovingList);
  EXPECT_FALSE(second->AppendToCell(*item));
  EXPECT_FALSE(second->RegisterObject(*item));
  second->DestroyObject(*item);
  EXPECT_EQ(first->CellHead(5, 5), item);
}

// A host hands out IDs in order from 1. RegisterObject on an object that is already registered
// returns true, and UsedCount counts registered objects.
TEST(MapIDs, RegisterDestroyAndReuseKeepTableAndPoolInStep) {
  auto map = SmallMap(true);
  std::vector<TBullet*> bullets;
  for (int i = 0; i < 5; ++i) {
    TBullet* bullet = Place(*map, std::make_unique<TBullet>(), 10 + i, 10);
    ASSERT_TRUE(map->RegisterObject(*bullet));
    bullets.push_back(bullet);
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(bullets[i]->ID, i + 1);
    EXPECT_EQ(map->ObjectByID(i + 1), bullets[i]);
  }
  EXPECT_TRUE(map->RegisterObject(*bullets[0]));
  EXPECT_EQ(bullets[0]->ID, 1) << "registering twice keeps the first ID";
  EXPECT_EQ(map->IDPool.UsedCount, 5);

  // DestroyObject frees the object, empties its table entry and returns its ID to the pool:
  // 1'000'000 - 5 + 1 = 999'996 free. It also unlinks the object from cell (12, 10).
  map->DestroyObject(*bullets[2]);
  EXPECT_EQ(map->ObjectByID(3), nullptr);
  EXPECT_EQ(map->IDPool.UsedCount, 4);
  EXPECT_EQ(map->IDPool.FreeCount, 999'996);
  EXPECT_EQ(map->ObjectCount(), 4u);
  EXPECT_EQ(CellList(*map, 12, 10), std::vector<TObjekt*>{});

  // The released ID comes back last.
  TBullet* next = Place(*map, std::make_unique<TBullet>(), 20, 20);
  ASSERT_TRUE(map->RegisterObject(*next));
  // The freed ID 3 waits behind the unused IDs, so the next registration takes 6.
  EXPECT_EQ(next->ID, 6);

  // Out-of-range lookups are simply empty.
  EXPECT_EQ(map->ObjectByID(0), nullptr);
  EXPECT_EQ(map->ObjectByID(-5), nullptr);
  // Valid IDs are 1 .. 1'000'000; both sides of that range look up as empty.
  EXPECT_EQ(map->ObjectByID(1'000'001), nullptr);
}

// EnterID accepts any host ID in 1 .. 1'000'000, however small the client's own pool is, and
// refuses 0, negatives and IDs above that range.
TEST(MapIDs, ClientEntersHostIDsAndRefusesImpossibleOnes) {
  auto map = SmallMap(false);
  TBullet* bullet = Place(*map, std::make_unique<TBullet>(), 10, 10);
  EXPECT_FALSE(map->EnterID(*bullet, 0));
  EXPECT_FALSE(map->EnterID(*bullet, 1'000'001));
  EXPECT_FALSE(map->EnterID(*bullet, -4));
  ASSERT_TRUE(map->EnterID(*bullet, 123'456));
  EXPECT_EQ(map->ObjectByID(123'456), bullet);
  EXPECT_EQ(bullet->ID, 123'456);
  // The host hands its IDs out again itself: destroying the object empties
  // the entry but leaves the client's pool as it was.
  map->DestroyObject(*bullet);
  EXPECT_EQ(map->ObjectByID(123'456), nullptr);
  // FreeCount stays 1, because an entered host ID is never added to the client's pool.
  EXPECT_EQ(map->IDPool.FreeCount, 1);
}

// id % 700 + 1 repeats every 700 steps. Every third bullet is kept, so some IDs are entered again
// while an earlier holder is still alive.
TEST(MapIDs, AClientsPoolDoesNotGrowOverASession) {
  auto map = SmallMap(false);
  const int32_t free = map->IDPool.FreeCount;
  // Objects come and go under host IDs the whole session; a host ID may
  // also be entered again for a new object while the old one is still there.
  for (int32_t id = 1; id <= 5'000; ++id) {
    TBullet* bullet = Place(*map, std::make_unique<TBullet>(), id % 50, 7);
    // For example, ids 3 and 703 both enter ID 4. Bullet 3 is kept (3 % 3 == 0) when bullet 703
    // takes ID 4 over, so the old holder must not return anything to the pool later.
    ASSERT_TRUE(map->EnterID(*bullet, id % 700 + 1));
    if (id % 3 != 0) map->DestroyObject(*bullet);
  }
  // This frees every kept bullet, including those whose table entry was taken over by a later
  // bullet.
  map->DestroyAllObjects();
  EXPECT_EQ(map->IDPool.FreeCount, free);
  EXPECT_EQ(map->ObjectByID(1), nullptr);
  // The one ID of a client's own pool still comes and goes.
  TBullet* own = Place(*map, std::make_unique<TBullet>(), 3, 3);
  // RegisterObject takes the client's one own ID, and destroying the object returns it, so
  // FreeCount is back at its start.
  ASSERT_TRUE(map->RegisterObject(*own));
  map->DestroyObject(*own);
  EXPECT_EQ(map->IDPool.FreeCount, free);
}

// A client pool holds one ID. The second registration is refused, leaves ID at 0 and does not
// count in UsedCount.
TEST(MapIDs, ExhaustedPoolRefusesRegistration) {
  auto map = SmallMap(false);
  TBullet* first = Place(*map, std::make_unique<TBullet>(), 10, 10);
  TBullet* second = Place(*map, std::make_unique<TBullet>(), 10, 10);
  ASSERT_TRUE(map->RegisterObject(*first));
  EXPECT_FALSE(map->RegisterObject(*second));
  EXPECT_EQ(second->ID, 0);
  EXPECT_EQ(map->IDPool.UsedCount, 1);
}

// The object is registered before it is inserted. CellX 500 is outside the 50 x 50 map, so Insert
// refuses it and the caller keeps it.
TEST(MapIDs, FreeingARefusedRegisteredObjectEmptiesItsEntry) {
  auto map = SmallMap(true);
  std::unique_ptr<TObjekt> bullet = std::make_unique<TBullet>();
  bullet->CellX = 500;
  ASSERT_TRUE(map->RegisterObject(*bullet));
  EXPECT_EQ(map->ObjectByID(1), bullet.get());
  EXPECT_FALSE(map->Insert(bullet));
  // Freeing the object is enough to clear its table entry and return its ID, even though the map
  // never owned it.
  bullet.reset();
  EXPECT_EQ(map->ObjectByID(1), nullptr);
  EXPECT_EQ(map->IDPool.UsedCount, 0);
}

// AddRemoval queues objects on the map's RemovalList. DestroyObject must take a queued object off
// it, or Detach would hand back a freed pointer.
TEST(MapIDs, DestroyingAPendingRemovalTakesItOffTheRemovalList) {
  auto map = SmallMap(true);
  TBullet* a = Place(*map, std::make_unique<TBullet>(), 10, 10);
  TBullet* b = Place(*map, std::make_unique<TBullet>(), 10, 10);
  AddRemoval(*a, map->RemovalList);
  AddRemoval(*b, map->RemovalList);
  map->DestroyObject(*a);
  EXPECT_EQ(map->RemovalList.Detach(), std::vector<TObjekt*>{b});
}

// Destroy must free every object, clear the size, the lists and the spawn queue, and leave the
// pool exhausted, so any later RegisterObject is refused.
TEST(MapDestroy, FreesEverythingAndLetsHeldObjectsGo) {
  auto map = SmallMap(true);
  for (int i = 0; i < 20; ++i) {
    auto bullet = std::make_unique<TBullet>();
    TBullet* raw = Place(*map, std::move(bullet), 10 + i % 5, 10 + i / 5);
    ASSERT_TRUE(map->RegisterObject(*raw));
  }
  // One object handed back to a caller but still registered.
  TBullet* kept = Place(*map, std::make_unique<TBullet>(), 30, 30);
  ASSERT_TRUE(map->RegisterObject(*kept));
  // held is still registered but no longer owned by the map, which tests that Destroy also cuts
  // the tie between such an object and the map.
  std::unique_ptr<TObjekt> held = map->Remove(*kept);
  // The queued particle is owned by the spawn list, and Destroy must free it.
  AddSpawn(std::make_unique<TParticle>(), false, map->SpawnList);
  map->Destroy();
  EXPECT_EQ(map->Width(), 0);
  EXPECT_EQ(map->ObjectCount(), 0u);
  EXPECT_EQ(map->MovingCount(), 0u);
  EXPECT_EQ(map->AgeingCount(), 0u);
  EXPECT_TRUE(map->SpawnList.Empty());
  EXPECT_TRUE(map->IDPool.IsExhausted());
  map.reset();
  held.reset();  // the map is gone; freeing the held object must not reach it
}

// Resize raises each side to at least 10, so 5 x 5 becomes 10 x 10. Cells at x or y >= 10 are
// dropped.
TEST(MapResize, NeverBelowTenAndDroppedCellsLoseTheirObjects) {
  TRandom random(3);
  TMap map(true);
  map.Resize(20, 20, random);
  TBullet* kept = Place(map, std::make_unique<TBullet>(), 9, 9);
  TBullet* dropped = Place(map, std::make_unique<TBullet>(), 15, 3);
  ASSERT_NE(dropped, nullptr);
  ASSERT_TRUE(map.RegisterObject(*kept));
  ASSERT_TRUE(map.RegisterObject(*dropped));
  map.Tiles.At(2, 2)->Texture = 7;
  // (15, 3) is dropped along with its bullet. The bullet's ID 2 is released, so UsedCount falls to
  // 1. The kept tile at (2, 2) keeps Texture 7.
  map.Resize(5, 5, random);
  EXPECT_EQ(map.Width(), 10);
  EXPECT_EQ(map.Height(), 10);
  EXPECT_EQ(map.Tiles.Width(), 10);
  EXPECT_EQ(map.Roofs.Height(), 10);
  EXPECT_EQ(map.ObjectCount(), 1u);
  EXPECT_EQ(map.CellHead(9, 9), kept);
  EXPECT_EQ(map.ObjectByID(2), nullptr);
  EXPECT_EQ(map.IDPool.UsedCount, 1);
  // The surviving bullet is still on the moving list.
  EXPECT_EQ(map.MovingCount(), 1u);
  EXPECT_EQ(map.Tiles.At(2, 2)->Texture, 7);
}

// Players are not dropped with their cells. Each coordinate beyond the new size is clamped to the
// last kept row or column, for example 25 becomes 19 in a 20-wide map and 11 in a 12-wide one.
// Coordinates already inside do not change.
TEST(MapResize, PlayersInDroppedCellsMoveToTheNearestKeptCell) {
  struct Case {
    int x, y;          // before: in a 30 x 30 map
    int keptX, keptY;  // after shrinking to 20 x 20 (or 12 x 12 for SetSize)
  };
  const Case editorCases[] = {{25, 5, 19, 5}, {5, 27, 5, 19}, {29, 29, 19, 19}, {10, 10, 10, 10}};
  const Case loaderCases[] = {{25, 5, 11, 5}, {5, 27, 5, 11}, {29, 29, 11, 11}, {10, 10, 10, 10}};
  for (const bool editor : {true, false}) {
    TRandom random(5);
    TMap map(true);
    map.Resize(30, 30, random);
    const auto& cases = editor ? editorCases : loaderCases;
    std::vector<TPlayer*> players;
    for (const Case& c : cases) {
      auto made = std::make_unique<TPlayer>();
      made->VelocityX = 0.5f;
      // The offsets must survive the move; only the cell changes.
      TPlayer* player = Place(map, std::move(made), c.x, c.y, 3.5f, -2.0f);
      ASSERT_NE(player, nullptr);
      ASSERT_TRUE(map.RegisterObject(*player));
      players.push_back(player);
    }
    // A bullet in a dropped cell is destroyed, not moved like a player.
    TBullet* bullet = Place(map, std::make_unique<TBullet>(), 29, 29);
    ASSERT_NE(bullet, nullptr);
    if (editor) {
      map.Resize(20, 20, random);
    } else {
      // SetSize on a filled map moves players the same way Resize does.
      ASSERT_TRUE(map.SetSize(12, 12));
    }
    EXPECT_EQ(map.ObjectCount(), players.size()) << "the bullet went with its cell";
    for (size_t i = 0; i < players.size(); ++i) {
      const Case& c = cases[i];
      TPlayer* player = players[i];
      SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + (editor ? " editor" : ""));
      EXPECT_EQ(player->CellX, c.keptX);
      EXPECT_EQ(player->CellY, c.keptY);
      const auto list = CellList(map, c.keptX, c.keptY);
      EXPECT_NE(std::find(list.begin(), list.end(), player), list.end());
      // A moved player keeps its ID and its table entry.
      EXPECT_EQ(map.ObjectByID(player->ID), player);
      EXPECT_EQ(player->OffsetX, 3.5f);
      EXPECT_EQ(player->OffsetY, -2.0f);
    }
    EXPECT_EQ(map.MovingCount(), players.size());
  }
}

// Growing from 10 x 10 to 20 x 20 adds 300 cells. Old tiles keep Texture 7. Each new cell gets
// ground from the allowed set with fixed light, grip and surface values, no roof and no objects.
TEST(MapResize, GrowingFillsOnlyNewCellsWithRandomGround) {
  TRandom random(11);
  TMap map(false);
  ASSERT_TRUE(map.SetSize(10, 10));
  for (int x = 0; x < 10; ++x) {
    for (int y = 0; y < 10; ++y) map.Tiles.At(x, y)->Texture = 7;
  }
  map.Resize(20, 20, random);
  ASSERT_EQ(map.Width(), 20);
  const std::set<int> allowed = {108, 109, 111, 112, 113, 114, 115, 116, 117, 118};
  int plain = 0;
  for (int x = 0; x < 20; ++x) {
    for (int y = 0; y < 20; ++y) {
      const TMapTile& tile = *map.Tiles.At(x, y);
      if (x < 10 && y < 10) {
        EXPECT_EQ(tile.Texture, 7);
        continue;
      }
      EXPECT_TRUE(allowed.count(tile.Texture)) << tile.Texture;
      plain += tile.Texture == 108;
      EXPECT_EQ(tile.Light, 0x00404040u);
      EXPECT_EQ(tile.Grip, 100);
      EXPECT_EQ(tile.Surface3, 100);
      EXPECT_EQ(tile.SurfaceFlag, 0);
      EXPECT_EQ(map.Roofs.At(x, y)->RoofPresent, 0);
      EXPECT_EQ(map.CellHead(x, y), nullptr);
    }
  }
  // More than 250 of the 300 new cells means 108 fills over five in six of them.
  EXPECT_GT(plain, 250) << "108 is by far the most common ground";

  // The same seed gives the same ground.
  TRandom again(11);
  TMap twin(false);
  twin.SetSize(10, 10);
  twin.Resize(20, 20, again);
  // TRandom's sequence depends only on its seed, so equal seeds grow equal ground.
  EXPECT_EQ(twin.Tiles.At(15, 15)->Texture, map.Tiles.At(15, 15)->Texture);
  EXPECT_EQ(twin.Tiles.At(3, 18)->Texture, map.Tiles.At(3, 18)->Texture);
}

TEST(MapResize, GroundTextureFollowsTheDrawnNumber) {
  // NewGroundTile maps r = 0..8 to 118..111 and 109; find each by drawing.
  std::set<int> seen;
  TRandom random(5);
  // 20000 draws should hit every value. The test asserts that all ten textures appear and no
  // others.
  for (int i = 0; i < 20000; ++i) seen.insert(NewGroundTile(random).Texture);
  EXPECT_EQ(seen, (std::set<int>{108, 109, 111, 112, 113, 114, 115, 116, 117, 118}));
}

// A negative side, a side above 65535 and 65535 x 65535 are refused, and the map stays 0 wide.
// SetSize does not apply Resize's minimum of 10, so 3 x 2 is accepted.
TEST(MapResize, SetSizeRefusesImpossibleSizes) {
  TMap map(false);
  EXPECT_FALSE(map.SetSize(-1, 10));
  EXPECT_FALSE(map.SetSize(70000, 10));
  EXPECT_FALSE(map.SetSize(65535, 65535));
  EXPECT_EQ(map.Width(), 0);
  EXPECT_TRUE(map.SetSize(3, 2));
  EXPECT_EQ(map.Width(), 3);
  EXPECT_EQ(map.Tiles.Height(), 2);
}

// The cases fit cell = round((scroll * zoom + pixel - screen / 2) / cellSize / zoom), rounding
// ties to even. For example, scroll 320 at pixel 512 of 1024 gives (320 + 0) / 32 = 10.
TEST(MapEditor, ScreenToCellRoundsTiesToEven) {
  TMap map(false);
  struct Case {
    int scrollX, scrollY, px, py;
    double zoom;
    TCellPos cell;
  };
  const Case cases[] = {
      {0, 0, 512, 384, 1.0, {0, 0}},      // screen centre is the scroll point
      {320, 64, 512, 384, 1.0, {10, 2}},  // scrolled view
      {0, 0, 528, 400, 1.0, {0, 0}},      // 16 / 32 = 0.5 rounds to 0 (even)
      {0, 0, 560, 432, 1.0, {2, 2}},      // 48 / 32 = 1.5 rounds to 2 (even)
      {0, 0, 0, 0, 1.0, {-16, -12}},      // top-left corner
      {100, 100, 512, 384, 2.0, {3, 3}},  // zoom: (200 + 0) / 32 / 2 = 3.125
  };
  for (const Case& c : cases) {
    map.ScrollX = c.scrollX;
    map.ScrollY = c.scrollY;
    EXPECT_EQ(map.ScreenToCell(c.px, c.py, 1024, 768, 32, c.zoom), c.cell)
        << c.scrollX << " " << c.px << " zoom " << c.zoom;
  }
  // A zero zoom or cell size gives a cell outside any map rather than a fault.
  const TCellPos wild = map.ScreenToCell(600, 400, 1024, 768, 0, 0.0);
  // Only checks that the cell falls outside every map, not which value it has.
  EXPECT_FALSE(wild.X >= 0 && wild.X < 65536 && wild.Y >= 0 && wild.Y < 65536);
}

// The cursor cell is (point - screen centre) / 32: here (96 / 32, 128 / 32) = (3, 4). Nothing is
// written unless the first argument is true.
TEST(MapEditor, PaintingWritesTheCellUnderTheCursorOnlyWhenActiveAndInside) {
  auto map = SmallMap();
  TViewPoint view;  // scroll 0: the screen centre is cell (0, 0)
  view.PointX = 512 + 3 * 32;
  view.PointY = 384 + 4 * 32;
  map->PaintGround(false, 200, 5, 0x101010, 9, view);
  // An inactive paint leaves the map's default texture 0.
  EXPECT_EQ(map->Tiles.At(3, 4)->Texture, 0);

  map->PaintRoof(true, 77, view);
  EXPECT_EQ(map->Roofs.At(3, 4)->RoofPresent, 1);
  // PaintGround writes texture, parameter and light, resets grip and surfaces to 100 and the flag
  // to 0, sets the roof texture and clears RoofPresent.
  map->PaintGround(true, 200, 5, 0x101010, 9, view);
  const TMapTile& painted = *map->Tiles.At(3, 4);
  EXPECT_EQ(painted.Texture, 200);
  EXPECT_EQ(painted.TileParam, 5);
  EXPECT_EQ(painted.Light, 0x101010u);
  EXPECT_EQ(painted.Grip, 100);
  EXPECT_EQ(painted.Surface1, 100);
  EXPECT_EQ(painted.SurfaceFlag, 0);
  EXPECT_EQ(map->Roofs.At(3, 4)->RoofTexture, 9);
  EXPECT_EQ(map->Roofs.At(3, 4)->RoofPresent, 0);

  map->PaintRoof(true, 77, view);
  // After the light come Grip (60), the three surfaces (61 .. 63, so Surface3 is 63) and the flag
  // (1).
  map->PaintGroundOnly(true, 201, -1, 0x202020, 60, 61, 62, 63, 1, view);
  EXPECT_EQ(map->Tiles.At(3, 4)->Texture, 201);
  EXPECT_EQ(map->Tiles.At(3, 4)->Grip, 60);
  EXPECT_EQ(map->Tiles.At(3, 4)->Surface3, 63);
  EXPECT_EQ(map->Tiles.At(3, 4)->SurfaceFlag, 1);
  EXPECT_EQ(map->Roofs.At(3, 4)->RoofPresent, 1) << "ground-only painting keeps the roof";
  EXPECT_EQ(map->Roofs.At(3, 4)->RoofTexture, 77);

  // Left of the map: nothing anywhere changes.
  view.PointX = 0;
  map->PaintGround(true, 300, 0, 0, 0, view);
  map->PaintRoof(true, 300, view);
  for (int x = 0; x < 50; ++x) {
    for (int y = 0; y < 50; ++y) ASSERT_NE(map->Tiles.At(x, y)->Texture, 300);
  }
}

// MarkSlippery sets Grip 50 and Surface3 70 on every tile of the given texture and leaves other
// tiles alone; they keep the default Grip 0.
TEST(MapEditor, MarkSlipperyChangesOnlyTilesOfThatTexture) {
  auto map = SmallMap();
  map->Tiles.At(1, 1)->Texture = 5;
  map->Tiles.At(2, 3)->Texture = 5;
  map->Tiles.At(4, 4)->Texture = 6;
  map->MarkSlippery(5);
  EXPECT_EQ(map->Tiles.At(1, 1)->Grip, 50);
  EXPECT_EQ(map->Tiles.At(2, 3)->Surface3, 70);
  EXPECT_EQ(map->Tiles.At(4, 4)->Grip, 0);
  // A texture number no tile can hold matches nothing.
  map->Tiles.At(1, 1)->Grip = 100;
  // The texture number is compared without being cut down to the tile's width, so 5 + 65536 does
  // not match tiles of texture 5.
  map->MarkSlippery(5 + 65536);
  EXPECT_EQ(map->Tiles.At(1, 1)->Grip, 100);
}

// The arguments are: towards -X, towards -Y, towards +X, towards +Y. While a direction is held, v
// = (v + 10 * direction) * 0.75. When nothing is held, v is multiplied by 0.75, and it snaps to 0
// once |v| is below 3.
TEST(MapEditor, ScrollAcceleratesDecaysAndSnapsToZero) {
  TMap map(false);
  map.Scroll(false, false, true, false);
  EXPECT_EQ(map.ScrollVelocityX, 7.5f);
  EXPECT_EQ(map.ScrollX, 8) << "7.5 rounds to the even 8";
  map.Scroll(false, false, true, false);  // (7.5 + 10) * 0.75 = 13.125
  EXPECT_EQ(map.ScrollVelocityX, 13.125f);
  // ScrollX moves with the velocity: 8, then 8 + 13 = 21.
  EXPECT_EQ(map.ScrollX, 21);
  // Released: 9.84375, 7.3828125, 5.537..., 4.153..., 3.115..., then 2.34
  // is below 3 and snaps to 0.
  int steps = 0;
  // The cap of 10 ends the loop even if the velocity never snaps to 0.
  while (map.ScrollVelocityX != 0 && steps < 10) {
    map.Scroll(false, false, false, false);
    ++steps;
  }
  EXPECT_EQ(steps, 6);
  map.Scroll(true, true, false, false);
  EXPECT_EQ(map.ScrollVelocityX, -7.5f);
  EXPECT_EQ(map.ScrollVelocityY, -7.5f);
  // The two X directions cancel, so this is a plain decay: -7.5 * 0.75 = -5.625.
  map.Scroll(true, false, true, false);  // both held cancel; -5.625 stays
  EXPECT_EQ(map.ScrollVelocityX, -5.625f);
}

}  // namespace

namespace {

// The cell lists against a plain model under a long random mix of head and
// tail insertions, moves between cells and destructions: the links both ways
// and the tail of every cell must stay whole.
TEST(MapCells, NextListedCellFindsTheNextCellWithObjectsAcrossWordEdges) {
  // 130 wide: a row spans three words of occupancy bits and rows start
  // part-way into a word.
  auto map = SmallMap(false, 130);
  // Columns 63 and 64 lie on either side of a word edge. 129 is the last column of the row.
  for (int x : {0, 63, 64, 129}) Place(*map, std::make_unique<TItem>(), x, 7);
  Place(*map, std::make_unique<TItem>(), 5, 8);
  // NextListedCell returns the first x >= from with objects in that row, or the width 130 if there
  // is none. A negative from starts at 0, and a row outside the map gives 130.
  const struct {
    int from;
    int row;
    int expected;
  } cases[] = {
      {0, 7, 0},  {1, 7, 63},  {63, 7, 63}, {64, 7, 64}, {65, 7, 129}, {129, 7, 129}, {130, 7, 130},
      {-5, 7, 0}, {0, 6, 130}, {0, 8, 5},   {6, 8, 130}, {0, -1, 130}, {0, 130, 130},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(map->NextListedCell(c.from, c.row), c.expected) << c.from << "," << c.row;
  }
  // Emptied cells are passed over again.
  map->DestroyObject(*map->CellHead(63, 7));
  // Once the only object at (63, 7) is destroyed, its cell no longer counts as occupied.
  EXPECT_EQ(map->NextListedCell(1, 7), 64);
}

// op 0 inserts at the head, 1 at the tail, 2 moves an object by appending, and 3 destroys one.
// With no live objects every step inserts. Only three cells are used, so the lists grow long and
// are compared with the model after every step.
TEST(MapCells, ListsMatchAModelUnderRandomChanges) {
  auto map = SmallMap();
  TRandom random(77);
  constexpr int kCells = 3;
  std::vector<std::vector<TObjekt*>> model(kCells);
  // Returns the object's position in its model cell and sets cell to that cell. If the object is
  // in no cell, cell is left at kCells.
  const auto find = [&](TObjekt* object, int& cell) {
    for (cell = 0; cell < kCells; ++cell) {
      auto it = std::find(model[cell].begin(), model[cell].end(), object);
      if (it != model[cell].end()) return it;
    }
    return model[0].end();
  };
  std::vector<TObjekt*> live;
  for (int step = 0; step < 3000; ++step) {
    const int op = random.Random(4);
    const int cell = random.Random(kCells);
    if (op <= 1 || live.empty()) {
      std::unique_ptr<TObjekt> item = std::make_unique<TItem>();
      item->CellX = static_cast<uint16_t>(10 + cell);
      item->CellY = 10;
      TObjekt* raw = item.get();
      if (op == 0) {
        ASSERT_TRUE(map->InsertAtHead(item));
        model[cell].insert(model[cell].begin(), raw);
      } else {
        ASSERT_TRUE(map->Insert(item));
        model[cell].push_back(raw);
      }
      live.push_back(raw);
    } else {
      const size_t pick = static_cast<size_t>(random.Random(static_cast<int32_t>(live.size())));
      TObjekt* object = live[pick];
      int from = 0;
      const auto where = find(object, from);
      ASSERT_LT(from, kCells);
      // The object is erased from its old model cell first, because AppendToCell moves it rather
      // than linking it twice. A move to the same cell therefore sends it to the tail.
      model[from].erase(where);
      if (op == 2) {
        object->CellX = static_cast<uint16_t>(10 + cell);
        ASSERT_TRUE(map->AppendToCell(*object));
        model[cell].push_back(object);
      } else {
        map->DestroyObject(*object);
        live.erase(live.begin() + static_cast<ptrdiff_t>(pick));
      }
    }
    for (int c = 0; c < kCells; ++c) {
      // Walking from the head checks every cell's links in order and that each list ends after its
      // last object.
      ASSERT_EQ(CellList(*map, 10 + c, 10), model[c]) << "cell " << c << " after step " << step;
    }
  }
}

}  // namespace
