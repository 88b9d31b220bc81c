// The world's random generator: seeded sequences repeat, ranges hold.
#include "world/Random.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(Random, SameSeedSameSequenceOtherSeedOtherSequence) {
  TRandom a(42);
  TRandom b(42);
  TRandom c(43);
  int differences = 0;
  for (int i = 0; i < 100; ++i) {
    const int32_t x = a.Random(1000);
    ASSERT_EQ(x, b.Random(1000));
    // Counts draws where seed 43 differs from seed 42; with 1000 possible values a chance match is
    // rare, so most of the 100 draws should differ.
    differences += x != c.Random(1000);
  }
  EXPECT_GT(differences, 90);
  // Reseeding both generators with one value puts them back in step, whatever each drew before.
  a.Seed(7);
  b.Seed(7);
  EXPECT_EQ(a.RandomFloat(), b.RandomFloat());
}

TEST(Random, RandomStaysInRangeAndCoversIt) {
  TRandom random(1);
  std::array<int, 5> seen{};
  for (int i = 0; i < 5000; ++i) {
    const int32_t value = random.Random(5);
    ASSERT_GE(value, 0);
    ASSERT_LT(value, 5);
    ++seen[static_cast<size_t>(value)];
  }
  // 5000 draws over 5 values average 1000 each; 800 leaves room for spread.
  for (int count : seen) EXPECT_GT(count, 800);
  // A bound of zero, below zero or one yields 0.
  EXPECT_EQ(random.Random(0), 0);
  EXPECT_EQ(random.Random(-3), 0);
  EXPECT_EQ(random.Random(1), 0);
  for (int i = 0; i < 1000; ++i) {
    const double value = random.RandomFloat();
    ASSERT_GE(value, 0.0);
    ASSERT_LT(value, 1.0);
  }
}

}  // namespace
