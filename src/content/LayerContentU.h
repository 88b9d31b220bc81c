// The uncompressed content of a map layer container, unpacked whole before
// any of it is used, so that a damaged container fails before the map changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "content/ContentFilesU.h"

// Content up to the memory limit is unpacked straight into memory; a larger
// one (only a hostile or enormous file) goes to a scratch file of this process
// (ScratchPath), removed with this object, so memory stays bounded whatever
// the header claims.
class TLayerContent {
 public:
  static constexpr uint64_t kMemoryLimit = uint64_t{64} << 20;

  // Unpacks the container; raises the container's errors (ECompressError,
  // also for a scratch file that cannot be written) or EContentFileError for
  // a scratch file that cannot be read back.
  explicit TLayerContent(const std::filesystem::path& container,
                         uint64_t memoryLimit = kMemoryLimit);

  uint64_t Size() const { return size_; }
  uint64_t Position() const { return position_; }
  bool InMemory() const { return !reader_.has_value(); }

  // The next count bytes, valid until the next call; raises EContentFileError
  // when the content ends first.
  std::span<const uint8_t> Take(size_t count) {
    if (count > size_ - position_) ThrowBeyondEnd();
    if (!reader_) {
      const std::span<const uint8_t> bytes(memory_.get() + position_, count);
      position_ += count;
      return bytes;
    }
    return TakeFromScratch(count);
  }

 private:
  [[noreturn]] void ThrowBeyondEnd() const;
  std::span<const uint8_t> TakeFromScratch(size_t count);

  std::filesystem::path container_;
  std::unique_ptr<uint8_t[]> memory_;
  std::optional<TScratchGuard> scratch_;
  std::optional<TBinaryReader> reader_;
  std::vector<uint8_t> window_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};
