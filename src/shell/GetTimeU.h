// The game's one high-resolution clock with its microsecond conversions.
#pragma once

#include <cstdint>

#include "platform/Clock.h"

class TGetTime {
 public:
  explicit TGetTime(const platform::Clock& source);

  int64_t Now() const { return source_.Now(); }
  // Both round to the nearest integer, ties to even, in extended precision.
  int64_t TicksToMicroseconds(int64_t ticks) const;
  int64_t MicrosecondsToTicks(int64_t microseconds) const;

  const int64_t Frequency;
  const long double MicrosecondsPerTick;

 private:
  const platform::Clock& source_;
};
