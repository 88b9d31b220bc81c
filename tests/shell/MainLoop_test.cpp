// The main loop's timing rules, driven by a hand-moved clock.
#include "shell/MainLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/Clock.h"

namespace {

struct FakeHooks : TMainLoop::Hooks {
  int ticks = 0;
  int steps = 0;
  std::vector<double> frames;
  std::vector<int64_t> waits;
  int pumps = 0;
  bool active = true;
  bool hasDevice = true;
  int32_t cooperativeLevel = 0;
  int deviceInits = 0;
  int cooperativeTests = 0;

  void NetworkTick() override { ++ticks; }
  void SimulationStep() override { ++steps; }
  void RenderFrame(double fraction) override { frames.push_back(fraction); }
  void WaitForMessages(int64_t timeout) override { waits.push_back(timeout); }
  void ProcessMessages() override { ++pumps; }
  bool WindowActive() override { return active; }
  bool HasDevice() override { return hasDevice; }
  int32_t TestCooperativeLevel() override {
    ++cooperativeTests;
    return cooperativeLevel;
  }
  void InitDevice() override {
    ++deviceInits;
    hasDevice = true;
  }
  void Reset() {
    ticks = steps = pumps = 0;
    frames.clear();
    waits.clear();
  }
};

// The common performance-counter rate; 25 ms is a whole number of its ticks.
constexpr int64_t kFrequency = 10'000'000;
// An odd rate, where 25 ms is not.
constexpr int64_t kOddFrequency = 3'579'545;

class MainLoopTest : public ::testing::Test {
 protected:
  MainLoopTest()
      : clock_(kFrequency, 1'000'000'000),
        time_(clock_),
        intervals_{time_.MicrosecondsToTicks(1'000'000), time_.MicrosecondsToTicks(25'000),
                   time_.MicrosecondsToTicks(1'000'000)},
        loop_(time_, intervals_, hooks_) {
    loop_.Start();
  }
  void AdvanceMs(int64_t ms) { clock_.Advance(time_.MicrosecondsToTicks(ms * 1000)); }

  platform::ManualClock clock_;
  TGetTime time_;
  TLoopIntervals intervals_;
  FakeHooks hooks_;
  TMainLoop loop_;
};

TEST_F(MainLoopTest, FirstPassRunsNoTickNoStepAndDrawsAFrame) {
  loop_.RunPass(false);
  EXPECT_EQ(hooks_.ticks, 0);
  EXPECT_EQ(hooks_.steps, 0);
  ASSERT_EQ(hooks_.frames.size(), 1u);
  EXPECT_DOUBLE_EQ(hooks_.frames[0], 0.0);
  EXPECT_EQ(hooks_.pumps, 1);
}

TEST_F(MainLoopTest, ThreeSecondStallRunsOneTick120StepsAndOneFrame) {
  AdvanceMs(3000);
  loop_.RunPass(false);
  EXPECT_EQ(hooks_.ticks, 1);
  EXPECT_EQ(hooks_.steps, 120);
  EXPECT_EQ(hooks_.frames.size(), 1u);  // more than a second since the last frame
  // The dropped seconds are gone: the marks sit on whole intervals.
  const int64_t start = 1'000'000'000;
  EXPECT_EQ(loop_.LastSecond, start + 3 * intervals_.TicksPerSecond);
  EXPECT_EQ(loop_.LastStep, start + 120 * intervals_.TicksPerStep);
  hooks_.Reset();
  loop_.RunPass(false);
  EXPECT_EQ(hooks_.ticks, 0);
}

TEST_F(MainLoopTest, SixtyMillisecondStallRunsTwoStepsAndNoFrameThenAFrame) {
  AdvanceMs(60);
  loop_.RunPass(false);
  EXPECT_EQ(hooks_.steps, 2);
  EXPECT_TRUE(hooks_.frames.empty());
  hooks_.Reset();
  loop_.RunPass(false);
  EXPECT_EQ(hooks_.steps, 0);
  ASSERT_EQ(hooks_.frames.size(), 1u);
  EXPECT_NEAR(hooks_.frames[0], 0.4, 1e-3);  // 10 ms into a 25 ms step
}

TEST_F(MainLoopTest, FractionGrowsTowardOneUntilTheNextStep) {
  std::vector<double> fractions;
  for (int ms : {5, 5, 5, 5}) {
    AdvanceMs(ms);
    hooks_.Reset();
    loop_.RunPass(false);
    ASSERT_EQ(hooks_.steps, 0);
    ASSERT_EQ(hooks_.frames.size(), 1u);
    fractions.push_back(hooks_.frames[0]);
  }
  EXPECT_NEAR(fractions.front(), 0.2, 1e-3);
  EXPECT_NEAR(fractions.back(), 0.8, 1e-3);
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  AdvanceMs(5);
  hooks_.Reset();
  loop_.RunPass(false);
  EXPECT_EQ(hooks_.steps, 1);
  EXPECT_LT(hooks_.frames.at(0), 0.01);
}

TEST_F(MainLoopTest, RenderGapMustBeStrictlyExceeded) {
  // Exactly one second behind: 40 steps, and the gap equals the limit.
  clock_.Advance(intervals_.RenderGapTicks);
  loop_.RunPass(false);
  EXPECT_EQ(hooks_.steps, 40);
  EXPECT_TRUE(hooks_.frames.empty());
  hooks_.Reset();
  // One more tick but a 2-step pass: now the gap is exceeded.
  clock_.Advance(2 * intervals_.TicksPerStep + 1);
  loop_.RunPass(false);
  EXPECT_EQ(hooks_.steps, 2);
  EXPECT_EQ(hooks_.frames.size(), 1u);
}

TEST_F(MainLoopTest, StepsAreCaughtUpWithoutDrift) {
  // 1000 passes of 7 ms each run exactly 280 steps and 7 ticks.
  int steps = 0;
  int ticks = 0;
  for (int i = 0; i < 1000; ++i) {
    AdvanceMs(7);
    hooks_.Reset();
    loop_.RunPass(false);
    steps += hooks_.steps;
    ticks += hooks_.ticks;
  }
  EXPECT_EQ(steps, 280);
  EXPECT_EQ(ticks, 7);
}

TEST_F(MainLoopTest, WaitsOnlyUntilTheNextStepOrFrame) {
  AdvanceMs(10);
  loop_.RunPass(true);
  ASSERT_EQ(hooks_.waits.size(), 1u);
  EXPECT_EQ(hooks_.waits[0], intervals_.TicksPerStep - time_.MicrosecondsToTicks(10'000));

  // A frame interval shorter than the step wins.
  hooks_.Reset();
  loop_.SetFrameIntervalTicks(time_.MicrosecondsToTicks(5'000));
  loop_.RunPass(true);
  ASSERT_EQ(hooks_.waits.size(), 1u);
  EXPECT_EQ(hooks_.waits[0], time_.MicrosecondsToTicks(5'000));

  // Nothing is waited for when a step is already due.
  hooks_.Reset();
  loop_.SetFrameIntervalTicks(0);
  clock_.Advance(intervals_.TicksPerStep * 3);
  // Due time in the past: the pass runs the steps; the following wait is
  // for the remainder of the current step only.
  loop_.RunPass(true);
  ASSERT_EQ(hooks_.waits.size(), 1u);
  EXPECT_GT(hooks_.waits[0], 0);
  EXPECT_LE(hooks_.waits[0], intervals_.TicksPerStep);
}

TEST_F(MainLoopTest, AfterAFocusLossEveryActivePassTestsTheDevice) {
  loop_.RunPass(false);
  EXPECT_EQ(hooks_.cooperativeTests, 0);  // never lost the focus

  hooks_.active = false;
  loop_.RunPass(false);
  EXPECT_TRUE(loop_.FocusLost);
  EXPECT_EQ(hooks_.cooperativeTests, 0);

  hooks_.active = true;
  loop_.RunPass(false);
  loop_.RunPass(false);
  EXPECT_EQ(hooks_.cooperativeTests, 2);  // the flag is never cleared
  EXPECT_EQ(hooks_.deviceInits, 0);

  hooks_.cooperativeLevel = -2005530520;  // a lost device
  loop_.RunPass(false);
  EXPECT_EQ(hooks_.deviceInits, 1);

  hooks_.cooperativeLevel = 0;
  hooks_.hasDevice = false;  // a failed re-creation left no device
  const int testsBefore = hooks_.cooperativeTests;
  loop_.RunPass(false);
  EXPECT_EQ(hooks_.deviceInits, 2);
  EXPECT_EQ(hooks_.cooperativeTests, testsBefore);
}

TEST(GetTime, ConversionsRoundToNearestWithTiesToEven) {
  platform::ManualClock clock(2'000'000);  // half a microsecond per tick
  TGetTime time(clock);
  EXPECT_EQ(time.Frequency, 2'000'000);
  EXPECT_EQ(time.TicksToMicroseconds(3), 2);  // 1.5 -> 2
  EXPECT_EQ(time.TicksToMicroseconds(5), 2);  // 2.5 -> 2
  EXPECT_EQ(time.TicksToMicroseconds(7), 4);  // 3.5 -> 4
  EXPECT_EQ(time.MicrosecondsToTicks(25'000), 50'000);
  platform::ManualClock odd(kOddFrequency);
  TGetTime t2(odd);
  EXPECT_EQ(t2.MicrosecondsToTicks(1'000'000), kOddFrequency);
  EXPECT_EQ(t2.MicrosecondsToTicks(25'000), 89'489);  // 89488.625 rounds up
  EXPECT_EQ(t2.TicksToMicroseconds(kOddFrequency * 3600), 3'600'000'000LL);
}

}  // namespace

namespace {

// Steps and frames that take the given time of the clock.
struct TimedHooks : FakeHooks {
  platform::ManualClock* clock = nullptr;
  const TGetTime* time = nullptr;
  int64_t stepUs = 0;
  int64_t frameUs = 0;
  void SimulationStep() override {
    ++steps;
    clock->Advance(time->MicrosecondsToTicks(stepUs));
  }
  void RenderFrame(double fraction) override {
    FakeHooks::RenderFrame(fraction);
    clock->Advance(time->MicrosecondsToTicks(frameUs));
  }
};

// A loop of 25 ms steps keeping its step times; passes run at the clock's
// marks in milliseconds since the start.
class MainLoopStepTimes : public ::testing::Test {
 protected:
  MainLoopStepTimes() {
    hooks_.clock = &clock_;
    hooks_.time = &time_;
    loop_.SetStepTimes(&times_);
    loop_.Start();
  }
  void PassAt(int64_t ms) {
    clock_.Advance(start_ + time_.MicrosecondsToTicks(ms * 1000) - clock_.Now());
    loop_.RunPass(false);
  }

  platform::ManualClock clock_{kFrequency, 1'000'000'000};
  TGetTime time_{clock_};
  const int64_t start_ = clock_.Now();
  TimedHooks hooks_;
  TMainLoop loop_{
      time_,
      TLoopIntervals{time_.MicrosecondsToTicks(1'000'000), time_.MicrosecondsToTicks(25'000),
                     time_.MicrosecondsToTicks(1'000'000)},
      hooks_};
  TStepTimes times_;
};

TEST_F(MainLoopStepTimes, EachStepsLatenessAgainstItsDueTimeAndItsRunTimeAreKept) {
  hooks_.stepUs = 3'000;
  // On time: due at 25 ms, run at 25 ms.
  PassAt(25);
  // Three steps behind: due at 50, 75 and 100 ms, run at 110, 113 and 116.
  PassAt(110);
  ASSERT_EQ(times_.Steps(), 4);
  EXPECT_EQ(times_.LatenessMax(), 60'000);
  // 0, 16, 38 and 60 ms, each to its 0.1 ms bucket's upper edge.
  EXPECT_EQ(times_.LatenessPercentile(0.25), 100);
  EXPECT_EQ(times_.LatenessPercentile(0.5), 16'100);
  EXPECT_EQ(times_.LatenessPercentile(0.75), 38'100);
  EXPECT_EQ(times_.DurationMax(), 3'000);
  EXPECT_EQ(times_.DurationPercentile(0.5), 3'000);
  const std::string summary = times_.Summary();
  EXPECT_NE(summary.find("steps 4"), std::string::npos) << summary;
  EXPECT_NE(summary.find("max 60.0"), std::string::npos) << summary;
}

TEST_F(MainLoopStepTimes, EachFramesDrawingTimeIsKept) {
  hooks_.frameUs = 2'000;
  for (int pass = 1; pass <= 3; ++pass) PassAt(25 * pass);
  ASSERT_EQ(hooks_.frames.size(), 3u);
  EXPECT_EQ(times_.Frames().Count(), 3);
  EXPECT_EQ(times_.Frames().Max(), 2'000);
  EXPECT_EQ(times_.Frames().Percentile(0.5), 2'000);
  const std::string summary = times_.Summary();
  EXPECT_NE(summary.find("frames 3\ndrew (ms): 50% 2.0"), std::string::npos) << summary;
}

TEST(StepTimes, ValuesPastTheHistogramStillGiveTheirMaximum) {
  TStepTimes times;
  times.Add(-5, 0);
  times.Add(5'000'000, 1'000'000);
  EXPECT_EQ(times.LatenessPercentile(0.5), 100);
  EXPECT_EQ(times.LatenessPercentile(1.0), 5'000'000);
  EXPECT_EQ(times.DurationPercentile(1.0), 1'000'000);
  EXPECT_EQ(TStepTimes().LatenessPercentile(0.99), 0);
}

}  // namespace
