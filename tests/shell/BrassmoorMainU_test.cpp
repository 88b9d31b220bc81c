// Startup, the start messages and the two-stage close of the main form, on the
// headless window with a hand-driven clock.
#include "shell/BrassmoorMainU.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/Clock.h"
#include "platform/headless/HeadlessWindow.h"
#include "platform/headless/NullGraphicsDevice.h"
#include "platform/headless/RecordingAudioDevice.h"
#include "platform/posix/PosixUdpEndpoint.h"

namespace {

namespace fs = std::filesystem;

platform::WindowEvent Key(uint8_t vk) {
  platform::WindowEvent e;
  e.kind = platform::WindowEvent::Kind::KeyDown;
  e.code = vk;
  return e;
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("bm_form_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "SFX");
    std::ofstream(dir_ / "SFX" / "SndTable.dat") << "click.wav\n";
    fs::create_directories(dir_ / "GFX");
    std::ofstream(dir_ / "GFX" / "TexTable.dat") << "none.png\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<TFBrassmoor> MakeForm(std::vector<std::string> args, bool withDevice = true) {
    if (!logs_) logs_ = std::make_unique<TLogFiles>(dir_);
    TGameServices services{
        window_,
        clock_,
        [withDevice] {
          return std::make_unique<platform::FactoryGraphicsSystem>(
              [withDevice]() -> std::unique_ptr<platform::GraphicsDevice> {
                if (!withDevice) return nullptr;
                return std::make_unique<platform::NullGraphicsDevice>();
              });
        },
        [this] {
          // The form owns the device; the test keeps a view of it.
          platform::AudioDeviceOpening opening;
          auto device = std::make_unique<platform::RecordingAudioDevice>();
          audio_ = device.get();
          opening.device = std::move(device);
          return opening;
        },
        [] { return std::make_unique<platform::PosixUdpEndpoint>(); },
        [](const std::string& host) { return host; },
        platform::GameFolders::AllIn(dir_),
        *logs_,
        0,
        nullptr,
        {},
    };
    return std::make_unique<TFBrassmoor>(std::move(services), std::move(args));
  }

  // The framework's message loop, without waiting.
  void RunFramework(TFBrassmoor& form, int maxPumps = 10) {
    for (int i = 0; i < maxPumps && !form.Terminated(); ++i) window_.PumpMessages(form);
  }

  fs::path dir_;
  platform::HeadlessWindow window_;
  platform::ManualClock clock_{1'000'000, 5'000'000};
  platform::RecordingAudioDevice* audio_ = nullptr;
  std::unique_ptr<TLogFiles> logs_;
};

TEST_F(FormTest, StartupFillsTheSharedStateAndPostsTheRunMessage) {
  auto form = MakeForm({"-user", "Ann", "-pwd", ".", "-maxplayers", "8"});
  form->FormCreate();
  const TGameState& s = form->State();
  EXPECT_EQ(s.UserName, "Ann");
  EXPECT_EQ(s.UserPassword, "");
  EXPECT_EQ(s.MaxPlayers, 8);
  EXPECT_EQ(s.Folders.content, dir_);
  EXPECT_EQ(s.Folders.data, dir_);
  EXPECT_EQ(s.StartTicks, 5'000'000);
  EXPECT_EQ(s.TicksPerStep, 25'000);
  EXPECT_EQ(s.TicksPerSecond, 1'000'000);
  EXPECT_EQ(s.RenderGapTicks, 1'000'000);
  EXPECT_FALSE(s.LoopRunning);
  EXPECT_FALSE(s.QuitRequested);
  // Single player: the local slot exists.
  EXPECT_EQ(s.SlotCount, 1);
  EXPECT_NE(s.ClientSlots[0], nullptr);
  EXPECT_FALSE(form->Terminated());
}

TEST_F(FormTest, LocalSlotOnlyForSinglePlayerAndListenServer) {
  struct Case {
    std::vector<std::string> args;
    int slots;
  };
  const Case cases[] = {
      {{}, 1},
      {{"-server", "-localport", "0"}, 1},
      {{"-dedicated", "-localport", "0"}, 0},
      {{"-connect", "127.0.0.1", "1910", "-localport", "0"}, 0},
  };
  for (const Case& c : cases) {
    auto form = MakeForm(c.args);
    form->FormCreate();
    EXPECT_EQ(form->State().SlotCount, c.slots) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST_F(FormTest, KeySettingsAreReadFromTheExecutableFolder) {
  std::ofstream(dir_ / "Keysettings.ini") << "0\tnothing\n5\tcode 1\n260\twraps\nbad\tline\n";
  auto form = MakeForm({});
  form->FormCreate();
  const auto& table = form->State().KeyActionTable;
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[1], 5);
  EXPECT_EQ(table[2], 4);  // 260 modulo 256
  EXPECT_EQ(table[3], 0);
  EXPECT_EQ(table[255], 0);
}

TEST_F(FormTest, EscapeEndsTheLoopClosesTheWindowOnceAndShutsDown) {
  auto form = MakeForm({});
  form->FormCreate();
  window_.Inject(Key(VK_ESCAPE));
  RunFramework(*form);
  EXPECT_TRUE(form->State().LoopRunning);
  EXPECT_TRUE(form->State().QuitRequested);
  EXPECT_TRUE(form->ShutDown());
  EXPECT_TRUE(form->Terminated());
  EXPECT_FALSE(window_.IsOpen());
  EXPECT_EQ(form->State().SlotCount, 0);
  EXPECT_EQ(form->ExitCode(), 0);
  EXPECT_GE(form->FramesRendered(), 1);
}

TEST_F(FormTest, FirstCloseRequestOnlyAsksTheLoopToStop) {
  auto form = MakeForm({});
  form->FormCreate();
  window_.RequestClose();
  // The request is handled inside the loop's pump; the loop then closes the
  // window itself, which runs the shutdown.
  RunFramework(*form);
  EXPECT_TRUE(form->ShutDown());
  EXPECT_TRUE(form->Terminated());
}

TEST_F(FormTest, CloseRequestsInOnePassShutDownOnceAfterThePass) {
  // A window manager's close arrives as two requests, both inside one pump
  // of one loop pass; a third may follow.
  for (const int requests : {2, 3}) {
    auto form = MakeForm({});
    form->FormCreate();
    for (int i = 0; i < requests; ++i) window_.RequestClose();
    RunFramework(*form);
    EXPECT_TRUE(form->State().LoopRunning);
    EXPECT_TRUE(form->ShutDown());
    EXPECT_TRUE(form->Terminated());
    EXPECT_FALSE(window_.IsOpen());
    EXPECT_EQ(form->Loop(), nullptr);
    EXPECT_EQ(form->State().SlotCount, 0);
    EXPECT_EQ(form->ExitCode(), 0);
  }
}

TEST_F(FormTest, CloseBeforeTheLoopStartsEndsWithoutShutdown) {
  auto form = MakeForm({});
  form->FormCreate();
  form->OnCloseRequest();
  EXPECT_TRUE(form->State().QuitRequested);
  EXPECT_TRUE(form->Terminated());
  EXPECT_FALSE(form->ShutDown());
}

TEST_F(FormTest, StartMessagesNeed666AndRunOnlyOnce) {
  auto form = MakeForm({});
  form->FormCreate();
  form->OnMessage(WM_RUNGAME, 0, 665);
  EXPECT_FALSE(form->State().LoopRunning);
  form->OnMessage(WM_INITFAILED, 0, 0);
  EXPECT_TRUE(window_.MessageBoxes().empty());
  // The posted message starts the loop; Escape inside it ends it. A second
  // run message arriving while it runs is ignored (no nested loop).
  window_.PostMessage(WM_RUNGAME, 0, kStartMessageCheck);
  window_.Inject(Key(VK_ESCAPE));
  RunFramework(*form);
  EXPECT_TRUE(form->ShutDown());
  EXPECT_EQ(form->Loop(), nullptr);
  // Once the loop has run, the failure message does nothing.
  form->InitFailed(kStartMessageCheck);
  EXPECT_TRUE(window_.MessageBoxes().empty());
}

TEST_F(FormTest, NoDeviceShowsTheFailureBoxAndCloses) {
  auto form = MakeForm({}, /*withDevice=*/false);
  form->FormCreate();
  RunFramework(*form);
  ASSERT_EQ(window_.MessageBoxes().size(), 1u);
  EXPECT_EQ(window_.MessageBoxes()[0], "Failed to initialize D3D. DX8.1 required. Check error.log");
  EXPECT_FALSE(form->State().LoopRunning);
  EXPECT_TRUE(form->Terminated());
  EXPECT_FALSE(form->ShutDown());  // the first close only sets the flag
}

TEST_F(FormTest, BadNumberStopsStartupWithItsMessage) {
  auto form = MakeForm({"-user", "Kept", "-localport", "abc"});
  form->FormCreate();
  ASSERT_EQ(window_.MessageBoxes().size(), 1u);
  EXPECT_EQ(window_.MessageBoxes()[0], "'abc' is not a valid integer value");
  // Headless: nobody could close an idle window, so the application ends.
  EXPECT_TRUE(form->Terminated());
  EXPECT_EQ(form->ExitCode(), 1);
  // No start message was posted: pumping runs nothing.
  RunFramework(*form);
  EXPECT_FALSE(form->State().LoopRunning);
}

TEST_F(FormTest, UnreadableSoundTableStopsStartup) {
  fs::remove(dir_ / "SFX" / "SndTable.dat");
  auto form = MakeForm({});
  form->FormCreate();
  ASSERT_EQ(window_.MessageBoxes().size(), 1u);
  EXPECT_NE(window_.MessageBoxes()[0].find("SndTable.dat"), std::string::npos);
  EXPECT_TRUE(form->Terminated());
  // Without sound the table is never read; a headless process has no sound.
  for (const char* option : {"-nosound", "-headless"}) {
    auto silent = MakeForm({option});
    silent->FormCreate();
    EXPECT_EQ(window_.MessageBoxes().size(), 1u) << option << ": " << window_.MessageBoxes().back();
    EXPECT_FALSE(silent->Terminated()) << option;
  }
}

TEST_F(FormTest, EveryMousePressPlaysTheClickEvenWithoutAPlayer) {
  fs::copy_file(fs::path(BRASSMOOR_DATA_DIR) / "SFX" / "click.wav", dir_ / "SFX" / "click.wav");
  auto form = MakeForm({"-dedicated", "-localport", "0"});
  form->FormCreate();
  ASSERT_NE(audio_, nullptr);
  const auto plays = [this] {
    int count = 0;
    for (const auto& buffer : audio_->Buffers()) count += buffer->plays;
    return count;
  };
  // The first press only ends the intro.
  form->OnMouseDown(platform::MouseButton::Right, 5, 5);
  EXPECT_EQ(form->Graphics()->SplashCounter, 0u);
  EXPECT_EQ(plays(), 0);
  form->OnMouseUp(platform::MouseButton::Right, 5, 5);
  form->OnMouseDown(platform::MouseButton::Left, 5, 5);
  form->OnMouseDown(platform::MouseButton::Middle, 5, 5);
  form->OnMouseUp(platform::MouseButton::Middle, 5, 5);  // releases are silent
  EXPECT_EQ(plays(), 2);
}

}  // namespace
