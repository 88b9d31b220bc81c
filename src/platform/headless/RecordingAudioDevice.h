// An audio device for tests: it keeps every buffer it made with the bytes
// written to it and what was asked of it, and can be told to fail.
#pragma once

#include <memory>
#include <vector>

#include "platform/AudioDevice.h"

namespace platform {

// What happened to one buffer. Outlives the buffer, so tests can see releases.
struct RecordedAudioBuffer {
  int32_t id = 0;  // order of creation, from 0
  PcmFormat format;
  std::vector<uint8_t> bytes;       // as the last unlock left them
  std::vector<uint32_t> positions;  // every SetPosition, in order
  int32_t plays = 0;
  bool playing = false;  // set by Play; tests end it with Finish
  bool released = false;
};

class RecordingAudioDevice final : public AudioDevice {
 public:
  CreatedAudioBuffer CreateBuffer(const PcmFormat& format, uint32_t byteLength) override;

  const std::vector<std::shared_ptr<RecordedAudioBuffer>>& Buffers() const { return buffers_; }
  // Every buffer still playing stops, as if it had reached its end.
  void FinishAll();

  // Non-zero codes make the next creations or locks fail with them.
  int32_t createFailure = kAudioOk;
  int32_t lockFailure = kAudioOk;

 private:
  std::vector<std::shared_ptr<RecordedAudioBuffer>> buffers_;
};

}  // namespace platform
