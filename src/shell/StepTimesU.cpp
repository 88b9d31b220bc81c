/*
 * Records times in 2000 fixed buckets of 100 µs each, so memory stays constant. Add clamps and
 * buckets each value, Percentile walks the running bucket counts, and Summary formats both step
 * histograms and the frame histogram.
 */
#include "shell/StepTimesU.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void TTimeHistogram::Add(int64_t us) {
  us = std::max<int64_t>(us, 0);
  max_ = std::max(max_, us);
  // 250 µs lands in bucket 2; 500000 µs is capped into bucket 1999.
  const auto bucket = std::min<int64_t>(us / kBucketUs, static_cast<int64_t>(kBuckets) - 1);
  ++buckets_[static_cast<size_t>(bucket)];
  ++count_;
}

int64_t TTimeHistogram::Percentile(double share) const {
  if (count_ == 0) return 0;
  // The rank sought: share 0.5 of 3 values gives ceil(1.5) = 2, and share 0 still asks for 1.
  const auto wanted =
      std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(share * static_cast<double>(count_))));
  uint64_t seen = 0;
  for (size_t i = 0; i < kBuckets; ++i) {
    seen += buckets_[i];
    if (seen < wanted) continue;
    // The last bucket holds everything past the histogram.
    if (i + 1 == kBuckets) return max_;
    // The bucket's upper edge, but never above the maximum: bucket 2 gives 300 unless the maximum
    // is 250.
    return std::min((static_cast<int64_t>(i) + 1) * kBucketUs, max_);
  }
  return max_;
}

namespace {

std::string Line(const char* label, const TTimeHistogram& times) {
  char text[160];
  std::snprintf(text, sizeof text, "%s (ms): 50%% %.1f, 99%% %.1f, 99.9%% %.1f, max %.1f\n", label,
                times.Percentile(0.5) / 1000.0, times.Percentile(0.99) / 1000.0,
                times.Percentile(0.999) / 1000.0, times.Max() / 1000.0);
  return text;
}

}  // namespace

std::string TStepTimes::Summary() const {
  return "steps " + std::to_string(Steps()) + "\n" + Line("late", lateness_) +
         Line("ran", duration_) + "frames " + std::to_string(frames_.Count()) + "\n" +
         Line("drew", frames_);
}
