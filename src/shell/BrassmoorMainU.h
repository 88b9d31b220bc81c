// The main form: startup, the two-stage close, the private start messages and
// the window's event handlers. It owns the shared state and every subsystem.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/GraphicsDevice.h"
#include "platform/Window.h"
#include "shell/GameStateU.h"
#include "shell/GetTimeU.h"
#include "shell/MainLoop.h"
#include "sound/SoundU.h"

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
  std::function<std::unique_ptr<platform::GraphicsDevice>()> createGraphics;
  platform::AudioDeviceFactory createAudio;
  std::function<std::string(const std::string&)> resolveHost;
  std::string exeDir;
  // Frames are paced to this interval while the loop waits (0: one per step).
  int64_t frameIntervalMicroseconds = 0;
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
  int64_t StepsRun() const { return stepsRun_; }
  int64_t NetworkTicksRun() const { return networkTicksRun_; }
  int64_t FramesRendered() const { return framesRendered_; }
  bool ShutDown() const { return shutDown_; }
  DXSound* Sound() { return sound_.get(); }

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

 private:
  void Startup();
  void ReportStartupError(const std::string& message);
  // Closing the window: the close handler, then the native window goes.
  void CloseWindow();
  void FormClose();
  void Shutdown();

  // TMainLoop::Hooks
  void NetworkTick() override;
  void SimulationStep() override;
  void RenderFrame(double fraction) override;
  void WaitForMessages(int64_t timeoutTicks) override;
  void ProcessMessages() override;
  bool WindowActive() override;
  bool HasDevice() override;
  int32_t TestCooperativeLevel() override;
  void InitDevice() override;

  TGameServices services_;
  std::vector<std::string> args_;
  TGameState state_;
  std::unique_ptr<TGetTime> gameClock_;
  std::unique_ptr<DXSound> sound_;
  std::unique_ptr<platform::GraphicsDevice> graphics_;
  std::unique_ptr<TMainLoop> loop_;
  bool terminated_ = false;
  bool shutDown_ = false;
  int exitCode_ = 0;
  int64_t stepsRun_ = 0;
  int64_t networkTicksRun_ = 0;
  int64_t framesRendered_ = 0;
};
