// Tests of the ten-frame rate meter on a hand-driven clock.
#include "render/FPSMeterU.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace {

class FPSMeter : public ::testing::Test {
 protected:
  // A clock a good while past its origin, like a machine that has been up.
  platform::ManualClock clock_{1'000'000, 1'000'000'000};
  TFPSMeter meter_{clock_};

  void Frames(int count, int64_t microsecondsApart) {
    for (int i = 0; i < count; ++i) {
      clock_.AdvanceMicroseconds(microsecondsApart);
      meter_.RecordFrame();
    }
  }
};

TEST_F(FPSMeter, ReadsZeroBeforeAnyFrame) {
  EXPECT_EQ(meter_.FrameRate(), 0.0);
}

TEST_F(FPSMeter, TenFramesAt16667MicrosecondsReadSixty) {
  Frames(10, 16'667);
  EXPECT_NEAR(meter_.FrameRate(), 60.0, 0.01);
}

TEST_F(FPSMeter, ReadsNearZeroUntilTheTenthFrame) {
  for (int frame = 1; frame < 10; ++frame) {
    Frames(1, 16'667);
    // One interval still reaches back to the initial stamp at the clock's origin.
    EXPECT_LT(meter_.FrameRate(), 0.01) << "after frame " << frame;
  }
  Frames(1, 16'667);
  EXPECT_NEAR(meter_.FrameRate(), 60.0, 0.01);
}

TEST_F(FPSMeter, AllEqualStampsReadZero) {
  Frames(10, 0);
  EXPECT_EQ(meter_.FrameRate(), 0.0);
}

TEST_F(FPSMeter, FollowsOnlyTheLastTenFramesAcrossTheRingsWrap) {
  Frames(15, 10'000);
  EXPECT_NEAR(meter_.FrameRate(), 100.0, 1e-9);
  // The last ten stamps now span four 10 ms and five 20 ms intervals.
  Frames(5, 20'000);
  EXPECT_NEAR(meter_.FrameRate(), 9.0 / 0.140, 1e-9);
  Frames(5, 20'000);
  EXPECT_NEAR(meter_.FrameRate(), 50.0, 1e-9);
  // Many more times round the ring.
  Frames(1003, 25'000);
  EXPECT_NEAR(meter_.FrameRate(), 40.0, 1e-9);
}

TEST(FPSMeterFrequency, ConvertsTicksWithTheClocksFrequency) {
  platform::ManualClock nanoseconds(1'000'000'000, 5'000'000'000);
  TFPSMeter meter(nanoseconds);
  for (int i = 0; i < 12; ++i) {
    nanoseconds.Advance(8'000'000);  // 8 ms
    meter.RecordFrame();
  }
  EXPECT_NEAR(meter.FrameRate(), 125.0, 1e-9);
}

}  // namespace
