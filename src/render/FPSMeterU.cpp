// Frame-rate measurement over a ring of ten clock stamps.
#include "render/FPSMeterU.h"

TFPSMeter::TFPSMeter(const platform::Clock& clock) : clock_(clock), frequency_(clock.Frequency()) {
  stamps_.fill(1);
}

void TFPSMeter::RecordFrame() {
  stamps_[index_] = clock_.Now();
  index_ = index_ == kSlots - 1 ? 0 : static_cast<uint8_t>(index_ + 1);
}

double TFPSMeter::FrameRate() const {
  if (frequency_ <= 0) return 0.0;
  double sumMicroseconds = 0.0;
  int slot = index_;
  for (int i = 0; i < kSlots - 1; ++i) {
    const int next = slot == kSlots - 1 ? 0 : slot + 1;
    // Wrapping subtraction: a hand-set clock may jump anywhere, and that must
    // not overflow.
    const auto ticks = static_cast<int64_t>(static_cast<uint64_t>(stamps_[next]) -
                                            static_cast<uint64_t>(stamps_[slot]));
    sumMicroseconds += static_cast<double>(ticks) / static_cast<double>(frequency_) * 1'000'000.0;
    slot = next;
  }
  if (sumMicroseconds == 0.0) return 0.0;
  return 1'000'000.0 / (sumMicroseconds / (kSlots - 1));
}
