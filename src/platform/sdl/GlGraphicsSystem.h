// The OpenGL graphics system of the SDL window: the desktop's display mode,
// and devices made on a 3.3 core context (first attempt) or a 2.1
// compatibility context (the fallback).
#pragma once

#include <memory>

#include "platform/GraphicsDevice.h"

namespace platform {

class SdlWindow;

class GlGraphicsSystem final : public GraphicsSystem {
 public:
  // Null when the window has no OpenGL-capable native window.
  static std::unique_ptr<GlGraphicsSystem> Create(SdlWindow& window);

  int32_t GetDisplayMode(DisplayMode& mode) override;
  // Hardware asks for the 3.3 core context, Software for 2.1 compatibility.
  std::unique_ptr<GraphicsDevice> CreateDevice(const PresentParameters& parameters,
                                               VertexProcessing processing, int32_t& code) override;

 private:
  explicit GlGraphicsSystem(SdlWindow& window) : window_(window) {}

  SdlWindow& window_;
};

// A factory for the form: each call makes a system on the window.
GraphicsSystemFactory GlGraphicsSystemFactory(SdlWindow& window);

}  // namespace platform
