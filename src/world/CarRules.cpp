// The car: pedals and steering with byte arithmetic, the motion rule on the
// grip of the ground, skid marks and exhaust.
#include <cmath>
#include <numbers>

#include "world/ItemObjekts.h"
#include "world/LightRules.h"

namespace {

constexpr int kActionLeft = 4;
constexpr int kActionThrottle = 5;
constexpr int kActionRight = 6;
constexpr int kActionBrake = 7;
constexpr int kActionHandbrake = 10;

constexpr uint8_t kStraight = 128;
constexpr uint8_t kPedalMax = 100;
constexpr double kHandbrakeSlide = 0.94;
constexpr double kSkidSpeed = 1.0;
// Below these a car is at rest (as a player is below its rest speed): the
// resistance alone only ever shrinks the speed towards zero, down to the
// smallest float, and a car that never reaches zero never leaves the moving
// list.
constexpr double kRestSpeed = 0.01;
constexpr double kRestSpin = 0.01;

uint8_t Byte(int value) {
  return static_cast<uint8_t>(value);
}

// A pedal rises by the rate while pressed (as a byte, capped at 100) and
// falls by a quarter of it, rounded half to even, when released.
uint8_t MovePedal(uint8_t pedal, bool pressed, uint8_t rate) {
  if (pressed) {
    const uint8_t raised = Byte(pedal + rate);
    return raised > kPedalMax ? kPedalMax : raised;
  }
  const double lowered = pedal - rate / 4.0;
  if (lowered < 0) return 0;
  return static_cast<uint8_t>(std::nearbyint(lowered));
}

// A particle laid by the car, with what skid marks and exhaust share.
std::unique_ptr<TParticle> CarParticle(const TBaseCar& car, double angle, double distance) {
  auto particle = std::make_unique<TParticle>();
  particle->CellX = car.CellX;
  particle->CellY = car.CellY;
  particle->OffsetX = static_cast<float>(car.OffsetX + SinDeg(angle) * distance);
  particle->OffsetY = static_cast<float>(car.OffsetY + CosDeg(angle) * distance);
  particle->Elapsed = 0;
  particle->AnimLoop = false;
  return particle;
}

}  // namespace

void TBaseCar::HandleInput(TActionStates& states, TGameTime, TSpawnList&) {
  // Every sum is a byte before it is compared, limits included.
  const bool left = states[kActionLeft] != 0;
  const bool right = states[kActionRight] != 0;
  if (left) {
    Steer = Byte(Steer + SteerRate);
    if (Steer > Byte(kStraight + SteerLimit)) Steer = Byte(kStraight + SteerLimit);
  }
  if (right) {
    Steer = Byte(Steer - SteerRate);
    if (Steer < Byte(kStraight - SteerLimit)) Steer = Byte(kStraight - SteerLimit);
  }
  if (!left && !right) {
    if (Steer < kStraight) {
      Steer = Byte(Steer + SteerRate);
      if (Steer > kStraight) Steer = kStraight;
    } else {
      Steer = Byte(Steer - SteerRate);
      if (Steer < kStraight) Steer = kStraight;
    }
  }
  Throttle = MovePedal(Throttle, states[kActionThrottle] != 0, PedalRate);
  Brake = MovePedal(Brake, states[kActionBrake] != 0, PedalRate);
  Handbrake = states[kActionHandbrake] != 0;
  if (Throttle != 0 && !InMovingList) WantsToMove = true;
}

void TBaseCar::Physics(TMapTileArray& tiles) {
  double v = std::sqrt(double{VelocityX} * VelocityX + double{VelocityY} * VelocityY);
  // A damaged record's velocity that is no number starts the car at rest.
  if (!std::isfinite(v)) v = 0;
  const TMapTile* ground = tiles.At(CellX, CellY);
  const double grip = ground != nullptr ? ground->Grip : 0;
  // A car without mass has no engine to speak of (and no division by zero).
  const double drive =
      Mass > 0 ? EnginePower / (Mass / 10.0) * (Throttle / 100.0) * (grip / 100.0) : 0;
  const double resistance =
      v * v * Mass / 1'000'000.0 + v * Mass / 100'000.0 + (Brake / 100.0) * (BrakePower / 200.0);
  v = v + drive - resistance;
  if (v < 0) v = 0;
  if (v > MaxSpeed) v = MaxSpeed;

  // The steering deflection in radians, added to a spin counted in degrees:
  // that is how this car has always handled.
  const double steer = (Steer - 128) / 128.0 * 90.0 * std::numbers::pi / 180.0;
  double spin = double{Spin} + steer;
  const double speedShare = MaxSpeed > 0 ? v / MaxSpeed : 0;
  if (!std::isfinite(spin)) spin = 0;
  spin = speedShare < 0.3 ? steer * v : spin * 0.8;

  if (std::fabs(spin) < kRestSpin) spin = 0;
  Spin = static_cast<float>(spin);

  if (Handbrake) {
    // Sliding on in the old direction; the engine's speed is not applied.
    VelocityX = static_cast<float>(VelocityX * kHandbrakeSlide);
    VelocityY = static_cast<float>(VelocityY * kHandbrakeSlide);
  } else {
    VelocityX = static_cast<float>(SinDeg(double{Angle} - 180) * v);
    VelocityY = static_cast<float>(CosDeg(double{Angle} - 180) * v);
  }
  const double moved = std::hypot(double{VelocityX}, double{VelocityY});
  if (!(moved >= kRestSpeed) || !std::isfinite(moved)) VelocityX = VelocityY = 0;
}

void TBaseCar::Animate(TGameTime, TSpawnList& spawns, TRandom& random) {
  UpdateRenderItem();
  const double v = std::sqrt(double{VelocityX} * VelocityX + double{VelocityY} * VelocityY);
  if (Handbrake && v > kSkidSpeed) {
    // Two tyre marks about 23.4 pixels behind, either side of the axis.
    static const double kWheelDistance = std::sqrt(548.0);
    for (const double side : {15.0, -15.0}) {
      auto mark = CarParticle(*this, double{Angle} + side, kWheelDistance);
      mark->Layer = 1;
      mark->Angle = Angle;
      mark->BaseTexture = mark->Texture = 97;
      mark->Turn = 0;
      mark->Lifetime = 500;
      mark->AnimDivider = 0;
      mark->Alpha = mark->MaxAlpha = 128;
      mark->UpdateRenderItem();
      AddSpawn(std::move(mark), false, spawns);
    }
  }
  // One puff from the exhaust pipe, about 29.1 pixels behind, every call.
  static const double kExhaustDistance = std::sqrt(848.0);
  auto puff = CarParticle(*this, double{Angle} + 10, kExhaustDistance);
  puff->Layer = 2;
  puff->Angle = 0;
  puff->VelocityX = static_cast<float>(random.Random(200) / 1000.0 - 0.1);
  puff->VelocityY = static_cast<float>(random.Random(200) / 1000.0 - 0.1);
  puff->BaseTexture = puff->Texture = 479;
  puff->Turn = static_cast<float>(random.Random(6000) / 1000.0 - 3);
  puff->Lifetime = 40;
  puff->AnimDivider = 1;
  puff->Alpha = puff->MaxAlpha = 16;
  puff->UpdateRenderItem();
  AddSpawn(std::move(puff), false, spawns);
}
