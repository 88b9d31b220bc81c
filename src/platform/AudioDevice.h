// The sound output the sound system plays through: buffers of PCM samples that
// are created empty, filled through a lock, started once, polled and rewound.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace platform {

// Failure codes in the style of the sound API the game grew up on, so the
// error log reads the same whatever backend wrote it.
inline constexpr int32_t kAudioOk = 0;
inline constexpr int32_t kAudioNoDriver = -2005401480;      // no output device
inline constexpr int32_t kAudioBadFormat = -2005401500;     // unsupported sample format
inline constexpr int32_t kAudioInvalidParam = -2147024809;  // empty or oversized buffer
inline constexpr int32_t kAudioOutOfMemory = -2147024882;
inline constexpr int32_t kAudioInvalidCall = -2005401550;  // e.g. a second lock

inline constexpr uint16_t kWaveFormatPcm = 1;
inline constexpr uint32_t kMaxAudioBufferBytes = 0x0FFF'FFFF;

// The wave format record as a WAV file states it.
struct PcmFormat {
  uint16_t formatTag = kWaveFormatPcm;
  uint16_t channels = 1;
  uint32_t samplesPerSecond = 22050;
  uint32_t avgBytesPerSecond = 44100;
  uint16_t blockAlign = 2;
  uint16_t bitsPerSample = 16;
};

// kAudioOk when a buffer of byteLength bytes in this format can be played:
// integer PCM of 8 or 16 bits, one or two channels, 100 to 200,000 frames per
// second, a consistent block size and rate, and from one whole frame up to
// kMaxAudioBufferBytes.
inline int32_t CheckPcmFormat(const PcmFormat& f, uint32_t byteLength) {
  if (f.formatTag != kWaveFormatPcm) return kAudioBadFormat;
  if (f.channels != 1 && f.channels != 2) return kAudioBadFormat;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return kAudioBadFormat;
  if (f.samplesPerSecond < 100 || f.samplesPerSecond > 200'000) return kAudioBadFormat;
  const uint32_t block = f.channels * f.bitsPerSample / 8u;
  if (f.blockAlign != block || f.avgBytesPerSecond != f.samplesPerSecond * block) {
    return kAudioInvalidParam;
  }
  if (byteLength < block || byteLength > kMaxAudioBufferBytes) return kAudioInvalidParam;
  return kAudioOk;
}

class AudioBuffer {
 public:
  virtual ~AudioBuffer() = default;
  // The whole buffer for writing. Returns kAudioOk and sets region, or a
  // failure code. The bytes count once Unlock hands them back.
  virtual int32_t Lock(std::span<uint8_t>& region) = 0;
  virtual void Unlock() = 0;
  virtual void Play() = 0;  // once, from the current position
  virtual bool IsPlaying() const = 0;
  virtual void SetPosition(uint32_t byteOffset) = 0;
};

struct CreatedAudioBuffer {
  std::unique_ptr<AudioBuffer> buffer;  // null on failure
  int32_t code = kAudioOk;
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // An empty (silent) buffer of byteLength bytes in the given format.
  virtual CreatedAudioBuffer CreateBuffer(const PcmFormat& format, uint32_t byteLength) = 0;
};

struct AudioDeviceOpening {
  std::unique_ptr<AudioDevice> device;  // null on failure
  int32_t code = kAudioOk;
  std::string detail;  // the backend's own words on a failure, for the console
};

// How the sound system gets its output; tests hand in their own.
using AudioDeviceFactory = std::function<AudioDeviceOpening()>;

// Silent output: buffers exist, accept samples and never play.
class NullAudioDevice final : public AudioDevice {
 public:
  CreatedAudioBuffer CreateBuffer(const PcmFormat& format, uint32_t byteLength) override;
};

}  // namespace platform
