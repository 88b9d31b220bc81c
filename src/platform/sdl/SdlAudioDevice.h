// The real sound output: an SDL2 audio device fed by a small mixer of our own
// that plays any number of buffers at once.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/AudioDevice.h"

namespace platform {

class SdlAudioMixer;

class SdlAudioDevice final : public AudioDevice {
 public:
  // Opens the default output device. Without a usable one the opening holds
  // no device, kAudioNoDriver and SDL's reason.
  static AudioDeviceOpening Open();
  ~SdlAudioDevice() override;

  // Buffers are converted to the output's format when they are unlocked.
  CreatedAudioBuffer CreateBuffer(const PcmFormat& format, uint32_t byteLength) override;

  // The output's frames per second and channels (signed 16-bit samples).
  int32_t OutputRate() const;
  int32_t OutputChannels() const;

 private:
  explicit SdlAudioDevice(std::shared_ptr<SdlAudioMixer> mixer);

  // Shared with every buffer, so the output outlives the last of them.
  std::shared_ptr<SdlAudioMixer> mixer_;
};

}  // namespace platform
