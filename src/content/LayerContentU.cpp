// Unpacking a layer container into memory, or into a scratch file when the
// content is too large to hold.
#include "content/LayerContentU.h"

#include <string>

#include "content/CompressU.h"
#include "content/ContentErrors.h"

namespace fs = std::filesystem;

TLayerContent::TLayerContent(const fs::path& container, uint64_t memoryLimit)
    : container_(container) {
  TContainerReader reader(container);
  const uint64_t stated = reader.StatedSize();
  if (stated <= memoryLimit) {
    // Pages of the buffer are only touched as the stream fills them, so a
    // header that lies costs no more than the bytes that really arrive.
    memory_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(stated));
    // Read until the reader itself says the end: an error found together with
    // the last bytes (a wrong checksum) is raised only by the read after them.
    uint64_t got = 0;
    for (;;) {
      const size_t produced =
          reader.Read(std::span<uint8_t>(memory_.get() + got, static_cast<size_t>(stated - got)));
      if (produced == 0) break;
      got += produced;
    }
    size_ = got;
    return;
  }
  scratch_.emplace(ScratchPath(container));
  DecompressFile(container, scratch_->Path());
  reader_.emplace(scratch_->Path());
  size_ = reader_->Size();
}

void TLayerContent::ThrowBeyondEnd() const {
  throw EContentFileError("Read beyond end of the content of '" + container_.string() + "'");
}

std::span<const uint8_t> TLayerContent::TakeFromScratch(size_t count) {
  if (window_.size() < count) window_.resize(count);
  const std::span<uint8_t> bytes(window_.data(), count);
  reader_->Read(bytes);
  position_ += count;
  return bytes;
}
