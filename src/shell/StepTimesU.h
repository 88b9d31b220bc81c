// How late each 25 ms step of the world began and how long it ran, kept as
// histograms of 0.1 ms buckets so that a server running for days uses the
// same memory as one running for a minute.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class TStepTimes {
 public:
  // Both in microseconds; negative values count as 0.
  void Add(int64_t latenessUs, int64_t durationUs);

  int64_t Steps() const { return steps_; }
  // The smallest value that at least share (0..1] of the steps did not
  // exceed, in microseconds, to the bucket's upper edge; the largest is exact.
  int64_t LatenessPercentile(double share) const {
    return Percentile(lateness_, latenessMax_, share);
  }
  int64_t DurationPercentile(double share) const {
    return Percentile(duration_, durationMax_, share);
  }
  int64_t LatenessMax() const { return latenessMax_; }
  int64_t DurationMax() const { return durationMax_; }

  // One line each for lateness and duration: steps, 50 %, 99 %, 99.9 %, max.
  std::string Summary() const;

 private:
  static constexpr int64_t kBucketUs = 100;
  static constexpr size_t kBuckets = 2000;  // 200 ms; anything later is in the last
  using Histogram = std::array<uint64_t, kBuckets>;

  static void Count(Histogram& histogram, int64_t& max, int64_t value);
  int64_t Percentile(const Histogram& histogram, int64_t max, double share) const;

  Histogram lateness_{};
  Histogram duration_{};
  int64_t latenessMax_ = 0;
  int64_t durationMax_ = 0;
  int64_t steps_ = 0;
};
