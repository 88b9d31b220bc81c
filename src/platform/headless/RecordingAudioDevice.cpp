// The recording audio device used by the sound tests.
#include "platform/headless/RecordingAudioDevice.h"

#include <utility>

namespace platform {
namespace {

// Writes go to the buffer's own bytes and reach the shared record only on Unlock; the shared
// record outlives the buffer, so its destructor can mark it released.
class RecordingBuffer final : public AudioBuffer {
 public:
  RecordingBuffer(std::shared_ptr<RecordedAudioBuffer> record, uint32_t byteLength,
                  int32_t lockFailure)
      : record_(std::move(record)), bytes_(byteLength), lockFailure_(lockFailure) {}
  ~RecordingBuffer() override { record_->released = true; }

  int32_t Lock(std::span<uint8_t>& region) override {
    // The failure code was taken at creation, so changing the device's lockFailure later affects
    // only buffers made afterwards.
    if (lockFailure_ != kAudioOk) return lockFailure_;
    // A second Lock without an Unlock is refused.
    if (locked_) return kAudioInvalidCall;
    locked_ = true;
    region = bytes_;
    return kAudioOk;
  }
  void Unlock() override {
    // An Unlock without a Lock leaves the record's bytes untouched.
    if (!locked_) return;
    locked_ = false;
    record_->bytes = bytes_;
  }
  void Play() override {
    ++record_->plays;
    record_->playing = true;
  }
  bool IsPlaying() const override { return record_->playing; }
  void SetPosition(uint32_t byteOffset) override { record_->positions.push_back(byteOffset); }

 private:
  std::shared_ptr<RecordedAudioBuffer> record_;
  std::vector<uint8_t> bytes_;
  int32_t lockFailure_;
  bool locked_ = false;
};

}  // namespace

CreatedAudioBuffer RecordingAudioDevice::CreateBuffer(const PcmFormat& format,
                                                      uint32_t byteLength) {
  // The injected failure is checked before the format, so it wins over any format refusal.
  if (createFailure != kAudioOk) return {nullptr, createFailure};
  const int32_t code = CheckPcmFormat(format, byteLength);
  if (code != kAudioOk) return {nullptr, code};
  auto record = std::make_shared<RecordedAudioBuffer>();
  // Ids count successful creations only: the third buffer made gets id 2.
  record->id = static_cast<int32_t>(buffers_.size());
  record->format = format;
  buffers_.push_back(record);
  return {std::make_unique<RecordingBuffer>(record, byteLength, lockFailure), kAudioOk};
}

void RecordingAudioDevice::FinishAll() {
  for (auto& record : buffers_) record->playing = false;
}

}  // namespace platform
