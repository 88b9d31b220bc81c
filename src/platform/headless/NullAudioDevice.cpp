#include "platform/AudioDevice.h"

namespace platform {
namespace {

class SilentBuffer final : public AudioBuffer {
 public:
  void Play() override {}
  bool IsPlaying() const override { return false; }
  void SetPosition(uint32_t) override {}
};

}  // namespace

std::unique_ptr<AudioBuffer> NullAudioDevice::CreateBuffer(const PcmFormat&,
                                                           std::span<const uint8_t>) {
  return std::make_unique<SilentBuffer>();
}

}  // namespace platform
