// DXGraphics: the game's one renderer. It owns the graphics device, the
// texture manager, the chat manager and the frame-rate meter, draws every
// picture from five primitives, and holds the camera zoom and day clock the
// frame renderer uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/GraphicsDevice.h"
#include "render/ChatManagerU.h"
#include "render/FPSMeterU.h"
#include "render/TextureManagerU.h"

class TMap;
class TInterface;
class TObjekt;
class TRandom;
class TLogFiles;
struct TRenderItem;

// A screen rectangle in back-buffer pixels.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

// The camera point of a frame, in world pixels.
struct TCameraPoint {
  float X = 0;
  float Y = 0;
};

// What CursorToTile finds under the mouse.
struct TCursorTile {
  uint16_t CellX = 0;
  uint16_t CellY = 0;
  float OffsetX = 0;
  float OffsetY = 0;
};

// The cells a frame walks, both ends included.
struct TVisibleRange {
  float CellOnScreen = 0;  // t: one cell's size on the screen
  int32_t FirstColumn = 0;
  int32_t FirstRow = 0;
  int32_t Columns = 0;  // the range is FirstColumn .. FirstColumn + Columns
  int32_t Rows = 0;
};

// Rounds half to even; NaN gives 0 and values beyond +-2^30 stop there, so
// positions from damaged records stay harmless (and sums of two stay in range).
int32_t RoundToInt(double value);

// "Version: a.b.c Build: d" from a four-field file version; "N/A" when there
// is none.
std::string VersionText(const std::string& fileVersion);
// The version built into this program.
std::string BuiltInFileVersion();

class DXGraphics {
 public:
  static constexpr uint32_t kTextureCapacity = 3072;
  // TextFont's point size: the text cell width used for layout.
  static constexpr int32_t kTextCellWidth = 8;
  static constexpr uint32_t kDayLength = 86400;

  // The system factory stands for the window the device is made on. The map
  // and interface are not owned and may be null (nothing of theirs is
  // drawn then); the clock and the random generator must outlive the
  // renderer.
  DXGraphics(platform::GraphicsSystemFactory createSystem, int32_t width, int32_t height, TMap* map,
             TInterface* ui, std::string textureTablePath, TLogFiles* logs, bool windowed,
             bool vsync, const platform::Clock& clock, TRandom& random);
  ~DXGraphics();
  DXGraphics(const DXGraphics&) = delete;
  DXGraphics& operator=(const DXGraphics&) = delete;

  // --- Device ---
  // Releases everything of an earlier call, then makes the graphics system
  // and the device; Ready tells whether both worked. When ready, a new
  // texture manager over the table (a table that cannot be read throws out
  // of here, leaving Ready false).
  void InitDevice();
  bool CreateDirect3D();
  bool CreateDevice();
  // The device while Ready, else nullptr.
  platform::GraphicsDevice* Device() const { return Ready ? device_.get() : nullptr; }
  TTextureManager* TextureManager() const { return textureManager_.get(); }
  TChatManager& ChatManager() { return *chatManager_; }
  const TFPSMeter& FPSMeter() const { return *fpsMeter_; }
  // Negative when the device is lost or missing.
  int32_t TestCooperativeLevel() const;

  // --- The five primitives ---
  void DrawText(int32_t x, int32_t y, uint32_t colour, const std::string& text);
  void FillQuad(const TRect& rect, uint32_t colour);
  void DrawQuad(const TRect& rect, uint32_t colour, const platform::Texture* texture);
  void DrawTile(uint32_t topLeft, uint32_t topRight, float centreX, float centreY, float width,
                float height, float scale, uint32_t bottomLeft, uint32_t bottomRight,
                uint32_t centre, const platform::Texture* texture);
  void DrawSprite(uint32_t colour, const platform::Texture* texture, float angle, float centreX,
                  float centreY, float width, float height, float scale);

  // --- The frame ---
  // Draws one picture; returns Ready (false, drawing nothing, while not).
  bool DrawFrame(const TObjekt* player, bool editMode, int64_t elapsedMicroseconds, double fraction,
                 bool dedicatedMode);
  void SetCameraToObject(const TObjekt& object);
  void ConstrainCamera(const TObjekt& player, TCameraPoint& camera, double fraction) const;
  void UpdateZoom(bool zoomIn, bool zoomOut, bool magnifyPulse, bool shrinkPulse);
  void AdvanceDayTime();
  uint32_t DayLight() const;
  TCursorTile CursorToTile() const;
  TVisibleRange VisibleRange(const TCameraPoint& camera) const;
  // The mouse position in back-buffer pixels, kept by the window's handler.
  void SetMousePosition(int32_t x, int32_t y) {
    MouseX = x;
    MouseY = y;
  }
  // Objects of layers 0 to 4 drawn in the last frame.
  int32_t ObjectsOnScene() const { return objectsOnScene_; }

  // --- Fields ---
  bool Ready = false;
  bool Windowed;
  bool VSync;
  int32_t BackBufferWidth;
  int32_t BackBufferHeight;
  int32_t TileSize = 32;
  uint8_t LayerCount = 5;
  int32_t ProgressInterval = 50;
  uint32_t DayTime = 57600;
  uint32_t DayLength = kDayLength;
  uint32_t DayStep = 1;
  uint32_t DaylightColour = 0xFFBFBFBF;
  double DayPhaseRate;
  std::vector<uint32_t> CornerCache;
  std::string Caption;
  uint32_t SplashCounter = 2000;
  double Zoom = 1.0;
  double SavedZoom = 2.0;
  double ZoomAngle = 0.0;
  double ZoomFactor = 2.0;
  bool ZoomMagnify = false;
  int32_t MouseX = 0;
  int32_t MouseY = 0;

 private:
  // Frame passes (RenderFrame.cpp).
  void ResetLights(const TVisibleRange& range, uint32_t ambient);
  void DrawGround(const TVisibleRange& range, const TCameraPoint& camera);
  // Lets every object of the range add its light, and sorts the objects
  // into the drawn layers in the same walk, each layer in the order its own
  // pass over the range would meet them.
  void ApplyLightsAndCollectLayers(const TVisibleRange& range, double fraction);
  void DrawLayer(size_t layer, const TVisibleRange& range, const TCameraPoint& camera,
                 double fraction, bool counted);
  void DrawObject(const TObjekt& object, int32_t cellX, int32_t cellY, const TVisibleRange& range,
                  const TCameraPoint& camera, double fraction);
  void DrawRoofs(const TVisibleRange& range, const TCameraPoint& camera, const TObjekt* player,
                 double fraction, uint32_t ambient);
  void DrawInterface();
  void DrawWidgetItem(const TRenderItem& item, int32_t x, int32_t y);
  float ScreenX(int32_t cellX, const TVisibleRange& range, const TCameraPoint& camera) const;
  float ScreenY(int32_t cellY, const TVisibleRange& range, const TCameraPoint& camera) const;
  const platform::Texture* Texture(int64_t id);

  // Overlays (RenderOverlay.cpp).
  void DrawChat(int64_t now);
  void DrawStatistics(const TObjekt* player, int64_t elapsedMicroseconds, bool dedicatedMode);
  void DrawEditorPreviews();
  void DrawMousePointer();
  void DrawIntro();

  void LogError(const std::string& message) const;

  platform::GraphicsSystemFactory createSystem_;
  TMap* map_;
  TInterface* interface_;
  std::string textureTablePath_;
  TRandom& random_;
  std::unique_ptr<TFPSMeter> fpsMeter_;
  // Chat lines and device failures are logged here (when not null).
  TLogFiles* logs_;
  std::unique_ptr<TChatManager> chatManager_;
  std::unique_ptr<platform::GraphicsSystem> system_;
  platform::DisplayMode displayMode_;
  platform::PresentParameters presentParameters_;
  std::unique_ptr<platform::GraphicsDevice> device_;
  std::unique_ptr<TTextureManager> textureManager_;
  int32_t objectsOnScene_ = 0;
  struct TLayerEntry {
    const TObjekt* Object;
    int32_t CellX;
    int32_t CellY;
  };
  // Layers 0 .. LayerCount - 1, then the layer above the roofs.
  std::vector<std::vector<TLayerEntry>> layers_;
};
