// The renderer's device set-up and recovery, the version caption and the five
// drawing primitives.
#include "render/RenderU.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/RenderTestSupport.h"

namespace {

using platform::Primitive;
using platform::RecordedCall;
using platform::RecordingGraphicsDevice;
using platform::ScreenVertex;
using platform::VertexProcessing;

// A graphics system that fails where told to.
class ScriptedSystem final : public platform::GraphicsSystem {
 public:
  // Codes returned by GetDisplayMode and by CreateDevice for hardware and software vertex
  // processing; kResultOk by default.
  int32_t displayModeCode = platform::kResultOk;
  int32_t hardwareCode = platform::kResultOk;
  int32_t softwareCode = platform::kResultOk;
  // Recorders owned by the test: when set, every CreateDevice call appends its processing mode and
  // copies the present parameters it was given.
  std::vector<VertexProcessing>* attempts = nullptr;
  platform::PresentParameters* parameters = nullptr;

  // The mode is filled even when a failure code is returned; its format is what InitDevice copies
  // into the back buffer format.
  int32_t GetDisplayMode(platform::DisplayMode& mode) override {
    mode = {1920, 1080, 75, 0x16161804};
    return displayModeCode;
  }
  // Hardware gets hardwareCode and any other mode gets softwareCode; a non-OK code yields no
  // device, otherwise a fresh recording device.
  std::unique_ptr<platform::GraphicsDevice> CreateDevice(const platform::PresentParameters& p,
                                                         VertexProcessing processing,
                                                         int32_t& code) override {
    if (attempts) attempts->push_back(processing);
    if (parameters) *parameters = p;
    code = processing == VertexProcessing::Hardware ? hardwareCode : softwareCode;
    if (code != platform::kResultOk) return nullptr;
    return std::make_unique<RecordingGraphicsDevice>();
  }
};

// Error-log lines without their date stamps.
std::vector<std::string> LoggedMessages(const TTempFolder& folder) {
  std::vector<std::string> messages;
  const std::string log = folder.Read("error.log");
  size_t start = 0;
  while (start < log.size()) {
    // For the last line without a CRLF, end is npos, so substr takes the rest and the loop stops
    // below.
    const size_t end = log.find("\r\n", start);
    const std::string line = log.substr(start, end - start);
    messages.push_back(line.substr(line.find(" | ") + 3));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return messages;
}

// Each test writes a three-entry table and builds renderers with no map or interface, sharing one
// log folder.
class DeviceSetup : public ::testing::Test {
 protected:
  DeviceSetup() { folder_.Write("GFX/TexTable.dat", NumberedTable(3)); }

  // Only constructs; tests call InitDevice themselves so they can check the state before it.
  std::unique_ptr<DXGraphics> Make(platform::GraphicsSystemFactory factory, bool windowed = true,
                                   bool vsync = true) {
    auto graphics = std::make_unique<DXGraphics>(std::move(factory), 1024, 768, nullptr, nullptr,
                                                 folder_.File("GFX/TexTable.dat"), &logs_, windowed,
                                                 vsync, clock_, random_);
    return graphics;
  }
  // The codes are copied into the lambda while the recorders are reached through this, so the
  // fixture must outlive every system made; each factory call builds a new system.
  platform::GraphicsSystemFactory Scripted(int32_t display, int32_t hardware, int32_t software) {
    return [=, this] {
      auto system = std::make_unique<ScriptedSystem>();
      system->displayModeCode = display;
      system->hardwareCode = hardware;
      system->softwareCode = software;
      system->attempts = &attempts_;
      system->parameters = &parameters_;
      return system;
    };
  }

  TTempFolder folder_;
  TLogFiles logs_{folder_.Path()};
  platform::ManualClock clock_;
  TRandom random_;
  std::vector<VertexProcessing> attempts_;
  platform::PresentParameters parameters_;
};

constexpr int32_t kNotAvailable = platform::kResultNotAvailable;

// Windowed and vsync set to false reach the present parameters unchanged, one hardware attempt
// suffices, the table's three lines give three entries, and success writes no error.log.
TEST_F(DeviceSetup, AWorkingSystemGivesAReadyDeviceAndNoLogLine) {
  auto graphics = Make(Scripted(0, 0, 0), false, false);
  EXPECT_FALSE(graphics->Ready);
  EXPECT_EQ(graphics->Device(), nullptr);
  graphics->InitDevice();
  EXPECT_TRUE(graphics->Ready);
  ASSERT_NE(graphics->Device(), nullptr);
  ASSERT_NE(graphics->TextureManager(), nullptr);
  EXPECT_EQ(graphics->TextureManager()->EntryCount(), 3u);
  EXPECT_EQ(attempts_, std::vector<VertexProcessing>{VertexProcessing::Hardware});
  EXPECT_EQ(parameters_.BackBufferWidth, 1024);
  EXPECT_EQ(parameters_.BackBufferHeight, 768);
  EXPECT_EQ(parameters_.BackBufferFormat, 0x16161804u) << "the desktop's format";
  EXPECT_FALSE(parameters_.Windowed);
  EXPECT_FALSE(parameters_.VSync);
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "error.log"));
}

// Each case names the failing step: a factory returning no system, a refused display mode, a
// refused hardware device with a working software fallback, and both attempts refused. Codes are
// logged as signed 32-bit numbers.
TEST_F(DeviceSetup, EachFailureWritesItsLineWithTheSignedCode) {
  struct Case {
    const char* what;
    bool haveSystem;
    int32_t display, hardware, software;
    bool ready;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"no graphics interface", false, 0, 0, 0, false, {"Failed to Create Direct3D8 Interface"}},
      {"no display mode",
       true,
       kNotAvailable,
       0,
       0,
       false,
       {"Failed to Get Displaymodes. CODE: -2005530518"}},
      // One line, and the second attempt still gives a device.
      {"modern context refused",
       true,
       0,
       kNotAvailable,
       0,
       true,
       {"Hardware VertexProcessing failed. Now trying Software. CODE: -2005530518"}},
      {"no context at all",
       true,
       0,
       kNotAvailable,
       platform::kResultInvalidCall,
       false,
       {"Hardware VertexProcessing failed. Now trying Software. CODE: -2005530518",
        "Failed to Create D3D8Device. Get DirectX8.1 ?! CODE: -2005530516"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's log so only this case's lines are compared; removing a missing
    // file is not an error.
    std::filesystem::remove(folder_.Path() / "error.log");
    auto graphics = Make(c.haveSystem ? Scripted(c.display, c.hardware, c.software)
                                      : platform::GraphicsSystemFactory([] {
                                          return std::unique_ptr<platform::GraphicsSystem>();
                                        }));
    graphics->InitDevice();
    EXPECT_EQ(graphics->Ready, c.ready);
    EXPECT_EQ(graphics->Device() != nullptr, c.ready);
    EXPECT_EQ(graphics->TextureManager() != nullptr, c.ready);
    EXPECT_EQ(LoggedMessages(folder_), c.lines);
  }
}

// With both attempts refused there is no device: DrawFrame reports failure and the cooperative
// level reads as negative.
TEST_F(DeviceSetup, AFailedDrawFrameDrawsNothingAndTheDeviceCountsAsLost) {
  auto graphics = Make(Scripted(0, kNotAvailable, kNotAvailable));
  graphics->InitDevice();
  EXPECT_FALSE(graphics->DrawFrame(nullptr, false, 0, 0, false));
  EXPECT_LT(graphics->TestCooperativeLevel(), 0);
}

// Texture 1 is loaded through the first device, and then that device reports loss; calling
// InitDevice again yields a device at kResultOk and an empty texture cache.
TEST_F(DeviceSetup, InitDeviceAgainBuildsAFreshDeviceAndTextureCache) {
  auto graphics = Make(Scripted(0, 0, 0));
  graphics->InitDevice();
  auto* first = dynamic_cast<RecordingGraphicsDevice*>(graphics->Device());
  ASSERT_NE(first, nullptr);
  EXPECT_NE(graphics->TextureManager()->GetTexture(1), nullptr);
  first->SetCooperativeLevel(platform::kResultDeviceLost);
  EXPECT_LT(graphics->TestCooperativeLevel(), 0);
  graphics->InitDevice();
  ASSERT_NE(graphics->Device(), nullptr);
  EXPECT_EQ(graphics->TestCooperativeLevel(), platform::kResultOk);
  EXPECT_EQ(graphics->TextureManager()->LoadedCount(), 0u) << "textures load again on demand";
}

// Without the texture table, InitDevice throws std::system_error and leaves neither Ready nor a
// device behind.
TEST_F(DeviceSetup, AnUnreadableTableLeavesTheRendererNotReady) {
  std::filesystem::remove(folder_.Path() / "GFX/TexTable.dat");
  auto graphics = Make(Scripted(0, 0, 0));
  EXPECT_THROW(graphics->InitDevice(), std::system_error);
  EXPECT_FALSE(graphics->Ready);
  EXPECT_EQ(graphics->Device(), nullptr);
}

// The version splits on dots: the first three fields join as Version and the fourth is Build.
// Fields past four are dropped, missing ones are empty, and an empty string gives N/A.
TEST(VersionText, BuildsTheCaptionFromTheFileVersion) {
  struct Case {
    std::string version, text;
  };
  for (const Case& c : std::vector<Case>{
           {"1.6.3.16", "Version: 1.6.3 Build: 16"},
           {"", "N/A"},
           // No dots: the whole string is the first field.
           {"1603", "Version: 1603.. Build: "},
           {"2.0", "Version: 2.0. Build: "},
           {"1.2.3.4.5", "Version: 1.2.3 Build: 4"},
       }) {
    EXPECT_EQ(VersionText(c.version), c.text) << c.version;
  }
}

// A null factory and an empty table path suffice, since Caption is set at construction without
// InitDevice; the built-in version has exactly three dots.
TEST(VersionText, TheCaptionCarriesTheBuiltInVersion) {
  platform::ManualClock clock;
  TRandom random;
  DXGraphics graphics(nullptr, 1024, 768, nullptr, nullptr, "", nullptr, true, true, clock, random);
  const std::string version = BuiltInFileVersion();
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
  EXPECT_EQ(graphics.Caption, "BM Engine " + VersionText(version));
  EXPECT_EQ(graphics.Caption.rfind("BM Engine Version: ", 0), 0u);
}

// --- Primitives ---

class Primitives : public ::testing::Test {
 protected:
  // device_ binds to the device made by the fixture's InitDevice; the Primitives tests never
  // rebuild it.
  RendererFixture fixture_;
  DXGraphics& g_ = fixture_.Graphics();
  RecordingGraphicsDevice& device_ = fixture_.Device();

  // A texture from the fixture's 700-entry table, loaded through the texture manager on demand.
  const platform::Texture* Tex(int id) { return g_.TextureManager()->GetTexture(id); }
  // Expects exactly one draw and returns an empty call when there is none, so later checks fail
  // rather than index an empty vector.
  RecordedCall OnlyDraw() {
    const auto draws = device_.Draws();
    EXPECT_EQ(draws.size(), 1u);
    return draws.empty() ? RecordedCall{} : draws.front();
  }
};

// Positions must lie within 1e-3; depth, rhw, colour and texture coordinates must match exactly.
void ExpectVertex(const ScreenVertex& v, float x, float y, uint32_t colour, float u, float w,
                  const char* which) {
  SCOPED_TRACE(which);
  EXPECT_NEAR(v.x, x, 1e-3);
  EXPECT_NEAR(v.y, y, 1e-3);
  EXPECT_EQ(v.z, 0);
  EXPECT_EQ(v.rhw, 1);
  EXPECT_EQ(v.diffuse, colour);
  EXPECT_EQ(v.u, u);
  EXPECT_EQ(v.v, w);
}

// The colour arguments come top-left, top-right, bottom-left, bottom-right, then centre; the fan
// starts at the centre and repeats the first corner so the last triangle closes.
TEST_F(Primitives, DrawTileIsASixVertexFanAroundItsCentreColour) {
  device_.ForgetCalls();
  g_.DrawTile(0xFF000001, 0xFF000002, 100, 50, 32, 16, 2.0f, 0xFF000003, 0xFF000004, 0xFF000005,
              Tex(7));
  const RecordedCall draw = OnlyDraw();
  EXPECT_EQ(draw.primitive, Primitive::TriangleFan);
  EXPECT_EQ(TextureName(draw.State), "t7.png");
  ASSERT_EQ(draw.Vertices.size(), 6u);
  // Half-size times the scale: 32 and 16 either side.
  ExpectVertex(draw.Vertices[0], 100, 50, 0xFF000005, 0.5f, 0.5f, "centre");
  ExpectVertex(draw.Vertices[1], 68, 34, 0xFF000001, 0, 0, "top-left");
  ExpectVertex(draw.Vertices[2], 132, 34, 0xFF000002, 1, 0, "top-right");
  ExpectVertex(draw.Vertices[3], 132, 66, 0xFF000004, 1, 1, "bottom-right");
  ExpectVertex(draw.Vertices[4], 68, 66, 0xFF000003, 0, 1, "bottom-left");
  ExpectVertex(draw.Vertices[5], 68, 34, 0xFF000001, 0, 0, "closing top-left");
}

// Corners turn about the centre by x' = x cos a + y sin a, y' = y cos a - x sin a. At 90 the
// top-left offset (-20, -10) becomes (-10, 20), so it lands at (90, 220).
TEST_F(Primitives, DrawSpriteIsUprightAtZeroAndTurnsCounterClockwise) {
  struct Case {
    float angle;
    // Positions of the texture's top-left, top-right, bottom-left and
    // bottom-right corners.
    float x[4], y[4];
  };
  // A 20 x 10 picture at (100, 200), scale 2: 20 and 10 either side.
  const std::vector<Case> cases = {
      {0, {80, 120, 80, 120}, {190, 190, 210, 210}},
      // Turned a quarter to the left: the top edge lies on the left side.
      {90, {90, 90, 110, 110}, {220, 180, 220, 180}},
      {180, {120, 80, 120, 80}, {210, 210, 190, 190}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    device_.ForgetCalls();
    g_.DrawSprite(0x80FFFFFF, Tex(3), c.angle, 100, 200, 20, 10, 2.0f);
    const RecordedCall draw = OnlyDraw();
    EXPECT_EQ(draw.primitive, Primitive::TriangleStrip);
    EXPECT_EQ(TextureName(draw.State), "t3.png");
    ASSERT_EQ(draw.Vertices.size(), 4u);
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      ExpectVertex(draw.Vertices[static_cast<size_t>(i)], c.x[i], c.y[i], 0x80FFFFFF, uv[i][0],
                   uv[i][1], "corner");
    }
  }
}

// A null texture is accepted; with half-size 5, the top-left offset (-5, -5) turns to (-5, 5) and
// the top-right (5, -5) turns to (-5, -5).
TEST_F(Primitives, ASquareSpriteAtNinetyHasItsTopEdgeOnTheLeft) {
  device_.ForgetCalls();
  g_.DrawSprite(0xFFFFFFFF, nullptr, 90, 0, 0, 10, 10, 1.0f);
  const auto v = OnlyDraw().Vertices;
  ASSERT_EQ(v.size(), 4u);
  // Top-left and top-right corners both lie at x = -5.
  EXPECT_NEAR(v[0].x, -5, 1e-4);
  EXPECT_NEAR(v[1].x, -5, 1e-4);
  EXPECT_NEAR(v[0].y, 5, 1e-4);
  EXPECT_NEAR(v[1].y, -5, 1e-4);
}

// The rectangle is left, top, right, bottom. The strip goes top-left, top-right, bottom-left,
// bottom-right with texture coordinates at 0 and 1, and serial 0 marks no texture on FillQuad's
// draw.
TEST_F(Primitives, QuadsCoverTheRectangleAndFillQuadSetsNoTexture) {
  device_.ForgetCalls();
  g_.DrawQuad({10, 20, 50, 60}, 0xC0FF0000, Tex(25));
  g_.FillQuad({1, 2, 3, 4}, 0x80CC8080);
  const auto draws = device_.Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(TextureName(draws[0].State), "t25.png");
  ASSERT_EQ(draws[0].Vertices.size(), 4u);
  ExpectVertex(draws[0].Vertices[0], 10, 20, 0xC0FF0000, 0, 0, "top-left");
  ExpectVertex(draws[0].Vertices[1], 50, 20, 0xC0FF0000, 1, 0, "top-right");
  ExpectVertex(draws[0].Vertices[2], 10, 60, 0xC0FF0000, 0, 1, "bottom-left");
  ExpectVertex(draws[0].Vertices[3], 50, 60, 0xC0FF0000, 1, 1, "bottom-right");
  EXPECT_EQ(draws[1].State.TextureSerial, 0);
  ExpectVertex(draws[1].Vertices[3], 3, 4, 0x80CC8080, 1, 1, "fill bottom-right");
}

// The string, position and colour, alpha included, arrive at the device unchanged.
TEST_F(Primitives, DrawTextPassesTheTextThrough) {
  device_.ForgetCalls();
  g_.DrawText(7, 9, 0x800000FF, "Anna(1/2)");
  const auto texts = device_.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].Text, "Anna(1/2)");
  EXPECT_EQ(texts[0].X, 7);
  EXPECT_EQ(texts[0].Y, 9);
  EXPECT_EQ(texts[0].Colour, 0x800000FFu);
}

}  // namespace
