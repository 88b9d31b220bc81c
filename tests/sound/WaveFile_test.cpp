// Tests of the RIFF/WAVE reader on good files and on damaged ones.
#include "sound/WaveFile.h"

#include <gtest/gtest.h>

#include <random>

#include "sound/WaveBuilder.h"

namespace {

using soundtest::Bytes;
using soundtest::FormatRecord;
using soundtest::Pcm;
using soundtest::Riff;

// Eight bytes, an even count, so the data chunk needs no pad byte.
const Bytes kSamples = {1, 2, 3, 4, 5, 6, 7, 8};

// Compares all six fields of the format record one by one.
bool SameFormat(const platform::PcmFormat& a, const platform::PcmFormat& b) {
  return a.formatTag == b.formatTag && a.channels == b.channels &&
         a.samplesPerSecond == b.samplesPerSecond && a.avgBytesPerSecond == b.avgBytesPerSecond &&
         a.blockAlign == b.blockAlign && a.bitsPerSample == b.bitsPerSample;
}

// Each good file must be accepted with the expected format. The returned data must equal the
// expected bytes, copied out through its begin and end.
TEST(ReadWaveChunks, FindsFormatAndSamplesInGoodFiles) {
  const platform::PcmFormat mono16 = Pcm(1, 22050, 16);
  const platform::PcmFormat stereo8 = Pcm(2, 11025, 8);
  struct Case {
    const char* what;
    Bytes file;
    platform::PcmFormat format;
    Bytes data;
  };
  const Case cases[] = {
      {"plain 16-byte record", soundtest::PcmWave(mono16, kSamples), mono16, kSamples},
      {"8-bit stereo", soundtest::PcmWave(stereo8, kSamples), stereo8, kSamples},
      {"18-byte record with its size field",
       Riff("WAVE", {{"fmt ", FormatRecord(mono16, 18)}, {"data", kSamples}}), mono16, kSamples},
      {"odd-sized chunks before and between are skipped with their pad byte",
       Riff("WAVE", {{"LIST", {9, 9, 9}},
                     {"fmt ", FormatRecord(mono16)},
                     {"fact", {7}},
                     {"data", {1, 2, 3}}}),
       mono16,
       {1, 2, 3}},
      {"a data chunk claiming more than the file holds gives what is there",
       Riff("WAVE", {{"fmt ", FormatRecord(mono16)}, {"data", kSamples, 0xFFFF'FFF0}}), mono16,
       kSamples},
      {"a RIFF size beyond the file is cut to the file",
       Riff("WAVE", {{"fmt ", FormatRecord(mono16)}, {"data", kSamples}}, 0xFFFF'FFFF), mono16,
       kSamples},
      {"an empty data chunk",
       Riff("WAVE", {{"fmt ", FormatRecord(mono16)}, {"data", {}}}),
       mono16,
       {}},
  };
  for (const Case& c : cases) {
    WaveChunks wave;
    ASSERT_TRUE(ReadWaveChunks(c.file, wave)) << c.what;
    EXPECT_TRUE(SameFormat(wave.format, c.format)) << c.what;
    EXPECT_EQ(Bytes(wave.data.begin(), wave.data.end()), c.data) << c.what;
  }
}

// A 14-byte record holds the tag, channels, rate, byte rate and block size (2+2+4+4+2 bytes) and
// stops before the bits. The block size is 1 channel * 16 / 8 = 2.
TEST(ReadWaveChunks, ShortFormatChunkLeavesMissingFieldsZero) {
  // A 14-byte record lacks the bits per sample; the device will refuse it.
  const Bytes file =
      Riff("WAVE", {{"fmt ", FormatRecord(Pcm(1, 22050, 16), 14)}, {"data", kSamples}});
  WaveChunks wave;
  ASSERT_TRUE(ReadWaveChunks(file, wave));
  EXPECT_EQ(wave.format.samplesPerSecond, 22050u);
  EXPECT_EQ(wave.format.blockAlign, 2u);
  EXPECT_EQ(wave.format.bitsPerSample, 0u);
}

TEST(ReadWaveChunks, RefusesDamagedFiles) {
  const platform::PcmFormat f = Pcm(1, 22050, 16);
  // In this file the RIFF header with its form type is 12 bytes and the fmt chunk adds 8 + 16,
  // ending at byte 36. So the cuts at 10, 30 and 36 fall inside the header, inside the record and
  // just before the data chunk.
  const Bytes good = soundtest::PcmWave(f, kSamples);
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"empty file", {}},
      {"cut inside the RIFF header", Bytes(good.begin(), good.begin() + 10)},
      {"cut inside the fmt record", Bytes(good.begin(), good.begin() + 30)},
      {"cut before the data chunk", Bytes(good.begin(), good.begin() + 36)},
      {"not a RIFF file", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
      {"form type other than WAVE", Riff("AVI ", {{"fmt ", FormatRecord(f)}, {"data", kSamples}})},
      {"no fmt chunk", Riff("WAVE", {{"data", kSamples}})},
      {"no data chunk", Riff("WAVE", {{"fmt ", FormatRecord(f)}})},
      {"data only before fmt", Riff("WAVE", {{"data", kSamples}, {"fmt ", FormatRecord(f)}})},
      {"fmt longer than the 18-byte record (extensible format)",
       Riff("WAVE", {{"fmt ", FormatRecord(f, 40)}, {"data", kSamples}})},
      {"fmt claiming 18 bytes where the file ends after 16",
       Riff("WAVE", {{"fmt ", FormatRecord(f), 18}})},
      {"a chunk size that jumps past the end hides the data",
       Riff("WAVE",
            {{"fmt ", FormatRecord(f)}, {"junk", {1, 2}, 0xFFFF'FFFE}, {"data", kSamples}})},
      {"a RIFF size too small to hold fmt",
       Riff("WAVE", {{"fmt ", FormatRecord(f)}, {"data", kSamples}}, 8)},
  };
  for (const Case& c : cases) {
    WaveChunks wave;
    EXPECT_FALSE(ReadWaveChunks(c.file, wave)) << c.what;
  }
}

// Every prefix and many random corruptions of a good file: the reader may
// refuse them but must never read outside the bytes it was given (the
// sanitizers watch), and any data it returns lies inside them.
TEST(ReadWaveChunks, NeverLeavesTheFileOnCutOrCorruptInput) {
  const Bytes good = Riff("WAVE", {{"LIST", {1, 2, 3}},
                                   {"fmt ", FormatRecord(Pcm(2, 44100, 16), 18)},
                                   {"data", Bytes(64, 0x55)}});
  // Empty data may point anywhere. Any other data must start and end within the given file's
  // bytes.
  auto inside = [](const Bytes& file, const WaveChunks& wave) {
    return wave.data.empty() || (wave.data.data() >= file.data() &&
                                 wave.data.data() + wave.data.size() <= file.data() + file.size());
  };
  // Every length from zero to the whole file, inclusive.
  for (size_t n = 0; n <= good.size(); ++n) {
    // Exactly on the heap, so one byte too far is caught.
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    WaveChunks wave;
    if (ReadWaveChunks(cut, wave)) {
      EXPECT_TRUE(inside(cut, wave)) << n;
    }
  }
  // A fixed seed makes each round repeatable, so a failure's round number is enough to rerun it.
  std::mt19937 random(42);
  for (int round = 0; round < 5000; ++round) {
    Bytes bad = good;
    // Overwrites one to four random bytes, then cuts the file to a random length from zero to its
    // full size.
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) bad[random() % bad.size()] = static_cast<uint8_t>(random());
    bad.resize(random() % (bad.size() + 1));
    WaveChunks wave;
    if (ReadWaveChunks(bad, wave)) {
      EXPECT_TRUE(inside(bad, wave)) << round;
    }
  }
}

}  // namespace
