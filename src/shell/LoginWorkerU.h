// Password work off the game thread: jobs run on at most two worker
// threads (started with the first job) and their outcomes wait until the
// game thread collects them, so a step or a network tick never waits for a
// hash.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "content/PlayerCredentialU.h"

struct TLoginOutcome {
  uint64_t Ticket = 0;
  bool Opens = false;  // the password opened the account (or made a new one)
  // The field to store: a new account's hash, or a plain field rewritten.
  std::optional<TPasswordField> NewField;
  std::string Error;  // the work raised; nothing else is set
};

class TLoginWorker {
 public:
  using TWork = std::function<TLoginOutcome()>;
  static constexpr size_t kThreads = 2;

  TLoginWorker() = default;
  // Waits for the jobs that are running; queued ones are dropped.
  ~TLoginWorker();
  TLoginWorker(const TLoginWorker&) = delete;
  TLoginWorker& operator=(const TLoginWorker&) = delete;

  // work runs on a worker thread and must touch nothing the game thread
  // uses; its outcome carries ticket.
  void Submit(uint64_t ticket, TWork work);
  // The outcomes finished since the last call, in the order they ended.
  std::vector<TLoginOutcome> Collect();
  // Blocks until every submitted job has ended (shutdown and tests).
  void WaitIdle();
  size_t Pending() const;

 private:
  struct Job {
    uint64_t ticket;
    TWork work;
  };
  void Run(std::stop_token stop);

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  std::vector<TLoginOutcome> done_;
  size_t running_ = 0;
  std::vector<std::jthread> threads_;
};
