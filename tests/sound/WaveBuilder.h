// Builds WAV files byte by byte for the sound tests, with every size field
// open to lies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/AudioDevice.h"

namespace soundtest {

using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutU32(Bytes& out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(out, static_cast<uint16_t>(v >> 16));
}

inline void PutId(Bytes& out, const std::string& id) {
  out.insert(out.end(), id.begin(), id.end());
}

struct RawChunk {
  RawChunk(std::string chunkId, Bytes chunkBody, std::optional<uint32_t> stated = std::nullopt)
      : id(std::move(chunkId)), body(std::move(chunkBody)), statedSize(stated) {}
  std::string id;
  Bytes body;
  std::optional<uint32_t> statedSize;  // the size field, when it should lie
};

// The wave format record, cut or padded to `length` bytes (16 is the plain
// record, 18 adds the zero size field).
inline Bytes FormatRecord(const platform::PcmFormat& f, size_t length = 16) {
  Bytes r;
  PutU16(r, f.formatTag);
  PutU16(r, f.channels);
  PutU32(r, f.samplesPerSecond);
  PutU32(r, f.avgBytesPerSecond);
  PutU16(r, f.blockAlign);
  PutU16(r, f.bitsPerSample);
  r.resize(length, 0);
  return r;
}

// A RIFF file: the form type and the chunks in order, each followed by its pad
// byte when its body is odd.
inline Bytes Riff(const std::string& form, const std::vector<RawChunk>& chunks,
                  std::optional<uint32_t> statedRiffSize = std::nullopt) {
  Bytes inner;
  PutId(inner, form);
  for (const RawChunk& c : chunks) {
    PutId(inner, c.id);
    PutU32(inner, c.statedSize.value_or(static_cast<uint32_t>(c.body.size())));
    inner.insert(inner.end(), c.body.begin(), c.body.end());
    if (c.body.size() % 2 == 1) inner.push_back(0);
  }
  Bytes file;
  PutId(file, "RIFF");
  PutU32(file, statedRiffSize.value_or(static_cast<uint32_t>(inner.size())));
  file.insert(file.end(), inner.begin(), inner.end());
  return file;
}

inline platform::PcmFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  const auto block = static_cast<uint16_t>(channels * bits / 8);
  return {platform::kWaveFormatPcm, channels, rate, rate * block, block, bits};
}

// A well-formed PCM WAV file.
inline Bytes PcmWave(const platform::PcmFormat& f, const Bytes& samples) {
  return Riff("WAVE", {{"fmt ", FormatRecord(f)}, {"data", samples}});
}

// 16-bit little-endian samples as bytes.
inline Bytes Samples16(const std::vector<int16_t>& values) {
  Bytes out;
  for (int16_t v : values) PutU16(out, static_cast<uint16_t>(v));
  return out;
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh, empty folder for one test.
inline std::filesystem::path FreshFolder(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("brassmoor_sound_" + std::to_string(::getpid()) + "_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace soundtest
