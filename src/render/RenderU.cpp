// DXGraphics: construction, the device and its recovery, and the version
// caption.
#include "render/RenderU.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "log/LogFiles.h"

#ifndef BRASSMOOR_VERSION
#define BRASSMOOR_VERSION ""
#endif

std::string BuiltInFileVersion() {
  return BRASSMOOR_VERSION;
}

int32_t RoundToInt(double value) {
  constexpr double kLimit = 1 << 30;
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp(value, -kLimit, kLimit)));
}

std::string VersionText(const std::string& fileVersion) {
  if (fileVersion.empty()) return "N/A";
  // Field n holds the characters after the (n-1)-th dot and before the n-th.
  std::string fields[4];
  size_t field = 0;
  for (const char c : fileVersion) {
    if (c == '.') {
      if (++field == 4) break;
    } else {
      fields[field] += c;
    }
  }
  return "Version: " + fields[0] + "." + fields[1] + "." + fields[2] + " Build: " + fields[3];
}

DXGraphics::DXGraphics(platform::GraphicsSystemFactory createSystem, int32_t width, int32_t height,
                       TMap* map, TInterface* ui, std::string textureTablePath, TLogFiles* logs,
                       bool windowed, bool vsync, const platform::Clock& clock, TRandom& random)
    : Windowed(windowed),
      VSync(vsync),
      BackBufferWidth(width),
      BackBufferHeight(height),
      DayPhaseRate(2.0 * std::numbers::pi / 86400.0),
      CornerCache(500, 0),
      Caption("BM Engine " + VersionText(BuiltInFileVersion())),
      createSystem_(std::move(createSystem)),
      map_(map),
      interface_(ui),
      textureTablePath_(std::move(textureTablePath)),
      random_(random),
      fpsMeter_(std::make_unique<TFPSMeter>(clock)),
      logs_(logs),
      chatManager_(std::make_unique<TChatManager>(logs)) {
  chatManager_->LogEnabled = true;
}

DXGraphics::~DXGraphics() {
  // Textures go before the device that made them.
  textureManager_.reset();
  device_.reset();
  system_.reset();
  Ready = false;
}

void DXGraphics::LogError(const std::string& message) const {
  if (logs_ != nullptr) logs_->Error(message);
}

void DXGraphics::InitDevice() {
  // Nothing of an earlier device survives: its textures are loaded again on
  // demand by the new manager.
  Ready = false;
  textureManager_.reset();
  device_.reset();
  system_.reset();
  if (!CreateDirect3D() || !CreateDevice()) return;
  // The manager comes first: a table that cannot be read leaves the
  // renderer not ready rather than ready without textures.
  textureManager_ =
      std::make_unique<TTextureManager>(*device_, kTextureCapacity, textureTablePath_);
  Ready = true;
}

bool DXGraphics::CreateDirect3D() {
  system_ = createSystem_ ? createSystem_() : nullptr;
  if (!system_) {
    LogError("Failed to Create Direct3D8 Interface");
    return false;
  }
  const int32_t code = system_->GetDisplayMode(displayMode_);
  if (code != platform::kResultOk) {
    LogError("Failed to Get Displaymodes. CODE: " + std::to_string(code));
    return false;
  }
  return true;
}

bool DXGraphics::CreateDevice() {
  if (!system_) return false;
  presentParameters_ = platform::PresentParameters{};
  presentParameters_.BackBufferWidth = BackBufferWidth;
  presentParameters_.BackBufferHeight = BackBufferHeight;
  presentParameters_.BackBufferFormat = displayMode_.Format;
  presentParameters_.Windowed = Windowed;
  presentParameters_.VSync = VSync;

  int32_t code = platform::kResultOk;
  device_ = system_->CreateDevice(presentParameters_, platform::VertexProcessing::Hardware, code);
  if (!device_) {
    LogError("Hardware VertexProcessing failed. Now trying Software. CODE: " +
             std::to_string(code));
    device_ = system_->CreateDevice(presentParameters_, platform::VertexProcessing::Software, code);
    if (!device_) {
      LogError("Failed to Create D3D8Device. Get DirectX8.1 ?! CODE: " + std::to_string(code));
      return false;
    }
  }
  // Depth test off, counter-clockwise culling and the texture stage are the
  // device's own fixed states; blending starts off with the default factors.
  device_->SetBlending(false);
  device_->SetBlendFactors(platform::kBlendOne, platform::kBlendZero);
  return true;
}

int32_t DXGraphics::TestCooperativeLevel() const {
  return device_ ? device_->TestCooperativeLevel() : platform::kResultDeviceLost;
}
