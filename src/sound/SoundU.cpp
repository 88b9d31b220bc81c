// Lazy loading of the sound table's WAV files into device buffers, the overlap
// ring, and the sound system's lines in the error log.
#include "sound/SoundU.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <new>
#include <system_error>
#include <utility>

#include "log/WriteLogU.h"
#include "sound/SoundTable.h"
#include "sound/WaveFile.h"

namespace {

// The whole file, or false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank meanwhile keeps what could be read.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return !in.bad();
}

}  // namespace

void LogSoundFailure(const std::filesystem::path& errorLog, const std::string& message) {
  try {
    WriteLogDateTime(errorLog, message);
  } catch (const std::exception&) {
  }
}

TSoundManager::TSoundManager(const std::string& tablePath, platform::AudioDevice& device,
                             std::filesystem::path errorLog)
    : device_(device), errorLog_(std::move(errorLog)) {
  const std::vector<std::string> lines = ReadTableLines(tablePath);
  const std::string folder = TableFolder(tablePath);
  entries_.resize(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) entries_[i].Path = folder + lines[i];
}

TSoundManager::~TSoundManager() = default;

void TSoundManager::Log(const std::string& message) const {
  LogSoundFailure(errorLog_, message);
}

platform::AudioBuffer* TSoundManager::GetBuffer(uint32_t index) {
  if (index >= entries_.size()) return nullptr;
  TSndCont& entry = entries_[index];
  if (!entry.Loaded) {
    entry.Buffer = LoadWave(entry.Path);
    entry.Loaded = entry.Buffer != nullptr;
    return entry.Buffer.get();
  }
  if (!entry.Buffer->IsPlaying()) {
    entry.Buffer->SetPosition(0);
    return entry.Buffer.get();
  }
  return FromRing(entry);
}

platform::AudioBuffer* TSoundManager::FromRing(TSndCont& entry) {
  // The position moves before the slot is used, so slot 0 comes last.
  ringPosition_ = static_cast<uint8_t>((ringPosition_ + 1) % kSoundRingSize);
  std::unique_ptr<platform::AudioBuffer>& slot = ring_[ringPosition_];
  if (slot && slot->IsPlaying()) {
    ringPosition_ = static_cast<uint8_t>((ringPosition_ + kSoundRingSize - 1) % kSoundRingSize);
    return nullptr;
  }
  // A fresh copy from disk each time keeps every buffer independent.
  slot.reset();
  slot = LoadWave(entry.Path);
  return slot.get();
}

std::unique_ptr<platform::AudioBuffer> TSoundManager::LoadWave(const std::string& path) {
  std::vector<uint8_t> file;
  if (!ReadWholeFile(path, file)) {
    Log("Failed to load Sound: " + path);
    return nullptr;
  }
  WaveChunks wave;
  if (!ReadWaveChunks(file, wave)) return nullptr;

  // Never larger than the file, so a lying size cannot ask for more.
  const auto length = static_cast<uint32_t>(wave.data.size());
  platform::CreatedAudioBuffer created = device_.CreateBuffer(wave.format, length);
  if (!created.buffer) {
    Log("Failed to Create DirectSound Buffer. CODE: " + std::to_string(created.code) +
        " for File: " + path);
    return nullptr;
  }
  std::span<uint8_t> region;
  const int32_t code = created.buffer->Lock(region);
  if (code != platform::kAudioOk) {
    Log("Failed to copy to DirectSoundBuffer. CODE: " + std::to_string(code) +
        " for File: " + path);
    return nullptr;
  }
  std::copy_n(wave.data.begin(), std::min(region.size(), wave.data.size()), region.begin());
  created.buffer->Unlock();
  return std::move(created.buffer);
}

DXSound::DXSound(const platform::AudioDeviceFactory& openDevice, const std::string& tablePath,
                 bool noSound, std::filesystem::path errorLog) {
  if (noSound) return;
  platform::AudioDeviceOpening opening;
  if (openDevice) {
    opening = openDevice();
  } else {
    opening.code = platform::kAudioNoDriver;
  }
  if (!opening.device) {
    const int32_t code =
        opening.code != platform::kAudioOk ? opening.code : platform::kAudioNoDriver;
    LogSoundFailure(errorLog,
                    "Failed to Create DirectSound Interface. CODE: " + std::to_string(code));
    return;
  }
  device_ = std::move(opening.device);
  manager_ = std::make_unique<TSoundManager>(tablePath, *device_, std::move(errorLog));
  ready_ = true;
}

DXSound::~DXSound() {
  manager_.reset();  // every buffer goes before the device
  device_.reset();
}

void DXSound::Play(uint32_t index) {
  if (!ready_) return;
  if (platform::AudioBuffer* buffer = manager_->GetBuffer(index)) buffer->Play();
}
