// Tests of the progress screen: the lines of every phase, the percentages,
// the 50 ms redraw rule on a hand-driven clock, and the drawing itself.
#include "content/ProgressScreenU.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "content/ContentTestSupport.h"
#include "platform/headless/NullGraphicsDevice.h"

namespace {

using content_test::TRecordingProgressScreen;
using Lines = std::vector<std::string>;

// Each phase shows the finished phases of its sequence at 100%, followed by itself at the given
// percent. Saving and loading are separate sequences. Clearing Objects and Loading Objects both
// follow the roof, and preloading lists Loading Objects as finished.
TEST(ProgressLines, EveryPhaseShowsItsFinishedLinesAboveTheRunningOne) {
  struct Case {
    TProgressPhase phase;
    Lines expected;
  };
  const Case cases[] = {
      {TProgressPhase::SaveGround, {"Saving Map: 42%"}},
      {TProgressPhase::SaveRoof, {"Saving Map: 100%", "Saving Roof: 42%"}},
      {TProgressPhase::SaveObjects,
       {"Saving Map: 100%", "Saving Roof: 100%", "Saving Objects: 42%"}},
      {TProgressPhase::LoadGround, {"Loading Map: 42%"}},
      {TProgressPhase::LoadRoof, {"Loading Map: 100%", "Loading Roof: 42%"}},
      {TProgressPhase::ClearObjects,
       {"Loading Map: 100%", "Loading Roof: 100%", "Clearing Objects: 42%"}},
      {TProgressPhase::LoadObjects,
       {"Loading Map: 100%", "Loading Roof: 100%", "Loading Objects: 42%"}},
      {TProgressPhase::PreloadTextures,
       {"Loading Map: 100%", "Loading Roof: 100%", "Loading Objects: 100%",
        "preloading Textures: 42%"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressLines(c.phase, 42), c.expected) << static_cast<int>(c.phase);
  }
}

// With ties to even, 1/8 = 12.5 gives 12, 3/8 = 37.5 gives 38 and 5/8 = 62.5 gives 62. A total of
// zero counts as complete, and 2^40 over 2^41 checks that the arithmetic does not truncate to 32
// bits.
TEST(ProgressPercent, RoundsToNearestWithTiesToEven) {
  struct Case {
    uint64_t done, total;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 4096, 0},
      {1, 8, 12},  // 12.5 goes down to the even 12
      {3, 8, 38},
      {5, 8, 62},  // 37.5 up to 38, 62.5 down to 62
      {2, 3, 67},
      {4095, 4096, 100},  // 99.98 shows as 100
      {7, 7, 100},
      {0, 0, 100},                   // a single texture: index 0 of count - 1 = 0
      {1ull << 40, 1ull << 41, 50},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressPercent(c.done, c.total), c.expected) << c.done << "/" << c.total;
  }
}

// The meter draws through a recording screen. The clock runs at 1000 ticks per second and is set
// by hand, so ticks equal milliseconds.
class ProgressMeter : public ::testing::Test {
 protected:
  // Milliseconds on the clock (frequency 1000 ticks per second).
  void At(int64_t ms) { clock_.Set(ms); }

  TRecordingProgressScreen screen_;
  platform::ManualClock clock_{1000, 0};
  TProgressMeter meter_{screen_, clock_};
};

// A redraw needs strictly more than 50 ms since the last reference point, either the phase start
// or the last redraw. At 1050 the gap from 1000 is only 50. At 1051 the step draws 2/4 = 50%. At
// 1101 the gap is again 50, and at 1102 the step draws 3/4 = 75%.
TEST_F(ProgressMeter, RedrawsOnlyWhenMoreThanFiftyMillisecondsHavePassed) {
  At(1000);
  meter_.BeginPhase(TProgressPhase::LoadGround);
  At(1050);  // exactly 50 since the phase began: not yet
  meter_.Step(1, 4);
  EXPECT_TRUE(screen_.screens.empty());
  At(1051);
  meter_.Step(2, 4);
  ASSERT_EQ(screen_.screens.size(), 1u);
  EXPECT_EQ(screen_.screens[0], Lines{"Loading Map: 50%"});
  At(1101);  // 50 after that redraw: not yet
  meter_.Step(3, 4);
  EXPECT_EQ(screen_.screens.size(), 1u);
  At(1102);
  meter_.Step(3, 4);
  ASSERT_EQ(screen_.screens.size(), 2u);
  EXPECT_EQ(screen_.screens[1], Lines{"Loading Map: 75%"});
}

TEST_F(ProgressMeter, APhaseOfFiftyMillisecondsOrLessDrawsNothing) {
  At(0);
  meter_.BeginPhase(TProgressPhase::SaveRoof);
  // Steps run from 0 ms to 50 ms, and none is more than 50 ms after the phase began.
  for (int i = 0; i <= 50; ++i) {
    At(i);
    meter_.Step(static_cast<uint64_t>(i), 50);
  }
  EXPECT_TRUE(screen_.screens.empty());
}

TEST_F(ProgressMeter, EachPhaseStartsItsOwnInterval) {
  At(0);
  meter_.BeginPhase(TProgressPhase::LoadGround);
  At(100);
  // Starting the roof phase at 100 resets the reference. At 140 only 40 ms have passed and nothing
  // is drawn; at 151 the gap is 51 and the step draws 5/10 = 50%.
  meter_.BeginPhase(TProgressPhase::LoadRoof);
  At(140);
  meter_.Step(0, 10);
  EXPECT_TRUE(screen_.screens.empty());
  At(151);
  meter_.Step(5, 10);
  ASSERT_EQ(screen_.screens.size(), 1u);
  EXPECT_EQ(screen_.screens[0], (Lines{"Loading Map: 100%", "Loading Roof: 50%"}));
}

TEST_F(ProgressMeter, NothingIsDrawnWhileTheScreenIsNotReady) {
  screen_.ready = false;
  At(0);
  meter_.BeginPhase(TProgressPhase::LoadObjects);
  At(500);
  // The screen reports that it is not ready, so the step draws nothing even though 500 ms have
  // passed. Once the screen is ready, the next step draws.
  meter_.Step(1, 2);
  EXPECT_TRUE(screen_.screens.empty());
  screen_.ready = true;
  At(501);
  meter_.Step(1, 2);
  EXPECT_EQ(screen_.screens.size(), 1u);
}

TEST_F(ProgressMeter, KeepsCountingAcrossTheWrapOfTheTickCount) {
  At(int64_t{0xFFFFFFFF} - 10);
  meter_.BeginPhase(TProgressPhase::LoadGround);
  // The gap is 10 ticks up to 0xFFFFFFFF, 1 to reach 0x100000000, then 20 more, 31 in all. That is
  // not enough, and at +41 the gap of 52 brings the first redraw.
  At(int64_t{0x100000000} + 20);  // 31 ms later, past the wrap
  meter_.Step(1, 2);
  EXPECT_TRUE(screen_.screens.empty());
  At(int64_t{0x100000000} + 41);  // 52 ms later
  meter_.Step(1, 2);
  EXPECT_EQ(screen_.screens.size(), 1u);
}

// A device that keeps the calls the progress screen makes.
class TTextDevice final : public platform::NullGraphicsDevice {
 public:
  // Each device call is recorded as text, so the expected list fixes both the calls and their
  // order.
  void Clear(uint32_t colour) override { calls.push_back("clear " + Hex(colour)); }
  bool BeginScene() override {
    calls.push_back("begin");
    return beginResult;
  }
  void EndScene() override { calls.push_back("end"); }
  void Present() override { calls.push_back("present"); }
  void DrawText(const std::string& text, int32_t x, int32_t y, uint32_t colour) override {
    calls.push_back("text " + text + " @" + std::to_string(x) + "," + std::to_string(y) + " " +
                    Hex(colour));
  }
  // The value prints as eight uppercase hex digits, so opaque black appears as FF000000.
  static std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
  }

  std::vector<std::string> calls;
  // Setting this to false makes BeginScene fail, so the screen's handling of a scene that cannot
  // begin can be observed.
  bool beginResult = true;
};

TEST(DeviceProgressScreen, DrawsRedLinesFifteenPixelsApartOnBlack) {
  TTextDevice device;
  TDeviceProgressScreen screen(device);
  ASSERT_TRUE(screen.Ready());
  screen.Show(ProgressLines(TProgressPhase::PreloadTextures, 7));
  // The screen clears to black, begins a scene, and draws each line in red at x 0, stepping y by
  // 15: 0, 15, 30, 45. It then ends the scene and presents.
  const std::vector<std::string> expected = {
      "clear FF000000",
      "begin",
      "text Loading Map: 100% @0,0 FFFF0000",
      "text Loading Roof: 100% @0,15 FFFF0000",
      "text Loading Objects: 100% @0,30 FFFF0000",
      "text preloading Textures: 7% @0,45 FFFF0000",
      "end",
      "present",
  };
  EXPECT_EQ(device.calls, expected);
}

TEST(DeviceProgressScreen, ASceneThatCannotBeginDrawsNothingMore) {
  TTextDevice device;
  device.beginResult = false;
  TDeviceProgressScreen screen(device);
  screen.Show({"Loading Map: 3%"});
  // When BeginScene fails, no text is drawn and neither EndScene nor Present is called.
  EXPECT_EQ(device.calls, (std::vector<std::string>{"clear FF000000", "begin"}));
}

TEST(DeviceProgressScreen, FollowsTheDeviceTheRendererHasNow) {
  TTextDevice first;
  TTextDevice second;
  platform::GraphicsDevice* current = nullptr;
  // The screen asks this function for the device on every call, so it follows whichever device is
  // current. A null device makes it not ready, and Show then draws nothing.
  TDeviceProgressScreen screen([&current] { return current; });
  EXPECT_FALSE(screen.Ready());
  screen.Show({"x"});  // no device: nothing to draw on, nothing breaks
  current = &first;
  EXPECT_TRUE(screen.Ready());
  screen.Show({"a"});
  current = &second;
  screen.Show({"b"});
  // One line costs five calls: clear, begin, text, end, present. Each device saw only the Show
  // made while it was current.
  EXPECT_EQ(first.calls.size(), 5u);
  EXPECT_EQ(second.calls.size(), 5u);
  EXPECT_EQ(second.calls[2], "text b @0,0 FFFF0000");
}

}  // namespace
