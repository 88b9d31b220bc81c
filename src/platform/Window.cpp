/*
 * Implements the shared half of Window: a FIFO of WindowEvents fed by posted messages, close
 * requests, injected events and backend native events, plus a list of watched descriptors checked
 * with poll(). PumpMessages collects native events, runs the callbacks of readable descriptors,
 * then hands each queued event to DispatchWindowEvent, which calls the handler's matching method.
 * WaitForMessages blocks until one of these sources has work. Backends supply native input through
 * the protected hooks.
 */
#include "platform/Window.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace platform {

void DispatchWindowEvent(const WindowEvent& event, WindowEventHandler& handler) {
  using Kind = WindowEvent::Kind;
  switch (event.kind) {
    case Kind::KeyDown:
      // Key codes are cut to 8 bits for the handler, while Message keeps the full 32-bit code.
      handler.OnKeyDown(static_cast<uint8_t>(event.code));
      break;
    case Kind::KeyUp:
      handler.OnKeyUp(static_cast<uint8_t>(event.code));
      break;
    case Kind::KeyPress:
      handler.OnKeyPress(static_cast<uint8_t>(event.code));
      break;
    case Kind::MouseDown:
      handler.OnMouseDown(event.button, event.x, event.y);
      break;
    case Kind::MouseUp:
      handler.OnMouseUp(event.button, event.x, event.y);
      break;
    case Kind::MouseMove:
      handler.OnMouseMove(event.x, event.y);
      break;
    case Kind::CloseRequest:
      handler.OnCloseRequest();
      break;
    case Kind::FocusChange:
      handler.OnFocusChange(event.active);
      break;
    case Kind::Message:
      handler.OnMessage(event.code, event.wparam, event.lparam);
      break;
  }
}

void Window::PostMessage(uint32_t message, int64_t wparam, int64_t lparam) {
  WindowEvent event;
  event.kind = WindowEvent::Kind::Message;
  event.code = message;
  event.wparam = wparam;
  event.lparam = lparam;
  Enqueue(event);
}

void Window::RequestClose() {
  WindowEvent event;
  event.kind = WindowEvent::Kind::CloseRequest;
  Enqueue(event);
}

void Window::Inject(const WindowEvent& event) {
  Enqueue(event);
}

void Window::PumpMessages(WindowEventHandler& handler) {
  CollectNativeEvents();
  // A zero timeout makes this poll return at once, so pumping never blocks.
  for (int fd : ReadableDescriptors(0)) {
    auto it =
        std::find_if(watches_.begin(), watches_.end(), [fd](const Watch& w) { return w.fd == fd; });
    if (it == watches_.end()) continue;  // unwatched by an earlier callback
    // The callback is copied because it may call Unwatch or WatchReadable, which change watches_
    // and would destroy the function while it runs.
    auto callback = it->onReadable;      // the callback may unwatch itself
    callback();
  }
  // Only what was pending when the pump started: a handler that posts again
  // must not keep this call from returning.
  for (size_t pending = queue_.size(); pending > 0 && !queue_.empty(); --pending) {
    WindowEvent event = queue_.front();
    queue_.pop_front();
    DispatchWindowEvent(event, handler);
  }
}

void Window::WaitForMessages(int64_t timeoutMicroseconds) {
  using Clock = std::chrono::steady_clock;
  // Returns at once when queued or native work is already waiting, without polling descriptors.
  if (!queue_.empty() || HasNativeEvents()) return;
  const bool forever = timeoutMicroseconds < 0;
  const auto deadline = Clock::now() + std::chrono::microseconds(forever ? 0 : timeoutMicroseconds);
  // Native queues cannot be waited on together with descriptors, so those
  // backends poll both in short slices.
  constexpr int kSliceMs = 4;
  while (true) {
    int remainingMs = -1;
    if (!forever) {
      // Rounding up makes 500 µs left wait 1 ms instead of ending early; the cap keeps the int
      // cast in range.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return;
      remainingMs = static_cast<int>(std::min<int64_t>(left.count(), 1'000'000));
    }
    if (HasNativeQueue()) {
      if (HasNativeEvents()) return;
      // Each poll waits at most 4 ms before native events are checked again; with 10 ms left the
      // slices are 4, 4 and 2.
      const int slice = forever ? kSliceMs : std::min(remainingMs, kSliceMs);
      if (!ReadableDescriptors(slice).empty()) return;
    } else {
      if (!ReadableDescriptors(remainingMs).empty()) return;
      // Without a native queue one poll covers the whole timeout, and a timed wait ends after it;
      // an untimed poll interrupted with no readable descriptor loops again.
      if (!forever) return;
    }
    if (!queue_.empty()) return;
  }
}

void Window::WatchReadable(int fd, std::function<void()> onReadable) {
  // Watching an fd again replaces its callback instead of adding a second entry.
  Unwatch(fd);
  watches_.push_back(Watch{fd, std::move(onReadable)});
}

void Window::Unwatch(int fd) {
  std::erase_if(watches_, [fd](const Watch& w) { return w.fd == fd; });
}

std::vector<int> Window::ReadableDescriptors(int timeoutMs) const {
  std::vector<pollfd> fds;
  fds.reserve(watches_.size());
  for (const Watch& w : watches_) fds.push_back(pollfd{w.fd, POLLIN, 0});
  std::vector<int> readable;
  int ready = ::poll(fds.data(), fds.size(), timeoutMs);
  // A timeout and a poll error, including an interrupted call, both give an empty list.
  if (ready <= 0) return readable;
  for (const pollfd& p : fds) {
    // Errors and hang-ups count as readable, so the callback runs and meets the condition on its
    // own read.
    if (p.revents & (POLLIN | POLLERR | POLLHUP)) readable.push_back(p.fd);
  }
  return readable;
}

}  // namespace platform
