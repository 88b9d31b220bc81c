/*
 * Implements the production clock on std::chrono::steady_clock, counting ticks in nanoseconds.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform {

int64_t SteadyClock::Frequency() const {
  // Must match Now's unit: one tick per nanosecond.
  return 1'000'000'000;
}

int64_t SteadyClock::Now() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint32_t SteadyClock::TickCountMs() const {
  // Truncating to 32 bits makes this wrap roughly every 49.7 days.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace platform
