// The sound system: DXSound owns the output device and the manager;
// TSoundManager owns the sound table, loads each WAV on its first use and
// keeps a ring of ten extra buffers so a sound can overlap itself.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioDevice.h"

// One line of the sound table.
struct TSndCont {
  std::string Path;                               // the table's folder + the line
  std::unique_ptr<platform::AudioBuffer> Buffer;  // the main buffer, once loaded
  bool Loaded = false;
};

inline constexpr size_t kSoundRingSize = 10;

class TSoundManager {
 public:
  // Reads the table (throws std::runtime_error when it cannot be read); no
  // WAV file is opened yet. Failures go to the log at errorLog.
  TSoundManager(const std::string& tablePath, platform::AudioDevice& device,
                std::filesystem::path errorLog);
  ~TSoundManager();
  TSoundManager(const TSoundManager&) = delete;
  TSoundManager& operator=(const TSoundManager&) = delete;

  // A buffer ready to play from its start, or null (unknown index, a file
  // that cannot be loaded, or the ring slot still busy).
  platform::AudioBuffer* GetBuffer(uint32_t index);
  // A new buffer holding the file's samples, or null.
  std::unique_ptr<platform::AudioBuffer> LoadWave(const std::string& path);

  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
  const TSndCont& Entry(uint32_t index) const { return entries_.at(index); }
  uint8_t RingPosition() const { return ringPosition_; }
  const platform::AudioBuffer* RingSlot(size_t slot) const { return ring_.at(slot).get(); }

 private:
  platform::AudioBuffer* FromRing(TSndCont& entry);
  void Log(const std::string& message) const;

  platform::AudioDevice& device_;
  std::filesystem::path errorLog_;
  std::vector<TSndCont> entries_;
  std::array<std::unique_ptr<platform::AudioBuffer>, kSoundRingSize> ring_;
  uint8_t ringPosition_ = 0;
};

class DXSound {
 public:
  // Silent without a device: with noSound the device is never opened; a
  // failed opening is logged. Throws std::runtime_error when sound is on and
  // the table cannot be read.
  DXSound(const platform::AudioDeviceFactory& openDevice, const std::string& tablePath,
          bool noSound, std::filesystem::path errorLog = "error.log");
  ~DXSound();
  DXSound(const DXSound&) = delete;
  DXSound& operator=(const DXSound&) = delete;

  // Starts the sound once from its beginning; ignored when not ready.
  void Play(uint32_t index);

  bool Ready() const { return ready_; }
  TSoundManager* Manager() { return manager_.get(); }

 private:
  std::unique_ptr<platform::AudioDevice> device_;
  std::unique_ptr<TSoundManager> manager_;  // released before the device
  bool ready_ = false;
};

// Appends one line to the error log. A log that cannot be written loses the
// line: a missing sound must never end the game.
void LogSoundFailure(const std::filesystem::path& errorLog, const std::string& message);
