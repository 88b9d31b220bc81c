// The frame renderer on a recording device: lit ground, object layers, roofs,
// the interface, the camera, zoom and day clock.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "render/GFXmaths.h"
#include "render/RenderTestSupport.h"
#include "world/ObjectU.h"

namespace {

using platform::Primitive;
using platform::RecordedCall;
using platform::ScreenVertex;

// An object that adds fixed lights to fixed tiles, as a light source does.
class TLamp : public TObjekt {
 public:
  struct Spot {
    int x, y;
    uint32_t colour;
  };
  explicit TLamp(std::vector<Spot> spots) : spots_(std::move(spots)) {}
  void ApplyLight(TMapTileArray& tiles, double, TRandom&) override {
    for (const Spot& s : spots_) {
      if (TMapTile* tile = tiles.At(s.x, s.y)) tile->Light = AddColour(tile->Light, s.colour);
    }
  }

 private:
  std::vector<Spot> spots_;
};

// A world object with one sprite item of the given texture.
std::unique_ptr<TObjekt> Thing(uint16_t texture, uint8_t layer, uint32_t colour = 0xFFFFFFFF) {
  auto o = std::make_unique<TObjekt>();
  o->Layer = layer;
  TRenderItem item;
  item.Width = 16;
  item.Height = 8;
  item.Colour = colour;
  item.Texture = texture;
  item.SrcBlend = platform::kBlendSrcAlpha;
  item.DestBlend = platform::kBlendOne;
  o->RenderItems.push_back(item);
  return o;
}

template <typename T>
T* Put(TMap& map, std::unique_ptr<T> object, int x, int y) {
  object->CellX = static_cast<uint16_t>(x);
  object->CellY = static_cast<uint16_t>(y);
  T* raw = object.get();
  std::unique_ptr<TObjekt> owned = std::move(object);
  EXPECT_TRUE(map.Insert(owned));
  return raw;
}

float CentreX(const RecordedCall& draw) {
  float sum = 0;
  for (const ScreenVertex& v : draw.Vertices) sum += v.x;
  return sum / static_cast<float>(draw.Vertices.size());
}
float CentreY(const RecordedCall& draw) {
  float sum = 0;
  for (const ScreenVertex& v : draw.Vertices) sum += v.y;
  return sum / static_cast<float>(draw.Vertices.size());
}

class Frame : public ::testing::Test {
 protected:
  RendererFixture fixture_;
  DXGraphics& g_ = fixture_.Graphics();
  TMap& map_ = fixture_.Map();

  std::vector<RecordedCall> Draws() { return fixture_.Device().Draws(); }
  // Draws of one texture, in order.
  std::vector<RecordedCall> DrawsOf(const std::string& name) {
    std::vector<RecordedCall> out;
    for (const auto& d : Draws()) {
      if (TextureName(d.State) == name) out.push_back(d);
    }
    return out;
  }
  // The ground tile drawn with its centre at this screen point.
  std::optional<RecordedCall> GroundAt(float x, float y) {
    for (const auto& d : Draws()) {
      if (d.primitive == Primitive::TriangleFan && !d.State.Blending && d.Vertices[0].x == x &&
          d.Vertices[0].y == y) {
        return d;
      }
    }
    return std::nullopt;
  }
  // Index of the first call of a texture in the frame's draws; -1 if none.
  int IndexOf(const std::string& name) {
    const auto draws = Draws();
    for (size_t i = 0; i < draws.size(); ++i) {
      if (TextureName(draws[i].State) == name) return static_cast<int>(i);
    }
    return -1;
  }
  std::vector<std::string> TextLines() {
    std::vector<std::string> out;
    for (const auto& t : fixture_.Device().Texts()) out.push_back(t.Text);
    return out;
  }
};

TEST_F(Frame, AGroundTileIsShadedByTheLightsAroundItsCorners) {
  g_.DayTime = 0;  // midnight: only the lamp lights the ground
  EXPECT_EQ(g_.DayLight(), 0xFF000000u);
  Put(map_,
      std::make_unique<TLamp>(std::vector<TLamp::Spot>{{5, 5, 0xC80000},
                                                       {6, 5, 0x00C800},
                                                       {5, 6, 0x0000C8},
                                                       {6, 6, 0x646464},
                                                       {4, 4, 0x282828}}),
      9, 9);
  fixture_.Frame();
  // Camera (0, 0), zoom 1: cell (5, 5) is centred at (5 * 32 + 512, 5 * 32 + 384).
  const std::optional<RecordedCall> tile = GroundAt(672, 544);
  ASSERT_TRUE(tile);
  ASSERT_EQ(tile->Vertices.size(), 6u);
  // Each corner is the mean of the four cells meeting there.
  const uint32_t topLeft = 0xFF3C0A0A;      // (4,4) (5,4) (4,5) (5,5): 240/4, 40/4, 40/4
  const uint32_t topRight = 0xFF323200;     // (5,4) (6,4) (5,5) (6,5)
  const uint32_t bottomRight = 0xFF4B4B4B;  // (5,5) (6,5) (5,6) (6,6)
  const uint32_t bottomLeft = 0xFF320032;   // (4,5) (5,5) (4,6) (5,6)
  EXPECT_EQ(tile->Vertices[0].diffuse, AverageColour4(topLeft, topRight, bottomLeft, bottomRight));
  EXPECT_EQ(tile->Vertices[0].diffuse, 0xFF3A2121u);
  EXPECT_EQ(tile->Vertices[1].diffuse, topLeft);
  EXPECT_EQ(tile->Vertices[2].diffuse, topRight);
  EXPECT_EQ(tile->Vertices[3].diffuse, bottomRight);
  EXPECT_EQ(tile->Vertices[4].diffuse, bottomLeft);
  EXPECT_EQ(tile->Vertices[5].diffuse, topLeft);
  EXPECT_EQ(TextureName(tile->State), "t0.png") << "the tile's own texture";
  EXPECT_EQ(map_.Tiles.At(5, 5)->Light, 0xFFC80000u) << "lights are the frame's working values";
}

TEST_F(Frame, TheOutermostRingIsBlackAndItsNeighboursDarkenTowardsIt) {
  g_.DayTime = 43200;  // noon: every tile at full daylight
  fixture_.Frame();
  const uint32_t day = 0xFFBFBFBF;
  const std::optional<RecordedCall> ring = GroundAt(512, 416);  // cell (0, 1)
  ASSERT_TRUE(ring);
  // Corners of 0; the centre, their mean, is opaque black.
  EXPECT_EQ(ring->Vertices[0].diffuse, 0xFF000000u);
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(ring->Vertices[i].diffuse, 0u);
  // Cell (1, 1): only its lower-right corner is lit.
  const std::optional<RecordedCall> next = GroundAt(544, 416);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->Vertices[1].diffuse, 0u);
  EXPECT_EQ(next->Vertices[2].diffuse, 0u);
  EXPECT_EQ(next->Vertices[3].diffuse, day);
  EXPECT_EQ(next->Vertices[4].diffuse, 0u);
  const std::optional<RecordedCall> inner = GroundAt(576, 448);  // cell (2, 2)
  ASSERT_TRUE(inner);
  for (const ScreenVertex& v : inner->Vertices) EXPECT_EQ(v.diffuse, day);
}

TEST_F(Frame, GroundIsDrawnWithoutBlendingAndOnlyForCellsOnTheMap) {
  fixture_.Frame();
  int ground = 0;
  for (const auto& d : Draws()) {
    if (d.primitive != Primitive::TriangleFan) continue;
    EXPECT_FALSE(d.State.Blending);
    // Scale 1: 16 either side of the centre.
    EXPECT_EQ(d.Vertices[2].x - d.Vertices[1].x, 32);
    ++ground;
  }
  // Camera at (0, 0): columns -17..17 and rows -13..13, of which 0..17 and
  // 0..13 lie on the 20 x 20 map.
  EXPECT_EQ(ground, 18 * 14);
}

TEST_F(Frame, LayersStackInOrderWithRoofsBetweenAndLayerSevenNeverDrawn) {
  map_.Roofs.At(3, 3)->RoofPresent = 1;
  map_.Roofs.At(3, 3)->RoofTexture = 603;
  Put(map_, Thing(602, 255), 3, 3);
  Put(map_, Thing(607, 7), 3, 3);
  Put(map_, Thing(604, 4), 3, 3);
  Put(map_, Thing(600, 0), 3, 3);
  fixture_.Frame();
  const int layer0 = IndexOf("t600.png");
  const int layer4 = IndexOf("t604.png");
  const int roof = IndexOf("t603.png");
  const int above = IndexOf("t602.png");
  ASSERT_GE(layer0, 0);
  EXPECT_LT(layer0, layer4);
  EXPECT_LT(layer4, roof);
  EXPECT_LT(roof, above);
  EXPECT_EQ(IndexOf("t607.png"), -1);
  // Layers 0 to 4 count, the layer above the roofs does not.
  EXPECT_EQ(g_.ObjectsOnScene(), 2);
  // Objects blend by their item's factors; the roofs by source alpha.
  const auto object = DrawsOf("t600.png").front();
  EXPECT_TRUE(object.State.Blending);
  EXPECT_EQ(object.State.Source, platform::kBlendSrcAlpha);
  EXPECT_EQ(object.State.Destination, platform::kBlendOne);
  EXPECT_EQ(DrawsOf("t603.png").front().State.Destination, platform::kBlendInvSrcAlpha);
}

TEST_F(Frame, AnObjectIsLitByItsCellAndDrawnAheadByTheFraction) {
  g_.DayTime = 57600;  // 16:00, grey 143
  auto moving = Thing(610, 2, 0x12345680);
  moving->OffsetX = 4;
  moving->VelocityX = 10;
  moving->VelocityY = -2;
  moving->Spin = 30;
  Put(map_, std::move(moving), 6, 4);
  map_.ScrollVelocityX = 0;
  fixture_.Frame(nullptr, false, 0, 0.0);
  const RecordedCall still = DrawsOf("t610.png").at(0);
  // Cell (6, 4) is centred at (704, 512); the offset moves it 4 to the right.
  EXPECT_NEAR(CentreX(still), 708, 1e-3);
  EXPECT_NEAR(CentreY(still), 512, 1e-3);
  // The cell's light with the alpha of the item's colour.
  EXPECT_EQ(still.Vertices[0].diffuse, 0x808F8F8Fu);
  fixture_.Frame(nullptr, false, 0, 0.5);
  const RecordedCall ahead = DrawsOf("t610.png").at(0);
  EXPECT_NEAR(CentreX(ahead), 713, 1e-3);
  EXPECT_NEAR(CentreY(ahead), 511, 1e-3);
  // Half a step of spin: 15 degrees, counter-clockwise.
  const float dx = ahead.Vertices[1].x - ahead.Vertices[0].x;
  const float dy = ahead.Vertices[1].y - ahead.Vertices[0].y;
  EXPECT_NEAR(std::atan2(-dy, dx) * 180 / M_PI, 15, 1e-3);
}

TEST_F(Frame, AnItemOffsetTurnsWithItsObject) {
  auto o = Thing(611, 1);
  o->Angle = 90;
  o->RenderItems[0].OffsetX = 10;
  o->RenderItems[0].Rotation = 45;
  Put(map_, std::move(o), 6, 4);
  g_.Zoom = 2;
  map_.ScrollX = 6 * 32;
  map_.ScrollY = 4 * 32;
  fixture_.Frame(nullptr, true);
  const RecordedCall item = DrawsOf("t611.png").at(0);
  // At angle 90 the offset (10, 0) points up the screen: 10 x Zoom above.
  EXPECT_NEAR(CentreX(item), 512, 1e-3);
  EXPECT_NEAR(CentreY(item), 384 - 20, 1e-3);
  // The picture turns by the object's angle plus the item's rotation, and
  // is scaled by the zoom alone.
  const float dx = item.Vertices[1].x - item.Vertices[0].x;
  const float dy = item.Vertices[1].y - item.Vertices[0].y;
  EXPECT_NEAR(std::atan2(-dy, dx) * 180 / M_PI, 135, 1e-3);
  EXPECT_NEAR(std::hypot(dx, dy), 32, 1e-3);
}

TEST_F(Frame, APlayerCarriesItsNameAndScoreLabel) {
  auto player = std::make_unique<TPlayer>();
  player->SetName("Anna");
  player->Kills = 3;
  player->Deaths = 12;
  const TPlayer* anna = Put(map_, std::move(player), 10, 10);
  map_.ScrollX = 320;
  map_.ScrollY = 320;
  fixture_.Frame(anna, true);  // the editor's camera stays where it is put
  const auto texts = fixture_.Device().Texts();
  const auto label = std::find_if(texts.begin(), texts.end(),
                                  [](const RecordedCall& t) { return t.Text == "Anna(3/12)"; });
  ASSERT_NE(label, texts.end());
  // Centred on the player, 16 pixels above: 10 characters of 8 pixels.
  EXPECT_EQ(label->X, 512 - 40);
  EXPECT_EQ(label->Y, 384 - 16);
  EXPECT_EQ(label->Colour, 0x800000FFu);
}

TEST_F(Frame, StandingUnderARoofHidesEveryRoofAndLeavingShowsThemFaded) {
  for (int x = 8; x <= 12; ++x) {
    map_.Roofs.At(x, 10)->RoofPresent = 1;
    map_.Roofs.At(x, 10)->RoofTexture = 620;
  }
  map_.Roofs.At(2, 2)->RoofPresent = 1;
  map_.Roofs.At(2, 2)->RoofTexture = 620;
  TPlayer* player = Put(map_, std::make_unique<TPlayer>(), 10, 10);
  map_.ScrollX = 320;
  map_.ScrollY = 320;
  fixture_.Frame(player, false);
  EXPECT_TRUE(DrawsOf("t620.png").empty());

  // Out in the open, two cells below: the roofs are back, see-through near
  // the player and opaque 8 cells away.
  std::unique_ptr<TObjekt> owned = map_.Remove(*player);
  owned->CellY = 12;
  ASSERT_TRUE(map_.Insert(owned));
  fixture_.Frame(player, false);
  const auto roofs = DrawsOf("t620.png");
  ASSERT_EQ(roofs.size(), 6u);
  const uint32_t day = g_.DayLight();
  // Cell (10, 10): its centre is 2 cells from the viewer.
  const RecordedCall& over = roofs[3];  // after (2, 2), (8, 10) and (9, 10)
  EXPECT_EQ(over.Vertices[0].diffuse,
            SetAlpha(day, static_cast<uint8_t>(std::nearbyint(255 * 2.0 / 8))));
  // Its lower corners (10 +- 0.5, 10.5) are sqrt(0.25 + 2.25) away.
  EXPECT_EQ(AlphaOf(over.Vertices[3].diffuse), std::nearbyint(255 * std::sqrt(2.5) / 8));
  EXPECT_EQ(AlphaOf(roofs[0].Vertices[0].diffuse), 255) << "cell (2, 2) is far away";
  EXPECT_TRUE(over.State.Blending);
}

TEST_F(Frame, WithoutAPlayerTheMouseCellIsTheViewer) {
  map_.Roofs.At(5, 5)->RoofPresent = 1;
  map_.Roofs.At(5, 5)->RoofTexture = 621;
  g_.SetMousePosition(512 + 160, 384 + 160);  // over cell (5, 5)
  const TCursorTile cursor = g_.CursorToTile();
  EXPECT_EQ(cursor.CellX, 5);
  EXPECT_EQ(cursor.CellY, 5);
  EXPECT_EQ(cursor.OffsetX, 0);
  fixture_.Frame(nullptr, true);
  const auto roofs = DrawsOf("t621.png");
  ASSERT_EQ(roofs.size(), 1u);
  EXPECT_EQ(AlphaOf(roofs[0].Vertices[0].diffuse), 0) << "clear right under the cursor";
}

TEST(Camera, StopsAtTheMapsLeftEdgeUnlessEditing) {
  RendererFixture fixture(100);
  TMap& map = fixture.Map();
  TPlayer* player = Put(map, std::make_unique<TPlayer>(), 1, 31);
  map.ScrollX = 0;
  map.ScrollY = 1000;
  TCameraPoint camera{0, 1000};
  fixture.Graphics().ConstrainCamera(*player, camera, 0);
  EXPECT_EQ(camera.X, 496);
  EXPECT_EQ(camera.Y, 1000);
  const auto groundAt = [&fixture](float x, float y) {
    for (const auto& d : fixture.Device().Draws()) {
      if (d.primitive == Primitive::TriangleFan && d.Vertices[0].x == x && d.Vertices[0].y == y) {
        return true;
      }
    }
    return false;
  };
  fixture.Frame(player, false);
  // Column 0's left edge lies on the screen's left border; row 31 is at 376.
  EXPECT_TRUE(groundAt(16, 376));
  fixture.Frame(player, true);
  EXPECT_TRUE(groundAt(512, 376)) << "the editor's camera is not clamped";
}

TEST(Camera, FollowsThePlayerOutsideItsDeadZone) {
  TPlayer player;
  player.CellX = 100;
  player.CellY = 100;
  player.OffsetX = 2.5f;
  // 600 pixels right and 400 below the camera: pulled to 480 and 350 behind.
  TCameraPoint camera{3200 + 2.5f - 600, 3200 - 400};
  RendererFixture wide(200);
  wide.Graphics().ConstrainCamera(player, camera, 0);
  EXPECT_EQ(camera.X, 3200 + 2 - 480) << "the offset is rounded half to even";
  EXPECT_EQ(camera.Y, 3200 - 350);
  // Inside the dead zone nothing moves.
  TCameraPoint near{3200, 3100};
  wide.Graphics().ConstrainCamera(player, near, 0);
  EXPECT_EQ(near.X, 3200);
  EXPECT_EQ(near.Y, 3100);
}

TEST_F(Frame, VisibleRangeRoundsHalvesToEvenAndReachesItsLargestAtTheSmallestZoom) {
  g_.Zoom = 0.1;
  const TVisibleRange widest = g_.VisibleRange({0, 0});
  EXPECT_EQ(widest.Columns + 1, 323);
  EXPECT_EQ(widest.Rows + 1, 243);
  g_.Zoom = 1;
  // 16 / 32 - 16 - 1 = -16.5, which rounds to -16.
  EXPECT_EQ(g_.VisibleRange({16, 0}).FirstColumn, -16);
  // 48 / 32 - 17 = -15.5, which rounds to -16 as well.
  EXPECT_EQ(g_.VisibleRange({48, 0}).FirstColumn, -16);
}

TEST_F(Frame, MissingMapDrawsOnlyInterfaceChatAndOverlays) {
  map_.MapReady = false;
  Put(map_, Thing(600, 0), 3, 3);
  fixture_.Ui().Add(std::make_unique<TStatusBar>(), 23, 10, 10, true);
  fixture_.Frame();
  EXPECT_EQ(IndexOf("t600.png"), -1);
  EXPECT_EQ(IndexOf("t0.png"), -1) << "no ground";
  EXPECT_EQ(DrawsOf("t86.png").size(), 1u) << "the status bar's background";
  EXPECT_EQ(DrawsOf("t25.png").size(), 1u) << "the mouse pointer";
}

TEST_F(Frame, WidgetsDrawAtTheirPositionsNewestFirstAndNotInTheEditor) {
  auto older = std::make_unique<TStatusBar>();
  fixture_.Ui().Add(std::move(older), 23, 10, 10, true);
  auto hidden = std::make_unique<TStatusBar>();
  hidden->RenderItems[0].Texture = 87;
  fixture_.Ui().Add(std::move(hidden), 23, 300, 300, false);
  auto newer = std::make_unique<TStatusBar>();
  newer->RenderItems[0].Texture = 88;
  fixture_.Ui().Add(std::move(newer), 23, 200, 100, true);
  fixture_.Frame();
  EXPECT_LT(IndexOf("t88.png"), IndexOf("t86.png")) << "the oldest lies on top";
  EXPECT_EQ(IndexOf("t87.png"), -1);
  const RecordedCall background = DrawsOf("t86.png").at(0);
  EXPECT_NEAR(CentreX(background), 10 + 64, 1e-3);
  EXPECT_NEAR(CentreY(background), 10 + 32, 1e-3);
  EXPECT_EQ(background.Vertices[0].diffuse, 0xFFCCCCCCu) << "the item's own colour";
  // The two bars: rectangles from their offsets, in their colours.
  const auto bars = DrawsOf("t2.png");
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_EQ(bars[2].Vertices[0].x, 28);
  EXPECT_EQ(bars[2].Vertices[0].y, 32);
  EXPECT_EQ(bars[2].Vertices[3].x, 108);
  EXPECT_EQ(bars[2].Vertices[3].y, 40);
  EXPECT_EQ(bars[2].Vertices[0].diffuse, 0x500000C0u);
  const auto texts = TextLines();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "E"), texts.end());
  fixture_.Frame(nullptr, true);
  EXPECT_EQ(IndexOf("t86.png"), -1);
  fixture_.Ui().ShowInterface = false;
  fixture_.Frame();
  EXPECT_EQ(IndexOf("t86.png"), -1);
}

TEST_F(Frame, ADedicatedServerDrawsNoWorldOnlyChatAndOverlays) {
  Put(map_, Thing(600, 0), 3, 3);
  fixture_.Ui().Add(std::make_unique<TStatusBar>(), 23, 10, 10, true);
  g_.ChatManager().AddMessage("SERVER", "up", 0xFFFF00, 0x00FF00, 60'000'000);
  fixture_.Frame(nullptr, false, 61'234'500, 0, true);
  EXPECT_EQ(IndexOf("t600.png"), -1);
  EXPECT_EQ(IndexOf("t0.png"), -1);
  EXPECT_EQ(IndexOf("t86.png"), -1);
  const auto texts = TextLines();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "SERVER:"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Uptime: 0:0:1:1:234ms"), texts.end())
      << "61,234.5 ms rounds half to even";
  for (const auto& t : texts) EXPECT_EQ(t.rfind("X: ", 0), std::string::npos);
}

TEST_F(Frame, EachFrameClearsBeginsEndsPresentsAndCounts) {
  fixture_.Frame();
  const auto& calls = fixture_.Device().Calls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls.front().kind, RecordedCall::Kind::Clear);
  EXPECT_EQ(calls.front().Colour, 0xFF000000u);
  EXPECT_EQ(calls[1].kind, RecordedCall::Kind::BeginScene);
  EXPECT_EQ(calls[calls.size() - 2].kind, RecordedCall::Kind::EndScene);
  EXPECT_EQ(calls.back().kind, RecordedCall::Kind::Present);
  // A scene that cannot begin is skipped quietly.
  fixture_.Device().SetBeginSceneResult(false);
  fixture_.Frame();
  EXPECT_TRUE(fixture_.Device().Draws().empty());
  EXPECT_EQ(fixture_.Device().Calls().back().kind, RecordedCall::Kind::BeginScene);
}

// --- Day clock and zoom ---

TEST(DayClock, DayLightFollowsTheSunOverTheDay) {
  RendererFixture fixture;
  DXGraphics& g = fixture.Graphics();
  struct Case {
    uint32_t time, light;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0xFF000000},      // midnight
           {21600, 0xFF5F5F5F},  // 06:00: half of 191, the sine of 2 pi a hair below 0
           {43200, 0xFFBFBFBF},  // noon: the full daylight colour
           {57600, 0xFF8F8F8F},  // 16:00, the start: three quarters
       }) {
    g.DayTime = c.time;
    EXPECT_EQ(g.DayLight(), c.light) << c.time;
  }
}

TEST(DayClock, AdvancesOneSecondAStepAndWrapsAtADay) {
  RendererFixture fixture;
  DXGraphics& g = fixture.Graphics();
  EXPECT_EQ(g.DayTime, 57600u);
  g.AdvanceDayTime();
  EXPECT_EQ(g.DayTime, 57601u);
  g.DayTime = 86399;
  g.AdvanceDayTime();
  EXPECT_EQ(g.DayTime, 0u);
}

TEST(Zoom, APulseEasesToTwiceTheSavedZoomAndBackExactly) {
  RendererFixture fixture;
  DXGraphics& g = fixture.Graphics();
  g.UpdateZoom(false, false, true, false);
  EXPECT_DOUBLE_EQ(g.Zoom, std::sin(M_PI / 6 + 0.05) * 2);
  int steps = 1;
  while (g.Zoom < 2.0 && steps < 100) {
    g.UpdateZoom(false, false, true, false);
    ++steps;
  }
  EXPECT_EQ(steps, 21);
  EXPECT_DOUBLE_EQ(g.Zoom, 2.0);
  g.UpdateZoom(false, false, true, false);
  EXPECT_DOUBLE_EQ(g.Zoom, 2.0) << "held at the top";
  // Released: it eases back and lands on the saved zoom.
  g.UpdateZoom(false, false, false, false);
  EXPECT_LT(g.Zoom, 2.0);
  EXPECT_GT(g.Zoom, 1.0);
  for (int i = 0; i < 30; ++i) g.UpdateZoom(false, false, false, false);
  EXPECT_EQ(g.Zoom, 1.0);
  EXPECT_EQ(g.ZoomAngle, 0.0);
}

TEST(Zoom, AShrinkingPulseHalvesAndZoomKeysStepWithinTheLimits) {
  RendererFixture fixture;
  DXGraphics& g = fixture.Graphics();
  for (int i = 0; i < 30; ++i) g.UpdateZoom(false, false, false, true);
  EXPECT_DOUBLE_EQ(g.Zoom, 0.5);
  EXPECT_FALSE(g.ZoomMagnify);
  // Both pulses held: the magnifying one wins.
  g.UpdateZoom(false, false, true, true);
  EXPECT_TRUE(g.ZoomMagnify);
  for (int i = 0; i < 30; ++i) g.UpdateZoom(false, false, false, false);
  EXPECT_EQ(g.Zoom, 1.0);
  g.UpdateZoom(true, false, false, false);
  EXPECT_DOUBLE_EQ(g.Zoom, 1.1);
  for (int i = 0; i < 20; ++i) g.UpdateZoom(false, true, false, false);
  EXPECT_EQ(g.Zoom, 0.1);
  for (int i = 0; i < 600; ++i) g.UpdateZoom(true, false, false, false);
  EXPECT_EQ(g.Zoom, 50);
}

TEST(Camera, SetCameraToObjectAnchorsOnTheRoundedPosition) {
  RendererFixture fixture;
  TObjekt o;
  o.CellX = 3;
  o.CellY = 4;
  o.OffsetX = 2.5f;  // halves go to even
  o.OffsetY = -3.5f;
  o.VelocityX = 1.25f;
  o.VelocityY = -2;
  fixture.Graphics().SetCameraToObject(o);
  EXPECT_EQ(fixture.Map().ScrollX, 96 + 2);
  EXPECT_EQ(fixture.Map().ScrollY, 128 - 4);
  EXPECT_EQ(fixture.Map().ScrollVelocityX, 1.25f);
  EXPECT_EQ(fixture.Map().ScrollVelocityY, -2);
}

TEST(Camera, CursorToTileWrapsNegativeCellsToSixteenBits) {
  RendererFixture fixture;
  DXGraphics& g = fixture.Graphics();
  g.SetMousePosition(0, 0);  // 512 and 384 left of and above the camera at (0, 0)
  const TCursorTile tile = g.CursorToTile();
  EXPECT_EQ(tile.CellX, 65520);  // round(-16) wraps
  EXPECT_EQ(tile.CellY, 65524);  // round(-12) wraps
  g.Zoom = 2;
  g.SetMousePosition(512 + 40, 384);
  const TCursorTile zoomed = g.CursorToTile();
  EXPECT_EQ(zoomed.CellX, 1);
  EXPECT_EQ(zoomed.OffsetX, -12);
}

}  // namespace

namespace {

TEST(RoundToInt, RoundsHalvesToEvenAndKeepsDamagedValuesHarmless) {
  struct Case {
    double value;
    int32_t rounded;
  };
  for (const Case& c : std::vector<Case>{{2.5, 2},
                                         {3.5, 4},
                                         {-2.5, -2},
                                         {-0.4, 0},
                                         {std::nan(""), 0},
                                         {1e300, 1 << 30},
                                         {-1e300, -(1 << 30)}}) {
    EXPECT_EQ(RoundToInt(c.value), c.rounded) << c.value;
  }
}

TEST(DamagedObjects, DrawWithoutHarm) {
  // Fields as a damaged record could leave them: not-a-number offsets,
  // an unknown blend code and widget kind, out-of-range texture ids.
  RendererFixture fixture;
  TPlayer* player = Put(fixture.Map(), std::make_unique<TPlayer>(), 5, 5);
  player->OffsetX = std::nanf("");
  player->VelocityY = 1e30f;
  auto odd = Thing(65535, 2);
  odd->RenderItems[0].SrcBlend = 99;
  odd->RenderItems[0].Width = std::nanf("");
  Put(fixture.Map(), std::move(odd), 6, 6);
  fixture.Map().Roofs.At(7, 7)->RoofPresent = 3;
  fixture.Map().Roofs.At(7, 7)->RoofTexture = -5;
  auto widget = std::make_unique<TInterfaceObjekt>();
  TRenderItem strange;
  strange.Kind = 7;
  strange.Texture = 60000;
  widget->RenderItems.push_back(strange);
  TRenderItem bar;
  bar.Kind = kRenderBar;
  bar.OffsetY = std::nanf("");
  bar.Width = 1e30f;
  widget->RenderItems.push_back(bar);
  fixture.Ui().Add(std::move(widget), 1, 100, 100, true);
  fixture.Frame(player, false, 0, 0.5);
  EXPECT_TRUE(fixture.Graphics().Ready);
  int untextured = 0;
  int bars = 0;
  for (const auto& d : fixture.Device().Draws()) {
    if (d.State.TextureSerial == 0 && d.primitive == Primitive::TriangleStrip) ++untextured;
    // The bar's corners: NaN rounds to 0, the huge width stops at 2^30.
    const auto& v = d.Vertices;
    if (v.size() == 4 && v[0].x == 100 && v[0].y == 0 && v[3].x == 1 << 30 && v[3].y == 0) ++bars;
  }
  EXPECT_EQ(untextured, 1) << "the object whose texture id is beyond the table";
  EXPECT_EQ(bars, 1);
}

}  // namespace
