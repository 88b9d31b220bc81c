#include "platform/sdl/SdlWindow.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "platform/sdl/VirtualKeys.h"

namespace platform {
namespace {

bool ButtonFromSdl(uint8_t sdlButton, MouseButton& out) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      out = MouseButton::Left;
      return true;
    case SDL_BUTTON_RIGHT:
      out = MouseButton::Right;
      return true;
    case SDL_BUTTON_MIDDLE:
      out = MouseButton::Middle;
      return true;
    default:
      return false;
  }
}

// Decodes one UTF-8 sequence; returns the code point and advances p.
uint32_t NextCodePoint(const char*& p) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  uint32_t cp = s[0];
  int extra = 0;
  if (cp >= 0xF0) {
    cp &= 0x07;
    extra = 3;
  } else if (cp >= 0xE0) {
    cp &= 0x0F;
    extra = 2;
  } else if (cp >= 0xC0) {
    cp &= 0x1F;
    extra = 1;
  }
  ++p;
  for (int i = 0; i < extra && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++i, ++p) {
    cp = (cp << 6) | (static_cast<unsigned char>(*p) & 0x3F);
  }
  return cp;
}

// A box that waits until dismissed; the text is on stderr already, so a box
// that cannot be shown is only reported. With a parent, SDL asks the
// parent's own video driver for the box rather than trying every driver.
void ShowBox(const std::string& title, const std::string& text, SDL_Window* parent) {
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), parent) !=
      0) {
    std::fprintf(stderr, "%s: no message box: %s\n", title.c_str(), SDL_GetError());
  }
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Create(const WindowOptions& options, std::string& error) {
  // Signals are ours to handle (they become close requests), not SDL's.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL;
  int width = options.backBufferWidth;
  int height = options.backBufferHeight;
  if (!options.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow(options.caption.c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (window == nullptr) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  SDL_StartTextInput();
  return std::unique_ptr<SdlWindow>(new SdlWindow(window, options));
}

SdlWindow::SdlWindow(SDL_Window* window, const WindowOptions& options)
    : window_(window), options_(options) {}

SdlWindow::~SdlWindow() {
  Close();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlWindow::Close() {
  if (window_ == nullptr) return;
  SDL_StopTextInput();
  SDL_DestroyWindow(window_);
  window_ = nullptr;
}

void SdlWindow::ShowMessageBox(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  if (window_ == nullptr) {
    ShowBox(title, text, nullptr);
    return;
  }
  // A full-screen window may stay above any other window, the box included,
  // and the game would look frozen. The window steps aside while the box is
  // up and comes back as it was, since after a start-up error it is the only
  // way left to close the game.
  const Uint32 fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (fullscreen != 0) SDL_SetWindowFullscreen(window_, 0);
  SDL_HideWindow(window_);
  ShowBox(title, text, window_);
  SDL_ShowWindow(window_);
  if (fullscreen != 0) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlWindow::SetCursorVisible(bool visible) {
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

Viewport SdlWindow::CurrentViewport() const {
  int w = options_.backBufferWidth;
  int h = options_.backBufferHeight;
  if (window_ != nullptr) SDL_GL_GetDrawableSize(window_, &w, &h);
  return LetterboxViewport(w, h, options_.backBufferWidth, options_.backBufferHeight);
}

void SdlWindow::MouseToBackBuffer(int32_t wx, int32_t wy, int32_t& bx, int32_t& by) const {
  // Mouse events come in window points; the drawable may have more pixels.
  int ww = 1, wh = 1, dw = 1, dh = 1;
  if (window_ != nullptr) {
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
  }
  const int32_t px = ww > 0 ? static_cast<int32_t>(int64_t{wx} * dw / ww) : wx;
  const int32_t py = wh > 0 ? static_cast<int32_t>(int64_t{wy} * dh / wh) : wy;
  WindowToBackBuffer(CurrentViewport(), options_.backBufferWidth, options_.backBufferHeight, px, py,
                     bx, by);
}

bool SdlWindow::HasNativeEvents() {
  SDL_PumpEvents();
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

void SdlWindow::CollectNativeEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) Translate(event);
}

void SdlWindow::Translate(const SDL_Event& e) {
  WindowEvent out;
  switch (e.type) {
    case SDL_QUIT:
      out.kind = WindowEvent::Kind::CloseRequest;
      Enqueue(out);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        out.kind = WindowEvent::Kind::CloseRequest;
        Enqueue(out);
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                 e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        active_ = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        out.kind = WindowEvent::Kind::FocusChange;
        out.active = active_;
        Enqueue(out);
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const uint8_t vk = VirtualKeyFromScancode(e.key.keysym.scancode);
      if (vk == 0) break;
      out.kind = e.type == SDL_KEYDOWN ? WindowEvent::Kind::KeyDown : WindowEvent::Kind::KeyUp;
      out.code = vk;
      Enqueue(out);
      // Control characters that typing produces without a text event.
      if (e.type == SDL_KEYDOWN && (vk == 0x08 || vk == 0x09 || vk == 0x0D || vk == 0x1B)) {
        WindowEvent press;
        press.kind = WindowEvent::Kind::KeyPress;
        press.code = vk;
        Enqueue(press);
      }
      break;
    }
    case SDL_TEXTINPUT: {
      for (const char* p = e.text.text; *p != '\0';) {
        const uint32_t cp = NextCodePoint(p);
        if (cp == 0 || cp > 0xFF) continue;  // only 8-bit characters can be typed into chat
        WindowEvent press;
        press.kind = WindowEvent::Kind::KeyPress;
        press.code = cp;
        Enqueue(press);
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (!ButtonFromSdl(e.button.button, out.button)) break;
      out.kind =
          e.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::Kind::MouseDown : WindowEvent::Kind::MouseUp;
      MouseToBackBuffer(e.button.x, e.button.y, out.x, out.y);
      Enqueue(out);
      break;
    case SDL_MOUSEMOTION:
      out.kind = WindowEvent::Kind::MouseMove;
      MouseToBackBuffer(e.motion.x, e.motion.y, out.x, out.y);
      Enqueue(out);
      break;
    default:
      break;
  }
}

}  // namespace platform
