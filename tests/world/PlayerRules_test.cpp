// The player's step: walking and running speeds, stamina, turning, walk
// frames, and what it hands on to its weapon, held item and vehicle; the
// weapon's fan of bullets and its refire rule; bullet hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "world/ObjectU.h"

namespace {

// Indices into TActionStates for the actions these tests hold.
constexpr int kFire = 1;
constexpr int kTurnLeft = 4;
constexpr int kForward = 5;
constexpr int kTurnRight = 6;
constexpr int kBackward = 7;
constexpr int kRun = 10;

// States start at zero, so any action not listed counts as released.
TActionStates Holding(std::initializer_list<int> actions) {
  TActionStates states{};
  for (int action : actions) states[action] = 1;
  return states;
}

// Widened to double so that comparing against the exact decimal sequences loses no precision.
double Speed(const TObjekt& object) {
  return std::hypot(double{object.VelocityX}, double{object.VelocityY});
}

// The player's speeds over `steps` steps holding `actions`, from time 1 on.
std::vector<double> Speeds(TPlayer& player, std::initializer_list<int> actions, int steps) {
  TActionStates states = Holding(actions);
  TSpawnList spawns;
  std::vector<double> speeds;
  for (int t = 1; t <= steps; ++t) {
    player.HandleInput(states, static_cast<TGameTime>(t), spawns);
    speeds.push_back(Speed(player));
  }
  return speeds;
}

// The fixed point of s = (s + 1) x 0.75 is 3, since 0.75 x 4 = 3. Step 1 gives 0.75 and step 2
// gives 1.75 x 0.75 = 1.3125. After 60 steps the gap is 3 x 0.75^60, far below 1e-5.
TEST(PlayerMovement, WalkingFromRestApproachesThreeAndStopsWhenReleased) {
  TPlayer player;
  const std::vector<double> walking = Speeds(player, {kForward}, 60);
  // speed := |v| + 1, velocity := speed x 0.75.
  const double expected[] = {0.75, 1.3125, 1.734375, 2.05078125};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_NEAR(walking[i], expected[i], 1e-6) << "step " << i + 1;
  }
  EXPECT_NEAR(walking.back(), 3.0, 1e-5);
  // Heading 0 walks up the screen.
  EXPECT_LT(player.VelocityY, 0);
  EXPECT_NEAR(player.VelocityX, 0, 1e-6);

  // Released: a quarter lost per step, then 0 once below 0.01.
  const std::vector<double> coasting = Speeds(player, {}, 30);
  double previous = walking.back();
  size_t stopped = 0;
  for (size_t i = 0; i < coasting.size() && stopped == 0; ++i) {
    if (coasting[i] == 0) {
      stopped = i;
      EXPECT_LT(previous, 0.01) << "stopped too early";
    } else {
      EXPECT_GE(previous, 0.01) << "should have stopped";
      EXPECT_NEAR(coasting[i], previous * 0.75, 1e-5);
      previous = coasting[i];
    }
  }
  EXPECT_GT(stopped, 0u) << "the player never came to rest";
  // Once the player is at rest, the texture falls back to its base frame.
  EXPECT_EQ(player.Texture, player.BaseTexture) << "standing frame";
}

// 3/7 is the fixed point of s = 0.75 x (s + 1/7), the walking law with a seventh of the push.
TEST(PlayerMovement, BackwardSettlesAtThreeSevenths) {
  TPlayer player;
  const std::vector<double> speeds = Speeds(player, {kBackward}, 80);
  EXPECT_NEAR(speeds.back(), 3.0 / 7.0, 1e-5);
  EXPECT_GT(player.VelocityY, 0) << "backwards is down the screen at heading 0";
}

// Running adds 2.5 per step, giving the fixed point 7.5 = 0.75 x (7.5 + 2.5). Step 1 is 1.875, and
// after 30 steps the speed is 7.5 x (1 - 0.75^30), with stamina spent at one per step.
TEST(PlayerMovement, RunningLastsThirtyStepsOnThirtyStamina) {
  TPlayer player;
  ASSERT_EQ(player.Stamina, 30);
  const std::vector<double> speeds = Speeds(player, {kForward, kRun}, 40);
  // 2.5 per step while stamina lasts: towards 7.5.
  EXPECT_NEAR(speeds[0], 1.875, 1e-6);
  EXPECT_NEAR(speeds[29], 7.5 * (1 - std::pow(0.75, 30)), 1e-4);
  EXPECT_EQ(player.Stamina, 0);
  // From step 31 the player walks again and slows towards 3.
  for (size_t i = 30; i < speeds.size(); ++i) EXPECT_LT(speeds[i], speeds[i - 1]);
  // Step 31 already uses the walking push of 1, so speed falls from above 7 towards 3.
  EXPECT_NEAR(speeds[30], (speeds[29] + 1) * 0.75, 1e-5);

  // Resting refills one per step up to MaxStamina; running in place drains.
  Speeds(player, {}, 12);
  EXPECT_EQ(player.Stamina, 12);
  Speeds(player, {kRun}, 5);
  EXPECT_EQ(player.Stamina, 7);
  Speeds(player, {}, 100);
  EXPECT_EQ(player.Stamina, 30);
  // At 255 a refill of one would overflow the byte, so the cap must be applied before the
  // increment wraps.
  player.MaxStamina = 255;
  player.Stamina = 255;
  Speeds(player, {}, 1);
  EXPECT_EQ(player.Stamina, 255) << "a full byte does not wrap to 0";
}

// Spin starts at 17 to show that each step overwrites it with +5, -5 or 0. No case moves forward,
// so WantsToMove here depends only on whether the player turns.
TEST(PlayerMovement, TurningAndTheMoveRequest) {
  struct Case {
    std::initializer_list<int> actions;
    float spin;
    const char* what;
  };
  const Case cases[] = {
      {{kTurnLeft}, 5, "left is counter-clockwise"},
      {{kTurnRight}, -5, "right"},
      {{kTurnLeft, kTurnRight}, 0, "both cancel"},
      {{}, 0, "none"},
  };
  for (const Case& c : cases) {
    TPlayer player;
    player.Spin = 17;
    TActionStates states = Holding(c.actions);
    TSpawnList spawns;
    player.HandleInput(states, 1, spawns);
    EXPECT_EQ(player.Spin, c.spin) << c.what;
    EXPECT_EQ(player.WantsToMove, c.spin != 0) << c.what;
  }
  // Already in the moving list: no second request.
  TPlayer mover;
  // InMovingList already set must suppress the request even while walking forward.
  mover.InMovingList = true;
  TActionStates states = Holding({kForward});
  TSpawnList spawns;
  mover.HandleInput(states, 1, spawns);
  EXPECT_FALSE(mover.WantsToMove);
  // Velocity along the heading: at 90 degrees forward is to the left.
  TPlayer turned;
  // With velocity = (-sin a, -cos a) x speed, heading 90 walking one step gives (-0.75, 0).
  turned.Angle = 90;
  turned.HandleInput(states, 1, spawns);
  EXPECT_NEAR(turned.VelocityX, -0.75, 1e-6);
  EXPECT_NEAR(turned.VelocityY, 0, 1e-6);
}

// Frames run 71 to 78 and wrap. Walking advances on even times from 2, running on every time from
// 1, and backwards first changes at time 15. Times here start at 0, unlike in Speeds.
TEST(PlayerMovement, WalkFramesCycleThroughEightPictures) {
  struct Case {
    std::initializer_list<int> actions;
    std::vector<uint16_t> frames;  // Texture after times 0, 1, 2, ...
    const char* what;
  };
  const Case cases[] = {
      {{kForward},
       {71, 71, 72, 72, 73, 73, 74, 74, 75, 75, 76, 76, 77, 77, 78, 78, 71, 71},
       "walking: every second step, 78 wraps to 71"},
      {{kForward, kRun}, {71, 72, 73, 74, 75, 76, 77, 78, 71, 72}, "running: every step"},
      {{kBackward},
       {71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 71, 72},
       "backwards: every 15th step"},
  };
  for (const Case& c : cases) {
    TPlayer player;
    // Stamina 200 keeps the running case running for all ten steps.
    player.Stamina = player.MaxStamina = 200;
    TActionStates states = Holding(c.actions);
    TSpawnList spawns;
    std::vector<uint16_t> frames;
    for (TGameTime t = 0; t < c.frames.size(); ++t) {
      player.HandleInput(states, t, spawns);
      frames.push_back(player.Texture);
    }
    EXPECT_EQ(frames, c.frames) << c.what;
    EXPECT_EQ(player.RenderItems[0].Texture, frames.back()) << c.what;
  }
}

TEST(PlayerMovement, DamagedVelocityStartsFromRest) {
  TPlayer player;
  // A NaN velocity is treated as rest, so one forward step gives 0.75 as from a standstill.
  player.VelocityX = std::nanf("");
  TActionStates states = Holding({kForward});
  TSpawnList spawns;
  player.HandleInput(states, 1, spawns);
  EXPECT_NEAR(Speed(player), 0.75, 1e-6);
  // With an infinite heading no direction can be computed, and the velocity is zeroed.
  player.Angle = std::numeric_limits<float>::infinity();
  player.HandleInput(states, 2, spawns);
  EXPECT_EQ(player.VelocityX, 0);
  EXPECT_EQ(player.VelocityY, 0);
}

// Counts what the player forwards to the objects it carries.
class TRecorder : public TItem {
 public:
  // Records each time it is driven, and whether forward was held at that time.
  void HandleInput(TActionStates& states, TGameTime time, TSpawnList&) override {
    calls.push_back(time);
    sawForward = states[kForward] != 0;
  }
  std::vector<TGameTime> calls;
  bool sawForward = false;
};

// The weapon and the held item take the player's cell, offset and angle and are driven with the
// same states. The vehicle is driven but keeps its own position.
TEST(PlayerForwarding, WeaponAndHeldItemFollowTheVehicleOnlyListens) {
  TPlayer player;
  player.CellX = 12;
  player.CellY = 34;
  player.OffsetX = 3.5f;
  player.OffsetY = -2;
  player.Angle = 45;
  player.GiveStandardWeapon();
  TRecorder held;
  TRecorder vehicle;
  vehicle.CellX = 99;
  player.HeldItem = TObjektRef<TObjekt>(&held);
  player.Vehicle = TObjektRef<TObjekt>(&vehicle);
  TActionStates states = Holding({kForward});
  TSpawnList spawns;
  player.HandleInput(states, 7, spawns);

  for (const TObjekt* carried :
       {static_cast<const TObjekt*>(player.Weapon.get()), static_cast<const TObjekt*>(&held)}) {
    EXPECT_EQ(carried->CellX, 12);
    EXPECT_EQ(carried->CellY, 34);
    EXPECT_EQ(carried->OffsetX, 3.5f);
    EXPECT_EQ(carried->OffsetY, -2.0f);
    EXPECT_EQ(carried->Angle, 45.0f);
  }
  EXPECT_EQ(held.calls, std::vector<TGameTime>{7});
  EXPECT_TRUE(held.sawForward);
  EXPECT_EQ(vehicle.calls, std::vector<TGameTime>{7});
  EXPECT_EQ(vehicle.CellX, 99) << "the vehicle's position is its own";

  // A held item freed elsewhere is simply no longer driven.
  {
    auto gone = std::make_unique<TRecorder>();
    // gone is destroyed at the end of this block, so the reference then points at an object that
    // no longer exists.
    player.HeldItem = TObjektRef<TObjekt>(gone.get());
  }
  player.HandleInput(states, 8, spawns);
  // A second vehicle call shows that the step still ran to the end with the dangling held item.
  EXPECT_EQ(vehicle.calls.size(), 2u);
}

// The bullets of one shot, oldest first.
std::vector<TSpawnEntry> Shot(TSpawnList& spawns) {
  // Reversing undoes the newest-first order of the spawn list, so bullet n is the nth one made.
  std::vector<TSpawnEntry> entries = spawns.Detach();
  std::reverse(entries.begin(), entries.end());
  return entries;
}

// Bullet i from 1 to 5 starts at heading - 60 + 20i, which spans -40 to +40 degrees around 30. It
// flies at heading - 6 + 2i, from -4 to +4 degrees. Directions use (-sin, -cos), the same as the
// player's movement.
TEST(WeaponFiring, FiveBulletsInAFan) {
  TPlayer player;
  player.CellX = 20;
  player.CellY = 21;
  player.OffsetX = 4;
  player.OffsetY = -6;
  player.Angle = 30;
  player.GiveStandardWeapon();
  TActionStates states = Holding({kFire});
  TSpawnList spawns;
  player.HandleInput(states, 1000, spawns);
  const std::vector<TSpawnEntry> bullets = Shot(spawns);
  ASSERT_EQ(bullets.size(), 5u);
  for (size_t n = 0; n < bullets.size(); ++n) {
    const auto* bullet = dynamic_cast<const TBullet*>(bullets[n].Object.get());
    ASSERT_NE(bullet, nullptr);
    const int i = static_cast<int>(n) + 1;
    // Bullets are appended to their cell, unlike particles, which go to its head.
    EXPECT_TRUE(bullets[n].AppendToCell);
    EXPECT_EQ(bullet->CellX, 20);
    EXPECT_EQ(bullet->CellY, 21);
    // Start on an arc 10 pixels out at -40 .. +40 degrees.
    const double start = (30.0 - 60 + 20 * i) * std::numbers::pi / 180;
    EXPECT_NEAR(bullet->OffsetX, 4 - std::sin(start) * 10, 1e-4) << "bullet " << i;
    EXPECT_NEAR(bullet->OffsetY, -6 - std::cos(start) * 10, 1e-4) << "bullet " << i;
    // Flying at 8 pixels per step at -4 .. +4 degrees.
    const double flight = (30.0 - 6 + 2 * i) * std::numbers::pi / 180;
    EXPECT_NEAR(bullet->VelocityX, -std::sin(flight) * 8, 1e-4) << "bullet " << i;
    EXPECT_NEAR(bullet->VelocityY, -std::cos(flight) * 8, 1e-4) << "bullet " << i;
    EXPECT_EQ(bullet->Angle, 30.0f);
    EXPECT_EQ(bullet->Owner.Get(), &player);
    EXPECT_EQ(bullet->Lifetime, 50);
  }
  // Firing stamps LastShot with the time of the shot.
  EXPECT_EQ(player.Weapon->LastShot, 1000u);
}

TEST(WeaponFiring, RefireRuleWithWrappedTimes) {
  struct Case {
    uint32_t lastShot;
    std::vector<TGameTime> times;  // fire held at these times
    std::vector<TGameTime> shots;  // times that fire
    const char* what;
  };
  // Fire held on every step from 100 to 150.
  std::vector<TGameTime> held;
  for (TGameTime t = 100; t <= 150; ++t) held.push_back(t);
  // A shot needs time - LastShot of at least 21, so 100, 121 and 142 fire. A time below LastShot
  // counts as wrapped and fires at once. With LastShot 86399, time 19 fires and resets LastShot,
  // 20 waits, and 40 (19 + 21) fires.
  const Case cases[] = {
      {0, held, {100, 121, 142}, "held fire shoots every 21 steps"},
      {0, {0, 5, 20, 21}, {21}, "a fresh weapon waits out its delay after time 0"},
      {86390, {86395, 86399, 0, 1}, {0}, "a time wrapped below LastShot shoots"},
      {86399, {19, 20, 40}, {19, 40}, "after the wrap the delay counts from the new shot"},
  };
  for (const Case& c : cases) {
    TPlayer player;
    player.GiveStandardWeapon();
    player.Weapon->LastShot = c.lastShot;
    TActionStates states = Holding({kFire});
    std::vector<TGameTime> shots;
    for (TGameTime t : c.times) {
      TSpawnList spawns;
      player.HandleInput(states, t, spawns);
      if (!spawns.Empty()) {
        // Each time that shoots must emit the full fan of five bullets.
        EXPECT_EQ(spawns.Size(), 5u);
        shots.push_back(t);
      }
    }
    EXPECT_EQ(shots, c.shots) << c.what;
  }
  // No fire, no shot, and LastShot stays.
  TPlayer player;
  player.GiveStandardWeapon();
  // All actions are released; without fire, LastShot keeps its fresh value of 0.
  TActionStates states{};
  TSpawnList spawns;
  player.HandleInput(states, 5000, spawns);
  EXPECT_TRUE(spawns.Empty());
  EXPECT_EQ(player.Weapon->LastShot, 0u);
}

// A player that counts the hits it takes.
class TCountingPlayer : public TPlayer {
 public:
  // Records every amount before the normal damage rule applies it.
  bool TakeDamage(uint16_t amount, uint8_t kind) override {
    hits.push_back(amount);
    return TPlayer::TakeDamage(amount, kind);
  }
  std::vector<uint16_t> hits;
};

// A bullet deals 5 and then 1, stopping once the target dies. Health 7 becomes 2 and then 1;
// health 6 becomes 1 and then 0; health 3 dies on the 5 and ends at 0. The bullet is always marked
// gone.
TEST(BulletHits, FiveThenOnePointAndTheBulletIsGone) {
  struct Case {
    uint8_t health;
    bool dies;
    uint8_t left;
    std::vector<uint16_t> hits;
    const char* what;
  };
  const Case cases[] = {
      {7, false, 1, {5, 1}, "survives with 1"},
      {6, true, 0, {5, 1}, "dies on the second hit"},
      {3, true, 0, {5}, "dies on the first hit; the second is not applied"},
      {5, true, 0, {5}, "an amount equal to Health kills"},
      {30, false, 24, {5, 1}, "a full player loses 6"},
  };
  for (const Case& c : cases) {
    TCountingPlayer player;
    player.Health = c.health;
    TBullet bullet;
    bool bulletGone = false;
    bool playerGone = false;
    bullet.OnCollide(player, bulletGone, playerGone);
    EXPECT_EQ(playerGone, c.dies) << c.what;
    EXPECT_EQ(player.Health, c.left) << c.what;
    EXPECT_EQ(player.hits, c.hits) << c.what;
    EXPECT_TRUE(bulletGone) << c.what;
  }
  // Something already destroyed takes no damage at all.
  TCountingPlayer player;
  TBullet bullet;
  bool bulletGone = false;
  // The target is already flagged as destroyed before the hit, so neither amount is applied, yet
  // the bullet is still consumed.
  bool playerGone = true;
  bullet.OnCollide(player, bulletGone, playerGone);
  EXPECT_TRUE(player.hits.empty());
  EXPECT_TRUE(bulletGone);
}

}  // namespace
