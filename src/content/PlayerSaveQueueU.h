// Player files written on a helper thread, so that a step of the world never
// waits for the disk. Writes are done in the order they were handed over; a
// write not yet begun is replaced by a newer one for the same file, so the
// queue never holds more than one write per file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TPlayerSaveQueue {
 public:
  TPlayerSaveQueue();
  // Finishes every write handed over, then stops the helper.
  ~TPlayerSaveQueue();
  TPlayerSaveQueue(const TPlayerSaveQueue&) = delete;
  TPlayerSaveQueue& operator=(const TPlayerSaveQueue&) = delete;

  // Hands over the bytes of one player file.
  void Write(std::filesystem::path path, std::vector<uint8_t> bytes);
  // Waits until every write handed over so far is done or has failed.
  void Finish();
  // The failures since the last call, one line each.
  std::vector<std::string> TakeErrors();

 private:
  struct Job {
    std::filesystem::path path;
    std::vector<uint8_t> bytes;
  };

  static constexpr size_t kMaxErrors = 64;

  void Work(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable done_;
  std::deque<Job> jobs_;
  bool writing_ = false;
  std::vector<std::string> errors_;
  // Last: the helper is stopped and joined before anything it uses goes.
  std::jthread worker_;
};
