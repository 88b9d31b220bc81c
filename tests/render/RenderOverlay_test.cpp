// The overlays on a recording device: chat lines, the statistics block with
// the editor previews, the mouse pointer and the intro.
#include <gtest/gtest.h>

#include <optional>

#include "render/GFXmaths.h"
#include "render/RenderTestSupport.h"
#include "world/ObjectU.h"

namespace {

using platform::RecordedCall;

// Each test gets a fresh renderer at 1024 x 768 with no intro pending; g_ and chat_ bind into
// fixture_, which works because members initialise in declaration order and fixture_ comes first.
class Overlay : public ::testing::Test {
 protected:
  RendererFixture fixture_;
  DXGraphics& g_ = fixture_.Graphics();
  TChatManager& chat_ = g_.ChatManager();

  // A copy of the text calls recorded since the last Frame, which clears the record before
  // drawing.
  std::vector<RecordedCall> Texts() { return fixture_.Device().Texts(); }
  // The first text call whose string matches exactly, or nullopt; if the same string is drawn
  // twice only the earliest is seen.
  std::optional<RecordedCall> Text(const std::string& text) {
    for (const auto& t : Texts()) {
      if (t.Text == text) return t;
    }
    return std::nullopt;
  }
  // The quads of one texture in drawing order: (colour, left, top, right, bottom).
  struct Quad {
    uint32_t colour;
    float left, top, right, bottom;
    bool blending;
    bool operator==(const Quad&) const = default;
  };
  // Draws whose texture file name equals name, in drawing order; "" picks the untextured draws.
  // Vertex 0 and vertex 3 are the top-left and bottom-right corners of a quad strip, as the
  // DrawQuad primitive test shows.
  std::vector<Quad> QuadsOf(const std::string& name) {
    std::vector<Quad> out;
    for (const auto& d : fixture_.Device().Draws()) {
      if (TextureName(d.State) != name) continue;
      out.push_back({d.Vertices[0].diffuse, d.Vertices[0].x, d.Vertices[0].y, d.Vertices[3].x,
                     d.Vertices[3].y, d.State.Blending});
    }
    return out;
  }
  // Just the alpha byte of each quad's colour, so the intro cases compare fade levels without the
  // RGB part.
  std::vector<uint8_t> AlphasOf(const std::string& name) {
    std::vector<uint8_t> out;
    for (const Quad& q : QuadsOf(name)) out.push_back(AlphaOf(q.colour));
    return out;
  }
  // A dedicated frame counts the intro down by one, so setting 2000 here leaves 1999 afterwards.
  void IntroFrame(uint32_t counterBefore) {
    g_.SplashCounter = counterBefore;
    fixture_.Frame(nullptr, false, 0, 0, true);
  }
};

// Rows step 15 pixels up from the bottom edge: the input line at 753, the newest message at 738,
// the older at 723. Glyph cells are 8 pixels wide, so the typed text starts after the five cells
// of "Say: " at 40.
TEST_F(Overlay, ChatLinesStackUpFromTheBottomUnderTheInputLine) {
  chat_.AddMessage("SERVER", "Anna joined", 0xFFFF00, 0x00FF00, 1'000'000);
  chat_.AddMessage("Anna", "hello", 0xFF0000, 0x808080, 2'000'000);
  chat_.InputActive = true;
  chat_.InputLine = "typing";
  fixture_.Frame(nullptr, false, 3'000'000);
  const std::optional<RecordedCall> say = Text("Say:");
  ASSERT_TRUE(say);
  EXPECT_EQ(say->X, 0);
  EXPECT_EQ(say->Y, 768 - 15);
  EXPECT_EQ(say->Colour, 0xFFFF0000u);
  const std::optional<RecordedCall> input = Text("typing");
  ASSERT_TRUE(input);
  EXPECT_EQ(input->X, 40);
  EXPECT_EQ(input->Y, 768 - 15);
  // The newer message one line up, the older two; text one cell after the colon.
  const std::optional<RecordedCall> newer = Text("Anna:");
  ASSERT_TRUE(newer);
  EXPECT_EQ(newer->Y, 768 - 30);
  EXPECT_EQ(newer->Colour, 0xFFFF0000u);
  const std::optional<RecordedCall> newerText = Text("hello");
  ASSERT_TRUE(newerText);
  EXPECT_EQ(newerText->X, 6 * 8);
  EXPECT_EQ(newerText->Colour, 0xFF808080u);
  const std::optional<RecordedCall> older = Text("SERVER:");
  ASSERT_TRUE(older);
  EXPECT_EQ(older->Y, 768 - 45);
  EXPECT_EQ(Text("Anna joined")->X, 8 * 8);
  // Chat is drawn with blending off (the device blends text by its alpha).
  EXPECT_FALSE(older->State.Blending);
}

// Of the 81 messages only the 50 newest stay: line31 to line79 plus the wide one, so line30 and
// older are gone. The 32000- and 5000-character strings test clipping at the right edge.
TEST_F(Overlay, ChatKeepsOnlyTheLinesThatFitAndDrawsNoGlyphOutsideTheView) {
  // 768 / 15 = 51 lines fit; the input line takes one.
  for (int i = 0; i < 80; ++i) chat_.AddMessage("P", "line" + std::to_string(i), 0, 0, 1'000'000);
  chat_.AddMessage("Wide", std::string(32000, 'w'), 0, 0, 1'000'000);
  chat_.InputActive = true;
  chat_.InputLine = std::string(5000, 'i');
  fixture_.Frame(nullptr, false, 1'000'000);
  EXPECT_EQ(chat_.Count(), 50u);
  int chatTexts = 0;
  for (const auto& t : Texts()) {
    // Each text's right end, at 8 pixels a character, may pass 1024 by at most one cell.
    EXPECT_LE(t.X + 8 * static_cast<int>(t.Text.size()), 1024 + 8) << t.Text.substr(0, 20);
    EXPECT_GE(t.Y, 0) << t.Text.substr(0, 20);
    if (t.Text.rfind("line", 0) == 0) ++chatTexts;
  }
  EXPECT_EQ(chatTexts, 49);  // the wide one is the 50th
  ASSERT_TRUE(Text("line79"));
  EXPECT_FALSE(Text("line30"));
  // The wide text is cut at the right edge: 1024 pixels less "Wide: ".
  EXPECT_TRUE(Text(std::string((1024 - 6 * 8) / 8, 'w')));
}

// The message is stamped at 5'000'000 and the frame runs age later. Alpha stays full until age
// 27'000'000, then falls linearly: half way through the last 3'000'000, 255 / 2 = 127.5 rounds to
// 128, and at 29'999'000 the remainder 255 / 3000 rounds to 0. At exactly 30'000'000 the line is
// still drawn; one unit later it is removed from the manager.
TEST_F(Overlay, AMessageFadesOverItsLastThreeSecondsAndThenGoes) {
  struct Case {
    int64_t age;
    int alpha;  // -1: gone
  };
  for (const Case& c : std::vector<Case>{{0, 255},
                                         {27'000'000, 255},
                                         {28'500'000, 128},
                                         {29'999'000, 0},
                                         {30'000'000, 0},
                                         {30'000'001, -1}}) {
    SCOPED_TRACE(c.age);
    // A fresh fixture per case, so a message removed in one case cannot affect the next.
    RendererFixture fixture;
    fixture.Graphics().ChatManager().AddMessage("Anna", "hi", 0xFF0000, 0x808080, 5'000'000);
    fixture.Frame(nullptr, false, 5'000'000 + c.age);
    const auto texts = fixture.Device().Texts();
    const auto line = std::find_if(texts.begin(), texts.end(),
                                   [](const RecordedCall& t) { return t.Text == "hi"; });
    if (c.alpha < 0) {
      EXPECT_EQ(line, texts.end());
      EXPECT_EQ(fixture.Graphics().ChatManager().Count(), 0u);
    } else {
      ASSERT_NE(line, texts.end());
      EXPECT_EQ(line->Colour, SetAlpha(0x808080, static_cast<uint8_t>(c.alpha)));
    }
  }
}

// Only red text at x = 0 in the top six rows counts, which picks the statistics block out of
// everything else drawn. The velocity (3, 4) has length 5, and DayTime 57600 seconds is 16 hours.
TEST_F(Overlay, TheEditorShowsTheStatisticsBlock) {
  TPlayer* player = nullptr;
  {
    auto owned = std::make_unique<TPlayer>();
    owned->CellX = 7;
    owned->CellY = 9;
    owned->OffsetX = 20;
    owned->OffsetY = -8;
    owned->VelocityX = 3;
    owned->VelocityY = 4;
    player = owned.get();
    // Insert takes the object through a TObjekt pointer; player keeps a plain pointer because
    // owned is moved from here.
    std::unique_ptr<TObjekt> placed = std::move(owned);
    ASSERT_TRUE(fixture_.Map().Insert(placed));
  }
  g_.Zoom = 2;
  fixture_.Map().EditGroundTexture = 108;
  fixture_.Map().EditRoofTexture = 440;
  fixture_.Frame(player, true, 5'000'000);
  std::vector<std::pair<int, std::string>> lines;
  for (const auto& t : Texts()) {
    if (t.X == 0 && t.Y <= 75 && t.Colour == 0xFFFF0000) lines.emplace_back(t.Y, t.Text);
  }
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], std::make_pair(0, std::string("FPS: 0")));
  const TUniqueIDQueue& pool = fixture_.Map().IDPool;
  EXPECT_EQ(lines[1], std::make_pair(15, "Objects: (" + std::to_string(pool.LastID) + ")" +
                                             std::to_string(pool.UsedCount) + "/" +
                                             std::to_string(pool.FreeCount)));
  EXPECT_EQ(lines[2], std::make_pair(30, std::string("DayTime: 57600 | 16:0:0")));
  EXPECT_EQ(lines[3].first, 45);
  EXPECT_EQ(lines[3].second.rfind("Objects on Scene: ", 0), 0u);
  // The simulated offsets over the zoomed cell size; speed 4 x 5.
  EXPECT_EQ(lines[4], std::make_pair(60, std::string("X: 7.3 | Y: 8.9 | Speed: 20km/h")));
  EXPECT_EQ(lines[5], std::make_pair(75, std::string("Tile: 108 | Roof: 440")));
}

// Each preview box is 40 x 40 with its texture inset 4 pixels at 32 x 32. The right-hand box and
// the ground texture in it go first with blending off; then come the left box with the ground
// texture, the middle box with the roof texture, and the roof texture once more over the right
// box, all blended.
TEST_F(Overlay, EditorPreviewsComeOpaqueThenBlended) {
  fixture_.Map().EditGroundTexture = 108;
  fixture_.Map().EditRoofTexture = 440;
  fixture_.Frame(nullptr, true);
  EXPECT_EQ(QuadsOf("t108.png"), (std::vector<Quad>{{0x80FFFFFF, 109, 94, 141, 126, false},
                                                    {0x80FFFFFF, 9, 94, 41, 126, true}}));
  EXPECT_EQ(QuadsOf("t440.png"), (std::vector<Quad>{{0x80FFFFFF, 59, 94, 91, 126, true},
                                                    {0x80FFFFFF, 109, 94, 141, 126, true}}));
  // The boxes behind them are untextured.
  EXPECT_EQ(QuadsOf(""), (std::vector<Quad>{{0x80CC8080, 105, 90, 145, 130, false},
                                            {0x80CC8080, 5, 90, 45, 130, true},
                                            {0x80CC8080, 55, 90, 95, 130, true}}));
}

// The pointer texture is 32 x 32 centred on the mouse, 300 ± 16 and 200 ± 16, in translucent red.
TEST_F(Overlay, ThePointerFollowsTheMouseEveryFrame) {
  g_.SetMousePosition(300, 200);
  fixture_.Frame(nullptr, false, 0, 0, true);
  EXPECT_EQ(QuadsOf("t25.png"), (std::vector<Quad>{{0xC0FF0000, 284, 184, 316, 216, true}}));
  EXPECT_FALSE(fixture_.Device().State().Blending) << "blending is off again afterwards";
}

// The picture window spans x 256 to 768 and y 320 to 480: the upper band reaches to 448 and the
// lower band lies below it, while the four black pieces cover the rest of the 1024 x 768 screen.
// The upper picture's alpha of 1 fits a linear rise to 255 over the 300 counts down to 1700, as
// the next test shows.
TEST_F(Overlay, TheFirstIntroFrameFadesTheUpperPictureInOverBlack) {
  IntroFrame(2000);
  EXPECT_EQ(g_.SplashCounter, 1999u);
  // The black frame (4 pieces) and the black behind both bands.
  const auto fills = QuadsOf("t2.png");
  ASSERT_EQ(fills.size(), 6u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(fills[i].colour, 0xFF000000u);
  EXPECT_EQ(fills[0], (Quad{0xFF000000, 0, 0, 1024, 320, true}));
  EXPECT_EQ(fills[3], (Quad{0xFF000000, 0, 480, 1024, 768, true}));
  EXPECT_EQ(fills[4], (Quad{0xFF000000, 256, 320, 768, 448, true}));
  EXPECT_EQ(fills[5], (Quad{0xFF000000, 256, 448, 768, 480, true}));
  EXPECT_EQ(QuadsOf("t5.png"), (std::vector<Quad>{{0x01FFFFFF, 256, 320, 768, 448, true}}));
  EXPECT_TRUE(QuadsOf("t6.png").empty());
  // Three red stripes multiplied in, shifted by (1999 div 2) mod 256 = 231.
  const auto stripes = fixture_.Device().Draws();
  std::vector<RecordedCall> sweep;
  for (const auto& d : stripes) {
    if (TextureName(d.State) == "t22.png") sweep.push_back(d);
  }
  ASSERT_EQ(sweep.size(), 3u);
  EXPECT_EQ(sweep[0].Vertices[0].x, 768 - 231);
  EXPECT_EQ(sweep[2].Vertices[0].x, 256 - 231);
  // A source factor of destination colour and a destination factor of source colour make each
  // stripe scale the pixels under it.
  EXPECT_EQ(sweep[0].State.Source, platform::kBlendDestColor);
  EXPECT_EQ(sweep[0].State.Destination, platform::kBlendSrcColor);
  EXPECT_EQ(sweep[0].Vertices[0].diffuse, 0xFFFF0000u);
  // The countdown text sits 64 pixels above the bottom edge at x 20; the caption is 350 pixels
  // from the right edge.
  const std::optional<RecordedCall> ttl = Text("TTL: 1999");
  ASSERT_TRUE(ttl);
  EXPECT_EQ(ttl->X, 20);
  EXPECT_EQ(ttl->Y, 768 - 64);
  EXPECT_EQ(ttl->Colour, 0xFF800000u);
  const std::optional<RecordedCall> caption = Text(g_.Caption);
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->X, 1024 - 350);
  EXPECT_EQ(caption->Colour, 0xFFFFFF00u);
  EXPECT_EQ(fixture_.Device().State().Source, platform::kBlendSrcAlpha) << "factors restored";
}

// One fixture runs all cases in order; each case sets the counter itself, so only that case's
// frame record matters. Above 100 the intro shows the windowed pictures and three stripes; at 100
// and below it shows the final pictures and four black pieces at alpha counter / 100 x 255, so 50
// gives 127.5, rounded to 128.
TEST_F(Overlay, IntroAlphasThroughTheSequence) {
  struct Case {
    uint32_t v;  // the counter after the frame
    std::vector<uint8_t> frame, upper, lower, upperFinal, lowerFinal;
    size_t stripes;
    bool caption;
  };
  const std::vector<Case> cases = {
      // The upper picture turns steady; the lower band is still only black.
      {1700, {255, 255, 255, 255, 255}, {255}, {}, {}, {}, 3, false},
      // Both pictures fading in and steady: the lower one at (1700 - 1400) / 600.
      {1400, {255, 255, 255, 255, 255}, {255}, {128}, {}, {}, 3, false},
      // The caption fades over its last 100 frames: round(255 x 50 / 100).
      {1850, {255, 255, 255, 255, 255, 255}, {128}, {}, {}, {}, 3, true},
      // The final pictures at full strength, no sweep, no caption.
      {100, {255, 255, 255, 255}, {}, {}, {255}, {255}, 0, false},
      // Half way through the last hundred: everything at half.
      {50, {128, 128, 128, 128}, {}, {}, {128}, {128}, 0, false},
      // The last frame draws it all at alpha 0.
      {0, {0, 0, 0, 0}, {}, {}, {0}, {0}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    IntroFrame(c.v + 1);
    EXPECT_EQ(g_.SplashCounter, c.v);
    EXPECT_EQ(AlphasOf("t2.png"), c.frame);
    EXPECT_EQ(AlphasOf("t5.png"), c.upper);
    EXPECT_EQ(AlphasOf("t6.png"), c.lower);
    EXPECT_EQ(AlphasOf("t7.png"), c.upperFinal);
    EXPECT_EQ(AlphasOf("t8.png"), c.lowerFinal);
    EXPECT_EQ(QuadsOf("t22.png").size(), c.stripes);
    EXPECT_EQ(Text("TTL: " + std::to_string(c.v)) != std::nullopt, c.caption);
  }
  // Once at 0 the intro is skipped for good.
  fixture_.Frame(nullptr, false, 0, 0, true);
  EXPECT_EQ(g_.SplashCounter, 0u);
  EXPECT_TRUE(QuadsOf("t2.png").empty());
  EXPECT_TRUE(QuadsOf("t7.png").empty());
}

}  // namespace
