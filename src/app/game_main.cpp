// Entry of the game: picks the window backend, creates the main form and runs
// the message loop until the form is done.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "log/LogFiles.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/headless/HeadlessWindow.h"
#include "platform/headless/NullGraphicsDevice.h"
#include "platform/posix/PosixConsoleInput.h"
#include "platform/posix/PosixUdpEndpoint.h"
#include "platform/posix/SignalWatcher.h"
#include "platform/sdl/GlGraphicsSystem.h"
#include "platform/sdl/SdlAudioDevice.h"
#include "platform/sdl/SdlWindow.h"
#include "shell/BrassmoorMainU.h"
#include "shell/CommandLineU.h"
#include "shell/HostResolution.h"

namespace {

// With vertical sync the device paces every present, so the loop need not
// wait; without it the loop still waits for 60 Hz rather than burn a core.
constexpr int64_t kDevicePacedFrames = -1;
constexpr int64_t kUnsyncedFrameIntervalUs = 16'667;

// Headless runs have nobody to listen; windowed runs try the sound card and
// stay silent when there is none.
platform::AudioDeviceFactory OpenAudio(bool headless) {
  if (headless) {
    return [] {
      platform::AudioDeviceOpening opening;
      opening.device = std::make_unique<platform::NullAudioDevice>();
      return opening;
    };
  }
  return [] {
    platform::AudioDeviceOpening opening = platform::SdlAudioDevice::Open();
    if (!opening.device && !opening.detail.empty()) {
      std::fprintf(stderr, "No sound: %s\n", opening.detail.c_str());
    }
    return opening;
  };
}

int RunGameProcess(const std::vector<std::string>& args, const platform::GameFolders& folders,
                   TLogFiles& logs) {
  // Before any other thread exists, so every thread inherits the blocked mask.
  platform::SignalWatcher signals;

  const TStartOptions display = ScanDisplayOptions(args);
  std::unique_ptr<platform::SdlWindow> sdlWindow;
  if (!display.Headless) {
    platform::WindowOptions options;
    options.windowed = display.Windowed;
    std::string error;
    sdlWindow = platform::SdlWindow::Create(options, error);
    if (!sdlWindow) {
      if (!display.DedicatedMode) {
        const std::string message = "Cannot open the game window: " + error;
        std::fprintf(stderr, "%s\n", message.c_str());
        logs.Error(message);
        return 1;
      }
      // A server needs no display.
      std::fprintf(stderr, "No display (%s); running headless.\n", error.c_str());
    }
  }
  std::unique_ptr<platform::Window> window;
  platform::GraphicsSystemFactory graphics;
  if (sdlWindow) {
    graphics = platform::GlGraphicsSystemFactory(*sdlWindow);
    window = std::move(sdlWindow);
  } else {
    window = std::make_unique<platform::HeadlessWindow>();
    graphics = [] {
      return std::make_unique<platform::FactoryGraphicsSystem>(
          [] { return std::make_unique<platform::NullGraphicsDevice>(); });
    };
  }

  platform::SteadyClock clock;
  TGameServices services{
      *window,
      clock,
      std::move(graphics),
      OpenAudio(window->IsHeadless()),
      [] { return std::make_unique<platform::PosixUdpEndpoint>(); },
      ResolveHostForGame,
      folders,
      logs,
      window->IsHeadless() ? 0 : (display.VSync ? kDevicePacedFrames : kUnsyncedFrameIntervalUs),
      stdout,
      [] { return platform::PosixConsoleInput::OpenStandardInput(); },
  };
  // A server that fell back to running headless is silent like one started
  // with -headless; first, so that no option can take it as its value.
  std::vector<std::string> formArgs = args;
  if (window->IsHeadless() && !display.Headless) formArgs.insert(formArgs.begin(), "-headless");
  TFBrassmoor form(std::move(services), std::move(formArgs));

  platform::Window& w = *window;
  if (signals.Descriptor() >= 0) {
    w.WatchReadable(signals.Descriptor(), [&signals, &w] {
      if (signals.Consume()) w.RequestClose();
    });
  }

  form.FormCreate();
  while (!form.Terminated()) {
    w.WaitForMessages(-1);
    w.PumpMessages(form);
  }
  return form.ExitCode();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const TStartOptions options = ScanDisplayOptions(args);
  if (options.ShowHelp) {
    std::fputs(CommandLineHelp().c_str(), stdout);
    return 0;
  }
  const platform::GameFolders folders = platform::ResolveGameFolders(options.HomeDir);
  TLogFiles logs(folders.logs);
  // Without its folders the game still plays; what it cannot write is
  // reported where it is lost.
  if (const std::string error = platform::CreateWrittenFolders(folders); !error.empty()) {
    logs.Error(error);
  }
  try {
    return RunGameProcess(args, folders, logs);
  } catch (const std::exception& error) {
    // Last chance: one line in the error log, then the process ends.
    logs.Error(error.what());
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
