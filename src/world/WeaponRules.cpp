// Firing: the weapon's five-bullet fan and the refire rule; the glow of the
// bullets in flight.
#include "world/ItemObjekts.h"
#include "world/LightRules.h"
#include "world/PlayerObjekt.h"

namespace {

constexpr int kActionFire = 1;
constexpr int kBulletsPerShot = 5;
// Bullets start on an arc this many pixels in front of the weapon.
constexpr double kMuzzleDistance = 10;
constexpr uint16_t kFiredBulletLifetime = 50;
constexpr int32_t kBulletGlowRadius = 4;
constexpr uint32_t kBulletGlowColour = 0xFFFF8080;

}  // namespace

void TWeapon::HandleInput(TActionStates& states, TGameTime time, TSpawnList& spawns) {
  if (states[kActionFire] == 0) return;
  // Too soon after the last shot. A time that has wrapped past midnight lies
  // below LastShot and lets the weapon fire.
  if (time >= LastShot && time - LastShot <= RefireDelay) return;
  LastShot = time;
  const TObjektClass* bulletClass =
      BulletClass != nullptr ? BulletClass : ClassForCode(kBulletCode);
  for (int i = 1; i <= kBulletsPerShot; ++i) {
    std::unique_ptr<TObjekt> made = bulletClass->Create();
    TObjekt& bullet = *made;
    bullet.CellX = CellX;
    bullet.CellY = CellY;
    // Start points at -40 .. +40 degrees, directions at -4 .. +4 degrees.
    const double startAngle = double{Angle} - 60 + 20 * i;
    bullet.OffsetX = static_cast<float>(OffsetX - SinDeg(startAngle) * kMuzzleDistance);
    bullet.OffsetY = static_cast<float>(OffsetY - CosDeg(startAngle) * kMuzzleDistance);
    // A fresh bullet's VelocityY is its speed.
    const double speed = bullet.VelocityY;
    const double flightAngle = double{Angle} - 6 + 2 * i;
    bullet.VelocityX = static_cast<float>(-SinDeg(flightAngle) * speed);
    bullet.VelocityY = static_cast<float>(-CosDeg(flightAngle) * speed);
    bullet.Angle = Angle;
    if (auto* fired = dynamic_cast<TBullet*>(&bullet)) {
      fired->Owner = Owner;
      fired->Lifetime = kFiredBulletLifetime;
    }
    AddSpawn(std::move(made), true, spawns);
  }
}

void TBullet::ApplyLight(TMapTileArray& tiles, double fraction, TRandom&) {
  TLightOrigin origin;
  if (!InterpolatedOrigin(*this, fraction, origin)) return;
  AddRadialLight(tiles, origin, kBulletGlowRadius, kBulletGlowColour);
}
