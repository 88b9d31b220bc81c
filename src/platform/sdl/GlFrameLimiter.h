// Paces presents to the display's refresh when the driver's vertical sync
// does not (refused swap interval, or a driver that never waits).
#pragma once

#include <chrono>
#include <optional>

namespace platform {

class GlFrameLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // Refresh rates of 0 (unknown) count as 60 Hz.
  explicit GlFrameLimiter(int refreshRate);

  // Waits until the next frame is due.
  void Wait();

  Clock::duration Period() const { return period_; }

  // The deadline after a frame that ends at `now`, for a frame that was due
  // at `deadline`: the next slot one period later. A frame more than a
  // period late starts the schedule again from now, so lost time is never
  // made up by a burst of unpaced frames.
  static Clock::time_point NextDeadline(Clock::time_point deadline, Clock::time_point now,
                                        Clock::duration period);

 private:
  Clock::duration period_;
  std::optional<Clock::time_point> deadline_;
};

}  // namespace platform
