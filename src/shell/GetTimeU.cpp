/*
 * Wraps a platform clock and caches its frequency and its microseconds per tick, so each
 * conversion is one long-double multiply or divide rounded by nearbyint.
 */
#include "shell/GetTimeU.h"

#include <cmath>

TGetTime::TGetTime(const platform::Clock& source)
    : Frequency(source.Frequency()),
      MicrosecondsPerTick(1'000'000.0L / static_cast<long double>(source.Frequency())),
      source_(source) {}

int64_t TGetTime::TicksToMicroseconds(int64_t ticks) const {
  return static_cast<int64_t>(
      std::nearbyint(static_cast<long double>(ticks) * MicrosecondsPerTick));
}

int64_t TGetTime::MicrosecondsToTicks(int64_t microseconds) const {
  return static_cast<int64_t>(
      std::nearbyint(static_cast<long double>(microseconds) / MicrosecondsPerTick));
}
