// A single-player game end to end inside the test process: key and mouse
// events into the form, simulation steps by hand, and what the world,
// the chat and the files show afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "content/PlayerCredentialU.h"
#include "content/PlayerFilesU.h"
#include "platform/Clock.h"
#include "platform/headless/HeadlessWindow.h"
#include "platform/headless/NullGraphicsDevice.h"
#include "platform/posix/PosixUdpEndpoint.h"
#include "shell/BrassmoorMainU.h"
#include "world/ItemObjekts.h"
#include "world/PlayerObjekt.h"

namespace {

namespace fs = std::filesystem;

// Our own bindings, so the tests do not depend on the shipped file.
constexpr uint8_t kKeyW = 0x57, kKeyUp = 0x26, kKeyA = 0x41, kSpace = 0x20, kEnter = 0x0D,
                  kF1 = 0x70, kF5 = 0x74, kF9 = 0x78, kKeyZ = 0x5A, kKeyT = 0x54, kKeyJ = 0x4A,
                  kKeyR = 0x52, kF6 = 0x75, kKeyN = 0x4E, kPageDown = 0x22;
// Bound to nothing: ends the intro without doing anything else.
constexpr uint8_t kUnbound = 0x07;

std::string Bindings() {
  uint8_t table[256] = {};
  table[1] = 1;   // left mouse: fire
  table[3] = 27;  // middle mouse: paint roof
  table[4] = 99;  // the Windows code of the middle button: never used for the mouse
  table[kKeyW] = 5;
  table[kKeyUp] = 5;  // two keys on one action
  table[kKeyA] = 4;
  table[kSpace] = 1;
  table[kEnter] = 13;
  table[kF1] = 21;
  table[kF5] = 8;
  table[kF9] = 9;
  table[kKeyZ] = 36;
  table[kKeyT] = 34;
  table[kKeyJ] = 52;
  table[kKeyR] = 25;      // paint ground
  table[kF6] = 41;        // save the editor's player
  table[kKeyN] = 44;      // editor: new player
  table[kPageDown] = 24;  // editor: shrink the map
  std::ostringstream out;
  for (int code = 0; code < 256; ++code) out << int(table[code]) << "\tkey\r\n";
  return out.str();
}

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           (std::string("bm_play_") + info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path data(BRASSMOOR_DATA_DIR);
    fs::create_directory_symlink(data / "GFX", dir_ / "GFX");
    fs::create_directory_symlink(data / "SFX", dir_ / "SFX");
    fs::copy(data / "Maps", dir_ / "Maps");
    fs::copy(data / "Players", dir_ / "Players");
    std::ofstream(dir_ / "Keysettings.ini", std::ios::binary) << Bindings();
    previous_ = fs::current_path();
    fs::current_path(dir_);  // error.log and friends land here
  }
  void TearDown() override {
    form_.reset();
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  void Start(std::vector<std::string> args = {"-map", "Save2", "-user", "Freshmeat", "-nosound"}) {
    StartDuringIntro(std::move(args));
    // The first press only ends the intro.
    form_->OnKeyDown(kUnbound);
    form_->OnKeyUp(kUnbound);
  }
  void StartDuringIntro(std::vector<std::string> args = {"-map", "Save2", "-user", "Freshmeat",
                                                         "-nosound"}) {
    TGameServices services{
        window_,
        clock_,
        [] {
          return std::make_unique<platform::FactoryGraphicsSystem>(
              [] { return std::make_unique<platform::NullGraphicsDevice>(); });
        },
        [] {
          platform::AudioDeviceOpening opening;
          opening.device = std::make_unique<platform::NullAudioDevice>();
          return opening;
        },
        [] { return std::make_unique<platform::PosixUdpEndpoint>(); },
        [](const std::string& host) { return host; },
        dir_.string(),
        0,
    };
    form_ = std::make_unique<TFBrassmoor>(std::move(services), std::move(args));
    form_->FormCreate();
    ASSERT_TRUE(window_.MessageBoxes().empty()) << window_.MessageBoxes().front();
    ASSERT_NE(Player(), nullptr);
  }

  TPlayer* Player() { return form_->LocalPlayer(); }
  static std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const TInterfaceEntry* HudEntry(uint8_t tag) {
    for (const TInterfaceEntry& entry : form_->Interface()->Entries()) {
      if (entry.Tag == tag) return &entry;
    }
    return nullptr;
  }
  const std::array<uint8_t, 256>& Keys() { return form_->State().ClientSlots[0]->Keys; }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) form_->SimulationStep();
  }
  // World position of an object in pixels.
  static double WorldY(const TObjekt& o) { return o.CellY * 32.0 + o.OffsetY; }
  static double WorldX(const TObjekt& o) { return o.CellX * 32.0 + o.OffsetX; }

  template <typename T>
  int Count() {
    int n = 0;
    TMap& map = *form_->Map();
    for (int y = 0; y < map.Height(); ++y) {
      for (int x = 0; x < map.Width(); ++x) {
        for (TObjekt* o = map.CellHead(x, y); o != nullptr; o = o->NextInCell) {
          if (dynamic_cast<T*>(o) != nullptr) ++n;
        }
      }
    }
    return n;
  }

  fs::path dir_;
  fs::path previous_;
  platform::HeadlessWindow window_;
  platform::ManualClock clock_{1'000'000, 0};
  std::unique_ptr<TFBrassmoor> form_;
};

TEST_F(PlayTest, APlayerWithoutAFileStartsFromTheTemplateAndKeepsItsNewFile) {
  const fs::path templatePath = dir_ / "Players" / "Default.plr";
  std::ifstream templateIn(templatePath, std::ios::binary);
  const std::string templateBytes((std::istreambuf_iterator<char>(templateIn)), {});
  ASSERT_FALSE(fs::exists(dir_ / "Players" / "Newcomer.plr"));

  Start({"-map", "Save2", "-user", "Newcomer", "-pwd", "secret", "-nosound"});
  EXPECT_EQ(Player()->NameText(), "Newcomer");
  EXPECT_EQ(Player()->CellX, 30);
  EXPECT_EQ(Player()->CellY, 30);
  ASSERT_TRUE(fs::exists(dir_ / "Players" / "Newcomer.plr"));
  {
    TMap scratch(false);
    scratch.SetSize(64, 64);
    TPlayer* saved = nullptr;
    LoadPlayerFile(dir_ / "Players" / "Newcomer.plr", scratch, saved);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->NameText(), "Newcomer");
    EXPECT_TRUE(VerifyPlayerPassword(saved->Password, "secret"));
    EXPECT_FALSE(VerifyPlayerPassword(saved->Password, ""));
  }
  std::ifstream again(templatePath, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), templateBytes);

  // The next start plays from that file, not from the template.
  form_.reset();
  {
    TMap scratch(false);
    scratch.SetSize(64, 64);
    TPlayer* saved = nullptr;
    LoadPlayerFile(dir_ / "Players" / "Newcomer.plr", scratch, saved);
    ASSERT_NE(saved, nullptr);
    saved->CellX = 31;
    SavePlayerFile(dir_ / "Players" / "Newcomer.plr", saved);
  }
  Start({"-map", "Save2", "-user", "Newcomer", "-pwd", "secret", "-nosound"});
  EXPECT_EQ(Player()->CellX, 31);
}

TEST_F(PlayTest, StartupLoadsTheMapThePlayerAndItsWidgets) {
  Start();
  EXPECT_TRUE(form_->Map()->MapReady);
  EXPECT_GT(form_->Map()->Width(), 10);
  EXPECT_EQ(Player()->NameText(), "Freshmeat");
  // The inventory (not owned) and the status bar (owned).
  EXPECT_EQ(form_->Interface()->Entries().size(), 2u);
  EXPECT_TRUE(form_->Graphics()->Ready);
}

TEST_F(PlayTest, WalkingForwardReachesThreePixelsPerStep) {
  Start();
  Player()->Angle = 0;  // facing up the screen
  form_->OnKeyDown(kKeyW);
  Steps(40);
  const double before = WorldY(*Player());
  Steps(1);
  EXPECT_NEAR(before - WorldY(*Player()), 3.0, 1e-3);
  // Letting go slows the player down step by step.
  form_->OnKeyUp(kKeyW);
  double last = 3.0;
  for (int i = 0; i < 5; ++i) {
    const double y = WorldY(*Player());
    Steps(1);
    const double moved = y - WorldY(*Player());
    EXPECT_LT(moved, last);
    last = moved;
  }
}

TEST_F(PlayTest, KeyRepeatsAreOneActionAndEitherOfTwoKeysReleasesIt) {
  Start();
  form_->OnKeyDown(kKeyW);
  form_->OnKeyDown(kKeyW);  // repeats
  form_->OnKeyDown(kKeyUp);
  EXPECT_EQ(Keys()[5], 1);
  form_->OnKeyUp(kKeyUp);
  EXPECT_EQ(Keys()[5], 0);  // the other key is still held, but the action is released
}

TEST_F(PlayTest, FireSpawnsFiveBulletsOncePer21Steps) {
  Start();
  form_->OnKeyDown(kSpace);
  Steps(1);
  EXPECT_EQ(Count<TBullet>(), 5);
  int before = 0;
  for (int step = 2; step <= 21; ++step) {
    before = Count<TBullet>();
    Steps(1);
    EXPECT_LE(Count<TBullet>(), before) << "no new bullets at step " << step;
  }
  before = Count<TBullet>();
  Steps(1);  // step 22: the weapon is ready again
  EXPECT_EQ(Count<TBullet>(), before + 5);
}

TEST_F(PlayTest, ChatLineIsTypedShownAndLogged) {
  Start();
  form_->OnKeyDown(kEnter);
  ASSERT_TRUE(form_->Graphics()->ChatManager().InputActive);
  for (uint8_t c : {'h', 'i', '\x01'}) form_->OnKeyPress(c);  // control characters are dropped
  form_->OnKeyPress(8);                                       // Backspace
  form_->OnKeyPress('!');
  // While chat is active, keys do not act.
  form_->OnKeyDown(kKeyW);
  EXPECT_EQ(Keys()[5], 0);
  form_->OnKeyDown(kEnter);
  TChatManager& chat = form_->Graphics()->ChatManager();
  EXPECT_FALSE(chat.InputActive);
  ASSERT_TRUE(chat.FirstMessage());
  EXPECT_EQ(chat.MessageText(), "h!");
  EXPECT_EQ(chat.MessageName(), "Freshmeat");
  std::ifstream log(dir_ / "Chatlog.txt");
  std::string line;
  std::getline(log, line);
  EXPECT_NE(line.find("h!"), std::string::npos) << line;

  // An empty line sends nothing.
  form_->OnKeyDown(kEnter);
  form_->OnKeyDown(kEnter);
  EXPECT_EQ(chat.Count(), 1u);
}

TEST_F(PlayTest, EscapeWhileTypingEndsTheGame) {
  Start();
  form_->OnKeyDown(kEnter);
  form_->OnKeyDown(VK_ESCAPE);
  EXPECT_TRUE(form_->State().QuitRequested);
}

TEST_F(PlayTest, MouseButtonsUseEntriesOneToThree) {
  Start();
  form_->OnMouseDown(platform::MouseButton::Left, 900, 700);
  EXPECT_EQ(Keys()[1], 1);
  form_->OnMouseUp(platform::MouseButton::Left, 900, 700);
  EXPECT_EQ(Keys()[1], 0);
  form_->OnMouseDown(platform::MouseButton::Middle, 900, 700);
  EXPECT_EQ(Keys()[27], 1);
  EXPECT_EQ(Keys()[99], 0);
}

TEST_F(PlayTest, EditorZoomsPaintsAndPlayersStandStill) {
  Start();
  TPlayer& player = *Player();
  form_->OnKeyDown(kF1);
  ASSERT_TRUE(form_->State().EditMode);
  const double zoom = form_->Graphics()->Zoom;
  const double y = WorldY(player);
  form_->OnKeyDown(kKeyW);
  form_->OnKeyDown(kKeyZ);
  Steps(5);
  EXPECT_NEAR(form_->Graphics()->Zoom, zoom + 0.5, 1e-9);
  EXPECT_EQ(WorldY(player), y);
}

TEST_F(PlayTest, EditorCommandsActOnlyInTheEditor) {
  Start();
  const int items = Count<TItem>() - Count<TBullet>() - Count<TParticleSource>() -
                    Count<TParticle>() - Count<TControllable>() - Count<TWeapon>();
  const uint32_t kills = Player()->Kills;
  form_->OnKeyDown(kKeyT);
  form_->OnKeyDown(kKeyJ);
  EXPECT_EQ(Player()->Kills, kills);  // only the states were recorded
  EXPECT_EQ(Keys()[34], 1);
  form_->OnKeyUp(kKeyT);
  form_->OnKeyUp(kKeyJ);

  form_->OnKeyDown(kF1);
  form_->Graphics()->SetMousePosition(512, 384);  // the cell under the view's centre
  form_->OnKeyDown(kKeyT);
  form_->OnKeyDown(kKeyJ);
  EXPECT_EQ(Player()->Kills, kills + 1);
  EXPECT_EQ(Player()->MaxHealth, std::min<uint32_t>(kills + 31, 100));
  const int itemsAfter = Count<TItem>() - Count<TBullet>() - Count<TParticleSource>() -
                         Count<TParticle>() - Count<TControllable>() - Count<TWeapon>();
  EXPECT_EQ(itemsAfter, items + 1);
}

TEST_F(PlayTest, SaveThenReloadRestoresTheMap) {
  Start();
  TMap& map = *form_->Map();
  form_->OnKeyDown(kF5);  // save as Save2
  const TMapTile saved = *map.Tiles.At(5, 5);
  form_->OnKeyDown(kF1);
  // Paint the cell under the centre of the view with another ground.
  form_->Graphics()->SetMousePosition(512, 384);
  const TCursorTile at = form_->Graphics()->CursorToTile();
  const TMapTile before = *map.Tiles.At(at.CellX, at.CellY);
  map.EditGroundTexture = before.Texture == 2 ? 3 : 2;
  form_->OnKeyDown(kKeyR);
  Steps(1);
  ASSERT_NE(map.Tiles.At(at.CellX, at.CellY)->Texture, before.Texture);
  form_->OnKeyUp(kKeyR);
  form_->OnKeyDown(kF9);  // reload Save2
  EXPECT_TRUE(map.MapReady);
  EXPECT_EQ(map.Tiles.At(at.CellX, at.CellY)->Texture, before.Texture);
  EXPECT_EQ(map.Tiles.At(5, 5)->Texture, saved.Texture);
  // The reload took the local player away.
  EXPECT_EQ(Player(), nullptr);
  EXPECT_TRUE(window_.MessageBoxes().empty());
}

TEST_F(PlayTest, AnyKeyOrButtonEndsTheIntroAndThatPressDoesNothingElse) {
  struct Case {
    const char* what;
    std::function<void(TFBrassmoor&)> press;
    std::function<void(TFBrassmoor&)> release;
    uint8_t action;
  };
  const Case cases[] = {
      {"forward key", [](TFBrassmoor& f) { f.OnKeyDown(kKeyW); },
       [](TFBrassmoor& f) { f.OnKeyUp(kKeyW); }, 5},
      {"fire key", [](TFBrassmoor& f) { f.OnKeyDown(kSpace); },
       [](TFBrassmoor& f) { f.OnKeyUp(kSpace); }, 1},
      {"left button", [](TFBrassmoor& f) { f.OnMouseDown(platform::MouseButton::Left, 900, 700); },
       [](TFBrassmoor& f) { f.OnMouseUp(platform::MouseButton::Left, 900, 700); }, 1},
      {"middle button",
       [](TFBrassmoor& f) { f.OnMouseDown(platform::MouseButton::Middle, 900, 700); },
       [](TFBrassmoor& f) { f.OnMouseUp(platform::MouseButton::Middle, 900, 700); }, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDuringIntro();
    ASSERT_GT(form_->Graphics()->SplashCounter, 0u);
    c.press(*form_);
    EXPECT_EQ(form_->Graphics()->SplashCounter, 0u);
    EXPECT_EQ(Keys()[c.action], 0);
    c.press(*form_);  // a held key repeats its press: still the same press
    EXPECT_EQ(Keys()[c.action], 0);
    Steps(2);
    EXPECT_EQ(Count<TBullet>(), 0);
    c.release(*form_);
    EXPECT_EQ(Keys()[c.action], 0);
    // Once the intro is over, presses act.
    c.press(*form_);
    EXPECT_EQ(Keys()[c.action], 1);
    c.release(*form_);
    EXPECT_EQ(Keys()[c.action], 0);
    EXPECT_FALSE(form_->State().QuitRequested);
    form_.reset();
  }
  // Escape during the intro still ends the game.
  StartDuringIntro();
  form_->OnKeyDown(VK_ESCAPE);
  EXPECT_TRUE(form_->State().QuitRequested);
}

TEST_F(PlayTest, ReleasesReachTheGameThroughWidgetsAndChat) {
  Start();
  // Fire pressed in the open, released over the status bar at the top left.
  form_->OnMouseDown(platform::MouseButton::Left, 900, 700);
  ASSERT_EQ(Keys()[1], 1);
  form_->OnMouseUp(platform::MouseButton::Left, 20, 15);
  EXPECT_EQ(Keys()[1], 0);
  Steps(30);
  const int bullets = Count<TBullet>();
  Steps(30);
  EXPECT_LE(Count<TBullet>(), bullets) << "the weapon kept firing";
  // A press the widget takes still does not reach the game.
  form_->OnMouseDown(platform::MouseButton::Left, 20, 15);
  EXPECT_EQ(Keys()[1], 0);
  form_->OnMouseUp(platform::MouseButton::Left, 20, 15);

  // A key held while the chat opens is released with the key.
  form_->OnKeyDown(kKeyW);
  ASSERT_EQ(Keys()[5], 1);
  form_->OnKeyDown(kEnter);
  ASSERT_TRUE(form_->Graphics()->ChatManager().InputActive);
  form_->OnKeyUp(kKeyW);
  EXPECT_EQ(Keys()[5], 0);
  // Keys typed into the chat still press nothing.
  form_->OnKeyDown(kKeyA);
  EXPECT_EQ(Keys()[4], 0);
  form_->OnKeyUp(kKeyA);
  EXPECT_EQ(Keys()[4], 0);
}

TEST_F(PlayTest, SavingWithoutAPlayerKeepsThePlayerFileAndSaysWhy) {
  Start();
  const fs::path file = dir_ / "Players" / "VORLAK.plr";
  form_->OnKeyDown(kF6);
  form_->OnKeyUp(kF6);
  const std::string saved = FileBytes(file);
  ASSERT_EQ(saved.size(), size_t{TPlayer::kRecordSize});
  form_->OnKeyDown(kF9);  // the reload takes the local player away
  form_->OnKeyUp(kF9);
  ASSERT_EQ(Player(), nullptr);
  ASSERT_TRUE(window_.MessageBoxes().empty());
  form_->OnKeyDown(kF6);
  form_->OnKeyUp(kF6);
  EXPECT_EQ(FileBytes(file), saved);
  ASSERT_EQ(window_.MessageBoxes().size(), 1u);
  EXPECT_NE(window_.MessageBoxes()[0].find("No player"), std::string::npos)
      << window_.MessageBoxes()[0];
  EXPECT_NE(window_.MessageBoxes()[0].find("VORLAK.plr"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(dir_ / "Players")) {
    EXPECT_EQ(entry.path().filename().string().find("VORLAK.plr."), std::string::npos)
        << "scratch file left: " << entry.path();
  }
}

TEST_F(PlayTest, EditorNewPlayerCarriesTheStandardWeaponAndTheHudFollowsIt) {
  Start();
  TPlayer* old = Player();
  Steps(1);  // the view centres on the player
  form_->OnKeyDown(kF1);
  // Away from the old player, which would stop the new one's bullets.
  form_->Graphics()->SetMousePosition(512 + 200, 384);
  form_->OnKeyDown(kKeyN);
  form_->OnKeyUp(kKeyN);
  TPlayer* made = Player();
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made, old);
  ASSERT_NE(made->Weapon, nullptr);
  EXPECT_EQ(made->Weapon->NameText(), "Browning High Power");
  EXPECT_EQ(form_->Interface()->Count(), 2u) << "the old player's widgets went";
  const TInterfaceEntry* inventory = HudEntry(255);
  const TInterfaceEntry* bar = HudEntry(23);
  ASSERT_NE(inventory, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(inventory->Widget(), made->Inventory.get());
  const auto* status = dynamic_cast<const TStatusBar*>(bar->Widget());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->BarSource(), made);
  // Back in the game the new player fires.
  form_->OnKeyDown(kF1);
  const int bullets = Count<TBullet>();
  form_->OnKeyDown(kSpace);
  Steps(1);
  EXPECT_GT(Count<TBullet>(), bullets);
}

TEST_F(PlayTest, ShrinkingTheMapKeepsAPlayerInTheDroppedStrip) {
  Start();
  TMap& map = *form_->Map();
  TPlayer* player = Player();
  const int32_t width = map.Width();
  player->CellX = static_cast<uint16_t>(width - 3);
  player->CellY = static_cast<uint16_t>(map.Height() - 2);
  ASSERT_TRUE(map.AppendToCell(*player));
  form_->OnKeyDown(kF1);
  form_->OnKeyDown(kPageDown);
  form_->OnKeyUp(kPageDown);
  ASSERT_EQ(map.Width(), width - 10);
  ASSERT_EQ(Player(), player);
  EXPECT_EQ(player->CellX, map.Width() - 1);
  EXPECT_EQ(player->CellY, map.Height() - 1);
  bool listed = false;
  for (TObjekt* o = map.CellHead(player->CellX, player->CellY); o != nullptr; o = o->NextInCell) {
    listed = listed || o == player;
  }
  EXPECT_TRUE(listed);
  form_->OnKeyDown(kF1);
  Steps(3);
  form_->OnKeyDown(kF6);
  EXPECT_EQ(FileBytes(dir_ / "Players" / "VORLAK.plr").size(), size_t{TPlayer::kRecordSize});
}

TEST_F(PlayTest, ACarMovesWhenItsDriverAcceleratesAndComesToRest) {
  Start();
  TMap& map = *form_->Map();
  auto made = std::make_unique<TBaseCar>();
  made->CellX = static_cast<uint16_t>(map.Width() / 2 + 8);
  made->CellY = static_cast<uint16_t>(map.Height() - 10);  // room to roll upwards
  TBaseCar* car = made.get();
  std::unique_ptr<TObjekt> owned = std::move(made);
  ASSERT_TRUE(map.Insert(owned));
  Player()->Vehicle = car;
  const double x = WorldX(*car), y = WorldY(*car);
  form_->OnKeyDown(kKeyW);
  Steps(20);
  EXPECT_GT(std::hypot(WorldX(*car) - x, WorldY(*car) - y), 10.0);
  form_->OnKeyUp(kKeyW);
  int steps = 0;
  const auto moving = [&] {
    for (TObjekt* o = map.FirstMoving(); o != nullptr; o = TMap::NextMoving(*o)) {
      if (o == car) return true;
    }
    return false;
  };
  while (steps < 3000 && moving()) {
    Steps(1);
    ++steps;
  }
  EXPECT_FALSE(moving()) << "still moving after " << steps << " steps";
  EXPECT_FALSE(car->HasMotion());
}

}  // namespace
