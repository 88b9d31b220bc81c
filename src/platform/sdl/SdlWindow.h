// The real window: SDL2, borderless, a 1024 x 768 back buffer shown 1:1 in a
// window or scaled and letter-boxed on the whole desktop.
#pragma once

#include <memory>
#include <string>

#include "platform/Letterbox.h"
#include "platform/Window.h"

struct SDL_Window;
union SDL_Event;

namespace platform {

struct WindowOptions {
  std::string caption = "Brassmoor";
  int32_t backBufferWidth = 1024;
  int32_t backBufferHeight = 768;
  bool windowed = false;
};

class SdlWindow final : public Window {
 public:
  // Null when no display can be opened; the reason is then in error.
  static std::unique_ptr<SdlWindow> Create(const WindowOptions& options, std::string& error);
  ~SdlWindow() override;

  bool IsActive() const override { return active_; }
  bool IsOpen() const override { return window_ != nullptr; }
  void Close() override;
  void ShowMessageBox(const std::string& title, const std::string& text) override;
  void SetCursorVisible(bool visible) override;
  bool IsHeadless() const override { return false; }

  SDL_Window* NativeWindow() const { return window_; }
  Viewport CurrentViewport() const;

 protected:
  void CollectNativeEvents() override;
  bool HasNativeEvents() override;
  bool HasNativeQueue() const override { return true; }

 private:
  SdlWindow(SDL_Window* window, const WindowOptions& options);
  void Translate(const SDL_Event& event);
  void MouseToBackBuffer(int32_t wx, int32_t wy, int32_t& bx, int32_t& by) const;

  SDL_Window* window_;
  WindowOptions options_;
  bool active_ = true;
};

}  // namespace platform
