// Move: border bounce, offsets and cells, angles, collision distance, kills
// and respawns, and leaving the map. The step's walk of the moving list is
// tested through the step itself (tests/shell).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "world/WorldTestSupport.h"

namespace {

std::unique_ptr<TProbe> Mover(float vx, float vy = 0, uint8_t radius = 0) {
  auto probe = std::make_unique<TProbe>(radius);
  probe->VelocityX = vx;
  probe->VelocityY = vy;
  return probe;
}

TEST(MoveBorder, InsideTheThreeCellMarginTheObjectTurnsAboutBeforeMoving) {
  struct Case {
    int x, y;
    bool turns;
  };
  // 50 x 50: columns and rows 3 .. 46 are free, 0 .. 2 and 47 .. 49 turn.
  const Case cases[] = {{2, 20, true}, {3, 20, false}, {46, 20, false}, {47, 20, true},
                        {20, 2, true}, {20, 3, false}, {20, 46, false}, {20, 47, true},
                        {0, 0, true},  {49, 49, true}};
  for (const Case& c : cases) {
    auto map = SmallMap();
    auto probe = Mover(-3, 2);
    probe->Angle = 90;
    TProbe* o = Place(*map, std::move(probe), c.x, c.y);
    ASSERT_NE(o, nullptr);
    map->Move(*o);
    const float sign = c.turns ? -1.0f : 1.0f;
    EXPECT_EQ(o->VelocityX, -3.0f * sign) << c.x << "," << c.y;
    EXPECT_EQ(o->VelocityY, 2.0f * sign) << c.x << "," << c.y;
    EXPECT_EQ(o->OffsetX, -3.0f * sign) << "moves after turning";
    EXPECT_EQ(o->Angle, c.turns ? 270.0f : 90.0f);
  }
}

TEST(MoveBorder, TurnsOnEveryStepInTheMarginAndAnglesWrap) {
  auto map = SmallMap();
  auto probe = Mover(-3);
  probe->Angle = 200;
  TProbe* o = Place(*map, std::move(probe), 2, 20);
  map->Move(*o);
  EXPECT_EQ(o->Angle, 20.0f) << "above 180 turns by -180";
  EXPECT_EQ(o->OffsetX, 3.0f);
  map->Move(*o);
  EXPECT_EQ(o->Angle, 200.0f);
  EXPECT_EQ(o->VelocityX, -3.0f);
  EXPECT_EQ(o->OffsetX, 0.0f);
  o->Angle = 180;
  map->Move(*o);
  EXPECT_EQ(o->Angle, 0.0f) << "180 + 180 is brought back to 0";
}

TEST(MoveOffsets, CellChangesRoundTiesToEvenAndTruncate) {
  struct Case {
    float velocity;
    int cell;
    float offset;
  };
  const Case cases[] = {
      {16.0f, 20, 16.0f},    // the edge still belongs to the cell
      {16.5f, 21, -15.5f},   // round(32.5) = 32 -> one cell
      {-40.0f, 19, -8.0f},   // round(-56) div 32 = -1
      {48.5f, 22, -15.5f},   // round(64.5) = 64 -> two cells
      {-16.5f, 19, 15.5f},   // round(-32.5) = -32 -> one cell back
      {-17.0f, 19, 15.0f},   //
      {-16.0f, 20, -16.0f},  //
      {80.0f, 23, -16.0f},   // round(96) div 32 = 3
  };
  for (const Case& c : cases) {
    auto map = SmallMap();
    TProbe* o = Place(*map, Mover(c.velocity, c.velocity), 20, 20);
    TItem* resident = Place(*map, std::make_unique<TItem>(), c.cell, c.cell);
    EXPECT_EQ(map->Move(*o), TMoveOutcome::Continue);
    EXPECT_EQ(o->CellX, c.cell) << "velocity " << c.velocity;
    EXPECT_EQ(o->CellY, c.cell) << "velocity " << c.velocity;
    EXPECT_EQ(o->OffsetX, c.offset) << "velocity " << c.velocity;
    EXPECT_EQ(o->OffsetY, c.offset) << "velocity " << c.velocity;
    if (c.cell != 20) {
      EXPECT_EQ(CellList(*map, 20, 20), std::vector<TObjekt*>{});
      EXPECT_EQ(CellList(*map, c.cell, c.cell), (std::vector<TObjekt*>{resident, o}))
          << "appended at the end of the new cell";
    } else {
      EXPECT_EQ(CellList(*map, 20, 20), (std::vector<TObjekt*>{o, resident}));
    }
  }
}

TEST(MoveAngles, AngleStaysWithinAFullTurn) {
  struct Case {
    float angle, spin, expected;
  };
  const Case cases[] = {
      {359, 2, 1},          // over 360
      {-1, 0, 359},         // below 0
      {10, -20, 350},       //
      {350, 10, 0},         // exactly 360 becomes 0
      {0, -1e-6f, 0},       // -0.000001 + 360 rounds to 360 in a float, then 0
      {123.5f, 0, 123.5f},  //
  };
  for (const Case& c : cases) {
    auto map = SmallMap();
    auto probe = Mover(0);
    probe->Angle = c.angle;
    probe->Spin = c.spin;
    TProbe* o = Place(*map, std::move(probe), 20, 20);
    map->Move(*o);
    EXPECT_EQ(o->Angle, c.expected) << c.angle << " + " << c.spin;
    EXPECT_GE(o->Angle, 0.0f);
    EXPECT_LT(o->Angle, 360.0f);
  }
}

TEST(MoveAngles, ASpinThatIsNoNumberOrHugeEndsWithinATurn) {
  const float spins[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -1e9f, 7200.5f};
  for (const float spin : spins) {
    auto map = SmallMap();
    auto probe = Mover(0);
    probe->Angle = 90;
    probe->Spin = spin;
    TProbe* o = Place(*map, std::move(probe), 20, 20);
    map->Move(*o);
    EXPECT_GE(o->Angle, 0.0f) << spin;
    EXPECT_LT(o->Angle, 360.0f) << spin;
    EXPECT_TRUE(std::isfinite(o->Spin)) << spin;
  }
}

TEST(MoveOutcomes, StopsWhenMotionIsExactlyZero) {
  auto map = SmallMap();
  TProbe* still = Place(*map, Mover(0), 20, 20);
  EXPECT_EQ(map->Move(*still), TMoveOutcome::Stop);
  TProbe* turning = Place(*map, Mover(0), 20, 20);
  turning->Spin = 0.5f;
  EXPECT_EQ(map->Move(*turning), TMoveOutcome::Continue);
}

TEST(MoveCollisions, TouchingIsStrictlyCloserThanTheRadiiAndNeedsBothFlags) {
  struct Case {
    float distance;
    uint8_t moverRadius, otherRadius;
    bool moverCollides, otherCollides;
    bool touches;
  };
  const Case cases[] = {
      {9.0f, 8, 1, true, true, false},   // exactly the sum: apart
      {8.9f, 8, 1, true, true, true},    // just inside
      {5.0f, 8, 1, false, true, false},  // mover does not collide
      {5.0f, 8, 1, true, false, false},  // other does not collide
      {5.0f, 8, 0, true, true, false},   // other has no radius
      {5.0f, 0, 8, true, true, false},   // mover without radius tests nothing
  };
  for (const Case& c : cases) {
    auto map = SmallMap();
    auto mover = std::make_unique<TProbe>(c.moverRadius, c.moverCollides);
    TProbe* o = Place(*map, std::move(mover), 20, 20, 0.0f);
    auto other = std::make_unique<TProbe>(c.otherRadius, c.otherCollides);
    TProbe* u = Place(*map, std::move(other), 20, 20, c.distance);
    map->Move(*o);
    EXPECT_EQ(o->touched.size(), c.touches ? 1u : 0u) << "distance " << c.distance;
    EXPECT_EQ(u->touched.size(), c.touches ? 1u : 0u) << "distance " << c.distance;
    if (c.touches) {
      EXPECT_EQ(o->touched[0], u);
      EXPECT_EQ(u->touched[0], o);
    }
  }
}

TEST(MoveCollisions, OnlyTheFiveByFiveCellsAroundTheDestinationAreSearched) {
  struct Case {
    float velocity;  // of the mover, starting at cell 20
    int otherCell;
    bool touches;
  };
  const Case cases[] = {
      {0, 22, true},    // two cells away: inside the square
      {0, 23, false},   // three cells away: outside even with a huge reach
      {17, 23, true},   // the mover is heading into cell 21: 23 is now inside
      {0, 18, true},    //
      {17, 18, false},  // and 18 is now outside
  };
  for (const Case& c : cases) {
    auto map = SmallMap();
    TProbe* o = Place(*map, Mover(c.velocity, 0, 255), 20, 20);
    TProbe* u = Place(*map, std::make_unique<TProbe>(255), c.otherCell, 20);
    map->Move(*o);
    EXPECT_EQ(u->touched.size(), c.touches ? 1u : 0u)
        << "velocity " << c.velocity << " other at " << c.otherCell;
  }
}

TEST(MoveCollisions, NeighboursAreFoundAfterTheyMovedAndAfterTheMapGrew) {
  TRandom random(1);
  TMap map(false);
  map.Resize(20, 20, random);
  // The neighbour walks from (10, 10) into (11, 10), and then the map grows
  // around both; the mover must still find it in its new cell.
  TProbe* u = Place(map, Mover(20, 0, 1), 10, 10);
  ASSERT_EQ(map.Move(*u), TMoveOutcome::Continue);
  ASSERT_EQ(u->CellX, 11);
  u->VelocityX = 0;
  map.Resize(40, 40, random);
  TProbe* o = Place(map, Mover(0, 0, 8), 11, 10, u->OffsetX - 3);
  map.Move(*o);
  EXPECT_EQ(o->touched, std::vector<TObjekt*>{u});
  // Once it has gone again, its old cell is empty for the search.
  map.UnlinkFromCell(*u);
  o->touched.clear();
  map.Move(*o);
  EXPECT_TRUE(o->touched.empty());
}

TEST(MoveCollisions, PositionsAreTheAdvancedOffsetInTheOldCell) {
  auto map = SmallMap();
  // Mover at cell 20 offset 14 moving +4 (to 18, still counted in cell 20
  // before the cell change): world x = 20 * 32 + 18 = 658. Other at cell 21
  // offset -8: world x = 664. Distance 6 < 8 + 1.
  TProbe* o = Place(*map, Mover(4, 0, 8), 20, 20, 14);
  TProbe* u = Place(*map, std::make_unique<TProbe>(1), 21, 20, -8);
  map->Move(*o);
  EXPECT_EQ(o->touched.size(), 1u);
  EXPECT_EQ(o->CellX, 21);
  EXPECT_EQ(o->OffsetX, -14.0f);
  (void)u;
}

// --- Kills and respawns ---

struct KillScene {
  std::unique_ptr<TMap> map = SmallMap(true);
  TPlayer* killer = nullptr;
  TPlayer* victim = nullptr;
  TBullet* bullet = nullptr;

  // A bullet of `owner` flying at a victim standing in cell (20, 20).
  void BulletAtVictim(uint8_t victimHealth, TPlayer* owner) {
    auto bulletObject = std::make_unique<TBullet>();
    bulletObject->VelocityX = 3;
    bulletObject->VelocityY = 0;
    bulletObject->Owner = owner;
    bullet = Place(*map, std::move(bulletObject), 20, 20, -5);
    ASSERT_NE(bullet, nullptr);
    ASSERT_TRUE(map->RegisterObject(*bullet));
    victim->Health = victimHealth;
  }
};

KillScene MakeScene() {
  KillScene scene;
  scene.killer = Place(*scene.map, std::make_unique<TPlayer>(), 30, 30);
  auto victim = std::make_unique<TPlayer>();
  victim->VelocityX = 1.5f;
  scene.victim = Place(*scene.map, std::move(victim), 20, 20);
  return scene;
}

TEST(MoveKills, BulletKillsAPlayerFoundInACell) {
  KillScene scene = MakeScene();
  scene.BulletAtVictim(6, scene.killer);
  const int32_t id = scene.bullet->ID;
  const size_t ageing = scene.map->AgeingCount();

  EXPECT_EQ(scene.map->Move(*scene.bullet), TMoveOutcome::Destroyed);
  // The victim is back at (5, 11), whole, still moving.
  TPlayer& victim = *scene.victim;
  EXPECT_EQ(victim.CellX, 5);
  EXPECT_EQ(victim.CellY, 11);
  EXPECT_EQ(victim.OffsetX, 0.0f);
  EXPECT_EQ(victim.VelocityX, 1.5f);
  EXPECT_EQ(victim.Deaths, 1u);
  EXPECT_EQ(victim.Health, 30);
  EXPECT_EQ(CellList(*scene.map, 5, 11), std::vector<TObjekt*>{&victim});
  // The killer is credited, a hit point included.
  TPlayer& killer = *scene.killer;
  EXPECT_EQ(killer.Kills, 1u);
  EXPECT_EQ(killer.MaxHealth, 31);
  EXPECT_EQ(killer.MaxStamina, 32);
  EXPECT_EQ(killer.Health, 31);
  // The bullet is out of its cell, the ageing list and the ID table, but it
  // is still the caller's to unlink from the moving list and free.
  EXPECT_EQ(CellList(*scene.map, 20, 20), std::vector<TObjekt*>{});
  EXPECT_EQ(scene.map->AgeingCount(), ageing - 1);
  EXPECT_EQ(scene.map->ObjectByID(id), nullptr);
  EXPECT_EQ(scene.map->IDPool.UsedCount, 0);
  EXPECT_TRUE(scene.bullet->InMovingList);
  scene.map->DestroyObject(*scene.bullet);
  EXPECT_EQ(scene.map->ObjectCount(), 2u);
  EXPECT_EQ(scene.map->IDPool.UsedCount, 0) << "no second release";
}

TEST(MoveKills, APlayerWithSevenHitPointsSurvivesWithOne) {
  KillScene scene = MakeScene();
  scene.BulletAtVictim(7, scene.killer);
  EXPECT_EQ(scene.map->Move(*scene.bullet), TMoveOutcome::Destroyed);
  EXPECT_EQ(scene.victim->Health, 1);
  EXPECT_EQ(scene.victim->CellX, 20);
  EXPECT_EQ(scene.victim->Deaths, 0u);
  EXPECT_EQ(scene.killer->Kills, 0u);
}

TEST(MoveKills, NoCreditForOwnBulletsOrForAShooterWhoIsGone) {
  {
    KillScene scene = MakeScene();
    scene.BulletAtVictim(3, scene.victim);
    scene.map->Move(*scene.bullet);
    EXPECT_EQ(scene.victim->Deaths, 1u);
    EXPECT_EQ(scene.victim->Kills, 0u);
    EXPECT_EQ(scene.victim->MaxHealth, 30);
  }
  {
    KillScene scene = MakeScene();
    scene.BulletAtVictim(3, scene.killer);
    scene.map->DestroyObject(*scene.killer);  // the shooter disconnected
    scene.map->Move(*scene.bullet);
    EXPECT_EQ(scene.victim->Deaths, 1u);
    EXPECT_EQ(scene.victim->CellX, 5);
  }
}

TEST(MoveKills, PlayerRunningIntoABulletIsRespawnedStandingStill) {
  KillScene scene = MakeScene();
  auto bulletObject = std::make_unique<TBullet>();
  bulletObject->VelocityY = 0;
  bulletObject->Owner = scene.killer;
  TBullet* bullet = Place(*scene.map, std::move(bulletObject), 20, 20, 6);
  ASSERT_TRUE(scene.map->RegisterObject(*bullet));
  const int32_t id = bullet->ID;
  scene.victim->Health = 6;
  scene.victim->VelocityX = 3;
  scene.victim->Spin = 5;
  scene.map->AddMoving(*scene.victim);

  // The victim's own Move: the bullet it touched is destroyed on the spot,
  // and the credit still goes to the bullet's owner.
  EXPECT_EQ(scene.map->Move(*scene.victim), TMoveOutcome::Continue);
  TPlayer& victim = *scene.victim;
  EXPECT_EQ(victim.CellX, 5);
  EXPECT_EQ(victim.CellY, 11);
  EXPECT_EQ(victim.VelocityX, 0.0f);
  EXPECT_EQ(victim.Spin, 0.0f);
  EXPECT_EQ(victim.Deaths, 1u);
  EXPECT_EQ(victim.Health, 30);
  EXPECT_EQ(scene.killer->Kills, 1u);
  EXPECT_EQ(scene.killer->MaxHealth, 31);
  EXPECT_EQ(scene.killer->Health, 30) << "no hit point in this variant";
  EXPECT_EQ(scene.map->ObjectByID(id), nullptr);
  EXPECT_EQ(scene.map->ObjectCount(), 2u);
}

TEST(MoveKills, CreditIsCappedAtAHundredHealthAndTwoHundredStamina) {
  struct Case {
    uint32_t killsBefore;
    uint8_t maxHealth, maxStamina;
  };
  const Case cases[] = {{0, 31, 32}, {69, 100, 170}, {84, 100, 200}, {500, 100, 200}};
  for (const Case& c : cases) {
    KillScene scene = MakeScene();
    scene.killer->Kills = c.killsBefore;
    scene.killer->Health = 100;
    scene.BulletAtVictim(1, scene.killer);
    scene.map->Move(*scene.bullet);
    EXPECT_EQ(scene.killer->MaxHealth, c.maxHealth) << c.killsBefore;
    EXPECT_EQ(scene.killer->MaxStamina, c.maxStamina) << c.killsBefore;
    EXPECT_EQ(scene.killer->Health, 100) << "health never rises above 100";
  }
}

TEST(MoveKills, RespawnCellIsBroughtInsideASmallMap) {
  auto map = SmallMap(true, 10);
  auto victimObject = std::make_unique<TPlayer>();
  victimObject->Health = 1;
  TPlayer* victim = Place(*map, std::move(victimObject), 5, 5);
  auto bulletObject = std::make_unique<TBullet>();
  bulletObject->VelocityY = 0;
  bulletObject->VelocityX = 1;
  TBullet* bullet = Place(*map, std::move(bulletObject), 5, 5, -3);
  EXPECT_EQ(map->Move(*bullet), TMoveOutcome::Destroyed);
  EXPECT_EQ(victim->CellX, 5);
  EXPECT_EQ(victim->CellY, 9);
  EXPECT_EQ(CellList(*map, 5, 9), std::vector<TObjekt*>{victim});
}

// --- Leaving the map ---

TEST(MoveLeaving, ObjectsThatLeaveTheMapAreTakenOutOfTheWorld) {
  struct Case {
    int cellX;
    float velocity;
  };
  const Case cases[] = {
      {5, -200.0f},                                   // -216 div 32 = -6: column 65535
      {45, 200.0f},                                   // column 51 of 50
      {20, std::numeric_limits<float>::infinity()},   // no finite position at all
      {20, std::numeric_limits<float>::quiet_NaN()},  //
  };
  for (const Case& c : cases) {
    auto map = SmallMap(true);
    auto bulletObject = std::make_unique<TBullet>();
    bulletObject->VelocityX = c.velocity;
    bulletObject->VelocityY = 0;
    TBullet* bullet = Place(*map, std::move(bulletObject), c.cellX, 20);
    ASSERT_TRUE(map->RegisterObject(*bullet));
    EXPECT_EQ(map->Move(*bullet), TMoveOutcome::Destroyed) << c.velocity;
    EXPECT_EQ(map->ObjectByID(1), nullptr);
    EXPECT_EQ(map->IDPool.UsedCount, 0);
    EXPECT_EQ(map->AgeingCount(), 0u);
    for (int x = 0; x < 50; ++x) ASSERT_EQ(map->CellHead(x, 20), nullptr);
    map->DestroyObject(*bullet);
    EXPECT_EQ(map->ObjectCount(), 0u);
    EXPECT_EQ(map->MovingCount(), 0u);
  }
}

TEST(MoveLeaving, APlayerIsHeldAtTheBorderInsteadOfLeaving) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    int cellX, cellY;
    float vx, vy;
    int heldX, heldY;  // the cell it ends in
  };
  const Case cases[] = {
      // In the margin the velocity is turned first: these push outwards.
      {"left, backing out of the margin", 1, 20, 200.0f, 0, 0, 20},
      {"up, backing out of the margin", 20, 2, 0, 100.0f, 20, 0},
      {"right, from outside the margin", 45, 20, 200.0f, 0, 49, 20},
      {"down and right at once", 45, 45, 200.0f, 300.0f, 49, 49},
      {"an endless velocity", 20, 20, kInf, 0, 20, 20},
      {"no number at all", 20, 20, kNaN, kNaN, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto map = SmallMap(true);
    auto made = std::make_unique<TPlayer>();
    made->VelocityX = c.vx;
    made->VelocityY = c.vy;
    TPlayer* player = Place(*map, std::move(made), c.cellX, c.cellY);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(map->RegisterObject(*player));
    EXPECT_NE(map->Move(*player), TMoveOutcome::Destroyed);
    EXPECT_EQ(player->CellX, c.heldX);
    EXPECT_EQ(player->CellY, c.heldY);
    const auto list = CellList(*map, c.heldX, c.heldY);
    EXPECT_NE(std::find(list.begin(), list.end(), player), list.end());
    EXPECT_EQ(map->ObjectByID(player->ID), player);
    EXPECT_EQ(map->ObjectCount(), 1u);
    // Held within its cell, and no longer pushing the way out.
    EXPECT_LE(std::fabs(player->OffsetX), 16.0f);
    EXPECT_LE(std::fabs(player->OffsetY), 16.0f);
    EXPECT_TRUE(std::isfinite(player->VelocityX) && std::isfinite(player->VelocityY));
    // A player kept pushing outwards, step after step, stays on the map.
    for (int step = 0; step < 50; ++step) {
      player->VelocityX = c.vx;
      player->VelocityY = c.vy;
      ASSERT_NE(map->Move(*player), TMoveOutcome::Destroyed) << "step " << step;
    }
    EXPECT_TRUE(map->CellInside(player->CellX, player->CellY));
    EXPECT_EQ(map->ObjectByID(player->ID), player);
  }
}

}  // namespace
