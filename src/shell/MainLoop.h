// The fixed-step main loop: at most one housekeeping tick a pass, every due
// 25 ms step caught up, a frame unless the simulation is behind (but at least
// one a second), the message pump, and device recovery after a focus loss.
#pragma once

#include <cstdint>

#include "shell/GetTimeU.h"
#include "shell/StepTimesU.h"

struct TLoopIntervals {
  int64_t TicksPerSecond = 0;
  int64_t TicksPerStep = 0;
  int64_t RenderGapTicks = 0;
};

class TMainLoop {
 public:
  // What one pass drives; the main form implements it, tests fake it.
  class Hooks {
   public:
    virtual ~Hooks() = default;
    virtual void NetworkTick() = 0;
    virtual void SimulationStep() = 0;
    virtual void RenderFrame(double fraction) = 0;
    // Waits until a message arrives or timeoutTicks have passed. The loop asks
    // only when nothing is due before then; a spinning loop would not wait.
    virtual void WaitForMessages(int64_t timeoutTicks) = 0;
    virtual void ProcessMessages() = 0;
    virtual bool WindowActive() = 0;
    virtual bool HasDevice() = 0;
    virtual int32_t TestCooperativeLevel() = 0;
    virtual void InitDevice() = 0;
  };

  TMainLoop(const TGetTime& clock, const TLoopIntervals& intervals, Hooks& hooks)
      : clock_(clock), intervals_(intervals), hooks_(hooks) {}

  // Sets the three time marks; the first pass then runs no tick and usually no step.
  void Start();
  // One pass. Waiting for messages is skipped when wait is false (tests).
  void RunPass(bool wait = true);

  // Frames are paced to this interval while waiting (0: one frame per step;
  // negative: never wait, something else paces the frames).
  void SetFrameIntervalTicks(int64_t ticks) { frameIntervalTicks_ = ticks; }
  // Each step's lateness against its due time and its run time go here
  // (none: not measured).
  void SetStepTimes(TStepTimes* times) { stepTimes_ = times; }

  int64_t LastSecond = 0;
  int64_t LastStep = 0;
  int64_t LastRender = 0;
  bool FocusLost = false;

 private:
  int64_t TicksUntilNextDue() const;

  const TGetTime& clock_;
  TLoopIntervals intervals_;
  Hooks& hooks_;
  int64_t frameIntervalTicks_ = 0;
  TStepTimes* stepTimes_ = nullptr;
};
