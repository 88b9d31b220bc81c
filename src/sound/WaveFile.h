// Our RIFF/WAVE reader: finds the format record and the sample data of a WAV
// file held in memory, trusting none of the sizes the file states.
#pragma once

#include <cstdint>
#include <span>

#include "platform/AudioDevice.h"

// The largest "fmt " chunk we take: the wave format record with its size field.
inline constexpr uint32_t kWaveFormatRecordBytes = 18;

struct WaveChunks {
  platform::PcmFormat format;
  // The "data" chunk's samples as far as the file holds them.
  std::span<const uint8_t> data;
};

// Descends into the RIFF chunk of form type WAVE, then its "fmt " chunk, then
// a "data" chunk after it. False when any is missing, when the "fmt " chunk is
// longer than the record or cut short by the end of the file. A "data" chunk
// that claims more bytes than the file holds yields the bytes that are there.
// Format fields a short "fmt " chunk lacks read as zero.
bool ReadWaveChunks(std::span<const uint8_t> file, WaveChunks& out);
