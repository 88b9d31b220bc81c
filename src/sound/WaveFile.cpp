// RIFF chunk walking over a byte span. Every offset is checked against the end
// of the span before it is read, so stated sizes can lie without harm.
#include "sound/WaveFile.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

struct Chunk {
  uint64_t dataStart = 0;  // first byte after the 8-byte header
  uint32_t size = 0;       // as stated, not yet checked against the file
};

uint32_t ReadU32(std::span<const uint8_t> b, uint64_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}

uint16_t ReadU16(std::span<const uint8_t> b, uint64_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

bool IdAt(std::span<const uint8_t> b, uint64_t at, const char (&id)[5]) {
  return std::memcmp(b.data() + at, id, 4) == 0;
}

// Walks the chunks whose headers lie in [from, end), skipping the pad byte
// after odd sizes, to the first one with the given id (and, for "RIFF", the
// given form type). Chunks may not overlap their headers, so each step moves on.
bool FindChunk(std::span<const uint8_t> b, uint64_t from, uint64_t end, const char (&id)[5],
               const char* formType, Chunk& found) {
  uint64_t at = from;
  while (at + 8 <= end) {
    const uint32_t size = ReadU32(b, at + 4);
    const uint64_t dataStart = at + 8;
    if (IdAt(b, at, id)) {
      const bool formMatches =
          formType == nullptr || (size >= 4 && dataStart + 4 <= b.size() &&
                                  std::memcmp(b.data() + dataStart, formType, 4) == 0);
      if (formMatches) {
        found = {dataStart, size};
        return true;
      }
    }
    at = dataStart + size + (size & 1u);
  }
  return false;
}

platform::PcmFormat FormatFromRecord(const std::array<uint8_t, kWaveFormatRecordBytes>& r) {
  const std::span<const uint8_t> b(r);
  platform::PcmFormat f;
  f.formatTag = ReadU16(b, 0);
  f.channels = ReadU16(b, 2);
  f.samplesPerSecond = ReadU32(b, 4);
  f.avgBytesPerSecond = ReadU32(b, 8);
  f.blockAlign = ReadU16(b, 12);
  f.bitsPerSample = ReadU16(b, 14);
  return f;
}

}  // namespace

bool ReadWaveChunks(std::span<const uint8_t> file, WaveChunks& out) {
  const uint64_t fileEnd = file.size();
  Chunk riff;
  if (!FindChunk(file, 0, fileEnd, "RIFF", "WAVE", riff)) return false;
  // The sub-chunks follow the form type and end with the RIFF chunk or the file.
  const uint64_t riffEnd = std::min<uint64_t>(riff.dataStart + riff.size, fileEnd);

  Chunk fmt;
  if (!FindChunk(file, riff.dataStart + 4, riffEnd, "fmt ", nullptr, fmt)) return false;
  if (fmt.size > kWaveFormatRecordBytes) return false;
  if (fmt.dataStart + fmt.size > fileEnd) return false;  // the read would come up short
  std::array<uint8_t, kWaveFormatRecordBytes> record{};
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(fmt.dataStart), fmt.size, record.begin());

  Chunk data;
  const uint64_t afterFmt = fmt.dataStart + fmt.size + (fmt.size & 1u);
  if (!FindChunk(file, afterFmt, riffEnd, "data", nullptr, data)) return false;
  const uint64_t available = std::min<uint64_t>(data.size, fileEnd - data.dataStart);

  out.format = FormatFromRecord(record);
  out.data = file.subspan(static_cast<size_t>(data.dataStart), static_cast<size_t>(available));
  return true;
}
