#include "shell/BrassmoorMainU.h"

#include <exception>
#include <filesystem>
#include <utility>

#include "shell/KeySettingsU.h"

namespace {

constexpr const char* kTitle = "Brassmoor";
constexpr const char* kInitFailedText = "Failed to initialize D3D. DX8.1 required. Check error.log";

}  // namespace

TFBrassmoor::TFBrassmoor(TGameServices services, std::vector<std::string> args)
    : services_(std::move(services)), args_(std::move(args)) {}

TFBrassmoor::~TFBrassmoor() = default;

void TFBrassmoor::FormCreate() {
  try {
    Startup();
  } catch (const std::exception& error) {
    // The remaining steps are skipped and no start message is posted.
    ReportStartupError(error.what());
  }
}

void TFBrassmoor::Startup() {
  // 1. The game draws its own pointer.
  services_.window.SetCursorVisible(false);

  // 2-3. Defaults, then the command line over them.
  TStartOptions options;
  ParseCommandLine(args_, options, services_.resolveHost);
  state_.ApplyOptions(options);

  // 4. Empty slot table and key table.
  for (size_t i = 0; i < state_.MaxPlayers; ++i) state_.ClientSlots[i].reset();
  state_.SlotCount = 0;
  state_.KeyActionTable.fill(0);

  // 5-6. Content lives beside the executable.
  state_.ExeDir = services_.exeDir;
  const std::string keySettings = state_.ExeDir + "/Keysettings.ini";
  if (std::filesystem::exists(keySettings)) LoadKeySettings(keySettings, state_.KeyActionTable);

  // 8. The clock and the loop's three intervals.
  gameClock_ = std::make_unique<TGetTime>(services_.clock);
  state_.StartTicks = gameClock_->Now();
  state_.TicksPerSecond = gameClock_->MicrosecondsToTicks(1'000'000);
  state_.TicksPerStep = gameClock_->MicrosecondsToTicks(25'000);
  state_.RenderGapTicks = gameClock_->MicrosecondsToTicks(1'000'000);

  // 11. Sound; silent with "-nosound" or without a usable output.
  sound_ = std::make_unique<DXSound>(services_.createAudio, state_.ExeDir + "/SFX/SndTable.dat",
                                     !state_.Options.SoundOn);

  // 12. The drawing device; without one the game cannot start.
  graphics_ = services_.createGraphics ? services_.createGraphics() : nullptr;

  // 13-14. A host or a single player gets the local slot now; a client gets
  // its slot from the server, and a dedicated server has none.
  const bool isClient = state_.NetMode && !state_.Options.ServerAddress.empty();
  if (!isClient && !state_.DedicatedMode) {
    state_.LocalSlot = 0;
    state_.ClientSlots[state_.LocalSlot] = std::make_unique<TNetObjCont>();
    ++state_.SlotCount;
  }

  // 15.
  state_.LoopRunning = false;
  state_.QuitRequested = false;

  // 17. Posted, so the loop starts from the framework's message loop.
  services_.window.PostMessage(graphics_ ? WM_RUNGAME : WM_INITFAILED, 0, kStartMessageCheck);
}

void TFBrassmoor::ReportStartupError(const std::string& message) {
  services_.window.ShowMessageBox(kTitle, message);
  // Without a window nobody could ever close an idle game.
  if (services_.window.IsHeadless()) {
    terminated_ = true;
    exitCode_ = 1;
  }
}

void TFBrassmoor::OnMessage(uint32_t message, int64_t, int64_t lparam) {
  if (message == WM_RUNGAME) {
    RunGame(lparam);
  } else if (message == WM_INITFAILED) {
    InitFailed(lparam);
  }
}

void TFBrassmoor::RunGame(int64_t lparam) {
  if (state_.LoopRunning || lparam != kStartMessageCheck) return;
  state_.LoopRunning = true;
  const TLoopIntervals intervals{state_.TicksPerSecond, state_.TicksPerStep, state_.RenderGapTicks};
  TMainLoop::Hooks& hooks = *this;
  loop_ = std::make_unique<TMainLoop>(*gameClock_, intervals, hooks);
  loop_->SetFrameIntervalTicks(
      gameClock_->MicrosecondsToTicks(services_.frameIntervalMicroseconds));
  loop_->Start();
  while (!state_.QuitRequested) loop_->RunPass();
  CloseWindow();
}

void TFBrassmoor::InitFailed(int64_t lparam) {
  if (state_.LoopRunning || lparam != kStartMessageCheck) return;
  services_.window.ShowMessageBox(kTitle, kInitFailedText);
  CloseWindow();
}

void TFBrassmoor::CloseWindow() {
  FormClose();
  services_.window.Close();
  terminated_ = true;
}

void TFBrassmoor::OnCloseRequest() {
  FormClose();
  // The request is not refused: the application ends once the running
  // handler (possibly the main loop) returns.
  terminated_ = true;
}

void TFBrassmoor::FormClose() {
  if (!state_.QuitRequested) {
    // First request: only ask the loop to stop; it closes the window again.
    state_.QuitRequested = true;
    return;
  }
  if (shutDown_) return;
  Shutdown();
}

void TFBrassmoor::Shutdown() {
  shutDown_ = true;
  // Subsystems go in reverse dependency order: the renderer first, the clock last.
  loop_.reset();
  graphics_.reset();
  sound_.reset();
  gameClock_.reset();
  for (auto& slot : state_.ClientSlots) slot.reset();
  state_.SlotCount = 0;
}

void TFBrassmoor::OnKeyDown(uint8_t virtualKey) {
  if (virtualKey == VK_ESCAPE) {
    state_.QuitRequested = true;
    return;
  }
}

void TFBrassmoor::OnKeyUp(uint8_t) {}
void TFBrassmoor::OnKeyPress(uint8_t) {}
void TFBrassmoor::OnMouseDown(platform::MouseButton, int32_t, int32_t) {
  // Every press clicks, over a widget or not, player or not.
  if (sound_) sound_->Play(0);
}
void TFBrassmoor::OnMouseUp(platform::MouseButton, int32_t, int32_t) {}
void TFBrassmoor::OnMouseMove(int32_t, int32_t) {}
void TFBrassmoor::OnFocusChange(bool) {}

void TFBrassmoor::NetworkTick() {
  ++networkTicksRun_;
}

void TFBrassmoor::SimulationStep() {
  ++stepsRun_;
}

void TFBrassmoor::RenderFrame(double) {
  if (!graphics_) return;
  graphics_->Clear(0xFF000000);
  graphics_->BeginScene();
  graphics_->EndScene();
  graphics_->Present();
  ++framesRendered_;
}

void TFBrassmoor::WaitForMessages(int64_t timeoutTicks) {
  services_.window.WaitForMessages(gameClock_->TicksToMicroseconds(timeoutTicks));
}

void TFBrassmoor::ProcessMessages() {
  services_.window.PumpMessages(*this);
}

bool TFBrassmoor::WindowActive() {
  return services_.window.IsActive();
}

bool TFBrassmoor::HasDevice() {
  return graphics_ != nullptr;
}

int32_t TFBrassmoor::TestCooperativeLevel() {
  return graphics_ ? graphics_->TestCooperativeLevel() : -1;
}

void TFBrassmoor::InitDevice() {
  graphics_ = services_.createGraphics ? services_.createGraphics() : nullptr;
}
