// The text-only progress screen that long map loads and saves keep redrawing,
// the lines of each phase, and the meter that redraws at most every 50 ms.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/GraphicsDevice.h"

// Where the progress lines go.
class TProgressScreen {
 public:
  virtual ~TProgressScreen() = default;
  // False while nothing can be drawn (no device yet, or a lost one).
  virtual bool Ready() const = 0;
  // Redraws the whole screen with these lines, top to bottom.
  virtual void Show(const std::vector<std::string>& lines) = 0;
};

// For programs without a screen (dedicated servers, tools): never ready.
class TNullProgressScreen final : public TProgressScreen {
 public:
  bool Ready() const override { return false; }
  void Show(const std::vector<std::string>&) override {}
};

// Draws the lines on a graphics device: the back buffer cleared to opaque
// black, each line in opaque red at x 0, 15 pixels below the one before.
class TDeviceProgressScreen final : public TProgressScreen {
 public:
  static constexpr uint32_t kBackground = 0xFF000000;
  static constexpr uint32_t kLineColour = 0xFFFF0000;
  static constexpr int32_t kLineSpacing = 15;

  // The device to draw on now, or nullptr while the renderer is not ready;
  // asked at every redraw, so a device made again after a loss is picked up.
  using TDeviceSource = std::function<platform::GraphicsDevice*()>;
  explicit TDeviceProgressScreen(TDeviceSource device) : device_(std::move(device)) {}
  // A device that is always there.
  explicit TDeviceProgressScreen(platform::GraphicsDevice& device)
      : device_([&device] { return &device; }) {}

  bool Ready() const override { return device_ && device_() != nullptr; }
  void Show(const std::vector<std::string>& lines) override;

 private:
  TDeviceSource device_;
};

// The phases of a map load or save, each with its fixed lines.
enum class TProgressPhase {
  SaveGround,
  SaveRoof,
  SaveObjects,
  LoadGround,
  LoadRoof,
  ClearObjects,
  LoadObjects,
  PreloadTextures,
};

// The lines shown during a phase whose running line stands at percent.
std::vector<std::string> ProgressLines(TProgressPhase phase, int32_t percent);

// Whole percentage of done out of total, rounded to nearest with ties to
// even; 100 when total is 0 (a single texture, an empty file).
int32_t ProgressPercent(uint64_t done, uint64_t total);

// Decides when a phase redraws: before each element, if the screen is ready
// and more than kProgressInterval milliseconds have passed since the phase
// began or since the last redraw.
class TProgressMeter {
 public:
  static constexpr uint32_t kProgressInterval = 50;

  TProgressMeter(TProgressScreen& screen, const platform::Clock& clock)
      : screen_(screen), clock_(clock) {}

  void BeginPhase(TProgressPhase phase);
  // Called before the element at `done` of `total` is processed.
  void Step(uint64_t done, uint64_t total) {
    if (!screen_.Ready()) return;
    const uint32_t now = clock_.TickCountMs();
    // Unsigned difference: right across the 49-day wrap of the tick count.
    if (now - lastDraw_ <= kProgressInterval) return;
    lastDraw_ = now;
    screen_.Show(ProgressLines(phase_, ProgressPercent(done, total)));
  }

 private:
  TProgressScreen& screen_;
  const platform::Clock& clock_;
  TProgressPhase phase_ = TProgressPhase::LoadGround;
  uint32_t lastDraw_ = 0;
};
