// The game's one window: its message queue, focus, message boxes and the file
// descriptors (sockets, signals) whose readiness counts as a message.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/WindowEvents.h"

namespace platform {

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window() = default;

  // Queues a private message behind everything already pending.
  void PostMessage(uint32_t message, int64_t wparam, int64_t lparam);
  // Queues a close request, as if the user had closed the window.
  void RequestClose();
  // Queues any event; the headless backend's input comes only from here.
  void Inject(const WindowEvent& event);

  // Handles every message pending at the time of the call: native input first,
  // then readable descriptors, then the queue in arrival order. Messages queued
  // by the handlers themselves wait for the next call.
  void PumpMessages(WindowEventHandler& handler);

  // Blocks until a message is pending or the timeout (microseconds) runs out.
  // A negative timeout waits without limit.
  void WaitForMessages(int64_t timeoutMicroseconds);

  // A readable descriptor calls its callback from PumpMessages.
  void WatchReadable(int fd, std::function<void()> onReadable);
  void Unwatch(int fd);

  virtual bool IsActive() const = 0;
  virtual bool IsOpen() const = 0;
  // Destroys the native window; the queue stays usable.
  virtual void Close() = 0;
  // Shows the text above the game and waits until it is dismissed.
  virtual void ShowMessageBox(const std::string& title, const std::string& text) = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  virtual bool IsHeadless() const = 0;

 protected:
  // Moves pending native events into the queue.
  virtual void CollectNativeEvents() {}
  // True when the native side has events waiting.
  virtual bool HasNativeEvents() { return false; }
  // Backends with a native event queue are polled in short slices while waiting.
  virtual bool HasNativeQueue() const { return false; }
  void Enqueue(const WindowEvent& event) { queue_.push_back(event); }

 private:
  struct Watch {
    int fd;
    std::function<void()> onReadable;
  };
  // Polls the watched descriptors; returns the readable ones.
  std::vector<int> ReadableDescriptors(int timeoutMs) const;

  std::deque<WindowEvent> queue_;
  std::vector<Watch> watches_;
};

}  // namespace platform
