// The drawing device the renderer builds every picture from: pre-transformed
// 2-D triangles with vertex colours and one texture, blending by factor codes,
// textures from image files with a colour key, and fixed-pitch text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace platform {

// One vertex in back-buffer pixels, already transformed.
struct ScreenVertex {
  float x = 0;
  float y = 0;
  float z = 0;
  float rhw = 1;
  uint32_t diffuse = 0xFFFFFFFF;  // ARGB
  float u = 0;
  float v = 0;
};

// The blend-factor codes the renderer speaks (1 zero, 2 one, 3/4 source colour
// and inverse, 5/6 source alpha and inverse, 7/8 destination alpha and inverse,
// 9/10 destination colour and inverse).
enum BlendFactor : uint32_t {
  kBlendZero = 1,
  kBlendOne = 2,
  kBlendSrcColor = 3,
  kBlendInvSrcColor = 4,
  kBlendSrcAlpha = 5,
  kBlendInvSrcAlpha = 6,
  kBlendDestAlpha = 7,
  kBlendInvDestAlpha = 8,
  kBlendDestColor = 9,
  kBlendInvDestColor = 10,
  kBlendSrcAlphaSat = 11,
  // Source-only codes that set both factors: source alpha / inverse source
  // alpha (12) and the reverse (13).
  kBlendBothSrcAlpha = 12,
  kBlendBothInvSrcAlpha = 13,
};

// Result codes, in the signed form the error log writes them.
inline constexpr int32_t kResultOk = 0;
inline constexpr int32_t kResultDeviceLost = static_cast<int32_t>(0x88760868u);
inline constexpr int32_t kResultNotAvailable = static_cast<int32_t>(0x8876086Au);
inline constexpr int32_t kResultInvalidCall = static_cast<int32_t>(0x8876086Cu);

enum class Primitive : uint8_t { TriangleFan, TriangleStrip };

// A texture owned by the device that created it.
class Texture {
 public:
  virtual ~Texture() = default;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
};

// What a device has done since it was made: primitives asked for, and the
// draw calls that reached the driver (fewer when primitives are batched).
struct DrawStats {
  int64_t Primitives = 0;
  int64_t DrawCalls = 0;
};

class GraphicsDevice {
 public:
  virtual ~GraphicsDevice() = default;
  virtual void Clear(uint32_t colour) = 0;
  // False when no scene can be drawn now; the frame is then skipped.
  virtual bool BeginScene() = 0;
  virtual void EndScene() = 0;
  virtual void Present() = 0;
  virtual void SetBlending(bool enabled) = 0;
  virtual void SetBlendFactors(uint32_t source, uint32_t destination) = 0;
  // Null draws untextured (vertex colour only).
  virtual void SetTexture(const Texture* texture) = 0;
  virtual void Draw(Primitive primitive, std::span<const ScreenVertex> vertices) = 0;
  // Loads an image; pixels of colourKey (opaque ARGB) become transparent. Null
  // with a reason when the file cannot be read.
  virtual std::unique_ptr<Texture> CreateTextureFromFile(const std::string& path,
                                                         uint32_t colourKey,
                                                         std::string& error) = 0;
  // Fixed-pitch text with an 8-pixel cell, top-left at (x, y).
  virtual void DrawText(const std::string& text, int32_t x, int32_t y, uint32_t colour) = 0;
  // Negative when the device is lost and must be created again.
  virtual int32_t TestCooperativeLevel() = 0;
  virtual DrawStats Stats() const { return {}; }
};

// The desktop's mode on the display the game window is on.
struct DisplayMode {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t RefreshRate = 0;  // Hz, 0 when unknown
  uint32_t Format = 0;
};

// What a device is made with.
struct PresentParameters {
  int32_t BackBufferWidth = 1024;
  int32_t BackBufferHeight = 768;
  uint32_t BackBufferFormat = 0;
  bool Windowed = false;
  // Presents wait for the display's refresh.
  bool VSync = false;
};

// The first attempt at a device (Hardware) and the fallback (Software).
enum class VertexProcessing : uint8_t { Hardware, Software };

// The graphics interface of one window, from which devices are made.
class GraphicsSystem {
 public:
  virtual ~GraphicsSystem() = default;
  // kResultOk, or the failure code.
  virtual int32_t GetDisplayMode(DisplayMode& mode) = 0;
  // Null with the failure code in `code` when no device can be made this way.
  virtual std::unique_ptr<GraphicsDevice> CreateDevice(const PresentParameters& parameters,
                                                       VertexProcessing processing,
                                                       int32_t& code) = 0;
};

// Null when there is no graphics interface at all.
using GraphicsSystemFactory = std::function<std::unique_ptr<GraphicsSystem>()>;

// A system without a display: every device comes from a factory (null or
// recording devices for headless runs and tests).
class FactoryGraphicsSystem final : public GraphicsSystem {
 public:
  explicit FactoryGraphicsSystem(std::function<std::unique_ptr<GraphicsDevice>()> makeDevice,
                                 DisplayMode mode = {1024, 768, 60, 0})
      : makeDevice_(std::move(makeDevice)), mode_(mode) {}
  int32_t GetDisplayMode(DisplayMode& mode) override {
    mode = mode_;
    return kResultOk;
  }
  std::unique_ptr<GraphicsDevice> CreateDevice(const PresentParameters&, VertexProcessing,
                                               int32_t& code) override {
    auto device = makeDevice_ ? makeDevice_() : nullptr;
    code = device ? kResultOk : kResultNotAvailable;
    return device;
  }

 private:
  std::function<std::unique_ptr<GraphicsDevice>()> makeDevice_;
  DisplayMode mode_;
};

}  // namespace platform
