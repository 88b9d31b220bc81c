// The high-resolution clock the game measures all its intervals on, and a
// hand-driven twin for tests.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Ticks per second of Now(); fixed for the clock's lifetime.
  virtual int64_t Frequency() const = 0;
  // A monotonic tick count.
  virtual int64_t Now() const = 0;
  // Milliseconds since an arbitrary fixed origin, wrapping at 32 bits.
  virtual uint32_t TickCountMs() const = 0;
};

// steady_clock in nanoseconds.
class SteadyClock final : public Clock {
 public:
  int64_t Frequency() const override;
  int64_t Now() const override;
  uint32_t TickCountMs() const override;
};

// Time moves only when a test says so.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t frequency = 1'000'000, int64_t start = 0)
      : frequency_(frequency), now_(start) {}
  int64_t Frequency() const override { return frequency_; }
  int64_t Now() const override { return now_; }
  uint32_t TickCountMs() const override { return static_cast<uint32_t>(now_ * 1000 / frequency_); }
  void Set(int64_t ticks) { now_ = ticks; }
  void Advance(int64_t ticks) { now_ += ticks; }
  void AdvanceMicroseconds(int64_t us) { now_ += us * frequency_ / 1'000'000; }

 private:
  int64_t frequency_;
  int64_t now_;
};

}  // namespace platform
