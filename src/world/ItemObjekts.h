// Map items and everything derived from them: weapons, bullets, particle
// emitters, particles and the steerable car.
#pragma once

#include "world/ObjektCore.h"

class TPlayer;

// Class codes and record sizes of the item family.
inline constexpr uint16_t kItemCode = 2;
inline constexpr uint16_t kWeaponCode = 4;
inline constexpr uint16_t kBulletCode = 5;
inline constexpr uint16_t kParticleSourceCode = 6;
inline constexpr uint16_t kParticleCode = 7;
inline constexpr uint16_t kLightParticleCode = 8;
inline constexpr uint16_t kControllableCode = 9;
inline constexpr uint16_t kBaseCarCode = 10;

// Particles and light particles: the short-lived objects a map caps.
inline bool IsParticle(const TObjekt& object) {
  return object.ClassCode == kParticleCode || object.ClassCode == kLightParticleCode;
}

// A static map decoration with a three-frame animation.
class TItem : public TObjekt {
 public:
  static constexpr int32_t kRecordSize = 82;
  TItem() : TItem(kItemCode, kRecordSize) {}

  // Texture := BaseTexture + ((time div 5) mod 3).
  void Animate(TGameTime time, TSpawnList& spawns, TRandom& random) override;

 protected:
  TItem(uint16_t classCode, int32_t recordSize);
  int32_t RecordBytes() const override { return kRecordSize; }
  void WriteFields(TRecordWriter& io) const override;
  void ReadFields(TRecordReader& io) override;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io);
};

// The weapon a player carries; its record is the item record.
class TWeapon : public TItem {
 public:
  TWeapon();

  // With fire pressed and the refire delay over: five bullets in a fan.
  void HandleInput(TActionStates& states, TGameTime time, TSpawnList& spawns) override;
  void Animate(TGameTime time, TSpawnList& spawns, TRandom& random) override;
  void Physics(TMapTileArray& tiles) override;

  TPlayer* Owner = nullptr;  // the carrying player, which owns the weapon
  const TObjektClass* BulletClass = nullptr;
  uint16_t RefireDelay = 0;
  uint32_t LastShot = 0;
};

class TBullet : public TItem {
 public:
  static constexpr int32_t kRecordSize = 86;
  TBullet();

  void HandleInput(TActionStates& states, TGameTime time, TSpawnList& spawns) override;
  // Elapsed += 1; at Lifetime the bullet asks to be removed.
  void Age(TSpawnList& spawns, TRemovalList& removals, TGameTime time) override;
  // A reddish glow four cells round.
  void ApplyLight(TMapTileArray& tiles, double fraction, TRandom& random) override;
  void Animate(TGameTime time, TSpawnList& spawns, TRandom& random) override;
  // Takes 5 and then 1 hit point from the other object and destroys itself.
  void OnCollide(TObjekt& other, bool& selfDestroyed, bool& otherDestroyed) override;
  bool TakeDamage(uint16_t amount, uint8_t kind) override;

  TObjektRef<TPlayer> Owner;  // the shooter; not stored
  uint16_t Lifetime = 100;
  uint16_t Elapsed = 0;

 protected:
  int32_t RecordBytes() const override { return kRecordSize; }
  void WriteFields(TRecordWriter& io) const override;
  void ReadFields(TRecordReader& io) override;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io);
};

class TParticleSource : public TItem {
 public:
  static constexpr int32_t kRecordSize = 137;
  // What an emitter's record may ask (a map's or a host's): with these, the
  // worst emitter keeps a step smooth. A light visits (2 x radius + 1)^2
  // tiles every frame; the lifetimes stay far from wrapping a word when
  // added; speeds stay below the map's bound even at the largest scale.
  static constexpr TFieldBounds<uint8_t> kLightRadiusBounds{0, 16};
  static constexpr TFieldBounds<uint16_t> kBurstBounds{0, 32};
  static constexpr TFieldBounds<uint16_t> kParticleLifeBounds{0, 4000};
  static constexpr TFieldBounds<float> kBaseVelocityBounds{-32.0f, 32.0f};
  static constexpr TFieldBounds<float> kRandomVelocityBounds{-64.0f, 64.0f};
  static constexpr TFieldBounds<float> kRandomTurnBounds{-720.0f, 720.0f};
  static constexpr TFieldBounds<float> kSpeedScaleBounds{-2.5f, 2.5f};
  TParticleSource();

  void HandleInput(TActionStates& states, TGameTime time, TSpawnList& spawns) override;
  // Elapsed += 1; at Lifetime the emitter asks to be removed.
  void Age(TSpawnList& spawns, TRemovalList& removals, TGameTime time) override;
  // Light in LightColour whose strength wanders a little every drawn frame.
  void ApplyLight(TMapTileArray& tiles, double fraction, TRandom& random) override;
  // Sends out BurstCount particles at game times divisible by Interval.
  void Animate(TGameTime time, TSpawnList& spawns, TRandom& random) override;

  uint32_t LightColour = 0;
  uint8_t LightRadius = 0;
  uint16_t Lifetime = 0;  // not stored
  uint16_t Elapsed = 0;   // not stored
  uint16_t BurstCount = 1;
  uint16_t Interval = 1;
  uint16_t ParticleTexture = 92;
  uint8_t ParticleWidth = 8;
  uint8_t ParticleHeight = 8;
  uint8_t ParticleLayer = 2;
  float BaseVelocityX = 0;
  float BaseVelocityY = 0;
  float RandomVelocityX = 0;
  float RandomVelocityY = 0;
  float BaseTurn = 0;
  float RandomTurn = 0;
  float ParticleDamping = 0.999f;
  uint16_t ParticleLife = 100;
  uint16_t ParticleLifeRandom = 0;
  bool ParticleAnimLoop = false;
  uint8_t ParticleAnimDivider = 1;
  uint8_t ParticleAlpha = 64;
  uint8_t ParticleSrcBlend = kBlendSrcAlpha;
  uint8_t ParticleDestBlend = kBlendOne;
  float SpeedScale = 1.0f;
  int32_t Flicker = 0;  // not stored

 protected:
  int32_t RecordBytes() const override { return kRecordSize; }
  void WriteFields(TRecordWriter& io) const override;
  void ReadFields(TRecordReader& io) override;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io);
};

class TParticle : public TItem {
 public:
  static constexpr int32_t kRecordSize = 89;
  TParticle() : TParticle(kParticleCode, kRecordSize) {}

  void HandleInput(TActionStates& states, TGameTime time, TSpawnList& spawns) override;
  // Animation frame, fading over the last steps, turning, and removal at Lifetime.
  void Age(TSpawnList& spawns, TRemovalList& removals, TGameTime time) override;
  void Animate(TGameTime time, TSpawnList& spawns, TRandom& random) override;
  void Physics(TMapTileArray& tiles) override;

  uint16_t Lifetime = 100;  // not stored
  uint16_t Elapsed = 0;     // not stored
  float Turn = 0;
  bool AnimLoop = false;
  uint8_t AnimDivider = 0;
  uint8_t MaxAlpha = 255;

 protected:
  TParticle(uint16_t classCode, int32_t recordSize);
  int32_t RecordBytes() const override { return kRecordSize; }
  void WriteFields(TRecordWriter& io) const override;
  void ReadFields(TRecordReader& io) override;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io);
};

// A particle with two extra stored fields; it casts no light.
class TLightParticle : public TParticle {
 public:
  static constexpr int32_t kRecordSize = 94;
  TLightParticle();

  void ApplyLight(TMapTileArray& tiles, double fraction, TRandom& random) override;

  uint32_t GlowColour = 0;
  uint8_t GlowRadius = 4;

 protected:
  int32_t RecordBytes() const override { return kRecordSize; }
  void WriteFields(TRecordWriter& io) const override;
  void ReadFields(TRecordReader& io) override;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io);
};

// Base of objects a player's actions can steer.
class TControllable : public TItem {
 public:
  static constexpr int32_t kRecordSize = 84;
  TControllable() : TControllable(kControllableCode, kRecordSize) {}

  bool Drivable = true;
  bool Occupied = false;

 protected:
  TControllable(uint16_t classCode, int32_t recordSize);
  int32_t RecordBytes() const override { return kRecordSize; }
  void WriteFields(TRecordWriter& io) const override;
  void ReadFields(TRecordReader& io) override;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io);
};

class TBaseCar : public TControllable {
 public:
  static constexpr int32_t kRecordSize = 95;
  // What a car's record may ask of the wheel: the rate a step and the limit
  // either side of straight (128) together stay within a byte, so that the
  // wheel never wraps round; a Steer outside the limit is brought to it.
  static constexpr TFieldBounds<uint8_t> kSteerRateBounds{0, 64};
  static constexpr TFieldBounds<uint8_t> kSteerLimitBounds{0, 127};
  TBaseCar();

  // Steering, accelerator, brake and handbrake, all returning to rest when
  // released.
  void HandleInput(TActionStates& states, TGameTime time, TSpawnList& spawns) override;
  // Drive against resistance on the grip of the tile below, then the new
  // velocity along the heading (or the old one, dying away, on the handbrake).
  void Physics(TMapTileArray& tiles) override;
  // Skid marks while sliding on the handbrake, exhaust smoke every step.
  void Animate(TGameTime time, TSpawnList& spawns, TRandom& random) override;
  void Age(TSpawnList& spawns, TRemovalList& removals, TGameTime time) override;
  void ApplyLight(TMapTileArray& tiles, double fraction, TRandom& random) override;
  void OnCollide(TObjekt& other, bool& selfDestroyed, bool& otherDestroyed) override;
  bool TakeDamage(uint16_t amount, uint8_t kind) override;

  uint16_t EnginePower = 50;
  uint8_t MaxSpeed = 18;
  uint8_t SteerRate = 15;
  uint8_t SteerLimit = 64;
  uint8_t PedalRate = 30;
  uint8_t BrakePower = 30;
  uint8_t Steer = 128;
  uint8_t Throttle = 0;
  uint8_t Brake = 0;
  bool Handbrake = false;

 protected:
  void KeepSteeringInRange();
  int32_t RecordBytes() const override { return kRecordSize; }
  void WriteFields(TRecordWriter& io) const override;
  void ReadFields(TRecordReader& io) override;
  template <typename Self, typename Io>
  static void Fields(Self& self, Io& io);
};
