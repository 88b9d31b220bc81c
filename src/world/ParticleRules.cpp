// Particle emitters: emission with random spans and their flickering light.
#include <algorithm>
#include <cmath>
#include <limits>

#include "render/GFXmaths.h"
#include "world/ItemObjekts.h"
#include "world/LightRules.h"

namespace {

constexpr int32_t kFlickerMax = 200;
constexpr int32_t kFlickerStep = 40;
constexpr int64_t kLongestLife = std::numeric_limits<uint16_t>::max();

// round(span x 1000) as the bound of a random draw. Spans from records may
// be negative, huge or no number: those draw nothing instead of overflowing.
int32_t SpanBound(float span) {
  const double scaled = std::nearbyint(double{span} * 1000.0);
  if (!(scaled > 0)) return 0;
  if (scaled >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(scaled);
}

// (R(round(span x 1000)) / 1000 + base) x scale.
float Spread(TRandom& random, float span, float base, float scale) {
  const double drawn = random.Random(SpanBound(span)) / 1000.0;
  return static_cast<float>((drawn + base) * scale);
}

}  // namespace

void TParticleSource::Animate(TGameTime time, TSpawnList& spawns, TRandom& random) {
  UpdateRenderItem();
  if (Interval == 0 || time % Interval != 0) return;
  // A full map takes no more particles: none is made.
  for (uint32_t n = 0; n < BurstCount && spawns.TakesParticle(); ++n) {
    auto particle = std::make_unique<TParticle>();
    TParticle& p = *particle;
    p.CellX = CellX;
    p.CellY = CellY;
    p.OffsetX = OffsetX;
    p.OffsetY = OffsetY;
    p.Angle = Angle;
    p.Layer = ParticleLayer;
    p.VelocityX = Spread(random, RandomVelocityX, BaseVelocityX, SpeedScale);
    p.VelocityY = Spread(random, RandomVelocityY, BaseVelocityY, SpeedScale);
    p.Turn = Spread(random, RandomTurn, BaseTurn, SpeedScale);
    p.BaseTexture = p.Texture = ParticleTexture;
    p.Width = ParticleWidth;
    p.Height = ParticleHeight;
    p.Alpha = p.MaxAlpha = ParticleAlpha;
    p.SrcBlend = ParticleSrcBlend;
    p.DestBlend = ParticleDestBlend;
    // Never wrapped round to a short life: a long one stays long.
    p.Lifetime = static_cast<uint16_t>(
        std::min<int64_t>(int64_t{random.Random(ParticleLifeRandom)} + ParticleLife, kLongestLife));
    p.Elapsed = 0;
    p.AnimLoop = ParticleAnimLoop;
    p.AnimDivider = ParticleAnimDivider;
    // The particle may be drawn before its first Age: show it as made.
    p.UpdateRenderItem();
    AddSpawn(std::move(particle), false, spawns);
  }
}

void TParticleSource::ApplyLight(TMapTileArray& tiles, double fraction, TRandom& random) {
  if (LightRadius == 0) return;
  // A random walk, once per drawn frame, between 80 % and 100 % strength.
  Flicker = std::clamp(Flicker + random.Random(2 * kFlickerStep) - kFlickerStep, 0, kFlickerMax);
  TLightOrigin origin;
  if (!InterpolatedOrigin(*this, fraction, origin)) return;
  const uint32_t colour = ScaleColour(LightColour, (Flicker + 800) / 1000.0);
  AddRadialLight(tiles, origin, LightRadius, colour);
}
