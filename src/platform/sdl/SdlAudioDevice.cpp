// SDL2 audio output: the audio thread's callback mixes every playing voice into
// signed 16-bit stereo; the game thread touches voices only under the device lock.
#include "platform/sdl/SdlAudioDevice.h"

#include <SDL.h>

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

int16_t Saturate(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

}  // namespace

class SdlAudioMixer {
 public:
  // One buffer's samples in the output format and its play state. Written by
  // the game thread under the device lock, read and advanced by the callback.
  struct Voice {
    std::vector<int16_t> samples;  // interleaved, output rate and channels
    size_t next = 0;               // index of the next sample to mix
    bool playing = false;
  };

  // Holds the device lock for one scope.
  class DeviceLock {
   public:
    explicit DeviceLock(SDL_AudioDeviceID id) : id_(id) { SDL_LockAudioDevice(id_); }
    ~DeviceLock() { SDL_UnlockAudioDevice(id_); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

   private:
    SDL_AudioDeviceID id_;
  };

  SdlAudioMixer() = default;
  ~SdlAudioMixer() {
    // Closing waits for the audio thread, so no callback runs afterwards.
    if (id_ != 0) SDL_CloseAudioDevice(id_);
    if (subsystemUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlAudioMixer(const SdlAudioMixer&) = delete;
  SdlAudioMixer& operator=(const SdlAudioMixer&) = delete;

  // False with SDL's reason when there is no usable output.
  bool Start(std::string& detail) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      detail = SDL_GetError();
      return false;
    }
    subsystemUp_ = true;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;  // about 12 ms: a click is heard when the button goes down
    want.callback = &SdlAudioMixer::Callback;
    want.userdata = this;
    // Only the rate may follow the hardware; SDL converts anything else for us.
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &spec_, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id_ == 0) {
      detail = SDL_GetError();
      return false;
    }
    SDL_PauseAudioDevice(id_, 0);
    return true;
  }

  SDL_AudioDeviceID Id() const { return id_; }
  int32_t Rate() const { return spec_.freq; }
  int32_t Channels() const { return spec_.channels; }

  void Attach(Voice* voice) {
    DeviceLock lock(id_);
    voices_.push_back(voice);
  }
  void Detach(Voice* voice) {
    DeviceLock lock(id_);
    voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end());
  }

 private:
  // SDL holds the device lock while it calls this.
  static void SDLCALL Callback(void* self, Uint8* stream, int length) {
    auto* out = reinterpret_cast<int16_t*>(stream);
    static_cast<SdlAudioMixer*>(self)->Mix(out, static_cast<size_t>(length) / sizeof(int16_t));
  }

  void Mix(int16_t* out, size_t count) {
    std::fill(out, out + count, int16_t{0});
    for (Voice* voice : voices_) {
      if (!voice->playing) continue;
      const size_t n = std::min(count, voice->samples.size() - voice->next);
      const int16_t* in = voice->samples.data() + voice->next;
      for (size_t i = 0; i < n; ++i) out[i] = Saturate(int32_t{out[i]} + in[i]);
      voice->next += n;
      if (voice->next >= voice->samples.size()) {
        // Played once: stop and rewind, as a finished one-shot buffer does.
        voice->playing = false;
        voice->next = 0;
      }
    }
  }

  SDL_AudioDeviceID id_ = 0;
  bool subsystemUp_ = false;
  SDL_AudioSpec spec_{};
  std::vector<Voice*> voices_;  // guarded by the device lock
};

namespace {

class SdlAudioBuffer final : public AudioBuffer {
  using Voice = SdlAudioMixer::Voice;
  using DeviceLock = SdlAudioMixer::DeviceLock;

 public:
  SdlAudioBuffer(std::shared_ptr<SdlAudioMixer> mixer, const PcmFormat& format,
                 const SDL_AudioCVT& cvt, uint32_t byteLength)
      : mixer_(std::move(mixer)), format_(format), cvt_(cvt), bytes_(byteLength) {
    mixer_->Attach(&voice_);
  }
  ~SdlAudioBuffer() override { mixer_->Detach(&voice_); }
  SdlAudioBuffer(const SdlAudioBuffer&) = delete;
  SdlAudioBuffer& operator=(const SdlAudioBuffer&) = delete;

  int32_t Lock(std::span<uint8_t>& region) override {
    if (locked_) return kAudioInvalidCall;
    locked_ = true;
    region = bytes_;
    return kAudioOk;
  }

  void Unlock() override {
    if (!locked_) return;
    locked_ = false;
    // Converted here on the game thread; the audio thread only sees the swap.
    std::vector<int16_t> converted = Convert();
    DeviceLock lock(mixer_->Id());
    voice_.samples.swap(converted);
    voice_.next = std::min(voice_.next, voice_.samples.size());
  }

  void Play() override {
    DeviceLock lock(mixer_->Id());
    voice_.playing = !voice_.samples.empty();
  }

  bool IsPlaying() const override {
    DeviceLock lock(mixer_->Id());
    return voice_.playing;
  }

  void SetPosition(uint32_t byteOffset) override {
    // From a frame of our own format to the same moment in the output.
    const uint64_t frame = byteOffset / format_.blockAlign;
    const uint64_t outFrame = frame * static_cast<uint64_t>(mixer_->Rate()) /
                              static_cast<uint64_t>(format_.samplesPerSecond);
    const uint64_t sample = outFrame * static_cast<uint64_t>(mixer_->Channels());
    DeviceLock lock(mixer_->Id());
    voice_.next = static_cast<size_t>(std::min<uint64_t>(sample, voice_.samples.size()));
  }

 private:
  std::vector<int16_t> Convert() const {
    // A trailing part of a frame is not a sample; it is left out.
    const size_t whole = bytes_.size() / format_.blockAlign * format_.blockAlign;
    SDL_AudioCVT cvt = cvt_;
    cvt.len = static_cast<int>(whole);
    std::vector<int16_t> out;
    try {
      // Converted in place: the work area holds the longest stage's output.
      out.resize((whole * static_cast<size_t>(std::max(cvt.len_mult, 1)) + 1) / sizeof(int16_t));
    } catch (const std::bad_alloc&) {
      return {};  // too big to hold converted: the buffer stays silent
    }
    std::copy_n(bytes_.begin(), whole, reinterpret_cast<uint8_t*>(out.data()));
    cvt.buf = reinterpret_cast<Uint8*>(out.data());
    size_t outBytes = whole;
    if (cvt.needed != 0) {
      if (SDL_ConvertAudio(&cvt) != 0) return {};
      outBytes = static_cast<size_t>(cvt.len_cvt);
    }
    out.resize(outBytes / sizeof(int16_t));
    return out;
  }

  std::shared_ptr<SdlAudioMixer> mixer_;
  PcmFormat format_;
  SDL_AudioCVT cvt_;            // from our format to the output's
  std::vector<uint8_t> bytes_;  // the samples as written, in their own format
  bool locked_ = false;
  Voice voice_;
};

}  // namespace

AudioDeviceOpening SdlAudioDevice::Open() {
  auto mixer = std::make_shared<SdlAudioMixer>();
  AudioDeviceOpening opening;
  if (!mixer->Start(opening.detail)) {
    opening.code = kAudioNoDriver;
    return opening;
  }
  opening.device.reset(new SdlAudioDevice(std::move(mixer)));
  return opening;
}

SdlAudioDevice::SdlAudioDevice(std::shared_ptr<SdlAudioMixer> mixer) : mixer_(std::move(mixer)) {}

SdlAudioDevice::~SdlAudioDevice() = default;

CreatedAudioBuffer SdlAudioDevice::CreateBuffer(const PcmFormat& format, uint32_t byteLength) {
  const int32_t code = CheckPcmFormat(format, byteLength);
  if (code != kAudioOk) return {nullptr, code};
  // SDL_AudioCVT rather than SDL_AudioStream: the stream of SDL 2.26 drops
  // the tail of a resampled sound on flush, which cut a short click to a tick.
  SDL_AudioCVT cvt;
  const SDL_AudioFormat from = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  if (SDL_BuildAudioCVT(&cvt, from, static_cast<Uint8>(format.channels),
                        static_cast<int>(format.samplesPerSecond), AUDIO_S16SYS,
                        static_cast<Uint8>(mixer_->Channels()), mixer_->Rate()) < 0) {
    return {nullptr, kAudioBadFormat};
  }
  // The conversion works on one int-sized area.
  const uint64_t workBytes =
      uint64_t{byteLength} * static_cast<uint64_t>(std::max(cvt.len_mult, 1));
  if (workBytes > static_cast<uint64_t>(std::numeric_limits<int>::max())) {
    return {nullptr, kAudioOutOfMemory};
  }
  try {
    return {std::make_unique<SdlAudioBuffer>(mixer_, format, cvt, byteLength), kAudioOk};
  } catch (const std::bad_alloc&) {
    return {nullptr, kAudioOutOfMemory};
  }
}

int32_t SdlAudioDevice::OutputRate() const {
  return mixer_->Rate();
}
int32_t SdlAudioDevice::OutputChannels() const {
  return mixer_->Channels();
}

}  // namespace platform
