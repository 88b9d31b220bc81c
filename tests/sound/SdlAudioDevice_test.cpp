// Real output through SDL2 audio: SDL's disk driver writes what the mixer
// produced to a file, which the tests read back.
#include "platform/sdl/SdlAudioDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <thread>

#include "sound/SoundU.h"
#include "sound/WaveBuilder.h"

namespace {

namespace fs = std::filesystem;
using platform::PcmFormat;
using soundtest::Bytes;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// `seconds` of one constant sample value on every channel (8-bit values are
// unsigned bytes).
Bytes Constant(const PcmFormat& f, double seconds, int32_t value) {
  const auto frames = static_cast<size_t>(seconds * f.samplesPerSecond);
  Bytes out;
  for (size_t i = 0; i < frames * f.channels; ++i) {
    if (f.bitsPerSample == 8) {
      out.push_back(static_cast<uint8_t>(value));
    } else {
      soundtest::PutU16(out, static_cast<uint16_t>(static_cast<int16_t>(value)));
    }
  }
  return out;
}

std::unique_ptr<platform::AudioBuffer> Filled(platform::AudioDevice& device, const PcmFormat& f,
                                              const Bytes& bytes) {
  platform::CreatedAudioBuffer created =
      device.CreateBuffer(f, static_cast<uint32_t>(bytes.size()));
  EXPECT_NE(created.buffer, nullptr) << created.code;
  if (!created.buffer) return nullptr;
  std::span<uint8_t> region;
  EXPECT_EQ(created.buffer->Lock(region), platform::kAudioOk);
  std::copy(bytes.begin(), bytes.end(), region.begin());
  created.buffer->Unlock();
  return std::move(created.buffer);
}

class DiskAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = soundtest::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    UseOutput("out.raw");
  }
  void TearDown() override {
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    fs::remove_all(dir_);
  }

  // Where the next opened device writes.
  void UseOutput(const std::string& name) {
    output_ = dir_ / name;
    ::setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
  }

  std::unique_ptr<platform::SdlAudioDevice> OpenDisk() {
    platform::AudioDeviceOpening opening = platform::SdlAudioDevice::Open();
    EXPECT_NE(opening.device, nullptr) << "disk audio driver: " << opening.detail;
    return std::unique_ptr<platform::SdlAudioDevice>(
        static_cast<platform::SdlAudioDevice*>(opening.device.release()));
  }

  // The signed 16-bit samples the device wrote; read after it is closed.
  std::vector<int16_t> Output() const {
    const std::string raw = soundtest::ReadText(output_);
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
  }

  fs::path dir_;
  fs::path output_;
};

size_t CountLoud(const std::vector<int16_t>& samples, int32_t threshold) {
  return static_cast<size_t>(std::count_if(samples.begin(), samples.end(), [&](int16_t s) {
    return std::abs(int32_t{s}) >= threshold;
  }));
}

TEST_F(DiskAudioTest, ClickFromTheSoundTableReachesTheOutput) {
  // 300 ms of a 1 kHz tone, 16-bit mono at 22,050 Hz: long enough that the
  // second play surely comes while the first still sounds.
  const PcmFormat format = soundtest::Pcm(1, 22050, 16);
  std::vector<int16_t> tone(6615);
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(
        std::nearbyint(12000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 22050.0)));
  }
  soundtest::WriteFile(dir_ / "click.wav", soundtest::PcmWave(format, soundtest::Samples16(tone)));
  soundtest::WriteText(dir_ / "SndTable.dat", "click.wav\r\n");

  auto sound = std::make_unique<DXSound>(
      platform::SdlAudioDevice::Open, (dir_ / "SndTable.dat").string(), false, dir_ / "error.log");
  ASSERT_TRUE(sound->Ready());
  TSoundManager& manager = *sound->Manager();

  sound->Play(0);
  const platform::AudioBuffer* first = manager.Entry(0).Buffer.get();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsPlaying());

  sound->Play(0);  // the first is still sounding: the copy in ring slot 1 plays
  EXPECT_EQ(manager.RingPosition(), 1u);
  ASSERT_NE(manager.RingSlot(1), nullptr);
  EXPECT_TRUE(manager.RingSlot(1)->IsPlaying());

  EXPECT_TRUE(WaitUntil([&] { return !first->IsPlaying() && !manager.RingSlot(1)->IsPlaying(); },
                        std::chrono::seconds(5)));
  sound.reset();  // closes the output file

  const std::vector<int16_t> out = Output();
  ASSERT_FALSE(out.empty());
  const int16_t peak = *std::max_element(out.begin(), out.end());
  EXPECT_GE(peak, 10000);
  // Two copies of 0.3 s, two thirds of each sine above half its height, on
  // both channels: at any output rate from 22,050 Hz up, more than this.
  EXPECT_GE(CountLoud(out, 6000), static_cast<size_t>(0.3 * 22050));
  EXPECT_FALSE(fs::exists(dir_ / "error.log"));
}

TEST_F(DiskAudioTest, MixesBuffersThatPlayAtOnce) {
  auto device = OpenDisk();
  ASSERT_NE(device, nullptr);
  // At the output's own rate nothing is resampled, so the sum shows exactly.
  const PcmFormat f = soundtest::Pcm(1, static_cast<uint32_t>(device->OutputRate()), 16);
  auto low = Filled(*device, f, Constant(f, 0.5, 1000));
  auto high = Filled(*device, f, Constant(f, 0.5, 2000));
  ASSERT_TRUE(low && high);
  EXPECT_FALSE(low->IsPlaying());
  low->Play();
  high->Play();
  EXPECT_TRUE(
      WaitUntil([&] { return !low->IsPlaying() && !high->IsPlaying(); }, std::chrono::seconds(5)));
  const int32_t channels = device->OutputChannels();
  low.reset();
  high.reset();
  device.reset();

  const std::vector<int16_t> out = Output();
  const int16_t peak = *std::max_element(out.begin(), out.end());
  EXPECT_NEAR(peak, 3000, 3);
  // Most of the 0.5 s were heard with both together.
  EXPECT_GE(CountLoud(out, 2990), static_cast<size_t>(0.2 * f.samplesPerSecond * channels));
}

TEST_F(DiskAudioTest, ConvertsEveryFormatToTheOutput) {
  struct Case {
    const char* what;
    PcmFormat format;
    int32_t stored;    // the sample value in the file
    int32_t expected;  // the same loudness in signed 16 bits
  };
  const Case cases[] = {
      {"8-bit mono, 11,025 Hz", soundtest::Pcm(1, 11025, 8), 192, 16384},
      {"16-bit stereo, 48,000 Hz", soundtest::Pcm(2, 48000, 16), -8000, -8000},
      {"16-bit mono, 22,050 Hz", soundtest::Pcm(1, 22050, 16), 12000, 12000},
  };
  constexpr double kSeconds = 0.25;
  int index = 0;
  for (const Case& c : cases) {
    UseOutput("out" + std::to_string(index++) + ".raw");
    auto device = OpenDisk();
    ASSERT_NE(device, nullptr);
    const double outSamplesPerSecond = device->OutputRate() * device->OutputChannels();
    auto buffer = Filled(*device, c.format, Constant(c.format, kSeconds, c.stored));
    ASSERT_NE(buffer, nullptr);
    buffer->Play();
    EXPECT_TRUE(WaitUntil([&] { return !buffer->IsPlaying(); }, std::chrono::seconds(5)));
    buffer.reset();
    device.reset();

    std::vector<int16_t> loud;
    for (int16_t s : Output()) {
      if (std::abs(int32_t{s}) >= std::abs(c.expected) / 2) loud.push_back(s);
    }
    ASSERT_FALSE(loud.empty()) << c.what;
    std::nth_element(loud.begin(), loud.begin() + loud.size() / 2, loud.end());
    EXPECT_NEAR(loud[loud.size() / 2], c.expected, std::abs(c.expected) / 50) << c.what;
    // As long at the output's rate as at the buffer's own.
    EXPECT_NEAR(static_cast<double>(loud.size()), kSeconds * outSamplesPerSecond,
                0.1 * kSeconds * outSamplesPerSecond)
        << c.what;
  }
}

TEST_F(DiskAudioTest, PlaysFromTheSetPositionAndFromTheStartAfterTheEnd) {
  auto device = OpenDisk();
  ASSERT_NE(device, nullptr);
  const PcmFormat f = soundtest::Pcm(1, 22050, 16);
  const Bytes bytes = Constant(f, 0.4, 10000);
  auto buffer = Filled(*device, f, bytes);
  ASSERT_NE(buffer, nullptr);

  buffer->SetPosition(static_cast<uint32_t>(bytes.size() / 2));  // the second half only
  buffer->Play();
  EXPECT_TRUE(WaitUntil([&] { return !buffer->IsPlaying(); }, std::chrono::seconds(5)));
  buffer->Play();  // a finished buffer is back at its start: the whole sound
  EXPECT_TRUE(buffer->IsPlaying());
  EXPECT_TRUE(WaitUntil([&] { return !buffer->IsPlaying(); }, std::chrono::seconds(5)));
  const double outSamplesPerSecond = device->OutputRate() * device->OutputChannels();
  buffer.reset();
  device.reset();

  // 0.2 s, then 0.4 s.
  EXPECT_NEAR(static_cast<double>(CountLoud(Output(), 5000)), 0.6 * outSamplesPerSecond,
              0.06 * outSamplesPerSecond);
}

TEST(SdlAudioDevice, OpeningWithoutAUsableDriverFailsAndTheGameStaysSilent) {
  const auto dir = soundtest::FreshFolder("no_driver");
  soundtest::WriteText(dir / "SndTable.dat", "click.wav\r\n");
  ::setenv("SDL_AUDIODRIVER", "brassmoor-no-such-driver", 1);

  platform::AudioDeviceOpening opening = platform::SdlAudioDevice::Open();
  EXPECT_EQ(opening.device, nullptr);
  EXPECT_EQ(opening.code, platform::kAudioNoDriver);
  EXPECT_FALSE(opening.detail.empty());

  DXSound sound(platform::SdlAudioDevice::Open, (dir / "SndTable.dat").string(), false,
                dir / "error.log");
  EXPECT_FALSE(sound.Ready());
  sound.Play(0);
  const std::string log = soundtest::ReadText(dir / "error.log");
  EXPECT_NE(log.find(" | Failed to Create DirectSound Interface. CODE: -2005401480\r\n"),
            std::string::npos)
      << log;

  ::unsetenv("SDL_AUDIODRIVER");
  fs::remove_all(dir);
}

}  // namespace
