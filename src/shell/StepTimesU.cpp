#include "shell/StepTimesU.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void TStepTimes::Add(int64_t latenessUs, int64_t durationUs) {
  Count(lateness_, latenessMax_, latenessUs);
  Count(duration_, durationMax_, durationUs);
  ++steps_;
}

void TStepTimes::Count(Histogram& histogram, int64_t& max, int64_t value) {
  value = std::max<int64_t>(value, 0);
  max = std::max(max, value);
  const auto bucket = std::min<int64_t>(value / kBucketUs, static_cast<int64_t>(kBuckets) - 1);
  ++histogram[static_cast<size_t>(bucket)];
}

int64_t TStepTimes::Percentile(const Histogram& histogram, int64_t max, double share) const {
  if (steps_ == 0) return 0;
  const auto wanted =
      std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(share * static_cast<double>(steps_))));
  uint64_t seen = 0;
  for (size_t i = 0; i < kBuckets; ++i) {
    seen += histogram[i];
    if (seen < wanted) continue;
    // The last bucket holds everything past the histogram.
    if (i + 1 == kBuckets) return max;
    return std::min((static_cast<int64_t>(i) + 1) * kBucketUs, max);
  }
  return max;
}

std::string TStepTimes::Summary() const {
  char text[320];
  std::snprintf(text, sizeof text,
                "steps %lld\n"
                "late (ms): 50%% %.1f, 99%% %.1f, 99.9%% %.1f, max %.1f\n"
                "ran (ms): 50%% %.1f, 99%% %.1f, 99.9%% %.1f, max %.1f\n",
                static_cast<long long>(steps_), LatenessPercentile(0.5) / 1000.0,
                LatenessPercentile(0.99) / 1000.0, LatenessPercentile(0.999) / 1000.0,
                latenessMax_ / 1000.0, DurationPercentile(0.5) / 1000.0,
                DurationPercentile(0.99) / 1000.0, DurationPercentile(0.999) / 1000.0,
                durationMax_ / 1000.0);
  return text;
}
