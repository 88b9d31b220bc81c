// The free-ID queue kept as one ring buffer, so a million IDs cost one
// allocation and taking or releasing an ID is a couple of index updates.
#include "net/UniqueIDQueue.h"

#include <algorithm>
#include <numeric>

void TUniqueIDQueue::Create(uint32_t count) {
  Destroy();
  // Releasing 1 .. count one by one into an empty queue leaves exactly this.
  ring_.resize(count);
  std::iota(ring_.begin(), ring_.end(), 1u);
  size_ = count;
  UsedCount = 0;
  FreeCount = static_cast<int32_t>(count);
}

void TUniqueIDQueue::Destroy() {
  std::vector<uint32_t>().swap(ring_);
  head_ = 0;
  size_ = 0;
  FreeCount = 0;
}

uint32_t TUniqueIDQueue::TakeID() {
  if (size_ == 0) return kNoID;
  const uint32_t id = ring_[head_];
  head_ = head_ + 1 == ring_.size() ? 0 : head_ + 1;
  --size_;
  --FreeCount;
  ++UsedCount;
  LastID = id;
  return id;
}

void TUniqueIDQueue::ReleaseID(uint32_t id) {
  if (id == kNoID) return;
  if (size_ == ring_.size()) Grow();
  size_t tail = head_ + size_;
  if (tail >= ring_.size()) tail -= ring_.size();
  ring_[tail] = id;
  ++size_;
  ++FreeCount;
  --UsedCount;
}

// Doubles the ring and lays the queue out from index 0 again, keeping its order.
void TUniqueIDQueue::Grow() {
  const size_t capacity = std::max<size_t>(16, ring_.size() * 2);
  std::vector<uint32_t> grown;
  grown.reserve(capacity);
  for (size_t i = 0; i < size_; ++i) {
    size_t at = head_ + i;
    if (at >= ring_.size()) at -= ring_.size();
    grown.push_back(ring_[at]);
  }
  grown.resize(capacity);
  ring_.swap(grown);
  head_ = 0;
}
