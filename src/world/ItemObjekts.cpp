// Defaults, records and the simple rules of the item family.
#include "world/ItemObjekts.h"

#include <cmath>

#include "world/PlayerObjekt.h"

// --- TItem ---

TItem::TItem(uint16_t classCode, int32_t recordSize) {
  SetClass(classCode, recordSize);
  Collectable = true;
  Layer = 2;
  Alpha = 255;
  SrcBlend = kBlendSrcAlpha;
  DestBlend = kBlendInvSrcAlpha;
  Replicated = true;
  AddOwnPicture();
}

void TItem::Animate(TGameTime time, TSpawnList&, TRandom&) {
  // Cycles three frames from BaseTexture, changing every 5 time units: times 0 to 4 show
  // BaseTexture, 5 to 9 show BaseTexture + 1, 10 to 14 show BaseTexture + 2, and 15 starts over.
  Texture = static_cast<uint16_t>(BaseTexture + (time / 5) % 3);
  UpdateRenderItem();
}

// One template serves both directions: with a writer it writes the fields, and with a reader it
// fills them. The order of the io calls is therefore the record layout, and every subclass extends
// it by calling its parent's Fields first.
template <typename Self, typename Io>
void TItem::Fields(Self& self, Io& io) {
  HeadFields(self, io);
  ItemBodyFields(self, io);
}
void TItem::WriteFields(TRecordWriter& io) const {
  Fields(*this, io);
}
void TItem::ReadFields(TRecordReader& io) {
  Fields(*this, io);
}

// --- TWeapon ---

TWeapon::TWeapon() : TItem(kWeaponCode, kRecordSize) {
  // The bullet class is looked up by its code once, when the weapon is built.
  BulletClass = ClassForCode(kBulletCode);
}

void TWeapon::Animate(TGameTime, TSpawnList&, TRandom&) {
  UpdateRenderItem();
}
// An empty Physics leaves the weapon's position and velocity unchanged.
void TWeapon::Physics(TMapTileArray&) {}

// --- TBullet ---

TBullet::TBullet() : TItem(kBulletCode, kRecordSize) {
  Collectable = false;
  Texture = BaseTexture = 90;
  Width = Height = 8;
  Mass = 100;
  VelocityY = 8.0f;
  Damping = 0.999f;
  Radius = 1;
  Collides = true;
  Ages = true;
  UpdateRenderItem();
}

void TBullet::HandleInput(TActionStates&, TGameTime, TSpawnList&) {}

// Elapsed counts Age calls. With Lifetime 0 the bullet is queued for removal on its first call,
// since Elapsed becomes 1.
void TBullet::Age(TSpawnList&, TRemovalList& removals, TGameTime) {
  ++Elapsed;
  if (Elapsed >= Lifetime) AddRemoval(*this, removals);
}

void TBullet::Animate(TGameTime, TSpawnList&, TRandom&) {
  UpdateRenderItem();
}

// Two hits land in turn, 5 with second argument 1 and then 1 with second argument 2. The second is
// skipped once the target reports it is destroyed, and both are skipped if it already was. The
// bullet always ends itself.
void TBullet::OnCollide(TObjekt& other, bool& selfDestroyed, bool& otherDestroyed) {
  if (!otherDestroyed) otherDestroyed = other.TakeDamage(5, 1);
  if (!otherDestroyed) otherDestroyed = other.TakeDamage(1, 2);
  selfDestroyed = true;
}

// Bullets never report being destroyed by damage, so a collision between two bullets leaves each
// to end itself.
bool TBullet::TakeDamage(uint16_t, uint8_t) {
  return false;
}

template <typename Self, typename Io>
void TBullet::Fields(Self& self, Io& io) {
  TItem::Fields(self, io);
  // Lifetime and Elapsed follow the TItem fields in the record.
  io(self.Lifetime);
  io(self.Elapsed);
}
void TBullet::WriteFields(TRecordWriter& io) const {
  Fields(*this, io);
}
void TBullet::ReadFields(TRecordReader& io) {
  Fields(*this, io);
}

// --- TParticleSource ---

TParticleSource::TParticleSource() : TItem(kParticleSourceCode, kRecordSize) {
  Collectable = false;
  Layer = 1;
  Texture = BaseTexture = 91;
  Width = Height = 32;
  Mass = 100;
  UpdateRenderItem();
}

void TParticleSource::HandleInput(TActionStates&, TGameTime, TSpawnList&) {}

void TParticleSource::Age(TSpawnList&, TRemovalList& removals, TGameTime) {
  ++Elapsed;
  if (Elapsed >= Lifetime) AddRemoval(*this, removals);
}

template <typename Self, typename Io>
void TParticleSource::Fields(Self& self, Io& io) {
  // The record layout for a particle source is the TItem fields, then these fields in this order.
  // The fields given a bounds constant hand it to io along with the value.
  TItem::Fields(self, io);
  io(self.LightColour);
  io(self.LightRadius, kLightRadiusBounds);
  io(self.BurstCount, kBurstBounds);
  io(self.Interval);
  io(self.ParticleTexture);
  io(self.ParticleWidth);
  io(self.ParticleHeight);
  io(self.ParticleLayer);
  io(self.BaseVelocityX, kBaseVelocityBounds);
  io(self.BaseVelocityY, kBaseVelocityBounds);
  io(self.RandomVelocityX, kRandomVelocityBounds);
  io(self.RandomVelocityY, kRandomVelocityBounds);
  io(self.BaseTurn, kSpinBounds);
  io(self.RandomTurn, kRandomTurnBounds);
  io(self.ParticleDamping, kDampingBounds);
  io(self.ParticleLife, kParticleLifeBounds);
  io(self.ParticleLifeRandom, kParticleLifeBounds);
  io(self.ParticleAnimLoop);
  io(self.ParticleAnimDivider);
  io(self.ParticleAlpha);
  io(self.ParticleSrcBlend);
  io(self.ParticleDestBlend);
  io(self.SpeedScale, kSpeedScaleBounds);
}
void TParticleSource::WriteFields(TRecordWriter& io) const {
  Fields(*this, io);
}
void TParticleSource::ReadFields(TRecordReader& io) {
  Fields(*this, io);
}

// --- TParticle ---

TParticle::TParticle(uint16_t classCode, int32_t recordSize) : TItem(classCode, recordSize) {
  Collectable = false;
  Texture = BaseTexture = 92;
  Width = Height = 8;
  Mass = 100;
  Damping = 0.999f;
  Ages = true;
  // Particles stay local, unlike the items TItem marks as replicated.
  Replicated = false;
  UpdateRenderItem();
}

void TParticle::HandleInput(TActionStates&, TGameTime, TSpawnList&) {}
void TParticle::Animate(TGameTime, TSpawnList&, TRandom&) {}
void TParticle::Physics(TMapTileArray&) {}

void TParticle::Age(TSpawnList&, TRemovalList& removals, TGameTime) {
  ++Elapsed;
  // The last Age call only queues the particle for removal. It does not advance its frame, fade or
  // turn.
  if (Elapsed >= Lifetime) {
    AddRemoval(*this, removals);
  } else {
    // A divider of 0 keeps the texture fixed and avoids dividing by zero.
    if (AnimDivider > 0) {
      // With divider 4 and Elapsed 9, a looping animation shows frame 1 (9 % 4), and a one-shot
      // animation shows frame 2 (9 / 4).
      const int frame = AnimLoop ? Elapsed % AnimDivider : Elapsed / AnimDivider;
      Texture = static_cast<uint16_t>(BaseTexture + frame);
    }
    const int remaining = Lifetime - Elapsed;
    // The particle fades out over its last 10 calls. With MaxAlpha 128 and 5 calls remaining,
    // Alpha is round(128 * 5 / 10) = 64. Remaining is at least 1 here, so Alpha never reaches 0
    // before removal.
    if (remaining < 10) {
      Alpha = static_cast<uint8_t>(std::nearbyint(MaxAlpha * remaining / 10.0));
    } else {
      Alpha = MaxAlpha;
    }
    // The angle grows by Turn on each call, summed in double and then stored back as a float.
    Angle = static_cast<float>(double{Angle} + Turn);
  }
  // Runs on the removal path too, so the render item matches the final state.
  UpdateRenderItem();
}

template <typename Self, typename Io>
void TParticle::Fields(Self& self, Io& io) {
  TItem::Fields(self, io);
  io(self.Turn);
  io(self.AnimLoop);
  io(self.AnimDivider);
  io(self.MaxAlpha);
}
void TParticle::WriteFields(TRecordWriter& io) const {
  Fields(*this, io);
}
void TParticle::ReadFields(TRecordReader& io) {
  Fields(*this, io);
}

// --- TLightParticle ---

TLightParticle::TLightParticle() : TParticle(kLightParticleCode, kRecordSize) {}

void TLightParticle::ApplyLight(TMapTileArray&, double, TRandom&) {}

template <typename Self, typename Io>
void TLightParticle::Fields(Self& self, Io& io) {
  TParticle::Fields(self, io);
  io(self.GlowColour);
  io(self.GlowRadius);
}
void TLightParticle::WriteFields(TRecordWriter& io) const {
  Fields(*this, io);
}
void TLightParticle::ReadFields(TRecordReader& io) {
  Fields(*this, io);
}

// --- TControllable ---

TControllable::TControllable(uint16_t classCode, int32_t recordSize)
    : TItem(classCode, recordSize) {
  // Controllables cannot be picked up, whatever TItem set.
  Collectable = false;
}

template <typename Self, typename Io>
void TControllable::Fields(Self& self, Io& io) {
  TItem::Fields(self, io);
  io(self.Drivable);
  io(self.Occupied);
}
void TControllable::WriteFields(TRecordWriter& io) const {
  Fields(*this, io);
}
void TControllable::ReadFields(TRecordReader& io) {
  Fields(*this, io);
}

// --- TBaseCar ---

TBaseCar::TBaseCar() : TControllable(kBaseCarCode, kRecordSize) {
  Layer = 4;
  Mass = 890;
  Damping = 0.95f;
}

// Cars never age out or react to collisions or damage.
void TBaseCar::Age(TSpawnList&, TRemovalList&, TGameTime) {}
void TBaseCar::ApplyLight(TMapTileArray&, double, TRandom&) {}
void TBaseCar::OnCollide(TObjekt&, bool&, bool&) {}
bool TBaseCar::TakeDamage(uint16_t, uint8_t) {
  return false;
}

// The record order differs from the declaration order: MaxSpeed comes last.
template <typename Self, typename Io>
void TBaseCar::Fields(Self& self, Io& io) {
  TControllable::Fields(self, io);
  io(self.EnginePower);
  io(self.SteerRate);
  io(self.SteerLimit);
  io(self.PedalRate);
  io(self.BrakePower);
  io(self.Steer);
  io(self.Throttle);
  io(self.Brake);
  io(self.Handbrake);
  io(self.MaxSpeed);
}
void TBaseCar::WriteFields(TRecordWriter& io) const {
  Fields(*this, io);
}
void TBaseCar::ReadFields(TRecordReader& io) {
  Fields(*this, io);
  // Only reading clamps the values. Record values can be any byte, so they are brought back into
  // the steering range before HandleInput uses them.
  KeepSteeringInRange();
}

void TBaseCar::KeepSteeringInRange() {
  // The wheel turns in byte arithmetic: straight plus the limit plus one
  // step of the rate must stay within a byte either way, or holding the
  // wheel over wraps it round to the other side.
  if (SteerRate > kSteerRateBounds.High) SteerRate = kSteerRateBounds.High;
  // The limit leaves room for one more step of the rate. With SteerRate 10, SteerLimit is cut to
  // kSteerLimitBounds.High minus 10.
  const int limitRoom = kSteerLimitBounds.High - SteerRate;
  if (SteerLimit > limitRoom) SteerLimit = static_cast<uint8_t>(limitRoom);
  // Steer is held within 128 plus or minus the limit. With limit 40 the range is 88 to 168, so a
  // stored 200 becomes 168.
  const int low = 128 - SteerLimit;
  const int high = 128 + SteerLimit;
  if (Steer < low) Steer = static_cast<uint8_t>(low);
  if (Steer > high) Steer = static_cast<uint8_t>(high);
}
