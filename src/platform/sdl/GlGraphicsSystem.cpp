/*
 * Provides OpenGL devices for an SDL window. CreateDevice asks SDL for a double-buffered 3.3 core
 * or 2.1 compatibility context without depth or stencil, makes it current and hands it to
 * GlGraphicsDevice::Create, deleting it on any failure. GetDisplayMode reports the desktop mode of
 * the window's display and also supplies the refresh rate for the device's frame limiter. Results
 * are returned as kResult codes.
 */
#include "platform/sdl/GlGraphicsSystem.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sdl/GlGraphicsDevice.h"
#include "platform/sdl/SdlWindow.h"

namespace platform {

std::unique_ptr<GlGraphicsSystem> GlGraphicsSystem::Create(SdlWindow& window) {
  SDL_Window* native = window.NativeWindow();
  // Requires a window created with SDL_WINDOW_OPENGL; no GL context can be made on any other
  // window.
  if (native == nullptr || (SDL_GetWindowFlags(native) & SDL_WINDOW_OPENGL) == 0) return nullptr;
  return std::unique_ptr<GlGraphicsSystem>(new GlGraphicsSystem(window));
}

int32_t GlGraphicsSystem::GetDisplayMode(DisplayMode& mode) {
  SDL_Window* native = window_.NativeWindow();
  if (native == nullptr) return kResultInvalidCall;
  const int display = SDL_GetWindowDisplayIndex(native);
  SDL_DisplayMode desktop{};
  if (display < 0 || SDL_GetDesktopDisplayMode(display, &desktop) != 0) {
    std::fprintf(stderr, "display mode: %s\n", SDL_GetError());
    return kResultNotAvailable;
  }
  mode.Width = static_cast<uint32_t>(desktop.w);
  mode.Height = static_cast<uint32_t>(desktop.h);
  // A refresh rate SDL does not know stays 0.
  mode.RefreshRate = desktop.refresh_rate > 0 ? static_cast<uint32_t>(desktop.refresh_rate) : 0;
  mode.Format = desktop.format;
  return kResultOk;
}

std::unique_ptr<GraphicsDevice> GlGraphicsSystem::CreateDevice(const PresentParameters& parameters,
                                                               VertexProcessing processing,
                                                               int32_t& code) {
  SDL_Window* native = window_.NativeWindow();
  if (native == nullptr) {
    code = kResultInvalidCall;
    return nullptr;
  }
  const bool modern = processing == VertexProcessing::Hardware;
  // These attributes apply to the next SDL_GL_CreateContext, so they are set immediately before
  // it.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, modern ? 3 : 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, modern ? 3 : 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      modern ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GLContext context = SDL_GL_CreateContext(native);
  if (context == nullptr) {
    std::fprintf(stderr, "OpenGL %s context: %s\n", modern ? "3.3 core" : "2.1", SDL_GetError());
    code = kResultNotAvailable;
    return nullptr;
  }
  if (SDL_GL_MakeCurrent(native, context) != 0) {
    std::fprintf(stderr, "OpenGL context: %s\n", SDL_GetError());
    // Every failure after the context exists deletes it here, because GlGraphicsDevice::Create
    // hands it back on failure.
    SDL_GL_DeleteContext(context);
    code = kResultNotAvailable;
    return nullptr;
  }
  GlDeviceOptions options;
  options.Parameters = parameters;
  options.Modern = modern;
  DisplayMode mode;
  // The refresh rate stays 0 when the display mode is unavailable.
  if (GetDisplayMode(mode) == kResultOk) options.RefreshRate = static_cast<int>(mode.RefreshRate);
  const char* driver = SDL_GetCurrentVideoDriver();
  options.FinishEachFrame = driver != nullptr && std::strcmp(driver, "offscreen") == 0;
  std::string error;
  auto device = GlGraphicsDevice::Create(window_, context, options, error);
  if (!device) {
    std::fprintf(stderr, "OpenGL device: %s\n", error.c_str());
    SDL_GL_DeleteContext(context);
    code = kResultNotAvailable;
    return nullptr;
  }
  // The swap interval is set only once the device exists and its context is current.
  device->ApplySwapInterval();
  code = kResultOk;
  return device;
}

GraphicsSystemFactory GlGraphicsSystemFactory(SdlWindow& window) {
  // The window is captured by reference, so it must outlive the factory and every system it makes.
  return
      [&window]() -> std::unique_ptr<GraphicsSystem> { return GlGraphicsSystem::Create(window); };
}

}  // namespace platform
