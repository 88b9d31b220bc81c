// The pool of free world IDs: a first-in first-out queue, so that a released
// ID comes back only after every ID that was free before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TUniqueIDQueue {
 public:
  // "No ID": what TakeID hands out when the queue is empty; never a valid ID.
  static constexpr uint32_t kNoID = 0;

  // An empty queue; Create fills it.
  TUniqueIDQueue() = default;
  // The queue holding 1, 2, ..., count in this order.
  explicit TUniqueIDQueue(uint32_t count) { Create(count); }

  // Drops whatever the queue held and releases 1 .. count in order.
  void Create(uint32_t count);
  // Takes every remaining ID and frees the storage.
  void Destroy();

  bool IsExhausted() const { return size_ == 0; }
  // The oldest free ID, or kNoID when the queue is exhausted (the counters
  // then stay as they are).
  uint32_t TakeID();
  // Appends an ID at the end of the queue. kNoID is ignored: handing it out
  // later would give an object an ID that means "none".
  void ReleaseID(uint32_t id);

  int32_t UsedCount = 0;
  int32_t FreeCount = 0;
  uint32_t LastID = 0;

 private:
  void Grow();

  // A ring buffer: size_ IDs starting at head_, wrapping at ring_.size().
  std::vector<uint32_t> ring_;
  size_t head_ = 0;
  size_t size_ = 0;
};
