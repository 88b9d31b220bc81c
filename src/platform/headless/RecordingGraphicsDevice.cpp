/*
 * A graphics device for tests that keeps each call as a RecordedCall and tracks render state, draw
 * statistics, per-path load counts and the number of live textures. State set by SetBlending,
 * SetBlendFactors and SetTexture is copied into later SetTexture, Draw and DrawText records, so a
 * test sees the state each draw used. Textures share a counter with the device, raising it on
 * creation and lowering it on destruction. When keeping is off, Keep drops the records, while
 * state, statistics and load counts still change.
 */
#include "platform/headless/RecordingGraphicsDevice.h"

#include <utility>

namespace platform {

RecordingTexture::RecordingTexture(std::string path, int32_t serial,
                                   std::shared_ptr<int64_t> liveCount)
    : path_(std::move(path)), serial_(serial), liveCount_(std::move(liveCount)) {
  // The counter is shared, so a texture destroyed after the device still decrements a live value.
  ++*liveCount_;
}

RecordingTexture::~RecordingTexture() {
  --*liveCount_;
}

RecordingGraphicsDevice::RecordingGraphicsDevice() : liveTextures_(std::make_shared<int64_t>(0)) {}

// With keeping off the call is dropped, but callers have already updated state_, stats_ or loads_.
void RecordingGraphicsDevice::Keep(RecordedCall call) {
  if (keep_) calls_.push_back(std::move(call));
}

void RecordingGraphicsDevice::Clear(uint32_t colour) {
  RecordedCall call;
  call.kind = RecordedCall::Kind::Clear;
  call.Colour = colour;
  Keep(std::move(call));
}

bool RecordingGraphicsDevice::BeginScene() {
  RecordedCall call;
  call.kind = RecordedCall::Kind::BeginScene;
  // The result is stored in the record, so a test can see a failed scene start.
  call.Succeeded = beginSceneResult_;
  Keep(std::move(call));
  return beginSceneResult_;
}

void RecordingGraphicsDevice::EndScene() {
  RecordedCall call;
  call.kind = RecordedCall::Kind::EndScene;
  Keep(std::move(call));
}

void RecordingGraphicsDevice::Present() {
  RecordedCall call;
  call.kind = RecordedCall::Kind::Present;
  Keep(std::move(call));
}

void RecordingGraphicsDevice::SetBlending(bool enabled) {
  state_.Blending = enabled;
  RecordedCall call;
  call.kind = RecordedCall::Kind::SetBlending;
  call.Enabled = enabled;
  Keep(std::move(call));
}

void RecordingGraphicsDevice::SetBlendFactors(uint32_t source, uint32_t destination) {
  state_.Source = source;
  state_.Destination = destination;
  RecordedCall call;
  call.kind = RecordedCall::Kind::SetBlendFactors;
  call.Source = source;
  call.Destination = destination;
  Keep(std::move(call));
}

void RecordingGraphicsDevice::SetTexture(const Texture* texture) {
  // Only this device's textures can be set on it.
  const auto* recorded = dynamic_cast<const RecordingTexture*>(texture);
  state_.TexturePath = recorded ? recorded->Path() : std::string();
  state_.TextureSerial = recorded ? recorded->Serial() : 0;
  RecordedCall call;
  call.kind = RecordedCall::Kind::SetTexture;
  call.State = state_;
  Keep(std::move(call));
}

void RecordingGraphicsDevice::Draw(Primitive primitive, std::span<const ScreenVertex> vertices) {
  ++stats_.Primitives;
  ++stats_.DrawCalls;
  RecordedCall call;
  call.kind = RecordedCall::Kind::Draw;
  call.primitive = primitive;
  // The vertices are copied only when the call will be kept.
  if (keep_) call.Vertices.assign(vertices.begin(), vertices.end());
  call.State = state_;
  Keep(std::move(call));
}

std::unique_ptr<Texture> RecordingGraphicsDevice::CreateTextureFromFile(const std::string& path,
                                                                        uint32_t,
                                                                        std::string& error) {
  // The count goes up before the failure checks, so failed loads are counted too.
  ++loads_[path];
  // An empty path, or one ending in a separator, names a folder and fails: "GFX/" fails while
  // "GFX/a.bmp" loads unless failing_ lists it.
  const bool folder = path.empty() || path.back() == '/' || path.back() == '\\';
  const bool ok = !folder && failing_.count(path) == 0;
  RecordedCall call;
  call.kind = RecordedCall::Kind::CreateTexture;
  call.Text = path;
  call.Succeeded = ok;
  Keep(std::move(call));
  if (!ok) {
    error = "cannot load " + path;
    return nullptr;
  }
  // Serials rise with each successful load, so two loads of the same path give different serials.
  return std::make_unique<RecordingTexture>(path, nextSerial_++, liveTextures_);
}

void RecordingGraphicsDevice::DrawText(const std::string& text, int32_t x, int32_t y,
                                       uint32_t colour) {
  ++stats_.Primitives;
  ++stats_.DrawCalls;
  RecordedCall call;
  call.kind = RecordedCall::Kind::DrawText;
  call.Text = text;
  call.X = x;
  call.Y = y;
  call.Colour = colour;
  call.State = state_;
  Keep(std::move(call));
}

int32_t RecordingGraphicsDevice::TestCooperativeLevel() {
  RecordedCall call;
  call.kind = RecordedCall::Kind::TestCooperativeLevel;
  Keep(std::move(call));
  // The level is returned as set; keeping the call lets tests count how often it was checked.
  return cooperativeLevel_;
}

// Only kept calls are filtered, so with keeping off this and Texts return nothing.
std::vector<RecordedCall> RecordingGraphicsDevice::Draws() const {
  std::vector<RecordedCall> out;
  for (const auto& call : calls_) {
    if (call.kind == RecordedCall::Kind::Draw) out.push_back(call);
  }
  return out;
}

std::vector<RecordedCall> RecordingGraphicsDevice::Texts() const {
  std::vector<RecordedCall> out;
  for (const auto& call : calls_) {
    if (call.kind == RecordedCall::Kind::DrawText) out.push_back(call);
  }
  return out;
}

int32_t RecordingGraphicsDevice::LoadCount(const std::string& path) const {
  const auto it = loads_.find(path);
  // A path never loaded counts as 0.
  return it == loads_.end() ? 0 : it->second;
}

}  // namespace platform
