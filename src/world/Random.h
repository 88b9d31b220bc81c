// The seedable random generator every world rule that draws numbers is handed;
// one per game, so two games in one process never share a sequence.
#pragma once

#include <cstdint>

class TRandom {
 public:
  explicit TRandom(uint64_t seed = 1) { Seed(seed); }

  void Seed(uint64_t seed);
  // A uniformly random integer 0 .. n - 1; 0 when n is 0 or negative.
  int32_t Random(int32_t n);
  // A uniformly random value in [0, 1).
  double RandomFloat();

 private:
  uint32_t Next();

  uint64_t state_ = 0;
  uint64_t increment_ = 0;
};
