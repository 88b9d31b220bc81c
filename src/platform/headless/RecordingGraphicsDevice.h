// A graphics device that keeps every call it receives, with the drawing state
// in force at each draw, so tests can read back exactly what was drawn.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/GraphicsDevice.h"

namespace platform {

// A texture that remembers the file it was made from.
class RecordingTexture final : public Texture {
 public:
  RecordingTexture(std::string path, int32_t serial, std::shared_ptr<int64_t> liveCount);
  ~RecordingTexture() override;
  RecordingTexture(const RecordingTexture&) = delete;
  RecordingTexture& operator=(const RecordingTexture&) = delete;

  int32_t Width() const override { return 32; }
  int32_t Height() const override { return 32; }
  const std::string& Path() const { return path_; }
  // Numbered in creation order from 1, so a reload is a different texture.
  int32_t Serial() const { return serial_; }

 private:
  std::string path_;
  int32_t serial_;
  std::shared_ptr<int64_t> liveCount_;
};

// The drawing state a Draw or DrawText ran under.
struct RecordedState {
  bool Blending = false;
  uint32_t Source = kBlendOne;
  uint32_t Destination = kBlendZero;
  // Path and serial of the texture set (empty and 0 for none); the texture
  // itself may be gone by the time a test reads the record.
  std::string TexturePath;
  int32_t TextureSerial = 0;
};

struct RecordedCall {
  enum class Kind : uint8_t {
    Clear,
    BeginScene,
    EndScene,
    Present,
    SetBlending,
    SetBlendFactors,
    SetTexture,
    Draw,
    CreateTexture,
    DrawText,
    TestCooperativeLevel,
  };
  Kind kind = Kind::Clear;
  uint32_t Colour = 0;       // Clear, DrawText
  bool Enabled = false;      // SetBlending
  uint32_t Source = 0;       // SetBlendFactors
  uint32_t Destination = 0;  // SetBlendFactors
  Primitive primitive = Primitive::TriangleFan;
  std::vector<ScreenVertex> Vertices;  // Draw
  std::string Text;                    // DrawText; the path for CreateTexture
  int32_t X = 0;                       // DrawText
  int32_t Y = 0;                       // DrawText
  bool Succeeded = true;               // CreateTexture
  RecordedState State;                 // SetTexture (the new texture), Draw, DrawText
};

class RecordingGraphicsDevice final : public GraphicsDevice {
 public:
  RecordingGraphicsDevice();

  void Clear(uint32_t colour) override;
  bool BeginScene() override;
  void EndScene() override;
  void Present() override;
  void SetBlending(bool enabled) override;
  void SetBlendFactors(uint32_t source, uint32_t destination) override;
  void SetTexture(const Texture* texture) override;
  void Draw(Primitive primitive, std::span<const ScreenVertex> vertices) override;
  // Any path loads except a folder (a path ending in a separator) and the
  // paths told to fail; no file is read.
  std::unique_ptr<Texture> CreateTextureFromFile(const std::string& path, uint32_t colourKey,
                                                 std::string& error) override;
  void DrawText(const std::string& text, int32_t x, int32_t y, uint32_t colour) override;
  int32_t TestCooperativeLevel() override;
  DrawStats Stats() const override { return stats_; }

  const std::vector<RecordedCall>& Calls() const { return calls_; }
  // The Draw calls alone, and the DrawText calls alone, in order.
  std::vector<RecordedCall> Draws() const;
  std::vector<RecordedCall> Texts() const;
  // Forgets the calls so far (the state stays).
  void ForgetCalls() { calls_.clear(); }
  // While off, nothing is kept (state and counters still follow the calls).
  void SetKeeping(bool keep) { keep_ = keep; }

  void FailPath(const std::string& path) { failing_.insert(path); }
  int32_t LoadCount(const std::string& path) const;
  int64_t LiveTextures() const { return *liveTextures_; }
  const RecordedState& State() const { return state_; }

  void SetBeginSceneResult(bool result) { beginSceneResult_ = result; }
  void SetCooperativeLevel(int32_t level) { cooperativeLevel_ = level; }

 private:
  void Keep(RecordedCall call);

  std::vector<RecordedCall> calls_;
  bool keep_ = true;
  RecordedState state_;
  std::set<std::string> failing_;
  std::map<std::string, int32_t> loads_;
  std::shared_ptr<int64_t> liveTextures_;
  int32_t nextSerial_ = 1;
  bool beginSceneResult_ = true;
  int32_t cooperativeLevel_ = kResultOk;
  DrawStats stats_;
};

}  // namespace platform
