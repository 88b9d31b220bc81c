// The free-ID pool: first-in first-out order, counters, growth and the empty pool.
#include "net/UniqueIDQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A pool of N hands out 1, 2, 3 … in order, and UsedCount + FreeCount stays N.
TEST(UniqueIDQueue, FreshHostPoolHandsOutOneTwoThree) {
  TUniqueIDQueue pool(1'000'000);
  EXPECT_EQ(pool.FreeCount, 1'000'000);
  EXPECT_EQ(pool.UsedCount, 0);
  EXPECT_EQ(pool.TakeID(), 1u);
  EXPECT_EQ(pool.TakeID(), 2u);
  EXPECT_EQ(pool.TakeID(), 3u);
  EXPECT_EQ(pool.LastID, 3u);
  EXPECT_EQ(pool.UsedCount, 3);
  EXPECT_EQ(pool.FreeCount, 999'997);
}

// The pool is first-in first-out: the released 5 queues behind 11..1000000, which were still free,
// and comes out last.
TEST(UniqueIDQueue, ReleasedIdComesBackOnlyAfterEveryOlderFreeId) {
  TUniqueIDQueue pool(1'000'000);
  for (uint32_t id = 1; id <= 10; ++id) ASSERT_EQ(pool.TakeID(), id);
  pool.ReleaseID(5);
  for (uint32_t id = 11; id <= 1'000'000; ++id) ASSERT_EQ(pool.TakeID(), id);
  EXPECT_EQ(pool.TakeID(), 5u);
  EXPECT_TRUE(pool.IsExhausted());
  EXPECT_EQ(pool.UsedCount, 1'000'000);
  EXPECT_EQ(pool.FreeCount, 0);
}

// Releasing IDs never taken adds them to the queue, so the counters pass the initial size. After
// 100 releases UsedCount is 1 − 100 = −99.
TEST(UniqueIDQueue, ClientPoolHoldsOnlyOneAndGrowsByReleasedIds) {
  TUniqueIDQueue pool(1);
  EXPECT_EQ(pool.TakeID(), 1u);
  EXPECT_TRUE(pool.IsExhausted());
  // A client gives back IDs the host assigned; they queue up in release order,
  // well past the ring's first capacity.
  std::vector<uint32_t> released;
  for (uint32_t id = 500; id < 600; ++id) {
    pool.ReleaseID(id);
    released.push_back(id);
  }
  EXPECT_EQ(pool.FreeCount, 100);
  EXPECT_EQ(pool.UsedCount, 1 - 100);
  // Interleave takes and releases so the ring wraps before it grows again.
  for (int round = 0; round < 3; ++round) {
    // Each round takes 40 and releases 40, so the queue stays at 100 while its start and end move.
    for (int i = 0; i < 40; ++i) {
      const uint32_t id = pool.TakeID();
      ASSERT_EQ(id, released.front());
      released.erase(released.begin());
      pool.ReleaseID(id + 1000);
      released.push_back(id + 1000);
    }
  }
  for (uint32_t expected : released) ASSERT_EQ(pool.TakeID(), expected);
  EXPECT_TRUE(pool.IsExhausted());
}

TEST(UniqueIDQueue, ExhaustedPoolGivesNoIdAndLeavesCountersAlone) {
  TUniqueIDQueue pool(2);
  pool.TakeID();
  pool.TakeID();
  // Once the pool is exhausted, TakeID returns kNoID and leaves LastID and both counters
  // untouched.
  EXPECT_EQ(pool.TakeID(), TUniqueIDQueue::kNoID);
  EXPECT_EQ(pool.LastID, 2u);
  EXPECT_EQ(pool.UsedCount, 2);
  EXPECT_EQ(pool.FreeCount, 0);
}

TEST(UniqueIDQueue, ReleasingNoIdIsIgnored) {
  TUniqueIDQueue pool(1);
  // Releasing kNoID changes neither the counters nor the queue.
  pool.ReleaseID(TUniqueIDQueue::kNoID);
  EXPECT_EQ(pool.FreeCount, 1);
  EXPECT_EQ(pool.TakeID(), 1u);
  EXPECT_TRUE(pool.IsExhausted());
}

TEST(UniqueIDQueue, CreateStartsOverAndDestroyEmpties) {
  TUniqueIDQueue pool(5);
  pool.TakeID();
  // Create discards the earlier take and restarts the numbering at 1 with the new size.
  pool.Create(3);
  EXPECT_EQ(pool.FreeCount, 3);
  EXPECT_EQ(pool.UsedCount, 0);
  EXPECT_EQ(pool.TakeID(), 1u);
  pool.Destroy();
  EXPECT_TRUE(pool.IsExhausted());
  EXPECT_EQ(pool.TakeID(), TUniqueIDQueue::kNoID);
}

}  // namespace
