/*
 * Player-file writes are queued and done one at a time by a single worker thread. Write merges a
 * new job into any pending one for the same path under mutex_, then wakes the worker. Work pops a
 * job, writes it with the lock released, keeps failure text in errors_ up to kMaxErrors, and
 * signals done_ whenever the list empties. Finish waits until the list is empty and writing_ is
 * false. The destructor calls Finish before request_stop, so every handed-over write ends before
 * the worker exits.
 */
#include "content/PlayerSaveQueueU.h"

#include <exception>
#include <utility>

#include "content/PlayerFilesU.h"

TPlayerSaveQueue::TPlayerSaveQueue()
    : worker_([this](std::stop_token stop) { Work(std::move(stop)); }) {}

TPlayerSaveQueue::~TPlayerSaveQueue() {
  Finish();
  worker_.request_stop();
}

void TPlayerSaveQueue::Write(std::filesystem::path path, std::vector<uint8_t> bytes) {
  {
    std::lock_guard lock(mutex_);
    bool replaced = false;
    for (Job& job : jobs_) {
      if (job.path == path) {
        job.bytes = std::move(bytes);
        replaced = true;
        break;
      }
    }
    if (!replaced) jobs_.push_back(Job{std::move(path), std::move(bytes)});
  }
  wake_.notify_one();
}

void TPlayerSaveQueue::Finish() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return jobs_.empty() && !writing_; });
}

std::vector<std::string> TPlayerSaveQueue::TakeErrors() {
  std::lock_guard lock(mutex_);
  return std::exchange(errors_, {});
}

void TPlayerSaveQueue::Work(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, stop, [this] { return !jobs_.empty(); });
    // The wait returns with an empty list only when a stop was requested.
    if (jobs_.empty()) return;  // stopped with nothing left to write
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // writing_ covers the unlocked write. Without it, Finish could return while the last popped
    // job is still being written.
    writing_ = true;
    lock.unlock();
    std::string error;
    try {
      WritePlayerFileBytes(job.path, job.bytes);
    } catch (const std::exception& failure) {
      error = "Player file " + job.path.string() + " not saved: " + failure.what();
    }
    lock.lock();
    writing_ = false;
    // A disk that keeps failing must not make the list grow without end.
    if (!error.empty() && errors_.size() < kMaxErrors) errors_.push_back(std::move(error));
    if (jobs_.empty()) done_.notify_all();
  }
}
