// Light cast into the ground tiles: the player's beam and glow, the bullets'
// reddish glow, the emitters' flickering light, and how lights add up.
#include "world/LightRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "render/GFXmaths.h"
#include "world/ObjectU.h"

namespace {

constexpr int kSide = 31;
constexpr int kCentre = 15;

// A dark kSide x kSide tile array.
TMapTileArray DarkTiles() {
  TMapTileArray tiles;
  tiles.Resize(kSide, kSide);
  return tiles;
}

uint32_t LightAt(const TMapTileArray& tiles, int x, int y) {
  return tiles.At(x, y)->Light;
}

bool Lit(const TMapTileArray& tiles, int x, int y) {
  const uint32_t light = LightAt(tiles, x, y);
  return RedOf(light) > 0 || GreenOf(light) > 0 || BlueOf(light) > 0;
}

TEST(PlayerLight, BeamLightsAheadAndNotBehind) {
  struct Case {
    float angle;
    int aheadX, aheadY;  // one cell step in the direction the player faces
    const char* what;
  };
  const Case cases[] = {
      {0, 0, -1, "facing up"},
      {90, -1, 0, "facing left"},
      {180, 0, 1, "facing down"},
      {270, 1, 0, "facing right"},
  };
  for (const Case& c : cases) {
    TMapTileArray tiles = DarkTiles();
    TPlayer player;
    player.CellX = player.CellY = kCentre;
    player.Angle = c.angle;
    TRandom random;
    player.ApplyLight(tiles, 0, random);
    for (int d : {5, 7, 10, 13}) {
      EXPECT_TRUE(Lit(tiles, kCentre + c.aheadX * d, kCentre + c.aheadY * d))
          << c.what << ", " << d << " cells ahead";
      EXPECT_FALSE(Lit(tiles, kCentre - c.aheadX * d, kCentre - c.aheadY * d))
          << c.what << ", " << d << " cells behind";
      // Sideways lies outside the cone.
      EXPECT_FALSE(Lit(tiles, kCentre + c.aheadY * d, kCentre + c.aheadX * d))
          << c.what << ", " << d << " cells to the side";
    }
    // Straight ahead the beam fades with the distance: 1 - d / 14, and from
    // 4 cells on the glow adds nothing. 7 cells: half of white, 127.5 (the
    // sines of the turned headings leave it a hair either side of the half).
    const uint32_t half = LightAt(tiles, kCentre + c.aheadX * 7, kCentre + c.aheadY * 7);
    EXPECT_NEAR(RedOf(half), 127.5, 0.5) << c.what;
    EXPECT_EQ(half, ARGB(255, RedOf(half), RedOf(half), RedOf(half))) << c.what;
    if (c.angle == 0) {
      EXPECT_EQ(half, 0xFF808080u) << "exactly 127.5, rounded to even";
    }
    EXPECT_EQ(LightAt(tiles, kCentre + c.aheadX * 14, kCentre + c.aheadY * 14) & 0xFFFFFF, 0u)
        << c.what << ": the beam ends at 14 cells";
    // The own cell gets the full glow and the full beam: saturated white.
    EXPECT_EQ(LightAt(tiles, kCentre, kCentre), 0xFFFFFFFFu) << c.what;
  }
}

TEST(PlayerLight, BeamIsAConeThatFadesTowardsItsEdges) {
  TMapTileArray tiles = DarkTiles();
  TPlayer player;
  player.CellX = player.CellY = kCentre;
  TRandom random;
  player.ApplyLight(tiles, 0, random);
  struct Case {
    int dx, dy;
    uint8_t level;
    const char* what;
  };
  // Facing up; level = 255 x (1 - d / 14) x (1 - 0.5 e / (0.25 d + 0.5)),
  // with e the distance from the beam's axis.
  const Case cases[] = {
      {2, -8, 64, "inside the cone, dimmed off the axis (104.8 on it)"},
      {-2, -8, 64, "the cone is symmetric"},
      {4, -6, 16, "near the edge of the cone"},
      {5, -5, 0, "just outside the cone"},
      {0, -1, 255, "the glow and the beam together saturate"},
  };
  for (const Case& c : cases) {
    const uint32_t light = LightAt(tiles, kCentre + c.dx, kCentre + c.dy);
    EXPECT_EQ(light, ARGB(255, c.level, c.level, c.level)) << c.what;
  }
}

TEST(PlayerLight, GlowReachesAllRoundButOnlyNearby) {
  TMapTileArray tiles = DarkTiles();
  TPlayer player;
  player.CellX = player.CellY = kCentre;
  TRandom random;
  player.ApplyLight(tiles, 0, random);
  // One cell behind: glow 1 - 1 / 3.7712 of white, no beam.
  const uint32_t behind = LightAt(tiles, kCentre, kCentre + 1);
  EXPECT_EQ(RedOf(behind), 187);
  EXPECT_EQ(behind, ARGB(255, 187, 187, 187));
  EXPECT_FALSE(Lit(tiles, kCentre, kCentre + 4)) << "the glow ends before 4 cells";
  EXPECT_FALSE(Lit(tiles, kCentre + 3, kCentre + 3));
}

TEST(PlayerLight, LightFollowsThePlayerBetweenSteps) {
  // Halfway to the next step equals standing there: the offset is brought
  // back into its cell as Move would, heading included.
  struct Case {
    float velocityX, velocityY, spin;
    double fraction;
    int cellX, cellY;
    float offsetX, offsetY, angle;
  };
  const Case cases[] = {
      {0, -64, 0, 0.5, kCentre, kCentre - 1, 0, 0, 0},
      {40, 0, 0, 1.0, kCentre + 1, kCentre, 8, 0, 0},
      {-20, 12, 0, 1.0, kCentre - 1, kCentre, 12, 12, 0},
      {0, 0, 90, 0.5, kCentre, kCentre, 0, 0, 45},
  };
  for (const Case& c : cases) {
    TRandom random;
    TMapTileArray moving = DarkTiles();
    TPlayer mover;
    mover.CellX = mover.CellY = kCentre;
    mover.VelocityX = c.velocityX;
    mover.VelocityY = c.velocityY;
    mover.Spin = c.spin;
    mover.ApplyLight(moving, c.fraction, random);

    TMapTileArray still = DarkTiles();
    TPlayer there;
    there.CellX = static_cast<uint16_t>(c.cellX);
    there.CellY = static_cast<uint16_t>(c.cellY);
    there.OffsetX = c.offsetX;
    there.OffsetY = c.offsetY;
    there.Angle = c.angle;
    there.ApplyLight(still, 0, random);
    int differing = 0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) differing += LightAt(moving, x, y) != LightAt(still, x, y);
    }
    EXPECT_EQ(differing, 0) << "velocity " << c.velocityX << ", " << c.velocityY << " spin "
                            << c.spin;
  }
}

TEST(PlayerLight, NearTheEdgeOnlyTilesInsideAreTouched) {
  TMapTileArray tiles;
  tiles.Resize(3, 3);
  TPlayer player;
  player.CellX = 0;
  player.CellY = 2;
  player.Angle = 315;
  TRandom random;
  player.ApplyLight(tiles, 0.5, random);
  EXPECT_EQ(LightAt(tiles, 0, 2), 0xFFFFFFFFu);
  // A position that is no number lights nothing.
  TMapTileArray dark = DarkTiles();
  player.CellX = player.CellY = kCentre;
  player.OffsetX = std::nanf("");
  player.ApplyLight(dark, 0, random);
  EXPECT_FALSE(Lit(dark, kCentre, kCentre));
}

TEST(BulletLight, GlowIsRedTinted) {
  TMapTileArray tiles = DarkTiles();
  TBullet bullet;
  bullet.CellX = bullet.CellY = kCentre;
  bullet.VelocityY = 0;
  TRandom random;
  bullet.ApplyLight(tiles, 0, random);
  EXPECT_EQ(LightAt(tiles, kCentre, kCentre), ARGB(255, 255, 128, 128));
  // One cell off: 0.7348 of (255, 128, 128).
  EXPECT_EQ(LightAt(tiles, kCentre + 1, kCentre), ARGB(255, 187, 94, 94));
  int litTiles = 0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const uint32_t light = LightAt(tiles, x, y);
      if (!Lit(tiles, x, y)) continue;
      ++litTiles;
      EXPECT_GT(RedOf(light), GreenOf(light)) << x << ", " << y;
      EXPECT_EQ(GreenOf(light), BlueOf(light)) << x << ", " << y;
      EXPECT_LE(std::abs(x - kCentre), 3);
      EXPECT_LE(std::abs(y - kCentre), 3);
    }
  }
  EXPECT_GT(litTiles, 9);

  // Half a cell to the right the glow sits between two columns.
  TMapTileArray between = DarkTiles();
  TBullet shifted;
  shifted.CellX = shifted.CellY = kCentre;
  shifted.OffsetX = 16;
  shifted.ApplyLight(between, 0, random);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(LightAt(between, kCentre - k, kCentre), LightAt(between, kCentre + 1 + k, kCentre))
        << "columns " << kCentre - k << " and " << kCentre + 1 + k;
  }
  EXPECT_NE(LightAt(between, kCentre, kCentre), LightAt(tiles, kCentre, kCentre));
}

TEST(LightSum, LightsSaturateInsteadOfCarrying) {
  TMapTileArray tiles = DarkTiles();
  tiles.At(kCentre, kCentre)->Light = ARGB(0, 200, 250, 10);
  TBullet bullet;
  bullet.CellX = bullet.CellY = kCentre;
  TRandom random;
  for (int i = 0; i < 3; ++i) bullet.ApplyLight(tiles, 0, random);
  // 200 + 3 x 255 and 250 + 3 x 128 stop at 255; blue 10 + 384 as well; no
  // channel spills into its neighbour.
  EXPECT_EQ(LightAt(tiles, kCentre, kCentre), 0xFFFFFFFFu);
  tiles.At(kCentre, kCentre)->Light = ARGB(0, 0, 0, 0);
  TBullet weak;
  weak.CellX = weak.CellY = kCentre;
  weak.ApplyLight(tiles, 0, random);
  EXPECT_EQ(LightAt(tiles, kCentre, kCentre), ARGB(255, 255, 128, 128));
}

TEST(EmitterLight, FlickersOncePerFrameBetweenEightyAndHundredPercent) {
  TParticleSource emitter;
  emitter.CellX = emitter.CellY = kCentre;
  emitter.LightRadius = 3;
  emitter.LightColour = 0xC03000;
  TRandom random(42);
  // The walk: Flicker + R(80) - 40, kept within 0 .. 200; one draw a frame.
  TRandom walk(42);
  std::set<int32_t> flickers;
  int32_t expectedFlicker = 0;
  for (int frame = 0; frame < 400; ++frame) {
    TMapTileArray tiles = DarkTiles();
    emitter.ApplyLight(tiles, 0, random);
    expectedFlicker = std::clamp(expectedFlicker + walk.Random(80) - 40, 0, 200);
    ASSERT_EQ(emitter.Flicker, expectedFlicker) << "frame " << frame;
    flickers.insert(emitter.Flicker);
    // The own cell gets the whole (dimmed) colour.
    const uint32_t expected = ScaleColour(0xC03000, (emitter.Flicker + 800) / 1000.0);
    ASSERT_EQ(LightAt(tiles, kCentre, kCentre), expected) << "frame " << frame;
    EXPECT_FALSE(Lit(tiles, kCentre + 3, kCentre + 3)) << "radius 3 fades out by the corner";
  }
  EXPECT_GT(flickers.size(), 20u) << "the light should wander";

  // Same seed, same flicker: the generator is the only source of chance.
  TParticleSource twin;
  twin.LightRadius = 3;
  TParticleSource again;
  again.LightRadius = 3;
  TRandom first(7);
  TRandom second(7);
  for (int frame = 0; frame < 50; ++frame) {
    TMapTileArray a = DarkTiles();
    TMapTileArray b = DarkTiles();
    twin.ApplyLight(a, 0, first);
    again.ApplyLight(b, 0, second);
    ASSERT_EQ(twin.Flicker, again.Flicker);
  }

  // Without a radius: no light and no flicker.
  TParticleSource unlit;
  unlit.CellX = unlit.CellY = kCentre;
  unlit.LightColour = 0xFFFFFF;
  TMapTileArray tiles = DarkTiles();
  unlit.ApplyLight(tiles, 0, random);
  EXPECT_EQ(unlit.Flicker, 0);
  EXPECT_FALSE(Lit(tiles, kCentre, kCentre));
}

TEST(LightParticles, CastNoLight) {
  TMapTileArray tiles = DarkTiles();
  TLightParticle particle;
  particle.CellX = particle.CellY = kCentre;
  particle.GlowColour = 0xFFFFFF;
  TRandom random;
  particle.ApplyLight(tiles, 0, random);
  EXPECT_FALSE(Lit(tiles, kCentre, kCentre));
}

}  // namespace
