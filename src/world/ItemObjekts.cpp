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
  Texture = static_cast<uint16_t>(BaseTexture + (time / 5) % 3);
  UpdateRenderItem();
}

void TItem::WriteFields(TWriteBuffer buffer, int32_t& position) const {
  WriteHead(buffer, position);
  WriteItemBody(buffer, position);
}

void TItem::ReadFields(TReadBuffer buffer, int32_t& position) {
  ReadHeadAfterCode(buffer, position);
  ReadItemBody(buffer, position);
}

// --- TWeapon ---

TWeapon::TWeapon() : TItem(kWeaponCode, kRecordSize) {
  BulletClass = ClassForCode(kBulletCode);
}

void TWeapon::Animate(TGameTime, TSpawnList&, TRandom&) {
  UpdateRenderItem();
}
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

void TBullet::Age(TSpawnList&, TRemovalList& removals, TGameTime) {
  ++Elapsed;
  if (Elapsed >= Lifetime) AddRemoval(*this, removals);
}

void TBullet::Animate(TGameTime, TSpawnList&, TRandom&) {
  UpdateRenderItem();
}

void TBullet::OnCollide(TObjekt& other, bool& selfDestroyed, bool& otherDestroyed) {
  if (!otherDestroyed) otherDestroyed = other.TakeDamage(5, 1);
  if (!otherDestroyed) otherDestroyed = other.TakeDamage(1, 2);
  selfDestroyed = true;
}

bool TBullet::TakeDamage(uint16_t, uint8_t) {
  return false;
}

void TBullet::WriteFields(TWriteBuffer buffer, int32_t& position) const {
  TItem::WriteFields(buffer, position);
  WriteWord(buffer, position, Lifetime);
  WriteWord(buffer, position, Elapsed);
}

void TBullet::ReadFields(TReadBuffer buffer, int32_t& position) {
  TItem::ReadFields(buffer, position);
  ReadWord(buffer, position, Lifetime);
  ReadWord(buffer, position, Elapsed);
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

void TParticleSource::WriteFields(TWriteBuffer buffer, int32_t& position) const {
  TItem::WriteFields(buffer, position);
  WriteLong(buffer, position, LightColour);
  WriteByte(buffer, position, LightRadius);
  WriteWord(buffer, position, BurstCount);
  WriteWord(buffer, position, Interval);
  WriteWord(buffer, position, ParticleTexture);
  WriteByte(buffer, position, ParticleWidth);
  WriteByte(buffer, position, ParticleHeight);
  WriteByte(buffer, position, ParticleLayer);
  WriteSingle(buffer, position, BaseVelocityX);
  WriteSingle(buffer, position, BaseVelocityY);
  WriteSingle(buffer, position, RandomVelocityX);
  WriteSingle(buffer, position, RandomVelocityY);
  WriteSingle(buffer, position, BaseTurn);
  WriteSingle(buffer, position, RandomTurn);
  WriteSingle(buffer, position, ParticleDamping);
  WriteWord(buffer, position, ParticleLife);
  WriteWord(buffer, position, ParticleLifeRandom);
  WriteBool(buffer, position, ParticleAnimLoop);
  WriteByte(buffer, position, ParticleAnimDivider);
  WriteByte(buffer, position, ParticleAlpha);
  WriteByte(buffer, position, ParticleSrcBlend);
  WriteByte(buffer, position, ParticleDestBlend);
  WriteSingle(buffer, position, SpeedScale);
}

void TParticleSource::ReadFields(TReadBuffer buffer, int32_t& position) {
  TItem::ReadFields(buffer, position);
  ReadLong(buffer, position, LightColour);
  ReadByte(buffer, position, LightRadius);
  ReadWord(buffer, position, BurstCount);
  ReadWord(buffer, position, Interval);
  ReadWord(buffer, position, ParticleTexture);
  ReadByte(buffer, position, ParticleWidth);
  ReadByte(buffer, position, ParticleHeight);
  ReadByte(buffer, position, ParticleLayer);
  ReadSingle(buffer, position, BaseVelocityX);
  ReadSingle(buffer, position, BaseVelocityY);
  ReadSingle(buffer, position, RandomVelocityX);
  ReadSingle(buffer, position, RandomVelocityY);
  ReadSingle(buffer, position, BaseTurn);
  ReadSingle(buffer, position, RandomTurn);
  ReadSingle(buffer, position, ParticleDamping);
  ReadWord(buffer, position, ParticleLife);
  ReadWord(buffer, position, ParticleLifeRandom);
  ReadBool(buffer, position, ParticleAnimLoop);
  ReadByte(buffer, position, ParticleAnimDivider);
  ReadByte(buffer, position, ParticleAlpha);
  ReadByte(buffer, position, ParticleSrcBlend);
  ReadByte(buffer, position, ParticleDestBlend);
  ReadSingle(buffer, position, SpeedScale);
}

// --- TParticle ---

TParticle::TParticle(uint16_t classCode, int32_t recordSize) : TItem(classCode, recordSize) {
  Collectable = false;
  Texture = BaseTexture = 92;
  Width = Height = 8;
  Mass = 100;
  Damping = 0.999f;
  Ages = true;
  Replicated = false;
  UpdateRenderItem();
}

void TParticle::HandleInput(TActionStates&, TGameTime, TSpawnList&) {}
void TParticle::Animate(TGameTime, TSpawnList&, TRandom&) {}
void TParticle::Physics(TMapTileArray&) {}

void TParticle::Age(TSpawnList&, TRemovalList& removals, TGameTime) {
  ++Elapsed;
  if (Elapsed >= Lifetime) {
    AddRemoval(*this, removals);
  } else {
    if (AnimDivider > 0) {
      const int frame = AnimLoop ? Elapsed % AnimDivider : Elapsed / AnimDivider;
      Texture = static_cast<uint16_t>(BaseTexture + frame);
    }
    const int remaining = Lifetime - Elapsed;
    if (remaining < 10) {
      Alpha = static_cast<uint8_t>(std::nearbyint(MaxAlpha * remaining / 10.0));
    } else {
      Alpha = MaxAlpha;
    }
    Angle = static_cast<float>(double{Angle} + Turn);
  }
  UpdateRenderItem();
}

void TParticle::WriteFields(TWriteBuffer buffer, int32_t& position) const {
  TItem::WriteFields(buffer, position);
  WriteSingle(buffer, position, Turn);
  WriteBool(buffer, position, AnimLoop);
  WriteByte(buffer, position, AnimDivider);
  WriteByte(buffer, position, MaxAlpha);
}

void TParticle::ReadFields(TReadBuffer buffer, int32_t& position) {
  TItem::ReadFields(buffer, position);
  ReadSingle(buffer, position, Turn);
  ReadBool(buffer, position, AnimLoop);
  ReadByte(buffer, position, AnimDivider);
  ReadByte(buffer, position, MaxAlpha);
}

// --- TLightParticle ---

TLightParticle::TLightParticle() : TParticle(kLightParticleCode, kRecordSize) {}

void TLightParticle::ApplyLight(TMapTileArray&, double, TRandom&) {}

void TLightParticle::WriteFields(TWriteBuffer buffer, int32_t& position) const {
  TParticle::WriteFields(buffer, position);
  WriteLong(buffer, position, GlowColour);
  WriteByte(buffer, position, GlowRadius);
}

void TLightParticle::ReadFields(TReadBuffer buffer, int32_t& position) {
  TParticle::ReadFields(buffer, position);
  ReadLong(buffer, position, GlowColour);
  ReadByte(buffer, position, GlowRadius);
}

// --- TControllable ---

TControllable::TControllable(uint16_t classCode, int32_t recordSize)
    : TItem(classCode, recordSize) {
  Collectable = false;
}

void TControllable::WriteFields(TWriteBuffer buffer, int32_t& position) const {
  TItem::WriteFields(buffer, position);
  WriteBool(buffer, position, Drivable);
  WriteBool(buffer, position, Occupied);
}

void TControllable::ReadFields(TReadBuffer buffer, int32_t& position) {
  TItem::ReadFields(buffer, position);
  ReadBool(buffer, position, Drivable);
  ReadBool(buffer, position, Occupied);
}

// --- TBaseCar ---

TBaseCar::TBaseCar() : TControllable(kBaseCarCode, kRecordSize) {
  Layer = 4;
  Mass = 890;
  Damping = 0.95f;
}

void TBaseCar::Age(TSpawnList&, TRemovalList&, TGameTime) {}
void TBaseCar::ApplyLight(TMapTileArray&, double, TRandom&) {}
void TBaseCar::OnCollide(TObjekt&, bool&, bool&) {}
bool TBaseCar::TakeDamage(uint16_t, uint8_t) {
  return false;
}

// The record order differs from the declaration order: MaxSpeed comes last.
void TBaseCar::WriteFields(TWriteBuffer buffer, int32_t& position) const {
  TControllable::WriteFields(buffer, position);
  WriteWord(buffer, position, EnginePower);
  WriteByte(buffer, position, SteerRate);
  WriteByte(buffer, position, SteerLimit);
  WriteByte(buffer, position, PedalRate);
  WriteByte(buffer, position, BrakePower);
  WriteByte(buffer, position, Steer);
  WriteByte(buffer, position, Throttle);
  WriteByte(buffer, position, Brake);
  WriteBool(buffer, position, Handbrake);
  WriteByte(buffer, position, MaxSpeed);
}

void TBaseCar::ReadFields(TReadBuffer buffer, int32_t& position) {
  TControllable::ReadFields(buffer, position);
  ReadWord(buffer, position, EnginePower);
  ReadByte(buffer, position, SteerRate);
  ReadByte(buffer, position, SteerLimit);
  ReadByte(buffer, position, PedalRate);
  ReadByte(buffer, position, BrakePower);
  ReadByte(buffer, position, Steer);
  ReadByte(buffer, position, Throttle);
  ReadByte(buffer, position, Brake);
  ReadBool(buffer, position, Handbrake);
  ReadByte(buffer, position, MaxSpeed);
}
