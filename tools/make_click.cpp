// Writes the game's click sound: 25 ms of a fast-decaying tone over noise,
// 16-bit mono PCM at 22,050 Hz, as a WAV file.
//   make_click <output.wav>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kSamples = kRate / 40;  // 25 ms

void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(out, static_cast<uint16_t>(v >> 16));
}

std::vector<int16_t> MakeClick() {
  // minstd_rand's sequence is fixed by the standard, so the file is the same
  // on every machine.
  std::minstd_rand noise(1910);
  std::vector<int16_t> samples(kSamples);
  for (uint32_t i = 0; i < kSamples; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double tone = std::sin(2.0 * std::numbers::pi * 1800.0 * t);
    const double hiss = static_cast<double>(noise()) / static_cast<double>(noise.max()) * 2.0 - 1.0;
    const double envelope = std::exp(-t / 0.004);  // down to about 2 % after 16 ms
    const double value = envelope * (0.55 * tone + 0.35 * hiss);
    samples[i] = static_cast<int16_t>(std::nearbyint(value * 32767.0));
  }
  return samples;
}

std::string WaveFile(const std::vector<int16_t>& samples) {
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  PutU32(out, 4 + (8 + 16) + (8 + dataBytes));
  out += "WAVEfmt ";
  PutU32(out, 16);
  PutU16(out, 1);          // PCM
  PutU16(out, 1);          // mono
  PutU32(out, kRate);      // frames per second
  PutU32(out, kRate * 2);  // bytes per second
  PutU16(out, 2);          // bytes per frame
  PutU16(out, 16);         // bits per sample
  out += "data";
  PutU32(out, dataBytes);
  for (int16_t s : samples) PutU16(out, static_cast<uint16_t>(s));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.wav>\n", argv[0]);
    return 2;
  }
  const std::string bytes = WaveFile(MakeClick());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
