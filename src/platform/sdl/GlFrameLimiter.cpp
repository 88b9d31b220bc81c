/*
 * Sleeps each frame until a deadline that moves on by a fixed period, restarting the schedule when
 * a frame runs late.
 */
#include "platform/sdl/GlFrameLimiter.h"

#include <thread>

namespace platform {

// At 60 Hz the period is 1/60 s, about 16.67 ms.
GlFrameLimiter::GlFrameLimiter(int refreshRate)
    : period_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1.0 / (refreshRate > 0 ? refreshRate : 60)))) {}

void GlFrameLimiter::Wait() {
  const auto now = Clock::now();
  if (!deadline_) {
    deadline_ = now + period_;
    return;
  }
  if (now < *deadline_) std::this_thread::sleep_until(*deadline_);
  deadline_ = NextDeadline(*deadline_, Clock::now(), period_);
}

GlFrameLimiter::Clock::time_point GlFrameLimiter::NextDeadline(Clock::time_point deadline,
                                                               Clock::time_point now,
                                                               Clock::duration period) {
  // With a 16 ms period and a frame due at 100 ms, ending at 110 ms gives 116 ms, while ending at
  // 120 ms gives 136 ms.
  if (now - deadline > period) return now + period;
  return deadline + period;
}

}  // namespace platform
