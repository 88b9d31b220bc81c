// The car: steering and pedals in byte arithmetic, the motion rule with the
// grip of the ground, the handbrake slide, skid marks and exhaust.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "world/ObjectU.h"

namespace {

// Indexes into TActionStates; Holding sets each listed index to 1.
constexpr int kLeft = 4;
constexpr int kThrottle = 5;
constexpr int kRight = 6;
constexpr int kBrake = 7;
constexpr int kHandbrake = 10;

// Value-initialised, so every action not listed stays 0.
TActionStates Holding(std::initializer_list<int> actions) {
  TActionStates states{};
  for (int action : actions) states[action] = 1;
  return states;
}

// One byte of the car after each step holding the actions.
template <typename Field>
std::vector<int> Sequence(TBaseCar& car, std::initializer_list<int> actions, int steps,
                          Field field) {
  // The same actions are held on every step with a time of 0. Spawns pile up unread, and the field
  // is read through a member pointer after each HandleInput.
  TActionStates states = Holding(actions);
  TSpawnList spawns;
  std::vector<int> values;
  for (int i = 0; i < steps; ++i) {
    car.HandleInput(states, 0, spawns);
    values.push_back(car.*field);
  }
  return values;
}

// The table shows steering moving 15 per step toward 128 ± 64 and, once released, 15 per step back
// toward 128. The approach is clamped, so 132 ends at 128, not 117.
TEST(CarControls, SteeringGoesOutToItsLimitAndBack) {
  struct Case {
    uint8_t start;
    std::initializer_list<int> actions;
    std::vector<int> steer;
    const char* what;
  };
  const Case cases[] = {
      {128, {kLeft}, {143, 158, 173, 188, 192, 192}, "left, capped at 128 + 64"},
      {192, {}, {177, 162, 147, 132, 128, 128}, "released from full left"},
      {128, {kRight}, {113, 98, 83, 68, 64, 64}, "right, capped at 128 - 64"},
      {64, {}, {79, 94, 109, 124, 128, 128}, "released from full right"},
      {150, {kLeft, kRight}, {150, 150}, "both held: out and back in the same step"},
      {128, {}, {128}, "straight stays straight"},
  };
  for (const Case& c : cases) {
    TBaseCar car;
    car.Steer = c.start;
    EXPECT_EQ(Sequence(car, c.actions, static_cast<int>(c.steer.size()), &TBaseCar::Steer), c.steer)
        << c.what;
  }
  // Bytes wrap before they are compared: a limit of 127 lets 250 + 15 wrap
  // round to 9, the far right.
  TBaseCar wild;
  // 250 + 15 = 265 wraps to 9, which is under the left cap 128 + 127 = 255, so it stands.
  wild.SteerLimit = 127;
  wild.Steer = 250;
  EXPECT_EQ(Sequence(wild, {kLeft}, 1, &TBaseCar::Steer), std::vector<int>{9});
  // ... and a limit of 200 makes the left cap 328 - 256 = 72.
  TBaseCar wrapped;
  // 128 + 200 = 328 wraps to 72. Since 128 + 15 = 143 exceeds that cap, the result is 72.
  wrapped.SteerLimit = 200;
  EXPECT_EQ(Sequence(wrapped, {kLeft}, 1, &TBaseCar::Steer), std::vector<int>{72});
}

// Release drops by 7.5 per step, rounded half to even: 100 - 7.5 = 92.5 becomes 92, and 92 - 7.5 =
// 84.5 becomes 84. The value is floored at 0.
TEST(CarControls, PedalsRiseByTheRateAndFallByAQuarterRoundedToEven) {
  TBaseCar car;
  EXPECT_EQ(Sequence(car, {kThrottle}, 5, &TBaseCar::Throttle),
            (std::vector<int>{30, 60, 90, 100, 100}));
  // The car keeps the 100 reached by the previous sequence.
  EXPECT_EQ(Sequence(car, {}, 14, &TBaseCar::Throttle),
            (std::vector<int>{92, 84, 76, 68, 60, 52, 44, 36, 28, 20, 12, 4, 0, 0}));
  EXPECT_EQ(Sequence(car, {kBrake}, 4, &TBaseCar::Brake), (std::vector<int>{30, 60, 90, 100}));
  EXPECT_EQ(Sequence(car, {}, 3, &TBaseCar::Brake), (std::vector<int>{92, 84, 76}));
  // An odd quarter: 10 - 2.25 = 7.75 rounds to 8; 8 - 2.25 = 5.75 to 6.
  TBaseCar slow;
  slow.PedalRate = 9;
  slow.Throttle = 10;
  EXPECT_EQ(Sequence(slow, {}, 5, &TBaseCar::Throttle), (std::vector<int>{8, 6, 4, 2, 0}));
  // The rise is a byte sum too: 100 + 200 wraps to 44, which is under the cap.
  TBaseCar strong;
  strong.PedalRate = 200;
  strong.Throttle = 100;
  EXPECT_EQ(Sequence(strong, {kThrottle}, 1, &TBaseCar::Throttle), std::vector<int>{44});
}

// The handbrake is re-read every step. WantsToMove needs throttle and a car not already in the
// moving list.
TEST(CarControls, HandbrakeFollowsItsActionAndThrottleAsksToMove) {
  TBaseCar car;
  TSpawnList spawns;
  TActionStates pulled = Holding({kHandbrake});
  car.HandleInput(pulled, 0, spawns);
  EXPECT_TRUE(car.Handbrake);
  EXPECT_FALSE(car.WantsToMove) << "no throttle, no request";
  TActionStates gas = Holding({kThrottle});
  car.HandleInput(gas, 0, spawns);
  EXPECT_FALSE(car.Handbrake);
  EXPECT_TRUE(car.WantsToMove);

  TBaseCar moving;
  moving.InMovingList = true;
  moving.HandleInput(gas, 0, spawns);
  EXPECT_FALSE(moving.WantsToMove) << "already in the moving list";
}

// Tiles of one grip value.
TMapTileArray Ground(uint8_t grip) {
  // 20 x 20 tiles of one grip, so cell (5, 5) is on the ground and cell (500, 500) is off it.
  TMapTileArray tiles;
  TMapTile tile;
  tile.Grip = grip;
  tiles.Resize(20, 20, tile);
  return tiles;
}

double Speed(const TObjekt& object) {
  return std::hypot(double{object.VelocityX}, double{object.VelocityY});
}

TEST(CarMotion, FullThrottleFromRestAndHalfGripHalvesIt) {
  struct Case {
    uint8_t grip;
    double speed;  // after one step from rest
  };
  // 50 / 89 ≈ 0.5618, and grip scales it: 0.2809 at 50 and 0 at 0.
  const double full = 50 / 89.0;  // EnginePower / (Mass / 10)
  const Case cases[] = {{100, full}, {50, full / 2}, {0, 0}};
  for (const Case& c : cases) {
    TMapTileArray tiles = Ground(c.grip);
    TBaseCar car;
    car.CellX = car.CellY = 5;
    car.Throttle = 100;
    car.Physics(tiles);
    EXPECT_NEAR(Speed(car), c.speed, 1e-6) << "grip " << int{c.grip};
    // Heading 0 drives up the screen.
    EXPECT_NEAR(car.VelocityY, -c.speed, 1e-6);
    EXPECT_NEAR(car.VelocityX, 0, 1e-6);
  }
  // Over ten steps the half-grip car stays behind at every step.
  TMapTileArray fast = Ground(100);
  TMapTileArray slow = Ground(50);
  TBaseCar a;
  TBaseCar b;
  a.CellX = a.CellY = b.CellX = b.CellY = 5;
  a.Throttle = b.Throttle = 100;
  for (int step = 0; step < 10; ++step) {
    a.Physics(fast);
    b.Physics(slow);
    EXPECT_LT(Speed(b), Speed(a));
  }
  // A car heading 90 degrees drives to the left.
  TBaseCar turned;
  turned.CellX = turned.CellY = 5;
  turned.Angle = 90;
  turned.Throttle = 100;
  turned.Physics(fast);
  // At 90 degrees the whole push goes to negative X.
  EXPECT_NEAR(turned.VelocityX, -full, 1e-6);
}

TEST(CarMotion, ResistanceBrakeAndTopSpeed) {
  TMapTileArray tiles = Ground(100);
  // Rolling at 10 with no pedal: v - v^2 x 890 / 1e6 - v x 890 / 1e5.
  TBaseCar rolling;
  rolling.CellX = rolling.CellY = 5;
  rolling.VelocityY = -10;
  rolling.Physics(tiles);
  // With v = 10, both terms are 0.089, giving 9.822.
  EXPECT_NEAR(Speed(rolling), 10 - 0.089 - 0.089, 1e-5);
  // The brake at 100 takes BrakePower / 200 more.
  TBaseCar braking;
  braking.CellX = braking.CellY = 5;
  braking.VelocityY = -10;
  braking.Brake = 100;
  braking.Physics(tiles);
  // Here that extra is 0.15, for 9.672.
  EXPECT_NEAR(Speed(braking), 10 - 0.089 - 0.089 - 0.15, 1e-5);
  // Never backwards, never above MaxSpeed.
  TBaseCar stopping;
  stopping.CellX = stopping.CellY = 5;
  // The brake's 0.15 exceeds the speed of 0.1, so the speed is clamped at 0 rather than reversing.
  stopping.VelocityY = -0.1f;
  stopping.Brake = 100;
  stopping.Physics(tiles);
  EXPECT_EQ(Speed(stopping), 0);
  TBaseCar racing;
  racing.CellX = racing.CellY = 5;
  racing.VelocityY = -30;
  racing.Throttle = 100;
  racing.Physics(tiles);
  // Starting from 30, the speed is capped at MaxSpeed 18 even with full throttle.
  EXPECT_NEAR(Speed(racing), 18, 1e-5);
}

TEST(CarMotion, SteeringTurnsTheCar) {
  TMapTileArray tiles = Ground(100);
  // Steer 192 is 128 + 64, the full-left value.
  const double fullLeft = 64 / 128.0 * std::numbers::pi / 2;  // pi / 4
  // Slow (under 30 % of top speed): spin := steer x v.
  TBaseCar slow;
  slow.CellX = slow.CellY = 5;
  slow.Steer = 192;
  slow.VelocityY = -2;
  slow.Physics(tiles);
  EXPECT_NEAR(slow.Spin, fullLeft * Speed(slow), 1e-5);
  EXPECT_GT(slow.Spin, 0) << "left is counter-clockwise";
  // Fast: spin := (spin + steer) x 0.8.
  TBaseCar fast;
  fast.CellX = fast.CellY = 5;
  // Steer 64 is full right, -pi/4, so with speed 10 the spin is (1 - 0.785) x 0.8 ≈ 0.172.
  fast.Steer = 64;
  fast.Spin = 1;
  fast.VelocityY = -10;
  fast.Physics(tiles);
  EXPECT_NEAR(fast.Spin, (1 - fullLeft) * 0.8, 1e-6);
  // Straight and slow: no spin.
  TBaseCar straight;
  straight.CellX = straight.CellY = 5;
  // With the default straight steer at speed 1, the old spin of 3 is dropped entirely.
  straight.Spin = 3;
  straight.VelocityY = -1;
  straight.Physics(tiles);
  EXPECT_EQ(straight.Spin, 0);
}

TEST(CarMotion, HandbrakeSlidesAtNinetyFourPercentAndLaysSkidMarks) {
  TMapTileArray tiles = Ground(100);
  TBaseCar car;
  car.CellX = car.CellY = 5;
  car.Angle = 30;  // pointing elsewhere: the slide keeps the old direction
  car.VelocityX = 3;
  car.VelocityY = -4;
  car.Handbrake = true;
  car.Throttle = 100;
  TRandom random;
  // 5 x 0.94^26 ≈ 1.0007 still lays marks; at step 27 the speed is about 0.94 and only exhaust
  // spawns.
  double expected = 5;
  for (int step = 1; step <= 40; ++step) {
    car.Physics(tiles);
    expected *= 0.94;
    ASSERT_NEAR(Speed(car), expected, 1e-4) << "step " << step;
    // VelocityX / VelocityY stays 3 / -4, whatever the heading.
    EXPECT_NEAR(car.VelocityX / car.VelocityY, -0.75, 1e-5) << "direction kept";
    TSpawnList spawns;
    car.Animate(0, spawns, random);
    // Two skid marks while faster than 1, and the exhaust every step.
    EXPECT_EQ(spawns.Size(), expected > 1 ? 3u : 1u) << "step " << step;
  }
}

TEST(CarMotion, ACoastingOrSlidingCarComesToRest) {
  struct Case {
    const char* what;
    float vx, vy, spin;
    uint8_t steer;
    bool handbrake;
  };
  // The tiny case checks that values far below any speed still reach exact zero.
  const Case cases[] = {
      {"coasting straight", 0, -5, 0, 128, false},
      {"coasting with the wheel turned", 0, -5, 0, 200, false},
      {"sliding on the handbrake", 3, -4, 0, 128, true},
      {"spinning out at speed", 0, -17, 40, 20, true},
      {"nearly at rest", 1e-30f, -1e-30f, 1e-30f, 128, false},
  };
  TMapTileArray tiles = Ground(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBaseCar car;
    car.CellX = car.CellY = 5;
    car.VelocityX = c.vx;
    car.VelocityY = c.vy;
    car.Spin = c.spin;
    car.Steer = c.steer;
    car.Handbrake = c.handbrake;
    int steps = 0;
    // The 3000-step cap keeps a car that never settles from hanging the test.
    while (steps < 3000 && car.HasMotion()) {
      car.Physics(tiles);
      ++steps;
    }
    EXPECT_FALSE(car.HasMotion()) << "still moving after " << steps << " steps: " << car.VelocityX
                                  << ", " << car.VelocityY << ", spin " << car.Spin;
    EXPECT_EQ(car.VelocityX, 0.0f);
    EXPECT_EQ(car.VelocityY, 0.0f);
    EXPECT_EQ(car.Spin, 0.0f);
  }
  // Moving cars keep their motion: the threshold is far below driving speeds.
  TBaseCar creeping;
  creeping.CellX = creeping.CellY = 5;
  creeping.VelocityY = -0.5f;
  creeping.Physics(tiles);
  EXPECT_GT(Speed(creeping), 0.49);
}

TEST(CarParticles, SkidMarksAndExhaust) {
  TBaseCar car;
  car.CellX = 7;
  car.CellY = 8;
  car.OffsetX = 2;
  car.OffsetY = -3;
  car.Angle = 0;
  car.VelocityY = -6;
  car.Handbrake = true;
  TRandom random(3);
  TSpawnList spawns;
  car.Animate(0, spawns, random);
  // Reversed so that indexes 0 and 1 are the two marks and index 2 is the puff, as the checks
  // below assume.
  std::vector<TSpawnEntry> made = spawns.Detach();
  std::reverse(made.begin(), made.end());
  ASSERT_EQ(made.size(), 3u);
  // The marks sit at ±15 degrees, √548 ≈ 23.41 from the car. At heading 0 that gives OffsetY = -3
  // + 22.61 = 19.61 and OffsetX = 2 ± 6.06.
  const double wheel = std::sqrt(548.0);
  const double sides[] = {15, -15};
  for (int k = 0; k < 2; ++k) {
    const auto* mark = dynamic_cast<const TParticle*>(made[k].Object.get());
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(made[k].AppendToCell);
    EXPECT_EQ(mark->CellX, 7);
    EXPECT_EQ(mark->CellY, 8);
    EXPECT_EQ(mark->Layer, 1);
    const double side = sides[k] * std::numbers::pi / 180;
    EXPECT_NEAR(mark->OffsetX, 2 + std::sin(side) * wheel, 1e-4);
    EXPECT_NEAR(mark->OffsetY, -3 + std::cos(side) * wheel, 1e-4) << "behind the car";
    EXPECT_EQ(mark->VelocityX, 0);
    EXPECT_EQ(mark->VelocityY, 0);
    EXPECT_EQ(mark->Texture, 97);
    EXPECT_EQ(mark->BaseTexture, 97);
    EXPECT_EQ(mark->Lifetime, 500);
    EXPECT_EQ(mark->AnimDivider, 0);
    EXPECT_FALSE(mark->AnimLoop);
    EXPECT_EQ(mark->Alpha, 128);
    EXPECT_EQ(mark->MaxAlpha, 128);
  }
  const auto* puff = dynamic_cast<const TParticle*>(made[2].Object.get());
  ASSERT_NE(puff, nullptr);
  EXPECT_EQ(puff->Layer, 2);
  EXPECT_EQ(puff->Angle, 0);
  const double pipe = 10 * std::numbers::pi / 180;
  // The pipe sits 10 degrees off, √848 ≈ 29.12 away.
  EXPECT_NEAR(puff->OffsetX, 2 + std::sin(pipe) * std::sqrt(848.0), 1e-4);
  EXPECT_NEAR(puff->OffsetY, -3 + std::cos(pipe) * std::sqrt(848.0), 1e-4);
  EXPECT_EQ(puff->Texture, 479);
  EXPECT_EQ(puff->Lifetime, 40);
  EXPECT_EQ(puff->AnimDivider, 1);
  EXPECT_EQ(puff->Alpha, 16);
  EXPECT_EQ(puff->MaxAlpha, 16);
  // The car's first render item tracks its current texture.
  EXPECT_EQ(car.RenderItems[0].Texture, car.Texture);

  // Exhaust velocities in -0.1 .. 0.099 and turns in -3 .. 2.999, from the
  // generator: the same seed gives the same smoke.
  TRandom first(11);
  TRandom second(11);
  float low = 1, high = -1;
  for (int i = 0; i < 300; ++i) {
    TSpawnList a;
    TSpawnList b;
    // With the handbrake off, each Animate spawns only the puff. low and high confirm that
    // VelocityY reaches past ±0.09.
    car.Handbrake = false;
    car.Animate(0, a, first);
    car.Animate(0, b, second);
    ASSERT_EQ(a.Size(), 1u);
    const auto& p = dynamic_cast<const TParticle&>(*a.Newest().Object);
    const auto& q = dynamic_cast<const TParticle&>(*b.Newest().Object);
    EXPECT_EQ(p.VelocityX, q.VelocityX);
    EXPECT_EQ(p.Turn, q.Turn);
    EXPECT_GE(p.VelocityX, -0.1f);
    EXPECT_LT(p.VelocityX, 0.1f);
    EXPECT_GE(p.Turn, -3.0f);
    EXPECT_LT(p.Turn, 3.0f);
    low = std::min(low, p.VelocityY);
    high = std::max(high, p.VelocityY);
  }
  EXPECT_LT(low, -0.09f);
  EXPECT_GT(high, 0.09f);
}

TEST(CarMotion, DamagedRecordsDoNotPoisonTheCar) {
  TMapTileArray tiles = Ground(100);
  TBaseCar massless;
  massless.CellX = massless.CellY = 5;
  // With zero mass, a full throttle adds no speed instead of dividing by zero.
  massless.Mass = 0;
  massless.Throttle = 100;
  massless.Physics(tiles);
  EXPECT_EQ(Speed(massless), 0);

  TBaseCar noTop;
  noTop.CellX = noTop.CellY = 5;
  // With MaxSpeed 0, the car gets neither speed nor spin, even with full left steer.
  noTop.MaxSpeed = 0;
  noTop.Throttle = 100;
  noTop.Steer = 192;
  noTop.Physics(tiles);
  EXPECT_EQ(Speed(noTop), 0);
  EXPECT_EQ(noTop.Spin, 0);

  TBaseCar lost;
  lost.CellX = lost.CellY = 5;
  // A NaN velocity is discarded, so the step reads as one from rest: 50 / 89.
  lost.VelocityX = std::nanf("");
  lost.Throttle = 100;
  lost.Physics(tiles);
  EXPECT_TRUE(std::isfinite(lost.VelocityX));
  EXPECT_NEAR(Speed(lost), 50 / 89.0, 1e-6);

  // Off the tile arrays there is no ground to grip.
  TBaseCar outside;
  // Cell (500, 500) lies outside the 20 x 20 tiles.
  outside.CellX = outside.CellY = 500;
  outside.Throttle = 100;
  outside.Physics(tiles);
  EXPECT_EQ(Speed(outside), 0);
}

}  // namespace
