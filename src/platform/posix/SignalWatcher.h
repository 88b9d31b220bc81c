// Turns SIGINT and SIGTERM into a readable descriptor, so a stop request from
// the terminal or the service manager arrives like any other window message.
#pragma once

namespace platform {

class SignalWatcher {
 public:
  // Blocks SIGINT and SIGTERM for the calling thread (and the threads it starts
  // later) and opens a signalfd for them. Create it before any other thread.
  SignalWatcher();
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  // -1 when the descriptor could not be opened; the signals then act as usual.
  int Descriptor() const { return fd_; }
  // Reads the pending signals; true when at least one arrived.
  bool Consume();

 private:
  int fd_ = -1;
  bool blocked_ = false;
};

}  // namespace platform
