// Progress lines per phase and their drawing on a graphics device.
#include "content/ProgressScreenU.h"

#include <array>
#include <cmath>
#include <string_view>

namespace {

struct TPhaseLines {
  // There are always three slots. Unused ones stay empty and are skipped when lines are built.
  std::array<std::string_view, 3> Done;  // finished phases, empty when unused
  std::string_view Label;                // the running line's label
};

// A phase lists the earlier phases of its run as finished. LoadObjects, for example, shows map and
// roof at 100% above "Loading Objects: ".
constexpr TPhaseLines LinesOf(TProgressPhase phase) {
  switch (phase) {
    case TProgressPhase::SaveGround:
      return {{}, "Saving Map: "};
    case TProgressPhase::SaveRoof:
      return {{"Saving Map: 100%"}, "Saving Roof: "};
    case TProgressPhase::SaveObjects:
      return {{"Saving Map: 100%", "Saving Roof: 100%"}, "Saving Objects: "};
    case TProgressPhase::LoadGround:
      return {{}, "Loading Map: "};
    case TProgressPhase::LoadRoof:
      return {{"Loading Map: 100%"}, "Loading Roof: "};
    case TProgressPhase::ClearObjects:
      return {{"Loading Map: 100%", "Loading Roof: 100%"}, "Clearing Objects: "};
    case TProgressPhase::LoadObjects:
      return {{"Loading Map: 100%", "Loading Roof: 100%"}, "Loading Objects: "};
    case TProgressPhase::PreloadTextures:
      return {{"Loading Map: 100%", "Loading Roof: 100%", "Loading Objects: 100%"},
              "preloading Textures: "};
  }
  // A value outside the enum gets no finished lines and a bare percentage.
  return {{}, ""};
}

}  // namespace

// ProgressLines(SaveRoof, 40) gives "Saving Map: 100%" followed by "Saving Roof: 40%".
std::vector<std::string> ProgressLines(TProgressPhase phase, int32_t percent) {
  const TPhaseLines lines = LinesOf(phase);
  std::vector<std::string> shown;
  for (std::string_view done : lines.Done) {
    if (!done.empty()) shown.emplace_back(done);
  }
  shown.push_back(std::string(lines.Label) + std::to_string(percent) + "%");
  return shown;
}

int32_t ProgressPercent(uint64_t done, uint64_t total) {
  // A phase with nothing to do shows as complete, and the division never sees a zero.
  if (total == 0) return 100;
  // The percentage is rounded to nearest: 1 of 3 gives 33, 2 of 3 gives 67.
  return static_cast<int32_t>(
      std::nearbyint(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
}

void TDeviceProgressScreen::Show(const std::vector<std::string>& lines) {
  // With no device getter, or a getter that returns null, nothing is drawn.
  platform::GraphicsDevice* device = device_ ? device_() : nullptr;
  if (device == nullptr) return;
  device->Clear(kBackground);
  // A scene that cannot begin (a lost device) is skipped, like a frame.
  if (!device->BeginScene()) return;
  int32_t y = 0;
  for (const std::string& line : lines) {
    device->DrawText(line, 0, y, kLineColour);
    // Lines go down from the top of the screen, kLineSpacing apart.
    y += kLineSpacing;
  }
  device->EndScene();
  device->Present();
}

void TProgressMeter::BeginPhase(TProgressPhase phase) {
  phase_ = phase;
  // The phase's start time goes into lastDraw_.
  lastDraw_ = clock_.TickCountMs();
}
