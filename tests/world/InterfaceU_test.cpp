// The widget manager: placing widgets, mouse routing and dragging, the I key,
// the top-left area, the status bar's bars, and what Destroy frees.
#include "world/InterfaceU.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr bool kPress = false;
constexpr bool kRelease = true;
constexpr bool kMouse = true;
constexpr bool kKey = false;
constexpr uint16_t kLeft = 0;
constexpr uint16_t kMove = 10;

// A widget that records what it was asked and can ask for dragging or let
// events fall through.
class TProbeWidget : public TInterfaceObjekt {
 public:
  TProbeWidget(uint8_t width, uint8_t height) {
    Width = width;
    Height = height;
  }
  void HandleInput(TActionStates& states, TGameTime, TSpawnList&) override {
    std::vector<int> pressed;
    for (int i = 0; i < 256; ++i) {
      if (states[i] != 0) pressed.push_back(i);
    }
    seen.push_back(pressed);
    if (drags) states[kWidgetDragState] = 1;
    if (passes) states[kWidgetPassState] = 1;
  }
  void Animate(TGameTime time, TSpawnList&, TRandom&) override {
    animated.push_back(time);
    if (order != nullptr) order->push_back(this);
  }

  std::vector<std::vector<int>> seen;
  std::vector<TGameTime> animated;
  bool drags = false;
  bool passes = false;
  std::vector<const TObjekt*>* order = nullptr;
};

TEST(InterfaceDragging, StatusBarFollowsTheMouseUntilReleased) {
  TInterface ui;
  TInterfaceEntry& bar = ui.Add(std::make_unique<TStatusBar>(), 23, 10, 10, true);
  EXPECT_TRUE(ui.HandleEvent(kPress, kMouse, 12, 12, kLeft));
  EXPECT_TRUE(bar.Dragging);
  EXPECT_TRUE(ui.HandleEvent(kPress, kMouse, 5, 3, kMove));
  EXPECT_EQ(bar.X, 15);
  EXPECT_EQ(bar.Y, 13);
  // Released anywhere: the drag ends and later movements do nothing.
  ui.HandleEvent(kRelease, kMouse, 900, 700, kLeft);
  EXPECT_FALSE(bar.Dragging);
  EXPECT_FALSE(ui.HandleEvent(kPress, kMouse, 600, 300, kMove));
  EXPECT_EQ(bar.X, 15);
  EXPECT_EQ(bar.Y, 13);
  // The states handed to widgets are clean between events.
  EXPECT_EQ(ui.States, TActionStates{});
}

TEST(InterfaceDragging, WidgetsStayOnTheScreen) {
  struct Case {
    uint16_t x, y;
    int32_t dx, dy;
    uint16_t endX, endY;
    const char* what;
  };
  // The status bar is 105 x 41: 1024 - 105 = 919, 768 - 41 = 727.
  const Case cases[] = {
      {900, 100, 30, 0, 919, 100, "stops at the right edge"},
      {910, 100, 5, 0, 919, 100, "snaps to the edge one movement early"},
      {800, 100, 5, 0, 805, 100, "far from the edge moves freely"},
      {10, 700, 0, 40, 10, 727, "stops at the bottom edge"},
      {10, 10, -30, -5, 0, 5, "stops at the left edge"},
      {10, 10, 3, -10, 13, 0, "stops at the top edge"},
      {500, 300, 2'000'000'000, -2'000'000'000, 919, 0, "wild reports stay inside"},
  };
  for (const Case& c : cases) {
    TInterface ui;
    TInterfaceEntry& bar = ui.Add(std::make_unique<TStatusBar>(), 23, c.x, c.y, true);
    ui.HandleEvent(kPress, kMouse, c.x + 1, c.y + 1, kLeft);
    ASSERT_TRUE(bar.Dragging) << c.what;
    EXPECT_TRUE(ui.HandleEvent(kPress, kMouse, c.dx, c.dy, kMove)) << c.what;
    EXPECT_EQ(bar.X, c.endX) << c.what;
    EXPECT_EQ(bar.Y, c.endY) << c.what;
  }
  // Dragged far right over many movements it never passes 919.
  TInterface ui;
  TInterfaceEntry& bar = ui.Add(std::make_unique<TStatusBar>(), 23, 10, 10, true);
  ui.HandleEvent(kPress, kMouse, 20, 20, kLeft);
  for (int i = 0; i < 100; ++i) ui.HandleEvent(kPress, kMouse, 13, 0, kMove);
  EXPECT_EQ(bar.X, 919);
}

TEST(InterfaceRouting, OldestWidgetIsAskedFirst) {
  TInterface ui;
  auto older = std::make_unique<TProbeWidget>(100, 100);
  auto newer = std::make_unique<TProbeWidget>(100, 100);
  TProbeWidget* first = older.get();
  TProbeWidget* second = newer.get();
  ui.Add(std::move(older), 1, 600, 400, true);
  ui.Add(std::move(newer), 2, 650, 450, true);
  // The overlap: only the oldest hears of it; it sees the left button as 1.
  EXPECT_TRUE(ui.HandleEvent(kPress, kMouse, 660, 460, kLeft));
  EXPECT_EQ(first->seen, (std::vector<std::vector<int>>{{1}}));
  EXPECT_TRUE(second->seen.empty());
  // Right and middle buttons are 2 and 3; the edges belong to the widget.
  ui.HandleEvent(kPress, kMouse, 700, 500, 1);
  ui.HandleEvent(kRelease, kMouse, 600, 400, 2);
  EXPECT_EQ(first->seen, (std::vector<std::vector<int>>{{1}, {2}, {3}}));
  // A widget that lets the event through hands it to the next one.
  first->passes = true;
  EXPECT_TRUE(ui.HandleEvent(kPress, kMouse, 660, 460, kLeft));
  EXPECT_EQ(second->seen.size(), 1u);
  // Outside both: not handled (and outside the top-left area).
  EXPECT_FALSE(ui.HandleEvent(kPress, kMouse, 800, 600, kLeft));
  // Hidden entries are passed over.
  TInterface hidden;
  auto ghost = std::make_unique<TProbeWidget>(50, 50);
  TProbeWidget* ghostRaw = ghost.get();
  hidden.Add(std::move(ghost), 1, 600, 400, false);
  EXPECT_FALSE(hidden.HandleEvent(kPress, kMouse, 610, 410, kLeft));
  EXPECT_TRUE(ghostRaw->seen.empty());
}

TEST(InterfaceRouting, ReleaseEndsADragUnderAnotherWidget) {
  TInterface ui;
  auto top = std::make_unique<TProbeWidget>(100, 100);
  auto dragged = std::make_unique<TProbeWidget>(100, 100);
  dragged->drags = true;
  ui.Add(std::move(top), 1, 600, 400, true);
  TInterfaceEntry& entry = ui.Add(std::move(dragged), 2, 750, 400, true);
  ui.HandleEvent(kPress, kMouse, 800, 450, kLeft);
  ASSERT_TRUE(entry.Dragging);
  ui.HandleEvent(kPress, kMouse, -100, 0, kMove);
  EXPECT_EQ(entry.X, 650);
  // Released over the older widget, which lies on top and takes it.
  EXPECT_TRUE(ui.HandleEvent(kRelease, kMouse, 650, 450, kLeft));
  EXPECT_FALSE(entry.Dragging);
}

TEST(InterfaceRouting, TopLeftAreaIsTheInterfacesWhileShown) {
  struct Case {
    bool shown;
    int32_t x, y;
    bool handled;
    const char* what;
  };
  const Case cases[] = {
      {true, 300, 100, true, "inside the area"},
      {false, 300, 100, false, "the hidden interface lets it through"},
      {true, 490, 190, true, "the corner is included"},
      {true, 491, 100, false, "right of the area"},
      {true, 300, 191, false, "below the area"},
      {true, -1, 5, false, "left of the screen"},
  };
  for (const Case& c : cases) {
    TInterface ui;
    ui.ShowInterface = c.shown;
    EXPECT_EQ(ui.HandleEvent(kPress, kMouse, c.x, c.y, kLeft), c.handled) << c.what;
    EXPECT_EQ(ui.HandleEvent(kRelease, kMouse, c.x, c.y, kLeft), c.handled) << c.what;
  }
  // A hidden interface still routes presses to its visible widgets.
  TInterface ui;
  ui.ShowInterface = false;
  auto widget = std::make_unique<TProbeWidget>(40, 40);
  TProbeWidget* raw = widget.get();
  ui.Add(std::move(widget), 1, 10, 10, true);
  EXPECT_TRUE(ui.HandleEvent(kPress, kMouse, 20, 20, kLeft));
  EXPECT_EQ(raw->seen.size(), 1u);
}

TEST(InterfaceKeys, TheIKeyShowsAndHides) {
  TInterface ui;
  ASSERT_TRUE(ui.ShowInterface);
  EXPECT_TRUE(ui.HandleEvent(kPress, kKey, 0, 0, 73));
  EXPECT_FALSE(ui.ShowInterface);
  EXPECT_TRUE(ui.HandleEvent(kRelease, kKey, 0, 0, 73));
  EXPECT_FALSE(ui.ShowInterface) << "the release does not toggle";
  EXPECT_TRUE(ui.HandleEvent(kPress, kKey, 0, 0, 73));
  EXPECT_TRUE(ui.ShowInterface);
  EXPECT_TRUE(ui.HandleEvent(kRelease, kKey, 0, 0, 73));
  EXPECT_TRUE(ui.ShowInterface);
  // Other keys are the game's, even with the interface shown.
  EXPECT_FALSE(ui.HandleEvent(kPress, kKey, 0, 0, 74));
  EXPECT_FALSE(ui.HandleEvent(kPress, kKey, 300, 100, 0));
  EXPECT_TRUE(ui.ShowInterface);
}

TEST(StatusBar, BarWidthsFollowThePlayer) {
  struct Case {
    uint8_t health, maxHealth, stamina, maxStamina;
    float healthWidth, staminaWidth;
    const char* what;
  };
  const Case cases[] = {
      {15, 30, 30, 30, 40, 80, "half health"},
      {30, 30, 0, 30, 80, 0, "no stamina"},
      {1, 3, 2, 3, 80.0f / 3, 160.0f / 3, "thirds"},
      {31, 100, 200, 200, 24.8f, 80, "after kills"},
  };
  for (const Case& c : cases) {
    TInterface ui;
    TPlayer player;
    AttachPlayerHud(ui, player);
    player.Health = c.health;
    player.MaxHealth = c.maxHealth;
    player.Stamina = c.stamina;
    player.MaxStamina = c.maxStamina;
    TRandom random;
    ui.AnimateAll(1, random);
    const TObjekt* bar = ui.Entries().front().Widget();
    ASSERT_EQ(bar->ClassCode, kStatusBarCode);
    EXPECT_FLOAT_EQ(bar->RenderItems[4].Width, c.healthWidth) << c.what;
    EXPECT_FLOAT_EQ(bar->RenderItems[3].Width, c.staminaWidth) << c.what;
  }
  // A maximum of 0 keeps the previous width; so does a player that is gone.
  TInterface ui;
  auto player = std::make_unique<TPlayer>();
  AttachPlayerHud(ui, *player);
  player->Health = 15;
  TRandom random;
  ui.AnimateAll(1, random);
  player->MaxHealth = 0;
  player->Health = 3;
  ui.AnimateAll(2, random);
  const TObjekt* bar = ui.Entries().front().Widget();
  EXPECT_FLOAT_EQ(bar->RenderItems[4].Width, 40);
  player.reset();
  ui.AnimateAll(3, random);
  EXPECT_FLOAT_EQ(bar->RenderItems[4].Width, 40);
  EXPECT_EQ(ui.Entries().back().Widget(), nullptr) << "the inventory went with its player";
  // Its entry is passed over; only the top-left area rule still applies.
  EXPECT_FALSE(ui.HandleEvent(kPress, kMouse, 200, 230, kLeft));
}

TEST(InterfaceLifetime, PlayerHudAndWhatDestroyFrees) {
  TPlayer player;
  std::unique_ptr<TInterface> ui = std::make_unique<TInterface>();
  AttachPlayerHud(*ui, player);
  ASSERT_EQ(ui->Count(), 2u);
  // Newest first: the status bar, then the inventory.
  const TInterfaceEntry& bar = ui->Entries().front();
  const TInterfaceEntry& inventory = ui->Entries().back();
  EXPECT_EQ(inventory.Widget(), player.Inventory.get());
  EXPECT_FALSE(inventory.Owned());
  EXPECT_EQ(inventory.Tag, 255);
  EXPECT_EQ(inventory.X, 10);
  EXPECT_EQ(inventory.Y, 64);
  EXPECT_TRUE(inventory.Visible);
  EXPECT_TRUE(bar.Owned());
  EXPECT_EQ(bar.Tag, 23);
  EXPECT_EQ(bar.X, 10);
  EXPECT_EQ(bar.Y, 10);
  EXPECT_FALSE(bar.Dragging);
  // The inventory (oldest, on top) takes a press where both lie and is
  // dragged by it.
  EXPECT_TRUE(ui->HandleEvent(kPress, kMouse, 20, 70, kLeft));
  EXPECT_TRUE(inventory.Dragging);
  EXPECT_FALSE(bar.Dragging);

  TObjektRef<TObjekt> barWidget(bar.Widget());
  ui.reset();
  EXPECT_FALSE(barWidget) << "the owned status bar is freed";
  ASSERT_NE(player.Inventory, nullptr);
  EXPECT_EQ(player.Inventory->ClassCode, kInventoryCode) << "the inventory stays the player's";

  // Destroy empties the interface and can be called again.
  TInterface again;
  again.Add(std::make_unique<TButton>(), 0, 0, 0, true);
  again.Destroy();
  EXPECT_EQ(again.Count(), 0u);
  again.Destroy();
}

TEST(InterfaceAnimation, EveryWidgetNewestFirst) {
  TInterface ui;
  std::vector<const TObjekt*> order;
  auto a = std::make_unique<TProbeWidget>(1, 1);
  auto b = std::make_unique<TProbeWidget>(1, 1);
  TProbeWidget* older = a.get();
  TProbeWidget* newer = b.get();
  older->order = newer->order = &order;
  ui.Add(std::move(a), 0, 0, 0, true);
  ui.Add(std::move(b), 0, 0, 0, false);
  TRandom random;
  ui.AnimateAll(42, random);
  EXPECT_EQ(older->animated, std::vector<TGameTime>{42});
  EXPECT_EQ(newer->animated, std::vector<TGameTime>{42}) << "hidden widgets animate too";
  EXPECT_EQ(order, (std::vector<const TObjekt*>{newer, older}));
  EXPECT_EQ(ui.Entries().front().Widget(), newer);
  EXPECT_EQ(ui.Entries().back().Widget(), older);
}

}  // namespace
