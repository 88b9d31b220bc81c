#include "shell/BrassmoorMainU.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <utility>

#include "content/PlayerCredentialU.h"
#include "content/PlayerFilesU.h"
#include "shell/KeySettingsU.h"

namespace {

constexpr const char* kTitle = "Brassmoor";
constexpr const char* kInitFailedText = "Failed to initialize D3D. DX8.1 required. Check error.log";
constexpr int32_t kBackBufferWidth = 1024;
constexpr int32_t kBackBufferHeight = 768;

}  // namespace

TFBrassmoor::TFBrassmoor(TGameServices services, std::vector<std::string> args)
    : services_(std::move(services)), args_(std::move(args)) {}

TFBrassmoor::~TFBrassmoor() {
  // The map frees the players the slots refer to; the renderer refers to the
  // map and the interface, so it goes first.
  mapFiles_.reset();
  graphics_.reset();
}

void TFBrassmoor::FormCreate() {
  try {
    Startup();
  } catch (const std::exception& error) {
    // The remaining steps are skipped and no start message is posted.
    ReportStartupError(error.what());
  }
}

void TFBrassmoor::Startup() {
  // 1. The game draws its own pointer; one random generator for the world.
  services_.window.SetCursorVisible(false);
  random_.Seed(static_cast<uint64_t>(services_.clock.Now()));

  // 2-3. Defaults, then the command line over them.
  TStartOptions options;
  ParseCommandLine(args_, options, services_.resolveHost);
  state_.ApplyOptions(options);

  // 4. Empty slot table and key table.
  for (size_t i = 0; i < state_.MaxPlayers; ++i) state_.ClientSlots[i].reset();
  state_.SlotCount = 0;
  state_.KeyActionTable.fill(0);

  // 5-6. Content, and the user's files that shadow it.
  state_.Folders = services_.folders;
  state_.Logs = &services_.logs;
  // Everything a dedicated server logs is seen where it runs (a terminal,
  // the journal).
  if (state_.DedicatedMode) services_.logs.EchoTo(services_.serverOutput);
  const std::filesystem::path keySettings = state_.Folders.Find("Keysettings.ini");
  if (std::filesystem::exists(keySettings)) {
    LoadKeySettings(keySettings.string(), state_.KeyActionTable);
  }

  // 8. The clock and the loop's three intervals.
  gameClock_ = std::make_unique<TGetTime>(services_.clock);
  state_.StartTicks = gameClock_->Now();
  state_.TicksPerSecond = gameClock_->MicrosecondsToTicks(1'000'000);
  state_.TicksPerStep = gameClock_->MicrosecondsToTicks(25'000);
  state_.RenderGapTicks = gameClock_->MicrosecondsToTicks(1'000'000);

  // 9-10. The world (a host's map hands out world IDs) and the widgets.
  map_ = std::make_unique<TMap>(state_.ServerMode);
  interface_ = std::make_unique<TInterface>();

  // 11. Sound; silent with "-nosound" or without a usable output.
  const std::filesystem::path& content = state_.Folders.content;
  sound_ =
      std::make_unique<DXSound>(services_.createAudio, (content / "SFX" / "SndTable.dat").string(),
                                !state_.Options.SoundOn, services_.logs.Folder() / "error.log");

  // 12. The renderer and its device.
  graphics_ = std::make_unique<DXGraphics>(
      services_.createGraphics, kBackBufferWidth, kBackBufferHeight, map_.get(), interface_.get(),
      (content / "GFX" / "TexTable.dat").string(), &services_.logs, state_.Options.Windowed,
      state_.Options.VSync, services_.clock, random_);
  graphics_->InitDevice();
  progressScreen_ = std::make_unique<TDeviceProgressScreen>(
      [this]() -> platform::GraphicsDevice* { return graphics_ ? graphics_->Device() : nullptr; });
  mapFiles_ =
      std::make_unique<TMapFiles>(*map_, *progressScreen_, services_.clock, &texturePreload_);
  mapFiles_->SetWarningSink([this](const std::string& line) { LogError(line); });

  if (state_.NetMode) {
    // 13. The endpoint; a client asks to join and gets everything else from
    // the host, a host loads its map.
    network_ = std::make_unique<TNetwork>(state_.ServerMode, state_.Options.LocalPort,
                                          state_.Options.NetSpeedUp, state_.Options.NetSpeedDown,
                                          services_.createEndpoint());
    if (state_.ServerMode) {
      playerSaves_ = std::make_unique<TPlayerSaveQueue>();
      hostSession_ = std::make_unique<THostSession>(state_, *network_, *map_, MakeNetServices());
      if (state_.DedicatedMode) OpenConsole();
    } else {
      clientSession_ =
          std::make_unique<TClientSession>(state_, *network_, *map_, MakeNetServices());
    }
    // Datagrams are window messages: the pump hands them over between passes.
    if (network_->Descriptor() >= 0) {
      services_.window.WatchReadable(network_->Descriptor(), [this] { ReadDatagrams(); });
    }
    if (!state_.Options.ServerAddress.empty()) {
      if (clientSession_) {
        clientSession_->Connect(state_.Options.ServerAddress, state_.Options.ServerPort);
      } else {
        // "-server" with "-connect": hosting flags, but the join goes out.
        network_->Connect(state_.Options.ServerAddress, state_.Options.ServerPort);
      }
    } else {
      mapFiles_->LoadMap(MapFolder(state_.Options.MapName), state_.Options.MapName, true,
                         state_.ServerMode);
      if (!state_.DedicatedMode) CreateLocalSlot();
    }
  } else {
    // 14. Alone.
    mapFiles_->LoadMap(MapFolder(state_.Options.MapName), state_.Options.MapName, true, false);
    CreateLocalSlot();
  }

  // 15.
  state_.LoopRunning = false;
  state_.QuitRequested = false;

  // 16.
  if (TPlayer* player = LocalPlayer()) AttachPlayerHud(*interface_, *player);

  // 17. Posted, so the loop starts from the framework's message loop.
  services_.window.PostMessage(graphics_->Ready ? WM_RUNGAME : WM_INITFAILED, 0,
                               kStartMessageCheck);
}

void TFBrassmoor::CreateLocalSlot() {
  state_.LocalSlot = 0;
  auto slot = std::make_unique<TNetObjCont>();
  TNetObjCont& record = *slot;
  state_.ClientSlots[state_.LocalSlot] = std::move(slot);
  ++state_.SlotCount;
  // Without a loaded map there is no cell to put a player in.
  if (map_->Width() == 0 || map_->Height() == 0) return;
  TPlayer* player = nullptr;
  // Read from the user's folder, else the shipped players; written to the
  // user's folder.
  const std::filesystem::path found = state_.Folders.Find(PlayerFileName(state_.UserName));
  const std::filesystem::path path = PlayerFilePath(state_.Folders.data, state_.UserName);
  const std::filesystem::path templatePath = state_.Folders.Find(PlayerFileName("Default"));
  // A name without a file starts from the template, as a server's new
  // account does; a name that could reach outside the folder gets no file.
  if (!state_.UserName.empty() && IsUsableFileName(state_.UserName) &&
      !std::filesystem::exists(found) && std::filesystem::exists(templatePath)) {
    LoadPlayerFile(templatePath, *map_, player);
    if (player != nullptr) {
      player->SetName(state_.UserName);
      SetPlayerCredential(*player, state_.UserPassword);
      try {
        SavePlayerFile(path, player);
      } catch (const std::exception& error) {
        // The game goes on with the new player; only its file is missing.
        LogError("Player file " + path.string() + " not made: " + error.what());
      }
    }
  } else {
    LoadPlayerFile(found, *map_, player);
  }
  record.Player = player;
}

std::filesystem::path TFBrassmoor::MapFolder(const std::string& name) const {
  return state_.Folders.Holding(MapFilePath("", name, ".bmm"));
}

TPlayer* TFBrassmoor::LocalPlayer() const {
  const TNetObjCont* slot = LocalSlotRecord();
  return slot != nullptr ? slot->Player.Get() : nullptr;
}

void TFBrassmoor::ReportStartupError(const std::string& message) {
  services_.window.ShowMessageBox(kTitle, message);
  // Without a window nobody could ever close an idle game.
  if (services_.window.IsHeadless()) {
    terminated_ = true;
    exitCode_ = 1;
  }
}

void TFBrassmoor::LogError(const std::string& message) const {
  services_.logs.Error(message);
}

void TFBrassmoor::WriteStepTimes() const {
  if (!stepTimes_) return;
  std::ofstream out(state_.Options.StepTimesPath, std::ios::trunc);
  out << stepTimes_->Summary();
  if (!out) LogError("Cannot write the step times to " + state_.Options.StepTimesPath);
}

void TFBrassmoor::ReportFailedSaves() const {
  if (!playerSaves_) return;
  for (const std::string& line : playerSaves_->TakeErrors()) LogError(line);
}

int64_t TFBrassmoor::MicrosecondsSinceStart() const {
  return gameClock_ ? gameClock_->TicksToMicroseconds(gameClock_->Now() - state_.StartTicks) : 0;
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
      services_.frameIntervalMicroseconds < 0
          ? -1
          : gameClock_->MicrosecondsToTicks(services_.frameIntervalMicroseconds));
  if (!state_.Options.StepTimesPath.empty()) {
    stepTimes_ = std::make_unique<TStepTimes>();
    loop_->SetStepTimes(stepTimes_.get());
  }
  loop_->Start();
  inLoop_ = true;
  while (!state_.QuitRequested) loop_->RunPass();
  inLoop_ = false;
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
  // The request is not refused: the application ends once the running
  // handler (possibly the main loop) returns.
  terminated_ = true;
  if (inLoop_) {
    // However many requests a pass pumps (a window manager sends two for one
    // close), they only stop the loop: the shutdown frees the loop, so it
    // runs once the pass is over.
    state_.QuitRequested = true;
    return;
  }
  FormClose();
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
  // The players in the game are saved before their clients hear of it.
  try {
    if (hostSession_) hostSession_->SaveAllJoinedPlayers();
  } catch (const std::exception& error) {
    LogError(error.what());
  }
  // Peers hear of it first.
  try {
    if (hostSession_) hostSession_->SendServerClosed();
    if (clientSession_) clientSession_->SendDisconnect();
  } catch (const std::exception& error) {
    LogError(error.what());
  }
  if (network_ && network_->Descriptor() >= 0) services_.window.Unwatch(network_->Descriptor());
  WriteStepTimes();
  if (consoleInput_) services_.window.Unwatch(consoleInput_->Descriptor());
  console_.reset();
  consoleInput_.reset();
  // Subsystems go in their fixed order: renderer, sound, widgets, the map
  // (with every object on it, players included), the endpoint, the clock.
  loop_.reset();
  mapFiles_.reset();
  graphics_.reset();
  sound_.reset();
  if (interface_) interface_->Destroy();
  interface_.reset();
  hostSession_.reset();
  clientSession_.reset();
  // Every save handed over is on the disk before the process may end.
  if (playerSaves_) playerSaves_->Finish();
  ReportFailedSaves();
  playerSaves_.reset();
  map_.reset();
  network_.reset();
  gameClock_.reset();
  for (auto& slot : state_.ClientSlots) slot.reset();
  state_.SlotCount = 0;
}

void TFBrassmoor::OnFocusChange(bool) {}

void TFBrassmoor::NetworkTick() {
  DumpState();
  ReportFailedSaves();
  if (hostSession_) {
    hostSession_->NetworkTick();
  } else if (clientSession_) {
    clientSession_->NetworkTick();
  }
}

void TFBrassmoor::DumpState() {
  if (state_.Options.StateDumpPath.empty()) return;
  std::ofstream out(state_.Options.StateDumpPath, std::ios::trunc);
  if (const TPlayer* player = LocalPlayer()) {
    out << player->CellX << ' ' << player->CellY << ' ' << player->OffsetX << ' ' << player->OffsetY
        << ' ' << player->Angle << '\n';
  } else {
    out << "none\n";
  }
  // Every player this process knows, its own included; the name goes last,
  // since it may hold spaces.
  ForEachOccupied(state_, [&](const TNetObjCont& record) {
    if (const TPlayer* player = record.Player.Get()) {
      out << "player " << record.ID << ' ' << player->CellX << ' ' << player->CellY << ' '
          << player->NameText() << '\n';
    }
  });
}

void TFBrassmoor::OpenConsole() {
  if (!services_.openConsole) return;
  consoleInput_ = services_.openConsole();
  if (!consoleInput_) return;
  TServerConsole::Hooks hooks;
  hooks.print = [this](const std::string& line) { PrintToServerOutput(line); };
  // The same way as SIGTERM: a close request through the window.
  hooks.quit = [this] { services_.window.RequestClose(); };
  hooks.uptimeSeconds = [this] { return MicrosecondsSinceStart() / 1'000'000; };
  console_ = std::make_unique<TServerConsole>(state_, *hostSession_, std::move(hooks));
  services_.window.WatchReadable(consoleInput_->Descriptor(), [this] { ReadConsole(); });
}

void TFBrassmoor::ReadConsole() {
  if (!consoleInput_ || !console_) return;
  for (const std::string& line : consoleInput_->ReadLines()) console_->Execute(line);
  // The end of the input is not a stop: a server started from a script
  // whose input closes goes on serving.
  if (consoleInput_->Ended()) services_.window.Unwatch(consoleInput_->Descriptor());
}

void TFBrassmoor::PrintToServerOutput(const std::string& line) const {
  std::FILE* out = services_.serverOutput;
  if (out == nullptr) return;
  std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
}

void TFBrassmoor::ReadDatagrams() {
  if (!network_) return;
  // The rest waits in the socket for the next pass, after any step that fell due.
  const int64_t until = MicrosecondsSinceStart() + kDatagramPumpMicroseconds;
  PumpDatagrams(state_, *network_, TNetSessions{hostSession_.get(), clientSession_.get()}, 4096,
                [&] { return MicrosecondsSinceStart() >= until; });
}

TNetServices TFBrassmoor::MakeNetServices() {
  TNetServices net;
  net.addChat = [this](const std::string& name, const std::string& text, uint32_t nameColour,
                       uint32_t textColour) {
    if (graphics_) {
      graphics_->ChatManager().AddMessage(name, text, nameColour, textColour,
                                          MicrosecondsSinceStart());
    }
  };
  net.mapName = [this] { return map_ ? map_->MapName : std::string(); };
  net.loadMap = [this](const std::string& name) {
    mapFiles_->LoadMap(MapFolder(name), name, false, false);
    return map_->MapReady;
  };
  net.loadPlayerFile = [this](const std::filesystem::path& path, TPlayer*& player) {
    LoadPlayerFile(path, *map_, player);
  };
  net.savePlayerFile = [](const std::filesystem::path& path, const TPlayer* player) {
    SavePlayerFile(path, player);
  };
  net.writePlayerFileLater = [this](const std::filesystem::path& path, std::vector<uint8_t> bytes) {
    if (playerSaves_) playerSaves_->Write(path, std::move(bytes));
  };
  net.checkCredential = [](const TPasswordField& field, std::string_view password) {
    return CheckPlayerCredential(field, password);
  };
  net.makeCredential = [](std::string_view password) { return HashPlayerPassword(password); };
  net.dayTime = [this] { return graphics_ ? graphics_->DayTime : 0u; };
  net.setDayTime = [this](uint32_t time) {
    if (graphics_) graphics_->DayTime = time;
  };
  net.showMessageBox = [this](const std::string& text) {
    services_.window.ShowMessageBox(kTitle, text);
  };
  net.attachPlayerHud = [this](TPlayer& player) {
    DetachPlayerHud(*interface_);
    AttachPlayerHud(*interface_, player);
  };
  net.detachPlayerHud = [this](TPlayer&) { DetachPlayerHud(*interface_); };
  net.now = [this] { return MicrosecondsSinceStart(); };
  net.logError = [this](const std::string& message) { LogError(message); };
  return net;
}

void TFBrassmoor::RenderFrame(double fraction) {
  if (!graphics_) return;
  if (graphics_->DrawFrame(LocalPlayer(), state_.EditMode, MicrosecondsSinceStart(), fraction,
                           state_.DedicatedMode)) {
    ++framesRendered_;
  }
}

void TFBrassmoor::WaitForMessages(int64_t timeoutTicks) {
  services_.window.WaitForMessages(gameClock_->TicksToMicroseconds(timeoutTicks));
}

void TFBrassmoor::ProcessMessages() {
  services_.window.PumpMessages(*this);
  // Logins whose password checks ended on the workers are answered here,
  // every pass, so no answer waits for the once-a-second tick.
  if (hostSession_) hostSession_->PollLogins();
}

bool TFBrassmoor::WindowActive() {
  return services_.window.IsActive();
}

bool TFBrassmoor::HasDevice() {
  return graphics_ && graphics_->Device() != nullptr;
}

int32_t TFBrassmoor::TestCooperativeLevel() {
  return graphics_ ? graphics_->TestCooperativeLevel() : -1;
}

void TFBrassmoor::InitDevice() {
  if (!graphics_) return;
  try {
    graphics_->InitDevice();
  } catch (const std::exception& error) {
    // The device stays missing; the next active pass tries again.
    LogError(error.what());
  }
}

bool TFBrassmoor::TexturePreload::Ready() const {
  return form_.graphics_ && form_.graphics_->TextureManager() != nullptr;
}

uint32_t TFBrassmoor::TexturePreload::EntryCount() const {
  return Ready() ? form_.graphics_->TextureManager()->EntryCount() : 0;
}

void TFBrassmoor::TexturePreload::GetTexture(uint32_t id) {
  if (Ready()) form_.graphics_->TextureManager()->GetTexture(id);
}
