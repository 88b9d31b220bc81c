// TFPSMeter: the frame rate over the last ten frames, from stamps of the
// high-resolution clock.
#pragma once

#include <array>
#include <cstdint>

#include "platform/Clock.h"

class TFPSMeter {
 public:
  // Reads the clock's frequency once; the clock must outlive the meter.
  explicit TFPSMeter(const platform::Clock& clock);

  // Stamps the end of a frame into the oldest slot.
  void RecordFrame();
  // Frames per second over the nine intervals between the ten stamps; 0 when
  // they span no time at all.
  double FrameRate() const;

 private:
  static constexpr int kSlots = 10;

  const platform::Clock& clock_;
  // The slots start at 1, so until ten frames are in one interval reaches back
  // to the clock's origin and the rate reads near 0.
  std::array<int64_t, kSlots> stamps_;
  // The slot the next stamp goes to, which is also the oldest one.
  uint8_t index_ = 0;
  int64_t frequency_;
};
