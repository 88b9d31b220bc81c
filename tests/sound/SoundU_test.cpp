// Tests of the sound manager and DXSound over a recording audio device: the
// table, lazy loading, the overlap ring, the error log lines and -nosound.
#include "sound/SoundU.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <stdexcept>

#include "platform/headless/RecordingAudioDevice.h"
#include "sound/WaveBuilder.h"

namespace {

namespace fs = std::filesystem;
using platform::RecordingAudioDevice;
using soundtest::Bytes;
using Lines = std::vector<std::string>;

const platform::PcmFormat kClickFormat = soundtest::Pcm(1, 22050, 16);
const Bytes kClickSamples = soundtest::Samples16({0, 12000, -12000, 6000, -6000, 0});

// The messages of a log, without their stamps; empty when there is no log.
Lines LogMessages(const fs::path& log) {
  // Splits the log at each CR LF and keeps what follows the first " | " on each line, so "stamp |
  // Failed to load Sound: x" gives "Failed to load Sound: x". A line without " | " is kept whole.
  // A final CR LF adds no empty entry, because start then equals the text size and the loop ends.
  Lines messages;
  const std::string text = soundtest::ReadText(log);
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    const std::string line = text.substr(start, end - start);
    const size_t bar = line.find(" | ");
    messages.push_back(bar == std::string::npos ? line : line.substr(bar + 3));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return messages;
}

// Wraps a working device in an opening whose other fields keep their defaults, the way a factory
// reports success.
platform::AudioDeviceOpening Opened(std::unique_ptr<platform::AudioDevice> device) {
  platform::AudioDeviceOpening opening;
  opening.device = std::move(device);
  return opening;
}

// Each test gets its own folder named after the test, removed in TearDown. The log path points
// into that folder but nothing creates the file, so fs::exists(log_) is true only once something
// has been logged.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = soundtest::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    log_ = dir_ / "error.log";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the table text byte for byte, with no line ends added, and returns its path for the
  // manager to read.
  std::string Table(const std::string& text) {
    soundtest::WriteText(dir_ / "SndTable.dat", text);
    return (dir_ / "SndTable.dat").string();
  }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  // Writes a well-formed mono 22050 Hz 16-bit WAV whose data chunk is the six samples, twelve
  // bytes.
  void Click(const std::string& name = "click.wav") {
    soundtest::WriteFile(dir_ / name, soundtest::PcmWave(kClickFormat, kClickSamples));
  }

  fs::path dir_;
  fs::path log_;
};

using SoundManagerTest = SoundTest;

// Four lines, one with spaces, one empty and one in a subfolder, must give four entries joined to
// the table's folder. Building the manager must not create a buffer or touch the missing file.
TEST_F(SoundManagerTest, CreationReadsEveryLineUnchangedAndOpensNoWav) {
  Click();
  RecordingAudioDevice device;
  TSoundManager manager(Table("click.wav\r\n missing.wav \r\n\r\nsub/x.wav"), device, log_);

  ASSERT_EQ(manager.Count(), 4u);
  EXPECT_EQ(manager.Entry(0).Path, PathOf("click.wav"));
  EXPECT_EQ(manager.Entry(1).Path, PathOf(" missing.wav "));  // spaces kept
  EXPECT_EQ(manager.Entry(2).Path, dir_.string() + "/");      // an empty line is the folder
  EXPECT_EQ(manager.Entry(3).Path, PathOf("sub/x.wav"));
  for (uint32_t i = 0; i < manager.Count(); ++i) {
    EXPECT_FALSE(manager.Entry(i).Loaded);
    EXPECT_EQ(manager.Entry(i).Buffer, nullptr);
  }
  EXPECT_EQ(manager.RingPosition(), 0u);
  EXPECT_TRUE(device.Buffers().empty());
  EXPECT_FALSE(fs::exists(log_));  // the missing file is not noticed yet
}

// The recording device lists every buffer it made and every position set on it. The first load
// sets no position. The second request, after playback ends, rewinds the same buffer to 0 instead
// of loading again.
TEST_F(SoundManagerTest, FirstUseLoadsOnceThenRestartsTheMainBuffer) {
  Click();
  RecordingAudioDevice device;
  TSoundManager manager(Table("click.wav"), device, log_);

  platform::AudioBuffer* first = manager.GetBuffer(0);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(device.Buffers().size(), 1u);
  const auto& record = *device.Buffers()[0];
  EXPECT_EQ(record.format.samplesPerSecond, 22050u);
  EXPECT_EQ(record.format.bitsPerSample, 16u);
  EXPECT_EQ(record.bytes, kClickSamples);  // the whole data chunk, unconverted
  EXPECT_TRUE(manager.Entry(0).Loaded);
  EXPECT_TRUE(record.positions.empty());  // a new buffer starts at 0 anyway

  first->Play();
  device.FinishAll();
  // Not playing any more: the same buffer, rewound; no second load.
  EXPECT_EQ(manager.GetBuffer(0), first);
  EXPECT_EQ(record.positions, (std::vector<uint32_t>{0}));
  EXPECT_EQ(device.Buffers().size(), 1u);
  EXPECT_EQ(manager.RingPosition(), 0u);
}

TEST_F(SoundManagerTest, OverlapRingTakesSlotsInTurnAndStaysSilentWhenBusy) {
  Click();
  RecordingAudioDevice device;
  TSoundManager manager(Table("click.wav"), device, log_);
  manager.GetBuffer(0)->Play();

  // While the main buffer plays, each request advances first: slots 1..9, then 0.
  for (size_t k = 1; k <= kSoundRingSize; ++k) {
    platform::AudioBuffer* copy = manager.GetBuffer(0);
    const size_t slot = k % kSoundRingSize;
    ASSERT_NE(copy, nullptr) << k;
    EXPECT_EQ(manager.RingPosition(), slot);
    EXPECT_EQ(manager.RingSlot(slot), copy);
    ASSERT_EQ(device.Buffers().size(), k + 1);  // loaded afresh from disk
    EXPECT_EQ(device.Buffers()[k]->bytes, kClickSamples);
    copy->Play();
  }

  // Every slot busy: the request is silent and the position stays.
  EXPECT_EQ(manager.GetBuffer(0), nullptr);
  EXPECT_EQ(manager.RingPosition(), 0u);
  EXPECT_EQ(device.Buffers().size(), kSoundRingSize + 1);

  // Slot 1's copy (the second buffer made) has ended: it is replaced.
  device.Buffers()[1]->playing = false;
  platform::AudioBuffer* fresh = manager.GetBuffer(0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(manager.RingPosition(), 1u);
  EXPECT_EQ(manager.RingSlot(1), fresh);
  EXPECT_TRUE(device.Buffers()[1]->released);
  EXPECT_EQ(device.Buffers().size(), kSoundRingSize + 2);
  EXPECT_FALSE(fs::exists(log_));
}

// Entry 0 stays unloaded after a failure, so each request tries the file again and adds one more
// log line.
TEST_F(SoundManagerTest, MissingWavIsLoggedWithItsPathOnEveryAttempt) {
  RecordingAudioDevice device;
  TSoundManager manager(Table("missing.wav"), device, log_);
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(manager.GetBuffer(0), nullptr);
    EXPECT_FALSE(manager.Entry(0).Loaded);
  }
  const std::string message = "Failed to load Sound: " + PathOf("missing.wav");
  EXPECT_EQ(LogMessages(log_), (Lines{message, message, message}));
  // The first 45 characters cover the date and time stamp, the " | " separator and the start of
  // the message.
  EXPECT_TRUE(
      std::regex_match(soundtest::ReadText(log_).substr(0, 45),
                       std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| Failed to load.*)")));
  EXPECT_TRUE(device.Buffers().empty());
}

// The ring position advances before the copy is loaded. A failed load therefore still moves the
// position to slot 1 and leaves that slot empty.
TEST_F(SoundManagerTest, WavGoneBeforeAnOverlapIsLoggedAndLeavesTheSlotEmpty) {
  Click();
  RecordingAudioDevice device;
  TSoundManager manager(Table("click.wav"), device, log_);
  manager.GetBuffer(0)->Play();
  fs::remove(dir_ / "click.wav");

  EXPECT_EQ(manager.GetBuffer(0), nullptr);
  EXPECT_EQ(manager.RingPosition(), 1u);
  EXPECT_EQ(manager.RingSlot(1), nullptr);
  EXPECT_EQ(LogMessages(log_), Lines{"Failed to load Sound: " + PathOf("click.wav")});
}

// A file with a fmt chunk and no data chunk cannot be read. That failure is silent, so neither a
// buffer nor a log line appears. Loaded stays false, so the file is read again once it is mended.
TEST_F(SoundManagerTest, UnreadableWavIsSilentWithoutLogAndTriedAgain) {
  soundtest::WriteFile(dir_ / "click.wav",
                       soundtest::Riff("WAVE", {{"fmt ", soundtest::FormatRecord(kClickFormat)}}));
  RecordingAudioDevice device;
  TSoundManager manager(Table("click.wav"), device, log_);
  EXPECT_EQ(manager.GetBuffer(0), nullptr);
  EXPECT_FALSE(manager.Entry(0).Loaded);
  EXPECT_TRUE(device.Buffers().empty());
  EXPECT_FALSE(fs::exists(log_));

  Click();  // mended on disk: the next request loads it
  EXPECT_NE(manager.GetBuffer(0), nullptr);
  EXPECT_TRUE(manager.Entry(0).Loaded);
}

// Each case builds a WAV the device should refuse, or makes the device fail on purpose through
// createFailure or lockFailure, where zero means no forced failure. The expected log line names
// the failing step and its code.
TEST_F(SoundManagerTest, DeviceRefusalsAreLoggedWithTheirCodeAndFile) {
  using soundtest::Pcm;
  platform::PcmFormat floatFormat = Pcm(1, 22050, 32);
  floatFormat.formatTag = 3;
  // Mono 16-bit needs a block of 2 bytes, so 4 does not match the channels and bits.
  platform::PcmFormat badBlock = kClickFormat;
  badBlock.blockAlign = 4;
  struct Case {
    const char* what;
    platform::PcmFormat format;
    Bytes samples;
    int32_t createFailure;
    int32_t lockFailure;
    std::string message;  // before " for File: " + path
  };
  const Case cases[] = {
      {"not PCM", floatFormat, Bytes(8, 0), 0, 0,
       "Failed to Create DirectSound Buffer. CODE: -2005401500"},
      {"no samples",
       kClickFormat,
       {},
       0,
       0,
       "Failed to Create DirectSound Buffer. CODE: -2147024809"},
      {"block size not matching the channels and bits", badBlock, kClickSamples, 0, 0,
       "Failed to Create DirectSound Buffer. CODE: -2147024809"},
      {"device out of memory", kClickFormat, kClickSamples, platform::kAudioOutOfMemory, 0,
       "Failed to Create DirectSound Buffer. CODE: -2147024882"},
      {"lock refused", kClickFormat, kClickSamples, 0, platform::kAudioInvalidCall,
       "Failed to copy to DirectSoundBuffer. CODE: -2005401550"},
  };
  const std::string table = Table("sound.wav");
  // A fresh device and an emptied log for each case make the single expected line belong to that
  // case alone. Every buffer the device made must be released, even when the copy into it failed.
  for (const Case& c : cases) {
    soundtest::WriteFile(dir_ / "sound.wav", soundtest::PcmWave(c.format, c.samples));
    fs::remove(log_);
    RecordingAudioDevice device;
    device.createFailure = c.createFailure;
    device.lockFailure = c.lockFailure;
    TSoundManager manager(table, device, log_);

    EXPECT_EQ(manager.GetBuffer(0), nullptr) << c.what;
    EXPECT_FALSE(manager.Entry(0).Loaded) << c.what;
    EXPECT_EQ(LogMessages(log_), Lines{c.message + " for File: " + PathOf("sound.wav")}) << c.what;
    for (const auto& record : device.Buffers()) EXPECT_TRUE(record->released) << c.what;
  }
}

// An empty table, an index one past the end and the largest index all give null. No buffer is made
// and nothing is logged, even though both managers share one device.
TEST_F(SoundManagerTest, UnknownIndexesAndAnEmptyTableGiveNothing) {
  Click();
  RecordingAudioDevice device;
  TSoundManager empty(Table(""), device, log_);
  EXPECT_EQ(empty.Count(), 0u);
  EXPECT_EQ(empty.GetBuffer(0), nullptr);

  TSoundManager one(Table("click.wav"), device, log_);
  EXPECT_EQ(one.GetBuffer(1), nullptr);
  EXPECT_EQ(one.GetBuffer(std::numeric_limits<uint32_t>::max()), nullptr);
  EXPECT_TRUE(device.Buffers().empty());
  EXPECT_FALSE(fs::exists(log_));
}

using DXSoundTest = SoundTest;

// With the no-sound flag the factory is never called and the missing table raises nothing. Play on
// the silent object does nothing.
TEST_F(DXSoundTest, NoSoundOpensNothingReadsNothingAndLogsNothing) {
  int openings = 0;
  const platform::AudioDeviceFactory factory = [&openings] {
    ++openings;
    return Opened(std::make_unique<RecordingAudioDevice>());
  };
  DXSound sound(factory, PathOf("NoTable.dat"), true, log_);
  EXPECT_FALSE(sound.Ready());
  EXPECT_EQ(sound.Manager(), nullptr);
  sound.Play(0);
  EXPECT_EQ(openings, 0);
  EXPECT_FALSE(fs::exists(log_));
}

// When the device cannot be opened, its code is logged and the missing table is not read, so the
// constructor does not throw.
TEST_F(DXSoundTest, FailedOpeningIsLoggedWithItsCodeAndLeavesTheGameSilent) {
  const platform::AudioDeviceFactory factory = [] {
    return platform::AudioDeviceOpening{nullptr, platform::kAudioNoDriver, "no device"};
  };
  DXSound sound(factory, PathOf("NoTable.dat"), false, log_);  // the table is not needed
  EXPECT_FALSE(sound.Ready());
  sound.Play(0);
  EXPECT_EQ(LogMessages(log_), Lines{"Failed to Create DirectSound Interface. CODE: -2005401480"});
}

// Once a device opens, the table must be readable, and a missing one raises from the constructor.
TEST_F(DXSoundTest, UnreadableTableRaisesWhenSoundIsOn) {
  const platform::AudioDeviceFactory factory = [] {
    return Opened(std::make_unique<RecordingAudioDevice>());
  };
  EXPECT_THROW(DXSound(factory, PathOf("NoTable.dat"), false, log_), std::runtime_error);
}

TEST_F(DXSoundTest, PlayStartsTheSoundAndOverlapsThroughTheRing) {
  Click();
  RecordingAudioDevice* device = nullptr;
  // The factory hands ownership of the device to DXSound, so the test keeps a raw pointer to
  // inspect what the device recorded.
  const platform::AudioDeviceFactory factory = [&device] {
    auto made = std::make_unique<RecordingAudioDevice>();
    device = made.get();
    return Opened(std::move(made));
  };
  auto sound = std::make_unique<DXSound>(factory, Table("click.wav"), false, log_);
  ASSERT_TRUE(sound->Ready());
  ASSERT_NE(device, nullptr);

  sound->Play(0);
  ASSERT_EQ(device->Buffers().size(), 1u);
  EXPECT_EQ(device->Buffers()[0]->plays, 1);

  sound->Play(0);  // the first still plays: the copy in ring slot 1 is heard
  ASSERT_EQ(device->Buffers().size(), 2u);
  EXPECT_EQ(sound->Manager()->RingPosition(), 1u);
  EXPECT_EQ(device->Buffers()[1]->plays, 1);

  sound->Play(7);  // no such sound
  EXPECT_EQ(device->Buffers().size(), 2u);

  device->FinishAll();
  sound->Play(0);  // the main buffer again, from its start
  EXPECT_EQ(device->Buffers()[0]->plays, 2);
  EXPECT_EQ(device->Buffers()[0]->positions, (std::vector<uint32_t>{0}));

  // Copies the list of buffer records before the DXSound is destroyed, so their release flags can
  // still be checked afterwards.
  const auto records = device->Buffers();
  sound.reset();
  for (const auto& record : records) EXPECT_TRUE(record->released);
  EXPECT_FALSE(fs::exists(log_));
}

// Reads the table shipped in the data folder, which must hold exactly one entry, the click, as
// sound 0.
TEST(ShippedContent, ClickIsSoundZeroAndLoads) {
  const std::string table = std::string(BRASSMOOR_DATA_DIR) + "/SFX/SndTable.dat";
  const fs::path log = soundtest::FreshFolder("shipped") / "error.log";
  RecordingAudioDevice device;
  TSoundManager manager(table, device, log);
  ASSERT_EQ(manager.Count(), 1u);
  EXPECT_EQ(manager.Entry(0).Path, std::string(BRASSMOOR_DATA_DIR) + "/SFX/click.wav");
  ASSERT_NE(manager.GetBuffer(0), nullptr);
  const auto& click = *device.Buffers()[0];
  EXPECT_EQ(click.format.channels, 1u);
  EXPECT_EQ(click.format.samplesPerSecond, 22050u);
  EXPECT_EQ(click.format.bitsPerSample, 16u);
  // A short sound: a few dozen milliseconds.
  EXPECT_GT(click.bytes.size(), 200u);
  // 22050 * 2 / 10 is 4410 bytes, that is 100 ms of mono 16-bit sound. The lower bound of 200
  // bytes is 100 samples.
  EXPECT_LT(click.bytes.size(), 22050u * 2 / 10);
  EXPECT_FALSE(fs::exists(log));
  fs::remove_all(log.parent_path());
}

}  // namespace
