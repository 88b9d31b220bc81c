// What a record may ask of this program: places, motion and headings that are
// no numbers or far out of range, and emitter and car settings that would
// stall a step or turn a wheel round, are brought into range as they are
// read, from a map file and a datagram alike (both read through ReadRecord).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "world/ObjectU.h"
#include "world/WorldU.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

Bytes Written(const TObjekt& object) {
  Bytes buffer(static_cast<size_t>(object.RecordSize));
  int32_t position = 0;
  EXPECT_TRUE(object.WriteRecord(buffer, position));
  return buffer;
}

void PutSingle(Bytes& record, size_t offset, float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

void PutWord(Bytes& record, size_t offset, uint16_t value) {
  record[offset] = static_cast<uint8_t>(value);
  record[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Reads as a map file or a datagram does: after the class code, except for
// a player, which reads its own.
std::unique_ptr<TObjekt> ReadAs(uint16_t code, const Bytes& record) {
  std::unique_ptr<TObjekt> object = ClassForCode(code)->Create();
  int32_t position = code == kPlayerCode ? 0 : 2;
  EXPECT_TRUE(object->ReadRecord(record, position));
  EXPECT_EQ(position, object->RecordSize);
  return object;
}

// Offsets of the place and motion singles in item records and in the player
// record (which has no velocity or spin).
struct MotionOffsets {
  uint16_t code;
  int offsetX, offsetY, velocityX, velocityY, spin, angle, damping;
};
constexpr MotionOffsets kItemMotion{0, 46, 50, 54, 58, 62, 66, 74};
constexpr MotionOffsets kPlayerMotion{kPlayerCode, 46, 50, -1, -1, -1, 54, 62};

void ExpectPlaceInRange(const TObjekt& o, const std::string& what) {
  for (const float value : {o.OffsetX, o.OffsetY}) {
    EXPECT_TRUE(std::isfinite(value)) << what;
    EXPECT_LE(std::fabs(value), kOffsetBounds.High) << what;
  }
  for (const float value : {o.VelocityX, o.VelocityY}) {
    EXPECT_TRUE(std::isfinite(value)) << what;
    EXPECT_LE(std::fabs(value), kVelocityBounds.High) << what;
  }
  EXPECT_TRUE(std::isfinite(o.Spin)) << what;
  EXPECT_LE(std::fabs(o.Spin), kSpinBounds.High) << what;
  EXPECT_TRUE(std::isfinite(o.Angle)) << what;
  EXPECT_GE(o.Angle, -360.0f) << what;
  EXPECT_LT(o.Angle, 720.0f) << what;
  EXPECT_TRUE(std::isfinite(o.Damping)) << what;
  EXPECT_LE(std::fabs(o.Damping), kDampingBounds.High) << what;
}

TEST(RecordBounds, PlaceMotionAndHeadingAreBroughtIntoRangeForEveryMapClass) {
  const float hostile[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 3e9f, -70000.0f};
  for (uint16_t code : {uint16_t{1}, uint16_t{2}, uint16_t{4}, uint16_t{5}, uint16_t{6},
                        uint16_t{7}, uint16_t{8}, uint16_t{9}, uint16_t{10}}) {
    MotionOffsets at = code == kPlayerCode ? kPlayerMotion : kItemMotion;
    const Bytes clean = Written(*ClassForCode(code)->Create());
    for (const float value : hostile) {
      const std::string what = "class " + std::to_string(code) + ", value " + std::to_string(value);
      Bytes record = clean;
      for (int offset :
           {at.offsetX, at.offsetY, at.velocityX, at.velocityY, at.spin, at.angle, at.damping}) {
        if (offset >= 0) PutSingle(record, static_cast<size_t>(offset), value);
      }
      const auto object = ReadAs(code, record);
      ExpectPlaceInRange(*object, what);
      // What is read stays as read: writing and reading again changes nothing.
      const Bytes again = Written(*object);
      EXPECT_EQ(Written(*ReadAs(code, again)), again) << what;
    }
  }
}

TEST(RecordBounds, ValuesInRangeAreReadBitForBit) {
  struct Case {
    int offset;
    float value;
  };
  // Offsets, speeds, spin and heading a game in play writes.
  const Case cases[] = {{46, -16.0f},  {50, 15.99f}, {54, -255.5f}, {58, 18.0f},
                        {62, -359.0f}, {66, 359.5f}, {66, -90.0f},  {66, 540.0f},
                        {74, 0.999f},  {46, -0.0f},  {54, 1e-40f}};
  for (const Case& c : cases) {
    Bytes record = Written(TBaseCar());
    PutSingle(record, static_cast<size_t>(c.offset), c.value);
    const auto car = ReadAs(kBaseCarCode, record);
    EXPECT_EQ(Written(*car), record) << "offset " << c.offset << " value " << c.value;
  }
}

TEST(RecordBounds, HeadingsFarOutOfRangeKeepTheirDirection) {
  const struct {
    float stored;
    float read;
  } cases[] = {{3690.0f, 90.0f}, {-3690.0f, 270.0f}, {720.0f, 0.0f}, {kNaN, 0.0f}, {kInf, 0.0f}};
  for (const auto& c : cases) {
    Bytes record = Written(TItem());
    PutSingle(record, 66, c.stored);
    EXPECT_FLOAT_EQ(ReadAs(kItemCode, record)->Angle, c.read) << c.stored;
  }
}

// ---------------------------------------------------------------- emitters

// The worst emitter a map or a host can send: every count, lifetime and
// radius at its largest, every float at infinity or no number.
Bytes WorstEmitterRecord() {
  Bytes record = Written(TParticleSource());
  record[86] = 255;               // LightRadius
  PutWord(record, 87, 65535);     // BurstCount
  PutWord(record, 89, 1);         // Interval
  PutSingle(record, 96, kInf);    // BaseVelocityX
  PutSingle(record, 100, -kInf);  // BaseVelocityY
  PutSingle(record, 104, 3e38f);  // RandomVelocityX
  PutSingle(record, 108, kNaN);   // RandomVelocityY
  PutSingle(record, 112, kNaN);   // BaseTurn
  PutSingle(record, 116, kInf);   // RandomTurn
  PutSingle(record, 120, 1e30f);  // ParticleDamping
  PutWord(record, 124, 65000);    // ParticleLife
  PutWord(record, 126, 65535);    // ParticleLifeRandom
  PutSingle(record, 133, 1e30f);  // SpeedScale
  return record;
}

TEST(RecordBounds, TheWorstEmitterRecordIsReadWithinTheEmitterBounds) {
  const auto object = ReadAs(kParticleSourceCode, WorstEmitterRecord());
  const auto& e = static_cast<const TParticleSource&>(*object);
  EXPECT_EQ(e.LightRadius, TParticleSource::kLightRadiusBounds.High);
  EXPECT_EQ(e.BurstCount, TParticleSource::kBurstBounds.High);
  EXPECT_EQ(e.ParticleLife, TParticleSource::kParticleLifeBounds.High);
  EXPECT_EQ(e.ParticleLifeRandom, TParticleSource::kParticleLifeBounds.High);
  EXPECT_EQ(e.BaseVelocityX, TParticleSource::kBaseVelocityBounds.High);
  EXPECT_EQ(e.BaseVelocityY, TParticleSource::kBaseVelocityBounds.Low);
  EXPECT_EQ(e.RandomVelocityX, TParticleSource::kRandomVelocityBounds.High);
  EXPECT_EQ(e.RandomVelocityY, 0.0f);
  EXPECT_EQ(e.BaseTurn, 0.0f);
  EXPECT_EQ(e.RandomTurn, TParticleSource::kRandomTurnBounds.High);
  EXPECT_EQ(e.ParticleDamping, kDampingBounds.High);
  EXPECT_EQ(e.SpeedScale, TParticleSource::kSpeedScaleBounds.High);
}

TEST(RecordBounds, TheWorstEmitterMakesFewParticlesALongLifeAndSaneSpeeds) {
  auto object = ReadAs(kParticleSourceCode, WorstEmitterRecord());
  TSpawnList spawns;
  TRandom random(3);
  object->Animate(0, spawns, random);
  ASSERT_EQ(spawns.Size(), TParticleSource::kBurstBounds.High);
  for (const TSpawnEntry& entry : spawns.Detach()) {
    const auto& p = static_cast<const TParticle&>(*entry.Object);
    EXPECT_GE(p.Lifetime, TParticleSource::kParticleLifeBounds.High);
    EXPECT_LE(p.Lifetime, 2 * TParticleSource::kParticleLifeBounds.High);
    EXPECT_TRUE(std::isfinite(p.VelocityX) && std::isfinite(p.VelocityY));
    EXPECT_LT(std::fabs(p.VelocityX), kVelocityBounds.High);
    EXPECT_LT(std::fabs(p.VelocityY), kVelocityBounds.High);
    EXPECT_TRUE(std::isfinite(p.Turn));
  }
}

TEST(RecordBounds, ALifeNearTheTopOfAWordNeverWrapsRoundToAFewSteps) {
  // Fields an emitter may still hold when set by hand rather than read.
  TParticleSource e;
  e.BurstCount = 200;
  e.ParticleLife = 65000;
  e.ParticleLifeRandom = 60000;
  TSpawnList spawns;
  TRandom random(11);
  e.Animate(0, spawns, random);
  ASSERT_EQ(spawns.Size(), 200u);
  for (const TSpawnEntry& entry : spawns.Detach()) {
    EXPECT_GE(static_cast<const TParticle&>(*entry.Object).Lifetime, 65000);
  }
}

TEST(RecordBounds, EmitterRecordsInRangeAreReadUnchanged) {
  TParticleSource fire;
  fire.LightRadius = 16;
  fire.BurstCount = 32;
  fire.ParticleLife = 4000;
  fire.ParticleLifeRandom = 300;
  fire.BaseVelocityY = -0.7f;
  fire.RandomVelocityX = 0.1f;
  fire.BaseTurn = -3.0f;
  fire.RandomTurn = 6.0f;
  fire.SpeedScale = 1.0f;
  const Bytes record = Written(fire);
  EXPECT_EQ(Written(*ReadAs(kParticleSourceCode, record)), record);
}

// -------------------------------------------------------------------- cars

TEST(RecordBounds, NoCarRecordTurnsTheWheelRoundWhileItIsHeldOver) {
  struct Case {
    uint8_t rate, limit, steer;
  };
  const Case cases[] = {{15, 128, 128}, {15, 200, 128}, {15, 255, 0},    {15, 127, 128},
                        {200, 64, 128}, {64, 127, 255}, {255, 255, 255}, {1, 127, 128}};
  for (const Case& c : cases) {
    const std::string what = "rate " + std::to_string(c.rate) + " limit " +
                             std::to_string(c.limit) + " steer " + std::to_string(c.steer);
    TBaseCar written;
    written.SteerRate = c.rate;
    written.SteerLimit = c.limit;
    written.Steer = c.steer;
    const auto object = ReadAs(kBaseCarCode, Written(written));
    auto& car = static_cast<TBaseCar&>(*object);
    EXPECT_LE(car.SteerLimit, TBaseCar::kSteerLimitBounds.High) << what;
    EXPECT_GT(car.SteerRate, 0) << what << ": the wheel still turns";
    // Held over, the wheel only ever turns further that way, up to the limit.
    TSpawnList spawns;
    for (const int action : {4, 6}) {  // left, then right
      TActionStates states{};
      states[action] = 1;
      const int toward = action == 4 ? 1 : -1;
      for (int step = 0; step < 300; ++step) {
        const int before = car.Steer;
        car.HandleInput(states, 0, spawns);
        EXPECT_GE((car.Steer - before) * toward, 0)
            << what << ", action " << action << ", step " << step;
      }
      EXPECT_EQ(car.Steer, 128 + toward * car.SteerLimit) << what << ", action " << action;
    }
  }
}

// ------------------------------------------------------- particles of a map

TEST(RecordBounds, AMapTakesNoParticleBeyondItsCap) {
  TMap map(false);
  map.SetSize(16, 16);
  for (size_t i = 0; i < TMap::kMaxLiveParticles; ++i) {
    std::unique_ptr<TObjekt> particle;
    if (i % 2 == 0) {
      particle = std::make_unique<TParticle>();
    } else {
      particle = std::make_unique<TLightParticle>();
    }
    particle->CellX = static_cast<uint16_t>(i % 16);
    ASSERT_TRUE(map.Insert(particle));
  }
  EXPECT_EQ(map.ParticleCount(), TMap::kMaxLiveParticles);

  // Neither kind of particle enters, from a spawn or a datagram.
  for (uint16_t code : {kParticleCode, kLightParticleCode}) {
    std::unique_ptr<TObjekt> refused = ClassForCode(code)->Create();
    EXPECT_FALSE(map.Insert(refused));
    EXPECT_FALSE(map.InsertAtHead(refused));
    EXPECT_NE(refused, nullptr) << "the caller keeps what was refused";
  }
  // Other objects still do.
  std::unique_ptr<TObjekt> item = std::make_unique<TItem>();
  EXPECT_TRUE(map.Insert(item));

  // A full map's emitter makes nothing; a car's smoke is dropped.
  EXPECT_FALSE(map.SpawnList.TakesParticle());
  TParticleSource emitter;
  emitter.BurstCount = 32;
  TRandom random(5);
  emitter.Animate(0, map.SpawnList, random);
  TBaseCar car;
  car.Animate(0, map.SpawnList, random);
  EXPECT_TRUE(map.SpawnList.Empty());

  // One particle gone makes room for exactly one.
  map.DestroyObject(*map.CellHead(0, 0));
  EXPECT_EQ(map.ParticleCount(), TMap::kMaxLiveParticles - 1);
  emitter.Animate(0, map.SpawnList, random);
  EXPECT_EQ(map.SpawnList.Size(), 1u);
  for (TSpawnEntry& entry : map.SpawnList.Detach()) EXPECT_TRUE(map.Insert(entry.Object));
  EXPECT_EQ(map.ParticleCount(), TMap::kMaxLiveParticles);
  map.DestroyAllObjects();
  EXPECT_EQ(map.ParticleCount(), 0u);
  EXPECT_TRUE(map.SpawnList.TakesParticle());
}

}  // namespace
