// Helpers the content tests share: a scratch folder per test, whole-file
// reads and writes, a progress screen that keeps what it was shown, and a
// clock that moves on by itself.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "content/ContentFilesU.h"
#include "content/ProgressScreenU.h"
#include "platform/Clock.h"

namespace content_test {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    path_ = fs::temp_directory_path() /
            ("brassmoor_content_" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(path_ / "Maps");
    fs::create_directories(path_ / "Players");
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& Path() const { return path_; }
  fs::path Maps() const { return path_ / "Maps"; }
  fs::path Players() const { return path_ / "Players"; }

 private:
  fs::path path_;
};

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The files in a folder, by name.
inline std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The scratch files a process has in the temporary folder.
inline std::vector<fs::path> ScratchFilesOf(long pid) {
  std::vector<fs::path> found;
  const std::string prefix = ScratchPrefix(pid);
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  }
  return found;
}
inline std::vector<fs::path> OwnScratchFiles() {
  return ScratchFilesOf(static_cast<long>(::getpid()));
}

// Keeps every screen it is asked to show.
class TRecordingProgressScreen final : public TProgressScreen {
 public:
  bool Ready() const override { return ready; }
  void Show(const std::vector<std::string>& lines) override { screens.push_back(lines); }

  bool ready = true;
  std::vector<std::vector<std::string>> screens;
};

// Every reading of the tick count is `stride` milliseconds after the one
// before, so each progress check finds its interval passed (or not).
class TSteppingClock final : public platform::Clock {
 public:
  explicit TSteppingClock(uint32_t strideMs) : stride_(strideMs) {}
  int64_t Frequency() const override { return 1000; }
  int64_t Now() const override { return now_; }
  uint32_t TickCountMs() const override {
    now_ += stride_;
    return static_cast<uint32_t>(now_);
  }

 private:
  uint32_t stride_;
  mutable int64_t now_ = 0;
};

}  // namespace content_test
