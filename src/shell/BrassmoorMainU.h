// The main form: startup, the two-stage close, the private start messages,
// the window's input handlers and the simulation step. It owns the shared
// state and every subsystem.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/MapFilesU.h"
#include "content/PlayerSaveQueueU.h"
#include "content/ProgressScreenU.h"
#include "log/LogFiles.h"
#include "net/NetworkU.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/ConsoleInput.h"
#include "platform/GraphicsDevice.h"
#include "platform/Paths.h"
#include "platform/UdpEndpoint.h"
#include "platform/Window.h"
#include "render/RenderU.h"
#include "shell/ClientSessionU.h"
#include "shell/GameStateU.h"
#include "shell/GetTimeU.h"
#include "shell/HandleDatagramU.h"
#include "shell/HostSessionU.h"
#include "shell/MainLoop.h"
#include "shell/ServerConsole.h"
#include "sound/SoundU.h"
#include "world/InterfaceU.h"
#include "world/Random.h"
#include "world/WorldU.h"

// User messages 200 and 201; both carry 0 and 666.
inline constexpr uint32_t WM_USER = 0x400;
inline constexpr uint32_t WM_RUNGAME = WM_USER + 200;
inline constexpr uint32_t WM_INITFAILED = WM_USER + 201;
inline constexpr int64_t kStartMessageCheck = 666;

inline constexpr uint8_t VK_ESCAPE = 0x1B;

// What the platform gives the form. The factories let tests and headless runs
// choose their own backends.
struct TGameServices {
  platform::Window& window;
  const platform::Clock& clock;
  platform::GraphicsSystemFactory createGraphics;
  platform::AudioDeviceFactory createAudio;
  std::function<std::unique_ptr<platform::UdpEndpoint>()> createEndpoint;
  std::function<std::string(const std::string&)> resolveHost;
  platform::GameFolders folders;
  // Outlives the form: the process reports its own failures there too.
  TLogFiles& logs;
  // Frames are paced to this interval while the loop waits (0: one per step;
  // negative: the device paces them and the loop does not wait).
  int64_t frameIntervalMicroseconds = 0;
  // A dedicated server's log lines and console answers go here as they
  // happen (standard output in the game; null: nowhere).
  std::FILE* serverOutput = nullptr;
  // A dedicated server's console; empty or null: none.
  platform::ConsoleInputFactory openConsole;
};

class TFBrassmoor final : public platform::WindowEventHandler, private TMainLoop::Hooks {
 public:
  TFBrassmoor(TGameServices services, std::vector<std::string> args);
  ~TFBrassmoor() override;
  TFBrassmoor(const TFBrassmoor&) = delete;
  TFBrassmoor& operator=(const TFBrassmoor&) = delete;

  // The creation handler: parses the command line, creates the subsystems in
  // order and posts one of the start messages. An error stops it with a
  // message box; the window then idles until closed (or, headless, the
  // application ends with a failure status).
  void FormCreate();

  // The framework's view: the application ends once this is set.
  bool Terminated() const { return terminated_; }
  int ExitCode() const { return exitCode_; }

  TGameState& State() { return state_; }
  const TGameState& State() const { return state_; }
  const TMainLoop* Loop() const { return loop_.get(); }
  bool ShutDown() const { return shutDown_; }
  DXSound* Sound() { return sound_.get(); }
  DXGraphics* Graphics() { return graphics_.get(); }
  TMap* Map() { return map_.get(); }
  TInterface* Interface() { return interface_.get(); }
  TNetwork* Network() { return network_.get(); }
  THostSession* HostSession() { return hostSession_.get(); }
  TClientSession* ClientSession() { return clientSession_.get(); }
  TRandom& Random() { return random_; }
  // The local player, or null (no local slot, or a slot without a player).
  TPlayer* LocalPlayer() const;
  int64_t FramesRendered() const { return framesRendered_; }

  // Window event handlers.
  void OnKeyDown(uint8_t virtualKey) override;
  void OnKeyUp(uint8_t virtualKey) override;
  void OnKeyPress(uint8_t character) override;
  void OnMouseDown(platform::MouseButton button, int32_t x, int32_t y) override;
  void OnMouseUp(platform::MouseButton button, int32_t x, int32_t y) override;
  void OnMouseMove(int32_t x, int32_t y) override;
  void OnCloseRequest() override;
  void OnFocusChange(bool active) override;
  void OnMessage(uint32_t message, int64_t wparam, int64_t lparam) override;

  // Handler of WM_RUNGAME: the main loop; returns when the loop ends.
  void RunGame(int64_t lparam);
  // Handler of WM_INITFAILED.
  void InitFailed(int64_t lparam);

  // One 25 ms step of the world.
  void SimulationStep() override;

 private:
  void Startup();
  void CreateLocalSlot();
  // The folder whose Maps/ holds the named map: the user's, else the content.
  std::filesystem::path MapFolder(const std::string& name) const;
  void ReportStartupError(const std::string& message);
  void CloseWindow();
  void FormClose();
  void Shutdown();
  void LogError(const std::string& message) const;
  // Logs the failed background saves of player files.
  void ReportFailedSaves() const;
  // The "-steptimes" file.
  void WriteStepTimes() const;
  int64_t MicrosecondsSinceStart() const;

  // Input (InputU.cpp).
  TNetObjCont* LocalSlotRecord() const;
  // Ends the intro if it is still running: true when this press did, which
  // then does nothing else (nor do its repeats and its release).
  bool EndIntroWith(int32_t input);
  // Makes the player the local slot's; the widgets follow a new player.
  void SetLocalPlayer(TNetObjCont& local, TPlayer* player);
  void RecordAction(uint8_t action, bool pressed);
  void ChatCommand();
  void RunCommand(uint8_t action);
  void RunEditorCommand(uint8_t action);
  void PlaceEmitters(uint8_t action);
  // Runs a file command; its failure is shown and the game goes on.
  void RunFileCommand(const std::function<void()>& command);

  // Simulation (SimulationStepU.cpp).
  void EditorStep(TNetObjCont& local);
  void PlayersStep();
  void AnimateVisibleCells();
  void AgeObjects();
  void RemoveObjects();
  void SpawnObjects();
  void MoveObjects();
  // Places a spawned object as its entry asks; false when the map refused it.
  bool PlaceSpawned(std::unique_ptr<TObjekt>& object, bool appendToCell);
  // Network (BrassmoorMainU.cpp).
  TNetServices MakeNetServices();
  void ReadDatagrams();
  // The "-statedump" file: the local player's cell, offsets and angle, then
  // one line for every player the game knows.
  void DumpState();
  // A dedicated server's console (BrassmoorMainU.cpp).
  void OpenConsole();
  void ReadConsole();
  void PrintToServerOutput(const std::string& line) const;

  // TMainLoop::Hooks
  void NetworkTick() override;
  void RenderFrame(double fraction) override;
  void WaitForMessages(int64_t timeoutTicks) override;
  void ProcessMessages() override;
  bool WindowActive() override;
  bool HasDevice() override;
  int32_t TestCooperativeLevel() override;
  void InitDevice() override;

  // Hands the renderer's texture table to the map loader's preload.
  class TexturePreload final : public TTexturePreload {
   public:
    explicit TexturePreload(TFBrassmoor& form) : form_(form) {}
    bool Ready() const override;
    uint32_t EntryCount() const override;
    void GetTexture(uint32_t id) override;

   private:
    TFBrassmoor& form_;
  };

  TGameServices services_;
  std::vector<std::string> args_;
  TGameState state_;
  TRandom random_;
  std::unique_ptr<TGetTime> gameClock_;
  std::unique_ptr<TMap> map_;
  std::unique_ptr<TInterface> interface_;
  std::unique_ptr<DXSound> sound_;
  std::unique_ptr<DXGraphics> graphics_;
  std::unique_ptr<TDeviceProgressScreen> progressScreen_;
  TexturePreload texturePreload_{*this};
  std::unique_ptr<TMapFiles> mapFiles_;
  std::unique_ptr<TNetwork> network_;
  // Filled only when "-steptimes" asks for it.
  std::unique_ptr<TStepTimes> stepTimes_;
  // A host's background writer of player files; it outlives the host session.
  std::unique_ptr<TPlayerSaveQueue> playerSaves_;
  // The sessions refer to the state, the endpoint and the map: they go first.
  std::unique_ptr<THostSession> hostSession_;
  std::unique_ptr<TClientSession> clientSession_;
  std::unique_ptr<platform::ConsoleInput> consoleInput_;
  std::unique_ptr<TServerConsole> console_;
  std::unique_ptr<TMainLoop> loop_;
  int32_t lastMouseX_ = 0;
  int32_t lastMouseY_ = 0;
  // The key (0 .. 255) or mouse button (kMouseInput + code) whose press ended
  // the intro, until it is released; kNoInput otherwise.
  static constexpr int32_t kNoInput = -1;
  static constexpr int32_t kMouseInput = 256;
  // How long one pass may spend on received datagrams: a fifth of a step.
  static constexpr int64_t kDatagramPumpMicroseconds = 5000;
  int32_t introInput_ = kNoInput;
  // Inside RunGame's loop: a close request then only asks the loop to stop,
  // and the shutdown runs after the pass.
  bool inLoop_ = false;
  bool terminated_ = false;
  bool shutDown_ = false;
  int exitCode_ = 0;
  int64_t framesRendered_ = 0;
};
