// PCG32 (O'Neill): small state, good statistics and the same sequence on every
// compiler, which std::uniform_int_distribution does not promise.
#include "world/Random.h"

void TRandom::Seed(uint64_t seed) {
  state_ = 0;
  increment_ = (seed << 1u) | 1u;
  Next();
  state_ += seed ^ 0x853c49e6748fea9bULL;
  Next();
}

uint32_t TRandom::Next() {
  const uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + increment_;
  const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int32_t TRandom::Random(int32_t n) {
  if (n <= 0) return 0;
  // Rejection keeps every value equally likely (Lemire's multiply-shift).
  const auto range = static_cast<uint32_t>(n);
  uint64_t product = uint64_t{Next()} * range;
  auto low = static_cast<uint32_t>(product);
  if (low < range) {
    const uint32_t threshold = (0u - range) % range;
    while (low < threshold) {
      product = uint64_t{Next()} * range;
      low = static_cast<uint32_t>(product);
    }
  }
  return static_cast<int32_t>(product >> 32u);
}

double TRandom::RandomFloat() {
  // 53 random bits over two draws fill a double's mantissa exactly.
  const uint64_t high = Next() >> 5u;
  const uint64_t low = Next() >> 6u;
  return static_cast<double>((high << 26u) | low) * (1.0 / 9007199254740992.0);
}
