// Silent audio output for headless runs: buffers keep their bytes and never play.
#include <new>
#include <vector>

#include "platform/AudioDevice.h"

namespace platform {
namespace {

class SilentBuffer final : public AudioBuffer {
 public:
  explicit SilentBuffer(uint32_t byteLength) : bytes_(byteLength) {}
  int32_t Lock(std::span<uint8_t>& region) override {
    region = bytes_;
    return kAudioOk;
  }
  void Unlock() override {}
  void Play() override {}
  bool IsPlaying() const override { return false; }
  void SetPosition(uint32_t) override {}

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

CreatedAudioBuffer NullAudioDevice::CreateBuffer(const PcmFormat& format, uint32_t byteLength) {
  // The same refusals as a real device, so a headless run logs the same lines.
  const int32_t code = CheckPcmFormat(format, byteLength);
  if (code != kAudioOk) return {nullptr, code};
  try {
    return {std::make_unique<SilentBuffer>(byteLength), kAudioOk};
  } catch (const std::bad_alloc&) {
    return {nullptr, kAudioOutOfMemory};
  }
}

}  // namespace platform
