#include "shell/MainLoop.h"

#include <algorithm>

void TMainLoop::Start() {
  FocusLost = false;
  LastSecond = clock_.Now();
  LastStep = clock_.Now();
  LastRender = clock_.Now();
}

void TMainLoop::RunPass(bool wait) {
  // Housekeeping: whole seconds that were missed are dropped, the tick runs once.
  int64_t now = clock_.Now();
  const auto seconds = static_cast<int32_t>((now - LastSecond) / intervals_.TicksPerSecond);
  LastSecond += int64_t{seconds} * intervals_.TicksPerSecond;
  if (seconds >= 1) hooks_.NetworkTick();

  // Simulation: every missed step is caught up. The marks advance by whole
  // intervals, so no drift accumulates.
  now = clock_.Now();
  const int64_t steps = (now - LastStep) / intervals_.TicksPerStep;
  const int64_t firstDue = LastStep + intervals_.TicksPerStep;
  LastStep += steps * intervals_.TicksPerStep;
  for (int64_t i = 0; i < steps; ++i) {
    if (stepTimes_ == nullptr) {
      hooks_.SimulationStep();
      continue;
    }
    const int64_t start = clock_.Now();
    hooks_.SimulationStep();
    const int64_t end = clock_.Now();
    stepTimes_->Add(clock_.TicksToMicroseconds(start - (firstDue + i * intervals_.TicksPerStep)),
                    clock_.TicksToMicroseconds(end - start));
  }

  // Render unless the simulation is behind, but never go a second without a frame.
  now = clock_.Now();
  if (steps < 2 || now - LastRender > intervals_.RenderGapTicks) {
    LastRender = now;
    const double fraction = static_cast<double>((now - LastStep) % intervals_.TicksPerStep) /
                            static_cast<double>(intervals_.TicksPerStep);
    hooks_.RenderFrame(fraction);
    if (stepTimes_ != nullptr) stepTimes_->AddFrame(clock_.TicksToMicroseconds(clock_.Now() - now));
  }

  if (wait && frameIntervalTicks_ >= 0) {
    const int64_t idle = TicksUntilNextDue();
    if (idle > 0) hooks_.WaitForMessages(idle);
  }
  hooks_.ProcessMessages();

  // Focus and device: once the focus has been lost, every active pass checks
  // whether the device survived.
  if (!hooks_.WindowActive()) {
    FocusLost = true;
  } else if (FocusLost) {
    if (!hooks_.HasDevice()) {
      hooks_.InitDevice();
    } else if (hooks_.TestCooperativeLevel() < 0) {
      hooks_.InitDevice();
    }
  }
}

int64_t TMainLoop::TicksUntilNextDue() const {
  const int64_t now = clock_.Now();
  int64_t due =
      std::min(LastStep + intervals_.TicksPerStep, LastSecond + intervals_.TicksPerSecond);
  if (frameIntervalTicks_ > 0) due = std::min(due, LastRender + frameIntervalTicks_);
  return due - now;
}
