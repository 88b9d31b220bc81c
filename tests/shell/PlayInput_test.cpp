// A single-player game end to end inside the test process: key and mouse
// events into the form, simulation steps by hand, and what the world,
// the chat and the files show afterwards.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "net/MessageCatalogue.h"
#include "platform/Clock.h"
#include "platform/headless/HeadlessWindow.h"
#include "platform/headless/NullGraphicsDevice.h"
#include "platform/headless/RecordingUdpEndpoint.h"
#include "platform/posix/PosixUdpEndpoint.h"
#include "shell/BrassmoorMainU.h"
#include "world/ItemObjekts.h"
#include "world/PlayerObjekt.h"
#include "world/WorldTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Our own bindings, so the tests do not depend on the shipped file.
constexpr uint8_t kKeyW = 0x57, kKeyUp = 0x26, kKeyA = 0x41, kSpace = 0x20, kEnter = 0x0D,
                  kF1 = 0x70, kF5 = 0x74, kF9 = 0x78, kKeyZ = 0x5A, kKeyT = 0x54, kKeyJ = 0x4A,
                  kKeyR = 0x52, kF6 = 0x75, kKeyN = 0x4E, kPageDown = 0x22;
// Bound to nothing: ends the intro without doing anything else.
constexpr uint8_t kUnbound = 0x07;

// Builds the key settings text: one line per key code from 0 to 255, each holding the bound action
// number, a tab, the word key and a CRLF. Action 0 means unbound. The tests read an action's state
// back as Keys()[action].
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
  // The int() conversion prints the action as a number; a plain uint8_t would be written as a
  // character.
  for (int code = 0; code < 256; ++code) out << int(table[code]) << "\tkey\r\n";
  return out.str();
}

class PlayTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, named after the test and the process ID. GFX and SFX are linked
  // in and need no copy. Maps and Players are copied because tests save into them, and the shipped
  // data must stay as it is.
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
    // The form goes first, while the scratch folder is still current and still exists. The folder
    // is deleted last.
    form_.reset();
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  // Every start passes the intro with one press of an unbound key, so the presses in a test act
  // from the start.
  void Start(std::vector<std::string> args = {"-map", "Save2", "-user", "Freshmeat", "-nosound"}) {
    StartDuringIntro(std::move(args));
    // The first press only ends the intro.
    form_->OnKeyDown(kUnbound);
    form_->OnKeyUp(kUnbound);
  }
  void StartDuringIntro(std::vector<std::string> args = {"-map", "Save2", "-user", "Freshmeat",
                                                         "-nosound"}) {
    // The log files are made once per test and reused when a test destroys the form and starts
    // again.
    if (!logs_) logs_ = std::make_unique<TLogFiles>(dir_);
    // Graphics and audio are null devices. Sends go into sent_ when recordSends_ is set and to a
    // real POSIX socket otherwise. Host names are returned unresolved, and every game folder is
    // the scratch folder.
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
        [this]() -> std::unique_ptr<platform::UdpEndpoint> {
          if (recordSends_) return std::make_unique<platform::RecordingUdpEndpoint>(sent_);
          return std::make_unique<platform::PosixUdpEndpoint>();
        },
        [](const std::string& host) { return host; },
        platform::GameFolders::AllIn(dir_),
        *logs_,
        0,
        nullptr,
        {},
    };
    form_ = std::make_unique<TFBrassmoor>(std::move(services), std::move(args));
    form_->FormCreate();
    // Any message box after FormCreate means the start failed, so the first one is printed as the
    // reason.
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
  // Client slot 0 is the local player's slot. Its Keys array holds one state per action number,
  // not per key code.
  const std::array<uint8_t, 256>& Keys() { return form_->State().ClientSlots[0]->Keys; }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) form_->SimulationStep();
  }
  // World position of an object in pixels.
  static double WorldY(const TObjekt& o) { return o.CellY * 32.0 + o.OffsetY; }
  // There are 32 pixels per cell. For example, CellX 10 with OffsetX 4 is x = 324.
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
  // The clock runs at one tick per microsecond from 0. Nothing here advances it; simulation steps
  // are run by hand through Steps.
  platform::ManualClock clock_{1'000'000, 0};
  std::unique_ptr<TLogFiles> logs_;
  // Set before Start: the game's endpoint keeps what it sends in sent_
  // instead of sending it.
  bool recordSends_ = false;
  // These are the datagrams the recording endpoint was asked to send. The spawn announcement test
  // reads the ports and bytes from here.
  std::vector<platform::RecordingUdpEndpoint::Sent> sent_;
  std::unique_ptr<TFBrassmoor> form_;
};

TEST_F(PlayTest, APlayerWithoutAFileStartsFromTheTemplateAndKeepsItsNewFile) {
  // The template's bytes are read before the start so that the start can be shown to leave them
  // unchanged.
  const fs::path templatePath = dir_ / "Players" / "Default.plr";
  std::ifstream templateIn(templatePath, std::ios::binary);
  const std::string templateBytes((std::istreambuf_iterator<char>(templateIn)), {});
  ASSERT_FALSE(fs::exists(dir_ / "Players" / "Newcomer.plr"));

  Start({"-map", "Save2", "-user", "Newcomer", "-pwd", "secret", "-nosound"});
  EXPECT_EQ(Player()->NameText(), "Newcomer");
  // The new player takes the template's position, cell (30, 30).
  EXPECT_EQ(Player()->CellX, 30);
  EXPECT_EQ(Player()->CellY, 30);
  ASSERT_TRUE(fs::exists(dir_ / "Players" / "Newcomer.plr"));
  {
    // A separate 64 by 64 map to load the saved file into, so the form's own map is untouched.
    TMap scratch(false);
    scratch.SetSize(64, 64);
    TPlayer* saved = nullptr;
    LoadPlayerFile(dir_ / "Players" / "Newcomer.plr", scratch, saved);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->NameText(), "Newcomer");
    // The stored password opens with the password given at start and not with an empty one.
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
    // Cell 31 differs from the template's 30, so the next start can only show 31 if it reads this
    // file.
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
  // Forty steps bring the walk up to full speed. At Angle 0 the player moves toward smaller y, so
  // before minus after is the distance moved.
  Steps(40);
  const double before = WorldY(*Player());
  Steps(1);
  EXPECT_NEAR(before - WorldY(*Player()), 3.0, 1e-3);
  // Letting go slows the player down step by step.
  form_->OnKeyUp(kKeyW);
  // The first step after release starts from the full 3 pixels, and each later step must move
  // strictly less than the one before.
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
  // W and Up share action 5, and the repeated W and the Up press still leave the action at 1.
  EXPECT_EQ(Keys()[5], 1);
  form_->OnKeyUp(kKeyUp);
  EXPECT_EQ(Keys()[5], 0);  // the other key is still held, but the action is released
}

TEST_F(PlayTest, FireSpawnsFiveBulletsOncePer21Steps) {
  Start();
  form_->OnKeyDown(kSpace);
  Steps(1);
  // The first step with fire held makes five bullets at once.
  EXPECT_EQ(Count<TBullet>(), 5);
  int before = 0;
  for (int step = 2; step <= 21; ++step) {
    before = Count<TBullet>();
    Steps(1);
    // Bullets may expire in these steps, so the check is only that none are added.
    EXPECT_LE(Count<TBullet>(), before) << "no new bullets at step " << step;
  }
  before = Count<TBullet>();
  Steps(1);  // step 22: the weapon is ready again
  // Step 22 adds five more, so the weapon fires once every 21 steps while fire is held.
  EXPECT_EQ(Count<TBullet>(), before + 5);
}

TEST_F(PlayTest, ChatLineIsTypedShownAndLogged) {
  Start();
  form_->OnKeyDown(kEnter);
  ASSERT_TRUE(form_->Graphics()->ChatManager().InputActive);
  // The \x01 is dropped and the backspace removes 'i', which leaves "h!".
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
  // The first line of the chat log must carry the sent text.
  EXPECT_NE(line.find("h!"), std::string::npos) << line;

  // An empty line sends nothing.
  form_->OnKeyDown(kEnter);
  // Enter opens the input and Enter closes it again with nothing typed, so the message count stays
  // at 1.
  form_->OnKeyDown(kEnter);
  EXPECT_EQ(chat.Count(), 1u);
}

TEST_F(PlayTest, AChatLogThatCannotBeWrittenIsReportedOnceAndPlayGoesOn) {
  // A folder where the log file would be: not writable even by root.
  fs::create_directory(dir_ / "Chatlog.txt");
  // Opening the log fails on both lines, but each line still reaches the chat display.
  Start();
  TChatManager& chat = form_->Graphics()->ChatManager();
  for (const char* text : {"one", "two"}) {
    form_->OnKeyDown(kEnter);
    for (const char* c = text; *c != '\0'; ++c) form_->OnKeyPress(static_cast<uint8_t>(*c));
    form_->OnKeyDown(kEnter);
    ASSERT_TRUE(chat.FirstMessage());
    EXPECT_EQ(chat.MessageText(), text);
  }
  EXPECT_FALSE(form_->Terminated());
  EXPECT_FALSE(form_->State().QuitRequested);
  std::ifstream in(dir_ / "error.log");
  std::vector<std::string> reports;
  for (std::string line; std::getline(in, line);) reports.push_back(line);
  // error.log must hold exactly one report, naming the log file, for two failed writes.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("Chatlog.txt"), std::string::npos) << reports[0];
}

TEST_F(PlayTest, EscapeWhileTypingEndsTheGame) {
  Start();
  form_->OnKeyDown(kEnter);
  // Escape while chat input is open requests quit, not just the end of the input.
  form_->OnKeyDown(VK_ESCAPE);
  EXPECT_TRUE(form_->State().QuitRequested);
}

TEST_F(PlayTest, MouseButtonsUseEntriesOneToThree) {
  Start();
  form_->OnMouseDown(platform::MouseButton::Left, 900, 700);
  // The left button reads entry 1 of the table (action 1) and the middle button reads entry 3
  // (action 27). Entry 4 (action 99) stays untouched. The point 900,700 is away from the status
  // bar at the top left.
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
  // F1 is bound to action 21, which turns the editor on here and off again at a second press.
  form_->OnKeyDown(kF1);
  ASSERT_TRUE(form_->State().EditMode);
  const double zoom = form_->Graphics()->Zoom;
  const double y = WorldY(player);
  form_->OnKeyDown(kKeyW);
  form_->OnKeyDown(kKeyZ);
  Steps(5);
  // After five steps with Z held the zoom is 0.5 higher. W is held too, yet the player's y has not
  // changed.
  EXPECT_NEAR(form_->Graphics()->Zoom, zoom + 0.5, 1e-9);
  EXPECT_EQ(WorldY(player), y);
}

TEST_F(PlayTest, EditorCommandsActOnlyInTheEditor) {
  Start();
  // Count<TItem> includes every subclass, so the kinds listed are subtracted to leave the other
  // items alone.
  const int items = Count<TItem>() - Count<TBullet>() - Count<TParticleSource>() -
                    Count<TParticle>() - Count<TControllable>() - Count<TWeapon>();
  const uint32_t kills = Player()->Kills;
  form_->OnKeyDown(kKeyT);
  form_->OnKeyDown(kKeyJ);
  // Outside the editor, T and J only set their action states; nothing they would do in the editor
  // happens.
  EXPECT_EQ(Player()->Kills, kills);  // only the states were recorded
  EXPECT_EQ(Keys()[34], 1);
  form_->OnKeyUp(kKeyT);
  form_->OnKeyUp(kKeyJ);

  form_->OnKeyDown(kF1);
  // The editor acts on the cell under the mouse, placed here at the view's centre.
  form_->Graphics()->SetMousePosition(512, 384);  // the cell under the view's centre
  form_->OnKeyDown(kKeyT);
  form_->OnKeyDown(kKeyJ);
  EXPECT_EQ(Player()->Kills, kills + 1);
  // One press adds a kill, and MaxHealth becomes kills + 31, capped at 100. For example, 5 kills
  // before gives 36, while 80 kills before gives 100.
  EXPECT_EQ(Player()->MaxHealth, std::min<uint32_t>(kills + 31, 100));
  const int itemsAfter = Count<TItem>() - Count<TBullet>() - Count<TParticleSource>() -
                         Count<TParticle>() - Count<TControllable>() - Count<TWeapon>();
  EXPECT_EQ(itemsAfter, items + 1);
}

TEST_F(PlayTest, SaveThenReloadRestoresTheMap) {
  Start();
  TMap& map = *form_->Map();
  form_->OnKeyDown(kF5);  // save as Save2
  // The tile at (5, 5) is remembered as it was when F5 saved, to compare after the reload.
  const TMapTile saved = *map.Tiles.At(5, 5);
  form_->OnKeyDown(kF1);
  // Paint the cell under the centre of the view with another ground.
  form_->Graphics()->SetMousePosition(512, 384);
  const TCursorTile at = form_->Graphics()->CursorToTile();
  const TMapTile before = *map.Tiles.At(at.CellX, at.CellY);
  // Choosing 3 when the tile is already 2 and 2 otherwise guarantees a different texture.
  map.EditGroundTexture = before.Texture == 2 ? 3 : 2;
  form_->OnKeyDown(kKeyR);
  Steps(1);
  ASSERT_NE(map.Tiles.At(at.CellX, at.CellY)->Texture, before.Texture);
  form_->OnKeyUp(kKeyR);
  form_->OnKeyDown(kF9);  // reload Save2
  EXPECT_TRUE(map.MapReady);
  // The map was saved before painting, so the reload returns the painted cell to its old texture.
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
    // A positive SplashCounter means the intro is still showing.
    ASSERT_GT(form_->Graphics()->SplashCounter, 0u);
    c.press(*form_);
    EXPECT_EQ(form_->Graphics()->SplashCounter, 0u);
    // The press that ends the intro sets no action. Its repeat, two steps and its release must not
    // set one either, and no bullets may appear.
    EXPECT_EQ(Keys()[c.action], 0);
    c.press(*form_);  // a held key repeats its press: still the same press
    EXPECT_EQ(Keys()[c.action], 0);
    Steps(2);
    EXPECT_EQ(Count<TBullet>(), 0);
    c.release(*form_);
    EXPECT_EQ(Keys()[c.action], 0);
    // Once the intro is over, presses act.
    c.press(*form_);
    // Only a fresh press after the intro reaches the action.
    EXPECT_EQ(Keys()[c.action], 1);
    c.release(*form_);
    EXPECT_EQ(Keys()[c.action], 0);
    EXPECT_FALSE(form_->State().QuitRequested);
    form_.reset();
  }
  // Escape during the intro still ends the game.
  StartDuringIntro();
  // Escape is not swallowed by the intro and still requests quit.
  form_->OnKeyDown(VK_ESCAPE);
  EXPECT_TRUE(form_->State().QuitRequested);
}

TEST_F(PlayTest, ReleasesReachTheGameThroughWidgetsAndChat) {
  Start();
  // Fire pressed in the open, released over the status bar at the top left.
  form_->OnMouseDown(platform::MouseButton::Left, 900, 700);
  ASSERT_EQ(Keys()[1], 1);
  // The release lands over the status bar at the top left, yet it must still clear the fire
  // action. Otherwise the weapon would keep firing.
  form_->OnMouseUp(platform::MouseButton::Left, 20, 15);
  EXPECT_EQ(Keys()[1], 0);
  Steps(30);
  const int bullets = Count<TBullet>();
  Steps(30);
  // Across 30 more steps the bullet count must not grow, which shows firing stopped.
  EXPECT_LE(Count<TBullet>(), bullets) << "the weapon kept firing";
  // A press the widget takes still does not reach the game.
  form_->OnMouseDown(platform::MouseButton::Left, 20, 15);
  // A press that a widget takes never sets the action.
  EXPECT_EQ(Keys()[1], 0);
  form_->OnMouseUp(platform::MouseButton::Left, 20, 15);

  // A key held while the chat opens is released with the key.
  form_->OnKeyDown(kKeyW);
  ASSERT_EQ(Keys()[5], 1);
  form_->OnKeyDown(kEnter);
  ASSERT_TRUE(form_->Graphics()->ChatManager().InputActive);
  form_->OnKeyUp(kKeyW);
  // The release of a key held before the chat opened still clears its action, even though chat
  // input is open.
  EXPECT_EQ(Keys()[5], 0);
  // Keys typed into the chat still press nothing.
  form_->OnKeyDown(kKeyA);
  EXPECT_EQ(Keys()[4], 0);
  form_->OnKeyUp(kKeyA);
  EXPECT_EQ(Keys()[4], 0);
}

TEST_F(PlayTest, SavingWithoutAPlayerKeepsThePlayerFileAndSaysWhy) {
  Start();
  // F6 saves the editor's player to this file, one record of TPlayer::kRecordSize bytes.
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
  // With no player, F6 must leave the earlier file byte for byte and show one message box. The box
  // says "No player" and names the file.
  EXPECT_EQ(FileBytes(file), saved);
  ASSERT_EQ(window_.MessageBoxes().size(), 1u);
  EXPECT_NE(window_.MessageBoxes()[0].find("No player"), std::string::npos)
      << window_.MessageBoxes()[0];
  EXPECT_NE(window_.MessageBoxes()[0].find("VORLAK.plr"), std::string::npos);
  // No file whose name starts with "VORLAK.plr." may be left behind in Players.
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
  // The old player's entries are removed and the new player's take their place, so the count stays
  // at two.
  EXPECT_EQ(form_->Interface()->Count(), 2u) << "the old player's widgets went";
  // Tag 255 is the inventory entry and tag 23 the status bar entry. Both must now point at the new
  // player's own inventory and bars.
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
  // The player is put three columns from the right edge and two rows from the bottom. A width-10
  // shrink therefore drops its column.
  player->CellX = static_cast<uint16_t>(width - 3);
  player->CellY = static_cast<uint16_t>(map.Height() - 2);
  // The cell coordinates were changed directly, so the player is linked into the list of the cell
  // they now name.
  ASSERT_TRUE(map.AppendToCell(*player));
  form_->OnKeyDown(kF1);
  form_->OnKeyDown(kPageDown);
  form_->OnKeyUp(kPageDown);
  ASSERT_EQ(map.Width(), width - 10);
  ASSERT_EQ(Player(), player);
  // After the shrink the player is clamped to the last column and row and is listed in that cell.
  EXPECT_EQ(player->CellX, map.Width() - 1);
  EXPECT_EQ(player->CellY, map.Height() - 1);
  bool listed = false;
  for (TObjekt* o = map.CellHead(player->CellX, player->CellY); o != nullptr; o = o->NextInCell) {
    listed = listed || o == player;
  }
  EXPECT_TRUE(listed);
  form_->OnKeyDown(kF1);
  Steps(3);
  // After three steps on the clamped position, F6 still writes a full player record.
  form_->OnKeyDown(kF6);
  EXPECT_EQ(FileBytes(dir_ / "Players" / "VORLAK.plr").size(), size_t{TPlayer::kRecordSize});
}

TEST_F(PlayTest, ACarMovesWhenItsDriverAcceleratesAndComesToRest) {
  Start();
  TMap& map = *form_->Map();
  auto made = std::make_unique<TBaseCar>();
  made->CellX = static_cast<uint16_t>(map.Width() / 2 + 8);
  // Ten rows from the bottom gives the car room to roll upwards.
  made->CellY = static_cast<uint16_t>(map.Height() - 10);  // room to roll upwards
  TBaseCar* car = made.get();
  std::unique_ptr<TObjekt> owned = std::move(made);
  ASSERT_TRUE(map.Insert(owned));
  // Setting Vehicle lets the forward action drive the car.
  Player()->Vehicle = car;
  const double x = WorldX(*car), y = WorldY(*car);
  form_->OnKeyDown(kKeyW);
  Steps(20);
  // Twenty steps of acceleration must move the car more than 10 pixels.
  EXPECT_GT(std::hypot(WorldX(*car) - x, WorldY(*car) - y), 10.0);
  form_->OnKeyUp(kKeyW);
  int steps = 0;
  const auto moving = [&] {
    for (TObjekt* o = map.FirstMoving(); o != nullptr; o = TMap::NextMoving(*o)) {
      if (o == car) return true;
    }
    return false;
  };
  // After the release the car is stepped until it leaves the moving list. The 3000-step bound
  // keeps a car that never stops from hanging the test.
  while (steps < 3000 && moving()) {
    Steps(1);
    ++steps;
  }
  EXPECT_FALSE(moving()) << "still moving after " << steps << " steps";
  EXPECT_FALSE(car->HasMotion());
}

// ------------------------------------------- the step's spawn and motion stages

// A cell of the loaded map with no object within three cells, away from the
// border margin, so that what a test puts there meets only its own objects.
TCellPos QuietCell(const TMap& map) {
  // The scan stays 10 cells from every edge and wants an empty 7 by 7 block around the cell. It
  // returns the first such cell, or (-1, -1) if there is none, which callers reject with
  // ASSERT_GE.
  for (int y = 10; y < map.Height() - 10; ++y) {
    for (int x = 10; x < map.Width() - 10; ++x) {
      bool empty = true;
      for (int dy = -3; dy <= 3 && empty; ++dy) {
        for (int dx = -3; dx <= 3 && empty; ++dx) empty = map.CellHead(x + dx, y + dy) == nullptr;
      }
      if (empty) return {x, y};
    }
  }
  return {-1, -1};
}

std::vector<std::string> ListenServerArgs() {
  // With -localport 0 the system picks a free port for the host socket.
  return {"-server", "-map", "Save2", "-user", "Freshmeat", "-nosound", "-localport", "0"};
}

TEST_F(PlayTest, EachModePlacesTheSpawnsItKeepsAndMovesThemInTheSameStep) {
  struct Mode {
    const char* name;
    bool server;     // started as a host: its map hands out IDs
    bool client;     // then told it is a client
    bool dedicated;  // then told it is a dedicated server
    bool keepsShared, keepsParticles;
  };
  const Mode modes[] = {
      {"single player", false, false, false, true, true},
      {"client", false, true, false, false, true},
      {"listen server", true, false, false, true, true},
      {"dedicated server", true, false, true, true, false},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    form_.reset();
    Start(mode.server
              ? ListenServerArgs()
              : std::vector<std::string>{"-map", "Save2", "-user", "Freshmeat", "-nosound"});
    // The client and dedicated flags are set after a start. The ID handling comes only from
    // whether the start was a server start.
    if (mode.client) form_->State().NetMode = true;
    if (mode.dedicated) form_->State().DedicatedMode = true;
    TMap& map = *form_->Map();
    const TCellPos at = QuietCell(map);
    ASSERT_GE(at.X, 0);

    auto bullet = std::make_unique<TBullet>();
    bullet->CellX = static_cast<uint16_t>(at.X);
    bullet->CellY = static_cast<uint16_t>(at.Y);
    bullet->VelocityX = 2;
    bullet->VelocityY = 0;
    TObjektRef<TObjekt> shared(bullet.get());
    auto puff = std::make_unique<TParticle>();
    puff->CellX = static_cast<uint16_t>(at.X);
    puff->CellY = static_cast<uint16_t>(at.Y);
    puff->VelocityY = -1;
    TObjektRef<TObjekt> particle(puff.get());
    const size_t before = map.ObjectCount();
    // The bullet is added with true and the particle with false. The modes differ in which of the
    // two a step keeps.
    AddSpawn(std::move(bullet), true, map.SpawnList);
    AddSpawn(std::move(puff), false, map.SpawnList);
    Steps(1);

    EXPECT_EQ(shared.Get() != nullptr, mode.keepsShared);
    EXPECT_EQ(particle.Get() != nullptr, mode.keepsParticles);
    // Each kept spawn adds one object: a bool converts to 0 or 1. For example, a client keeps only
    // the particle, giving before + 1.
    EXPECT_EQ(map.ObjectCount(), before + mode.keepsShared + mode.keepsParticles);
    if (TObjekt* kept = shared.Get()) {
      // Placed and moved in the step it was made in; a host gives it an ID.
      EXPECT_EQ(kept->OffsetX, 2.0f);
      if (mode.server) {
        EXPECT_NE(kept->ID, 0);
        EXPECT_EQ(map.ObjectByID(kept->ID), kept);
      } else {
        EXPECT_EQ(kept->ID, 0);
      }
    }
    if (TObjekt* kept = particle.Get()) {
      EXPECT_EQ(kept->OffsetY, -1.0f);
      EXPECT_EQ(kept->ID, 0) << "particles are nobody else's";
    }
  }
}

TEST_F(PlayTest, SpawnsAskingForTheHeadOfTheirCellGoFirstTheOthersLast) {
  Start();
  TMap& map = *form_->Map();
  const TCellPos at = QuietCell(map);
  ASSERT_GE(at.X, 0);
  auto resident = std::make_unique<TItem>();
  TItem* middle = Place(map, std::move(resident), at.X, at.Y);
  ASSERT_NE(middle, nullptr);
  auto first = std::make_unique<TParticle>();
  auto last = std::make_unique<TItem>();
  TObjekt* head = first.get();
  TObjekt* tail = last.get();
  for (TObjekt* o : {head, tail}) {
    o->CellX = static_cast<uint16_t>(at.X);
    o->CellY = static_cast<uint16_t>(at.Y);
  }
  AddSpawn(std::move(last), true, map.SpawnList);
  AddSpawn(std::move(first), false, map.SpawnList);
  Steps(1);
  // The particle was added after the item but ends up at the head of the cell. The item goes after
  // the object already there.
  EXPECT_EQ(CellList(map, at.X, at.Y), (std::vector<TObjekt*>{head, middle, tail}));
}

// A bullet that notes, each time its record is written, whether it already
// stood in its cell.
class TPlacementWitness : public TBullet {
 public:
  explicit TPlacementWitness(const TMap& map) : map_(map) {}
  bool WriteRecord(TWriteBuffer buffer, int32_t& position) const override {
    const std::vector<TObjekt*> cell = CellList(map_, CellX, CellY);
    // Each write of the record notes whether the bullet was already in its cell's list at that
    // moment.
    placedWhenWritten.push_back(std::find(cell.begin(), cell.end(), this) != cell.end());
    return TBullet::WriteRecord(buffer, position);
  }
  mutable std::vector<bool> placedWhenWritten;

 private:
  const TMap& map_;
};

TEST_F(PlayTest, AHostAnnouncesASharedSpawnToEachPeerBeforePlacingIt) {
  recordSends_ = true;
  Start(ListenServerArgs());
  TMap& map = *form_->Map();
  TGameState& state = form_->State();
  // Two peers already in the game, beside the host's own slot.
  for (uint16_t id : {1, 2}) {
    auto peer = std::make_unique<TNetObjCont>();
    peer->ID = id;
    peer->Host = "127.0.0.1";
    // The ports 2001 and 2002 let each announcement be matched to its peer.
    peer->Port = 2000 + id;
    state.ClientSlots[id] = std::move(peer);
    ++state.SlotCount;
  }
  const TCellPos at = QuietCell(map);
  ASSERT_GE(at.X, 0);
  auto witness = std::make_unique<TPlacementWitness>(map);
  witness->CellX = static_cast<uint16_t>(at.X);
  witness->CellY = static_cast<uint16_t>(at.Y);
  TPlacementWitness* spawned = witness.get();
  TObjektRef<TObjekt> alive(spawned);
  AddSpawn(std::move(witness), true, map.SpawnList);
  // The sends made while starting are cleared so that only the step's datagrams are looked at.
  sent_.clear();
  Steps(1);

  ASSERT_NE(alive.Get(), nullptr);
  ASSERT_NE(spawned->ID, 0);
  std::vector<uint16_t> announcedTo;
  for (const auto& datagram : sent_) {
    if (datagram.bytes.empty() || datagram.bytes[0] != SERVER_OBJECT_CREATED) continue;
    announcedTo.push_back(datagram.port);
    ASSERT_GE(datagram.bytes.size(), 9u);
    // The ID is read little-endian from bytes 1 to 4. The top byte is widened to uint32_t before
    // the shift by 24.
    const uint32_t id = datagram.bytes[1] | datagram.bytes[2] << 8 | datagram.bytes[3] << 16 |
                        uint32_t{datagram.bytes[4]} << 24;
    EXPECT_EQ(id, static_cast<uint32_t>(spawned->ID));
    EXPECT_EQ(datagram.bytes[9] | datagram.bytes[10] << 8, kBulletCode);
  }
  EXPECT_EQ(announcedTo, (std::vector<uint16_t>{2001, 2002})) << "every peer, in slot order";
  // Two writes, one per peer, both happen while the bullet is not yet in its cell.
  EXPECT_EQ(spawned->placedWhenWritten, (std::vector<bool>{false, false}));
  const std::vector<TObjekt*> cell = CellList(map, spawned->CellX, spawned->CellY);
  EXPECT_NE(std::find(cell.begin(), cell.end(), spawned), cell.end()) << "placed afterwards";
}

TEST_F(PlayTest, TheMotionStageSurvivesAMoveThatDestroysTheNextMovingObject) {
  Start(ListenServerArgs());
  TMap& map = *form_->Map();
  const TCellPos at = QuietCell(map);
  ASSERT_GE(at.X, 0);
  // Placed oldest first; the moving list is newest first: bullet, target,
  // far. The bullet kills the target in its own Move, before the walk gets
  // to it.
  auto farMover = std::make_unique<TProbe>(0);
  farMover->VelocityX = 1;
  // Each Place call puts its object at the front of the moving list. The list is therefore bullet,
  // target, far, and the bullet's move ends the target before the walk reaches it.
  TProbe* far = Place(map, std::move(farMover), at.X + 3, at.Y + 3);
  auto target = std::make_unique<TProbe>(4);
  target->VelocityX = 0.5f;
  target->diesOfDamage = true;
  TProbe* victim = Place(map, std::move(target), at.X, at.Y, 2);
  auto shot = std::make_unique<TBullet>();
  shot->VelocityX = 1;
  shot->VelocityY = 0;
  TBullet* bullet = Place(map, std::move(shot), at.X, at.Y, -1);
  ASSERT_TRUE(far && victim && bullet);
  for (TObjekt* o : std::vector<TObjekt*>{far, victim, bullet}) ASSERT_TRUE(map.RegisterObject(*o));
  const int32_t victimID = victim->ID;
  const int32_t bulletID = bullet->ID;
  const size_t before = map.ObjectCount();

  Steps(1);
  EXPECT_EQ(map.ObjectByID(victimID), nullptr);
  EXPECT_EQ(map.ObjectByID(bulletID), nullptr);
  // The bullet and the target are gone: the IDs are freed and the object count drops by two.
  EXPECT_EQ(map.ObjectCount(), before - 2);
  // The walk must step over the destroyed target and still move far exactly once, by its velocity
  // of 1.
  EXPECT_EQ(far->OffsetX, 1.0f) << "moved once, after the two were gone";
  const std::vector<TObjekt*> moving = MovingList(map);
  EXPECT_NE(std::find(moving.begin(), moving.end(), far), moving.end());
}

TEST_F(PlayTest, TheIdTableAndPoolStayConsistentThroughManyStepsOfMotion) {
  Start(ListenServerArgs());
  TMap& map = *form_->Map();
  // A fixed seed makes every run place the same objects.
  TRandom random(99);
  const auto somewhere = [&] {
    return TCellPos{3 + random.Random(map.Width() - 6), 3 + random.Random(map.Height() - 6)};
  };
  const auto add = [&](std::unique_ptr<TItem> object) {
    const TCellPos at = somewhere();
    TItem* placed = Place(map, std::move(object), at.X, at.Y);
    ASSERT_NE(placed, nullptr);
    ASSERT_TRUE(map.RegisterObject(*placed));
  };
  for (int i = 0; i < 300; ++i) {
    auto probe = std::make_unique<TProbe>(static_cast<uint8_t>(random.Random(3)));
    probe->diesOfDamage = random.Random(2) == 0;
    probe->VelocityX = static_cast<float>(random.Random(41) - 20);
    probe->VelocityY = static_cast<float>(random.Random(41) - 20);
    add(std::move(probe));
  }
  for (int i = 0; i < 100; ++i) {
    auto bullet = std::make_unique<TBullet>();
    bullet->VelocityX = static_cast<float>(random.Random(21) - 10);
    add(std::move(bullet));
  }
  // Fast ones that run off the map within a few steps.
  for (int i = 0; i < 20; ++i) {
    auto probe = std::make_unique<TProbe>(0);
    probe->VelocityX = 300;
    add(std::move(probe));
  }
  for (int step = 0; step < 60; ++step) {
    Steps(1);
    size_t inCells = 0;
    for (int y = 0; y < map.Height(); ++y) {
      for (int x = 0; x < map.Width(); ++x) {
        for (TObjekt* o : CellList(map, x, y)) {
          ++inCells;
          // Every object listed in a cell must name that cell, and every nonzero ID must map back
          // to the same object.
          ASSERT_EQ(o->CellX, x);
          ASSERT_EQ(o->CellY, y);
          if (o->ID != 0) {
            ASSERT_EQ(map.ObjectByID(o->ID), o);
          }
        }
      }
    }
    int32_t entries = 0;
    for (int32_t id = 1; id < TMap::kIDTableSize; ++id) entries += map.ObjectByID(id) != nullptr;
    ASSERT_EQ(inCells, map.ObjectCount()) << "step " << step;
    // The pool's used count must match the IDs present in the table, and used plus free must stay
    // at the pool's fixed size at every step.
    ASSERT_EQ(map.IDPool.UsedCount, entries) << "step " << step;
    ASSERT_EQ(map.IDPool.UsedCount + map.IDPool.FreeCount, 1'000'000);
  }
}

TEST_F(PlayTest, AnEmittersParticlesLiveTheirLifeThroughTheSteps) {
  Start();
  TMap& map = *form_->Map();
  // Beside the player, where the step animates.
  auto source = std::make_unique<TParticleSource>();
  source->Interval = 10;
  source->ParticleLife = 20;
  source->BaseVelocityY = -0.5f;
  // The unusual texture number picks this source's particles out from any others.
  source->ParticleTexture = 4321;  // tells its particles from any others
  ASSERT_NE(Place(map, std::move(source), Player()->CellX, Player()->CellY), nullptr);
  const auto ours = [&] {
    int n = 0;
    // The particles are counted in the ageing list, filtered by texture.
    for (TObjekt* o = map.FirstAgeing(); o != nullptr; o = TMap::NextAgeing(*o)) {
      n += IsParticle(*o) && o->BaseTexture == 4321;
    }
    return n;
  };
  std::vector<int> alive;
  for (int step = 0; step < 60; ++step) {
    Steps(1);
    alive.push_back(ours());
  }
  // One burst every 10 steps, each particle living 20: never more than two.
  EXPECT_EQ(*std::max_element(alive.begin(), alive.end()), 2);
  EXPECT_GE(*std::min_element(alive.begin() + 30, alive.end()), 1);
  EXPECT_NE(std::find(alive.begin() + 30, alive.end(), 2), alive.end());
}

}  // namespace
