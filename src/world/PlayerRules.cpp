// What a player does each step with its action states, and the light it
// casts into the frame.
#include <cmath>

#include "world/LightRules.h"
#include "world/PlayerObjekt.h"

namespace {

// Action codes a player reads.
constexpr int kActionTurnLeft = 4;
constexpr int kActionForward = 5;
constexpr int kActionTurnRight = 6;
constexpr int kActionBackward = 7;
constexpr int kActionRun = 10;

constexpr double kWalkStep = 1.0;
constexpr double kRunStep = 2.5;
constexpr float kTurnRate = 5.0f;
// Below this a player counts as standing.
constexpr double kRestSpeed = 0.01;
constexpr uint32_t kBackwardFrameSteps = 15;
constexpr int32_t kGlowRadius = 4;
constexpr uint32_t kWhite = 0xFFFFFFFF;

bool Pressed(const TActionStates& states, int action) {
  return states[action] != 0;
}

}  // namespace

void TPlayer::HandleInput(TActionStates& states, TGameTime time, TSpawnList& spawns) {
  double speed = std::sqrt(double{VelocityX} * VelocityX + double{VelocityY} * VelocityY);
  // A damaged record may carry no number at all; such a player starts at rest.
  if (!(speed >= kRestSpeed)) {
    VelocityX = VelocityY = 0;
    speed = 0;
  }

  double step = kWalkStep;
  if (Pressed(states, kActionRun)) {
    if (Stamina > 0) {
      step = kRunStep;
      --Stamina;
    }
  } else {
    // Counted in int so that a full byte cannot wrap to 0.
    const int refilled = Stamina + 1;
    Stamina = static_cast<uint8_t>(refilled > MaxStamina ? MaxStamina : refilled);
  }

  Spin = 0;
  if (Pressed(states, kActionTurnLeft)) Spin += kTurnRate;
  if (Pressed(states, kActionTurnRight)) Spin -= kTurnRate;

  const auto nextWalkFrame = [this] {
    Texture = static_cast<uint16_t>(Texture + 1);
    if (Texture > BaseTexture + 8) Texture = static_cast<uint16_t>(BaseTexture + 1);
  };
  const bool forward = Pressed(states, kActionForward);
  const bool backward = Pressed(states, kActionBackward);
  if (forward) {
    speed += step;
    // A new frame every second step walking, every step running.
    const auto frameSteps = static_cast<uint32_t>(std::nearbyint(2.0 / step));
    if (time % frameSteps == 0) nextWalkFrame();
  }
  if (backward) {
    speed -= step;
    if (time % kBackwardFrameSteps == 0) nextWalkFrame();
  }
  if (!forward && !backward) Texture = BaseTexture;

  // Along the heading; a negative speed walks backwards.
  const double velocityX = -SinDeg(Angle) * speed * Damping;
  const double velocityY = -CosDeg(Angle) * speed * Damping;
  const bool finite = std::isfinite(velocityX) && std::isfinite(velocityY);
  VelocityX = finite ? static_cast<float>(velocityX) : 0.0f;
  VelocityY = finite ? static_cast<float>(velocityY) : 0.0f;
  if (HasMotion() && !InMovingList) WantsToMove = true;

  const auto carry = [&](TObjekt& carried) {
    carried.CellX = CellX;
    carried.CellY = CellY;
    carried.OffsetX = OffsetX;
    carried.OffsetY = OffsetY;
    carried.Angle = Angle;
    carried.HandleInput(states, time, spawns);
  };
  if (Weapon) carry(*Weapon);
  if (TObjekt* held = HeldItem.Get()) carry(*held);
  if (TObjekt* vehicle = Vehicle.Get()) vehicle->HandleInput(states, time, spawns);

  UpdateRenderItem();
}

void TPlayer::ApplyLight(TMapTileArray& tiles, double fraction, TRandom&) {
  TLightOrigin origin;
  if (!InterpolatedOrigin(*this, fraction, origin)) return;
  AddBeamLight(tiles, origin, double{Angle} + double{Spin} * fraction);
  AddRadialLight(tiles, origin, kGlowRadius, kWhite);
}
