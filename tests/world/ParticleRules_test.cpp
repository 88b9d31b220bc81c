// Particles and their emitters: animation frames with and without a loop,
// emission intervals and bursts, the random spans of emitted particles, and
// a particle's life through a map step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "world/WorldTestSupport.h"

namespace {

// Each case ages a fresh particle once per step and records Texture - BaseTexture. With the loop
// flag the divider acts as a frame count (Elapsed 4, divider 3 gives 4 mod 3 = 1). Without it the
// divider is the number of steps per frame (Elapsed 4 gives 4 / 3 = 1). A divider of 0 leaves the
// texture alone in both modes.
TEST(ParticleFrames, WithAndWithoutLoop) {
  struct Case {
    bool loop;
    uint8_t divider;
    std::vector<int> frames;  // Texture - BaseTexture after Elapsed 1, 2, 3, ...
    const char* what;
  };
  const Case cases[] = {
      {true, 3, {1, 2, 0, 1, 2, 0, 1}, "a loop of three frames, one per step"},
      {false, 3, {0, 0, 1, 1, 1, 2, 2, 2, 3}, "one frame every third step, never wrapping"},
      {false, 1, {1, 2, 3, 4, 5}, "one frame per step"},
      {true, 1, {0, 0, 0, 0}, "a loop of one frame"},
      {false, 0, {0, 0, 0, 0}, "no animation: the texture stays"},
      {true, 0, {0, 0, 0, 0}, "no animation with the loop flag either"},
  };
  for (const Case& c : cases) {
    TParticle particle;
    // Both start at the same texture so the recorded offsets count frames from 0.
    particle.BaseTexture = particle.Texture = 440;
    particle.AnimLoop = c.loop;
    particle.AnimDivider = c.divider;
    // A lifetime of 100 is far above the nine steps of the longest case, so no particle reaches
    // its end while frames are recorded.
    particle.Lifetime = 100;
    TSpawnList spawns;
    TRemovalList removals;
    std::vector<int> frames;
    for (size_t step = 0; step < c.frames.size(); ++step) {
      particle.Age(spawns, removals, 0);
      // Record the offset after each Age, so the first entry is for Elapsed 1, not for the
      // particle as made.
      frames.push_back(particle.Texture - particle.BaseTexture);
    }
    EXPECT_EQ(frames, c.frames) << c.what;
    // Only the final state is compared, which requires the render item to carry the texture chosen
    // by the last Age.
    EXPECT_EQ(particle.RenderItems[0].Texture, particle.Texture) << c.what;
  }
}

// Lifetime 3 with Turn 2.5: the first two steps turn 10 to 15, and the third step ends the
// particle instead of turning it again.
TEST(ParticleAgeing, TurnsAndEndsAtItsLifetime) {
  TParticle particle;
  particle.Turn = 2.5f;
  particle.Angle = 10;
  particle.Lifetime = 3;
  TSpawnList spawns;
  TRemovalList removals;
  particle.Age(spawns, removals, 0);
  particle.Age(spawns, removals, 0);
  EXPECT_FLOAT_EQ(particle.Angle, 15);
  // After two steps, Elapsed 2 is still below Lifetime 3, so nothing has been queued for removal
  // yet.
  EXPECT_TRUE(removals.Empty());
  particle.Age(spawns, removals, 0);
  EXPECT_TRUE(removals.Contains(particle));
  EXPECT_FLOAT_EQ(particle.Angle, 15) << "the last step does not turn";

  // A particle made with lifetime 0 must not live for a step; it is queued on its very first Age.
  TParticle stillborn;
  stillborn.Lifetime = 0;
  TRemovalList more;
  stillborn.Age(spawns, more, 0);
  EXPECT_TRUE(more.Contains(stillborn)) << "lifetime 0 goes on the first Age";
}

// Emission over the times given; the particles made, oldest first.
std::vector<TParticle*> Emit(TParticleSource& emitter, const std::vector<TGameTime>& times,
                             TRandom& random, std::vector<TSpawnEntry>& keep) {
  // Raw pointers into the spawned objects; they stay valid only while the owning entries are held
  // in keep.
  std::vector<TParticle*> made;
  for (TGameTime t : times) {
    TSpawnList spawns;
    emitter.Animate(t, spawns, random);
    // Detach moves the entries out, so the spawn list left at the end of each iteration owns
    // nothing.
    std::vector<TSpawnEntry> entries = spawns.Detach();
    // The list yields the newest entry first; reversing makes made run in creation order, which
    // the seed comparison later relies on.
    std::reverse(entries.begin(), entries.end());
    for (TSpawnEntry& entry : entries) {
      EXPECT_FALSE(entry.AppendToCell) << "particles go to the head of their cell";
      // The cast checks that every spawned object is a particle; a failed cast still pushes
      // nullptr, after the EXPECT has reported it.
      auto* particle = dynamic_cast<TParticle*>(entry.Object.get());
      EXPECT_NE(particle, nullptr);
      made.push_back(particle);
      // The entry is moved only after its pointer is taken, which keeps the particle alive once
      // this function returns.
      keep.push_back(std::move(entry));
    }
  }
  return made;
}

// Times 0..100 are 101 steps, and an emitter fires at each time that is a multiple of its
// interval. Interval 25 fires 5 times, interval 1 fires 101 x 2 = 202 particles, and interval 2
// fires at 51 even times x 2 = 102.
TEST(Emission, IntervalsAndBursts) {
  struct Case {
    uint16_t interval;
    uint16_t burst;
    size_t expected;  // over times 0 .. 100
    const char* what;
  };
  const Case cases[] = {
      {25, 1, 5, "times 0, 25, 50, 75, 100"},
      {25, 5, 25, "five at once"},
      {1, 2, 202, "every step, two each"},
      {2, 2, 102, "every second step, two each (the editor's flame)"},
      {0, 3, 0, "interval 0 emits nothing"},
      {7, 0, 0, "a burst of 0 emits nothing"},
  };
  std::vector<TGameTime> times;
  for (TGameTime t = 0; t <= 100; ++t) times.push_back(t);
  for (const Case& c : cases) {
    TParticleSource emitter;
    emitter.Interval = c.interval;
    emitter.BurstCount = c.burst;
    // A default-seeded generator is enough here because only the counts are checked.
    TRandom random;
    std::vector<TSpawnEntry> keep;
    EXPECT_EQ(Emit(emitter, times, random, keep).size(), c.expected) << c.what;
  }
  // Which times emit with interval 25, across the wrap of the day.
  TParticleSource emitter;
  // BurstCount is left at its default; the test only needs some output at each emitting time.
  emitter.Interval = 25;
  TRandom random;
  std::vector<TGameTime> emitted;
  // 86375 = 25 x 3455, so it emits; 86399 is not a multiple of 25 and does not.
  for (TGameTime t : {0u, 1u, 24u, 25u, 49u, 50u, 86375u, 86399u}) {
    TSpawnList spawns;
    emitter.Animate(t, spawns, random);
    if (!spawns.Empty()) emitted.push_back(t);
  }
  EXPECT_EQ(emitted, (std::vector<TGameTime>{0, 25, 50, 86375}));
}

// One burst of 400 particles at time 0 checks that every setting is copied onto each particle and
// that the random parts stay in their spans.
TEST(Emission, ParticlesCarryTheEmittersSettingsAndRandomSpans) {
  TParticleSource emitter;
  emitter.CellX = 40;
  emitter.CellY = 41;
  emitter.OffsetX = 3;
  emitter.OffsetY = -7;
  emitter.Angle = 33;
  emitter.ParticleLayer = 4;
  emitter.ParticleTexture = 440;
  emitter.ParticleWidth = 32;
  emitter.ParticleHeight = 24;
  emitter.ParticleAlpha = 16;
  emitter.ParticleSrcBlend = 5;
  emitter.ParticleDestBlend = 6;
  emitter.ParticleAnimLoop = true;
  emitter.ParticleAnimDivider = 2;
  emitter.BaseVelocityX = -0.05f;
  emitter.BaseVelocityY = -0.7f;
  emitter.RandomVelocityX = 0.1f;
  emitter.RandomVelocityY = 0.4f;
  emitter.BaseTurn = -3;
  emitter.RandomTurn = 6;
  emitter.ParticleLife = 100;
  emitter.ParticleLifeRandom = 20;
  emitter.SpeedScale = 2;
  // 400 draws are enough to make it practically certain that each span is nearly filled at both
  // ends.
  emitter.BurstCount = 400;
  // A fixed seed makes the draws repeatable, which the second emission below depends on.
  TRandom random(99);
  std::vector<TSpawnEntry> keep;
  const std::vector<TParticle*> made = Emit(emitter, {0}, random, keep);
  ASSERT_EQ(made.size(), 400u);

  // Sentinels far outside any possible value, so the first particle sets each minimum and maximum.
  float lowVX = 1e9f, highVX = -1e9f, lowTurn = 1e9f, highTurn = -1e9f;
  uint16_t shortest = 65535, longest = 0;
  for (const TParticle* p : made) {
    EXPECT_EQ(p->CellX, 40);
    EXPECT_EQ(p->CellY, 41);
    EXPECT_EQ(p->OffsetX, 3.0f);
    EXPECT_EQ(p->OffsetY, -7.0f);
    EXPECT_EQ(p->Angle, 33.0f);
    EXPECT_EQ(p->Layer, 4);
    EXPECT_EQ(p->Texture, 440);
    EXPECT_EQ(p->BaseTexture, 440);
    EXPECT_EQ(p->Width, 32);
    EXPECT_EQ(p->Height, 24);
    EXPECT_EQ(p->Alpha, 16);
    EXPECT_EQ(p->MaxAlpha, 16);
    EXPECT_EQ(p->SrcBlend, 5);
    EXPECT_EQ(p->DestBlend, 6);
    EXPECT_TRUE(p->AnimLoop);
    EXPECT_EQ(p->AnimDivider, 2);
    EXPECT_EQ(p->Elapsed, 0);
    EXPECT_FALSE(p->Replicated);
    // The render item is filled when the particle is made, not only by Age.
    EXPECT_EQ(p->RenderItems[0].Width, 32.0f) << "drawn as made before its first Age";
    // (R(span x 1000) / 1000 + base) x SpeedScale: thousandths of the span.
    EXPECT_GE(p->VelocityX, -0.1f - 1e-6f);
    EXPECT_LT(p->VelocityX, 0.1f);
    EXPECT_GE(p->VelocityY, -1.4f - 1e-6f);
    EXPECT_LT(p->VelocityY, -0.6f);
    EXPECT_GE(p->Turn, -6.0f);
    EXPECT_LT(p->Turn, 6.0f);
    // Life 100 plus a draw below 20 gives whole values from 100 to 119.
    EXPECT_GE(p->Lifetime, 100);
    EXPECT_LT(p->Lifetime, 120);
    lowVX = std::min(lowVX, p->VelocityX);
    highVX = std::max(highVX, p->VelocityX);
    lowTurn = std::min(lowTurn, p->Turn);
    highTurn = std::max(highTurn, p->Turn);
    shortest = std::min(shortest, p->Lifetime);
    longest = std::max(longest, p->Lifetime);
  }
  // The spans are really used, not just respected.
  EXPECT_LT(lowVX, -0.08f);
  EXPECT_GT(highVX, 0.08f);
  EXPECT_LT(lowTurn, -5.0f);
  EXPECT_GT(highTurn, 5.0f);
  // Only 20 lifetimes are possible, so 400 draws hit both ends exactly.
  EXPECT_EQ(shortest, 100);
  EXPECT_EQ(longest, 119);

  // The same seed gives the same particles.
  TRandom again(99);
  std::vector<TSpawnEntry> keepAgain;
  // Reseeding with 99 and emitting again must reproduce each particle in the same order.
  const std::vector<TParticle*> remade = Emit(emitter, {0}, again, keepAgain);
  ASSERT_EQ(remade.size(), made.size());
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(remade[i]->VelocityX, made[i]->VelocityX);
    EXPECT_EQ(remade[i]->VelocityY, made[i]->VelocityY);
    EXPECT_EQ(remade[i]->Turn, made[i]->Turn);
    EXPECT_EQ(remade[i]->Lifetime, made[i]->Lifetime);
  }
}

TEST(Emission, SpansOfZeroOrWorseAddNothing) {
  struct Case {
    float span;
    const char* what;
  };
  const Case cases[] = {
      {0, "zero"},
      {-2, "negative (from a record)"},
      {0.0004f, "below a thousandth"},
      {std::nanf(""), "no number"},
  };
  for (const Case& c : cases) {
    TParticleSource emitter;
    // For the expectation of exactly 1.5 to hold, the default SpeedScale must leave the base
    // unchanged.
    emitter.BaseVelocityX = 1.5f;
    emitter.RandomVelocityX = c.span;
    emitter.RandomTurn = c.span;
    emitter.BurstCount = 20;
    TRandom random(5);
    std::vector<TSpawnEntry> keep;
    for (const TParticle* p : Emit(emitter, {0}, random, keep)) {
      EXPECT_EQ(p->VelocityX, 1.5f) << c.what;
      // BaseTurn keeps its default, so with no random part the turn stays 0.
      EXPECT_EQ(p->Turn, 0.0f) << c.what;
    }
  }
  // A huge span is cut to what a draw can take (2^31 - 1 thousandths)
  // rather than overflowing: the draws still spread over that range.
  TParticleSource wild;
  // 1e30 thousandths cannot fit a draw. Cut to 2^31 - 1 thousandths, the largest velocity is just
  // below 2147483.647, hence the bound 2147483.648.
  wild.RandomVelocityX = 1e30f;
  wild.BurstCount = 20;
  TRandom random;
  std::vector<TSpawnEntry> keep;
  const std::vector<TParticle*> made = Emit(wild, {0}, random, keep);
  ASSERT_EQ(made.size(), 20u);
  float widest = 0;
  for (const TParticle* p : made) {
    EXPECT_GE(p->VelocityX, 0.0f);
    EXPECT_LT(p->VelocityX, 2147483.648f);
    widest = std::max(widest, p->VelocityX);
  }
  // With 20 draws over a range of about two million, a widest value under 1000 would mean the span
  // had been treated as zero.
  EXPECT_GT(widest, 1000.0f) << "the span was dropped rather than cut";
}

}  // namespace
