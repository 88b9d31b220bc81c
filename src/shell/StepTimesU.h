// How late each 25 ms step of the world began, how long it ran, and how long
// each frame took to draw, kept as histograms of 0.1 ms buckets so that a
// server running for days uses the same memory as one running for a minute.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Times in microseconds; negative values count as 0.
class TTimeHistogram {
 public:
  void Add(int64_t us);
  int64_t Count() const { return count_; }
  int64_t Max() const { return max_; }
  // The smallest value that at least share (0..1] of the values did not
  // exceed, to its bucket's upper edge; the largest is exact.
  int64_t Percentile(double share) const;

 private:
  static constexpr int64_t kBucketUs = 100;
  static constexpr size_t kBuckets = 2000;  // 200 ms; anything later is in the last

  std::array<uint64_t, kBuckets> buckets_{};
  int64_t max_ = 0;
  int64_t count_ = 0;
};

class TStepTimes {
 public:
  // Both in microseconds.
  void Add(int64_t latenessUs, int64_t durationUs) {
    lateness_.Add(latenessUs);
    duration_.Add(durationUs);
  }
  // One frame's drawing, in microseconds.
  void AddFrame(int64_t durationUs) { frames_.Add(durationUs); }

  int64_t Steps() const { return lateness_.Count(); }
  int64_t LatenessPercentile(double share) const { return lateness_.Percentile(share); }
  int64_t DurationPercentile(double share) const { return duration_.Percentile(share); }
  int64_t LatenessMax() const { return lateness_.Max(); }
  int64_t DurationMax() const { return duration_.Max(); }
  const TTimeHistogram& Frames() const { return frames_; }

  // One line each for lateness and duration (steps, 50 %, 99 %, 99.9 %,
  // max), then the frames drawn and the same for their drawing time.
  std::string Summary() const;

 private:
  TTimeHistogram lateness_;
  TTimeHistogram duration_;
  TTimeHistogram frames_;
};
