/*
 * A mutex-guarded queue of password jobs feeds up to two jthreads, which Submit starts only as
 * queued plus running jobs outnumber them. Each thread takes a job, runs it with the lock
 * released, and appends its outcome to done_ for Collect. The destructor empties the queue before
 * stopping the threads.
 */
#include "shell/LoginWorkerU.h"

#include <exception>
#include <utility>

TLoginWorker::~TLoginWorker() {
  {
    std::lock_guard lock(mutex_);
    jobs_.clear();
  }
  for (std::jthread& thread : threads_) thread.request_stop();
  wake_.notify_all();
  // The jthreads join as they go.
}

void TLoginWorker::Submit(uint64_t ticket, TWork work) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(Job{ticket, std::move(work)});
    // First Submit: 0 threads and 1 job start a thread. A second Submit while the first job runs
    // has 1 queued plus 1 running, more than 1 thread, so it starts the second.
    if (threads_.size() < kThreads && threads_.size() < jobs_.size() + running_) {
      threads_.emplace_back([this](std::stop_token stop) { Run(stop); });
    }
  }
  wake_.notify_one();
}

void TLoginWorker::Run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    // Returns false only when a stop is requested with the queue empty, which ends the thread.
    if (!wake_.wait(lock, stop, [this] { return !jobs_.empty(); })) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    ++running_;
    lock.unlock();
    TLoginOutcome outcome;
    try {
      outcome = job.work();
    } catch (const std::exception& error) {
      // A throwing job still yields an outcome carrying its ticket and the error text, so every
      // submitted ticket gets an answer.
      outcome = TLoginOutcome{};
      outcome.Error = error.what();
    }
    outcome.Ticket = job.ticket;
    lock.lock();
    --running_;
    done_.push_back(std::move(outcome));
    idle_.notify_all();
  }
}

std::vector<TLoginOutcome> TLoginWorker::Collect() {
  std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

void TLoginWorker::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

size_t TLoginWorker::Pending() const {
  std::lock_guard lock(mutex_);
  return jobs_.size() + running_ + done_.size();
}
