// The drawing device on OpenGL: pre-transformed triangles with the texture
// stage of the renderer reproduced in a shader, blend-factor codes, textures
// from image files, the fixed-pitch font, and batching of consecutive
// primitives that share a texture and blend state into one draw call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/GraphicsDevice.h"
#include "platform/sdl/GlFrameLimiter.h"
#include "platform/sdl/GlFunctions.h"

namespace platform {

class SdlWindow;

struct GlDeviceOptions {
  PresentParameters Parameters;
  // A 3.3 core context (GLSL 330) or a 2.1 compatibility one (GLSL 120).
  bool Modern = true;
  // Hz; 0 when the display does not say.
  int RefreshRate = 0;
  // The video driver only renders when each frame is finished explicitly.
  bool FinishEachFrame = false;
};

class GlGraphicsDevice final : public GraphicsDevice {
 public:
  // Takes over `context` (current on the window's drawable) and builds the
  // shader, buffers, white texture and font on it. Null with a reason when
  // that fails; the context is then still the caller's.
  static std::unique_ptr<GlGraphicsDevice> Create(SdlWindow& window, void* context,
                                                  const GlDeviceOptions& options,
                                                  std::string& error);
  ~GlGraphicsDevice() override;
  GlGraphicsDevice(const GlGraphicsDevice&) = delete;
  GlGraphicsDevice& operator=(const GlGraphicsDevice&) = delete;

  void Clear(uint32_t colour) override;
  bool BeginScene() override;
  void EndScene() override;
  void Present() override;
  void SetBlending(bool enabled) override;
  void SetBlendFactors(uint32_t source, uint32_t destination) override;
  void SetTexture(const Texture* texture) override;
  void Draw(Primitive primitive, std::span<const ScreenVertex> vertices) override;
  std::unique_ptr<Texture> CreateTextureFromFile(const std::string& path, uint32_t colourKey,
                                                 std::string& error) override;
  void DrawText(const std::string& text, int32_t x, int32_t y, uint32_t colour) override;
  int32_t TestCooperativeLevel() override;
  DrawStats Stats() const override { return stats_; }

  // The back buffer as drawn so far (before Present), ARGB, top row first,
  // at the size it has on the screen.
  std::vector<uint32_t> ReadBackBuffer(int32_t& width, int32_t& height);
  // The next Present keeps a copy of the back buffer it shows (screenshots).
  void CaptureNextPresent() { captureNext_ = true; }
  const std::vector<uint32_t>& CapturedFrame(int32_t& width, int32_t& height) const {
    width = capturedWidth_;
    height = capturedHeight_;
    return captured_;
  }
  bool Modern() const { return options_.Modern; }
  // True when presents are paced by our own limiter, not by the driver.
  bool PacedByLimiter() const { return limiter_.has_value(); }
  // Asks the driver for vertical sync (or none); falls back to our own
  // limiter when vsync is wanted and the driver refuses or cannot wait.
  void ApplySwapInterval();

  // Called by textures of this device when they go.
  void ReleaseTexture(unsigned int id);

 private:
  struct BatchState {
    unsigned int Texture = 0;
    bool Blending = false;
    unsigned int Source = 0;
    unsigned int Destination = 0;
    bool operator==(const BatchState&) const = default;
  };

  GlGraphicsDevice(SdlWindow& window, void* context, const GlDeviceOptions& options);
  bool Build(std::string& error);
  void SetViewport();
  BatchState CurrentState() const;
  // Appends triangles to the pending batch, flushing it first when the state
  // differs.
  void AddTriangles(const BatchState& state, Primitive primitive,
                    std::span<const ScreenVertex> vertices);
  void Flush();
  void Apply(const BatchState& state);

  SdlWindow& window_;
  void* context_;
  GlDeviceOptions options_;
  GlFunctions gl_;
  std::shared_ptr<GlGraphicsDevice*> anchor_;

  unsigned int program_ = 0;
  unsigned int vertexBuffer_ = 0;
  unsigned int vertexArray_ = 0;
  unsigned int whiteTexture_ = 0;
  unsigned int fontTexture_ = 0;

  // What the renderer has asked for.
  unsigned int texture_ = 0;
  bool blending_ = false;
  unsigned int source_ = 0;
  unsigned int destination_ = 0;
  // What GL holds now.
  std::optional<BatchState> applied_;

  std::vector<ScreenVertex> pending_;
  BatchState pendingState_;
  std::vector<ScreenVertex> scratch_;

  std::optional<GlFrameLimiter> limiter_;
  bool captureNext_ = false;
  std::vector<uint32_t> captured_;
  int32_t capturedWidth_ = 0;
  int32_t capturedHeight_ = 0;
  DrawStats stats_;
};

}  // namespace platform
