// What a window tells the game: keys, mouse, close requests, focus and posted
// messages, delivered in arrival order by Window::PumpMessages.
#pragma once

#include <cstdint>

namespace platform {

enum class MouseButton : uint8_t { Left, Right, Middle };

struct WindowEvent {
  enum class Kind : uint8_t {
    KeyDown,       // code = Windows virtual-key code
    KeyUp,         // code = Windows virtual-key code
    KeyPress,      // code = 8-bit character (Backspace 8, Enter 13)
    MouseDown,     // button, x, y in back-buffer pixels
    MouseUp,       // button, x, y
    MouseMove,     // x, y in back-buffer pixels
    CloseRequest,  // the user or the system asks the window to close
    FocusChange,   // active
    Message,       // a posted private message: code, wparam, lparam
  };
  Kind kind = Kind::Message;
  uint32_t code = 0;
  MouseButton button = MouseButton::Left;
  int32_t x = 0;
  int32_t y = 0;
  bool active = false;
  int64_t wparam = 0;
  int64_t lparam = 0;
};

class WindowEventHandler {
 public:
  virtual ~WindowEventHandler() = default;
  virtual void OnKeyDown(uint8_t virtualKey) = 0;
  virtual void OnKeyUp(uint8_t virtualKey) = 0;
  virtual void OnKeyPress(uint8_t character) = 0;
  virtual void OnMouseDown(MouseButton button, int32_t x, int32_t y) = 0;
  virtual void OnMouseUp(MouseButton button, int32_t x, int32_t y) = 0;
  virtual void OnMouseMove(int32_t x, int32_t y) = 0;
  virtual void OnCloseRequest() = 0;
  virtual void OnFocusChange(bool active) = 0;
  virtual void OnMessage(uint32_t message, int64_t wparam, int64_t lparam) = 0;
};

// Calls the handler method that matches the event.
void DispatchWindowEvent(const WindowEvent& event, WindowEventHandler& handler);

}  // namespace platform
