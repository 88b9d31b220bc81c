// A graphics device that draws nothing: headless servers and tests.
#pragma once

#include "platform/GraphicsDevice.h"

namespace platform {

class NullGraphicsDevice : public GraphicsDevice {
 public:
  void Clear(uint32_t) override {}
  bool BeginScene() override { return true; }
  void EndScene() override {}
  void Present() override { ++presented_; }
  void SetBlending(bool) override {}
  void SetBlendFactors(uint32_t, uint32_t) override {}
  void SetTexture(const Texture*) override {}
  void Draw(Primitive, std::span<const ScreenVertex>) override {}
  std::unique_ptr<Texture> CreateTextureFromFile(const std::string& path, uint32_t colourKey,
                                                 std::string& error) override;
  void DrawText(const std::string&, int32_t, int32_t, uint32_t) override {}
  int32_t TestCooperativeLevel() override { return cooperativeLevel_; }

  int64_t PresentedFrames() const { return presented_; }
  // Tests make the device look lost (negative) or usable (0).
  void SetCooperativeLevel(int32_t level) { cooperativeLevel_ = level; }

 private:
  int64_t presented_ = 0;
  int32_t cooperativeLevel_ = 0;
};

}  // namespace platform
