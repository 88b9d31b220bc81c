// The window's message queue: order, re-entrance, descriptors and waiting.
#include "platform/Window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/headless/HeadlessWindow.h"

namespace {

using platform::HeadlessWindow;
using platform::MouseButton;
using platform::WindowEvent;

// Writes every call as a short text, so a test can compare whole sequences.
struct Recorder : platform::WindowEventHandler {
  // Each handler call appends one short string, so a test can check both the order and the
  // arguments by comparing this vector with an expected list.
  std::vector<std::string> calls;
  // An optional hook that runs from inside OnMessage, so a test can post or pump again while a
  // message is still being delivered.
  std::function<void(uint32_t)> onMessage;
  void OnKeyDown(uint8_t k) override { calls.push_back("down " + std::to_string(k)); }
  void OnKeyUp(uint8_t k) override { calls.push_back("up " + std::to_string(k)); }
  void OnKeyPress(uint8_t c) override { calls.push_back("press " + std::to_string(c)); }
  void OnMouseDown(MouseButton b, int32_t x, int32_t y) override {
    // The button is written as the enum's integer value. The first test expects 1 for
    // MouseButton::Right.
    calls.push_back("mdown " + std::to_string(int(b)) + " " + std::to_string(x) + "," +
                    std::to_string(y));
  }
  // Mouse-up records only the button. Its coordinates are ignored, so no test can check them.
  void OnMouseUp(MouseButton b, int32_t, int32_t) override {
    calls.push_back("mup " + std::to_string(int(b)));
  }
  void OnMouseMove(int32_t x, int32_t y) override {
    calls.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  }
  void OnCloseRequest() override { calls.push_back("close"); }
  void OnFocusChange(bool a) override { calls.push_back(a ? "focus" : "blur"); }
  void OnMessage(uint32_t m, int64_t w, int64_t l) override {
    calls.push_back("msg " + std::to_string(m) + " " + std::to_string(w) + " " + std::to_string(l));
    // The hook runs after the message is recorded, so the outer message always shows up before
    // anything the hook causes.
    if (onMessage) onMessage(m);
  }
};

// Sets only the kind and code. Every other field keeps the default from WindowEvent's own
// initialisation.
WindowEvent Event(WindowEvent::Kind kind, uint32_t code = 0) {
  WindowEvent e;
  e.kind = kind;
  e.code = code;
  return e;
}

// A pipe whose read end the window watches.
struct Pipe {
  int fds[2] = {-1, -1};
  // If pipe fails, both descriptors stay at -1, and the destructor's close calls simply fail.
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  // Puts one byte in the pipe so the read end becomes readable. It stays readable until a Drain
  // takes the byte.
  void Write() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
  void Drain() {
    char c;
    // read blocks when no byte is waiting, so Drain belongs only in a callback that runs because
    // the descriptor is readable.
    ASSERT_EQ(read(fds[0], &c, 1), 1);
  }
};

TEST(Window, PumpDeliversEveryKindInArrivalOrder) {
  HeadlessWindow window;
  Recorder r;
  // Injected events and posted messages share one queue. The expected list interleaves them
  // exactly as they were added here.
  window.Inject(Event(WindowEvent::Kind::KeyDown, 65));
  window.PostMessage(1224, 0, 666);
  WindowEvent mouse = Event(WindowEvent::Kind::MouseDown);
  mouse.button = MouseButton::Right;
  mouse.x = 10;
  mouse.y = 20;
  window.Inject(mouse);
  window.Inject(Event(WindowEvent::Kind::KeyPress, 8));
  window.Inject(Event(WindowEvent::Kind::KeyUp, 65));
  window.RequestClose();
  window.PumpMessages(r);
  const std::vector<std::string> expected = {"down 65", "msg 1224 0 666", "mdown 1 10,20",
                                             "press 8", "up 65",          "close"};
  EXPECT_EQ(r.calls, expected);
  r.calls.clear();
  // The first pump emptied the queue, so a second pump delivers nothing.
  window.PumpMessages(r);
  EXPECT_TRUE(r.calls.empty());
}

TEST(Window, MessagesPostedByAHandlerWaitForTheNextPump) {
  HeadlessWindow window;
  Recorder r;
  r.onMessage = [&](uint32_t m) {
    if (m == 1) window.PostMessage(2, 0, 0);
  };
  window.PostMessage(1, 0, 0);
  window.PumpMessages(r);
  // Message 2 was posted during the first pump but is not delivered by it.
  ASSERT_EQ(r.calls.size(), 1u);
  window.PumpMessages(r);
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[1], "msg 2 0 0");
}

TEST(Window, NestedPumpInsideAHandlerTakesTheRemainingMessages) {
  // The main loop pumps from inside the handler of its own start message.
  HeadlessWindow window;
  Recorder r;
  r.onMessage = [&](uint32_t m) {
    // The inner pump takes the KeyDown that is still queued. The outer pump must then find nothing
    // left, or "down 27" would be recorded twice.
    if (m == 1) window.PumpMessages(r);
  };
  window.PostMessage(1, 0, 0);
  window.Inject(Event(WindowEvent::Kind::KeyDown, 27));
  window.PumpMessages(r);
  const std::vector<std::string> expected = {"msg 1 0 0", "down 27"};
  EXPECT_EQ(r.calls, expected);
}

TEST(Window, ReadableDescriptorRunsItsCallbackFromThePump) {
  HeadlessWindow window;
  Recorder r;
  Pipe p;
  int calls = 0;
  // The callback drains the byte. Otherwise the pipe would stay readable and fire on every pump.
  window.WatchReadable(p.fds[0], [&] {
    ++calls;
    p.Drain();
  });
  window.PumpMessages(r);
  // Watching alone does not run the callback until the descriptor is readable.
  EXPECT_EQ(calls, 0);
  p.Write();
  window.PumpMessages(r);
  EXPECT_EQ(calls, 1);
  // After Unwatch, a readable pipe no longer reaches the callback, so the count stays at 1.
  window.Unwatch(p.fds[0]);
  p.Write();
  window.PumpMessages(r);
  EXPECT_EQ(calls, 1);
}

TEST(Window, WaitReturnsEarlyForMessagesAndDescriptorsAndOtherwiseTimesOut) {
  using Clock = std::chrono::steady_clock;
  HeadlessWindow window;
  Pipe p;
  window.WatchReadable(p.fds[0], [&] { p.Drain(); });

  auto start = Clock::now();
  // The argument is in microseconds: 50'000 is 50 ms. With nothing pending the wait runs to its
  // timeout, and the check allows a few milliseconds of timer slack.
  window.WaitForMessages(50'000);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(45));

  p.Write();
  start = Clock::now();
  // The timeout is 5 s, but the pending byte must end the wait well before 2 s.
  window.WaitForMessages(5'000'000);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  Recorder r;
  // Pumping runs the drain callback, so the leftover byte cannot also wake the wait below.
  window.PumpMessages(r);

  // This message is queued before the wait starts and must make it return at once.
  window.PostMessage(5, 0, 0);
  start = Clock::now();
  window.WaitForMessages(-1);  // would block forever without the message
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
