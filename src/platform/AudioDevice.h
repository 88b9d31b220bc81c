// The sound output the sound system plays through: buffers of PCM samples that
// can be started once, polled, rewound and released.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace platform {

struct PcmFormat {
  uint16_t channels = 1;
  uint32_t samplesPerSecond = 22050;
  uint16_t bitsPerSample = 16;
};

class AudioBuffer {
 public:
  virtual ~AudioBuffer() = default;
  virtual void Play() = 0;  // once, from the current position
  virtual bool IsPlaying() const = 0;
  virtual void SetPosition(uint32_t byteOffset) = 0;
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Null when the device cannot hold the sound.
  virtual std::unique_ptr<AudioBuffer> CreateBuffer(const PcmFormat& format,
                                                    std::span<const uint8_t> bytes) = 0;
};

// Silent output: buffers exist and never play.
class NullAudioDevice final : public AudioDevice {
 public:
  std::unique_ptr<AudioBuffer> CreateBuffer(const PcmFormat& format,
                                            std::span<const uint8_t> bytes) override;
};

}  // namespace platform
