// The drawing device the renderer builds every picture from: pre-transformed
// 2-D triangles with vertex colours and one texture, blending by factor codes,
// textures from image files with a colour key, and fixed-pitch text.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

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
};

enum class Primitive : uint8_t { TriangleFan, TriangleStrip };

// A texture owned by the device that created it.
class Texture {
 public:
  virtual ~Texture() = default;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
};

class GraphicsDevice {
 public:
  virtual ~GraphicsDevice() = default;
  virtual void Clear(uint32_t colour) = 0;
  virtual void BeginScene() = 0;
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
};

}  // namespace platform
