// DrawFrame: the lit ground of the visible cells, the object layers, the roofs
// fading around the viewer, the objects above the roofs, the interface, and
// then the chat and overlays. There is no depth buffer: the order of the
// passes is the stacking order.
#include <cmath>
#include <numbers>

#include "render/GFXmaths.h"
#include "render/RenderU.h"
#include "world/InterfaceU.h"
#include "world/ObjectU.h"
#include "world/WorldU.h"

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kPlayerLabelColour = 0x800000FF;
// Objects with this layer go in the extra list at index LayerCount and are drawn after the roofs.
constexpr uint8_t kLayerAboveRoofs = 255;
// The radius is in cells, as are the viewer and corner points in DrawRoofs.
constexpr float kRoofFadeRadius = 8;

}  // namespace

// Without a texture manager every lookup gives null.
const platform::Texture* DXGraphics::Texture(int64_t id) {
  return textureManager_ ? textureManager_->GetTexture(id) : nullptr;
}

// Gives the screen X of cell cellX's centre; the camera point maps to the middle of the back
// buffer. Example: CellOnScreen 32, camera.X * Zoom 640 and width 1024 put cell 20 at 512.
float DXGraphics::ScreenX(int32_t cellX, const TVisibleRange& range,
                          const TCameraPoint& camera) const {
  return static_cast<float>(static_cast<double>(cellX) * range.CellOnScreen - camera.X * Zoom +
                            BackBufferWidth / 2);
}

float DXGraphics::ScreenY(int32_t cellY, const TVisibleRange& range,
                          const TCameraPoint& camera) const {
  return static_cast<float>(static_cast<double>(cellY) * range.CellOnScreen - camera.Y * Zoom +
                            BackBufferHeight / 2);
}

// Returns false only when the renderer is not ready or has no device. A failed BeginScene still
// records a frame and returns true.
bool DXGraphics::DrawFrame(const TObjekt* player, bool editMode, int64_t elapsedMicroseconds,
                           double fraction, bool dedicatedMode) {
  if (!Ready || !device_) return false;
  device_->Clear(kOpaqueBlack);
  if (device_->BeginScene()) {
    // The count is raised by DrawLayer and read by DrawStatistics later in this frame.
    objectsOnScene_ = 0;
    // Dedicated mode draws no world and no interface, only the chat, the statistics, the pointer
    // and, while it runs, the intro.
    if (!dedicatedMode) {
      TCameraPoint camera;
      if (map_ != nullptr) {
        // The camera is extrapolated from the last scroll by fraction of a step, like the objects.
        camera.X = static_cast<float>(map_->ScrollX + map_->ScrollVelocityX * fraction);
        camera.Y = static_cast<float>(map_->ScrollY + map_->ScrollVelocityY * fraction);
      }
      // Without a player, or in the editor, the camera has no free zone and no map-edge clamp.
      if (player != nullptr && !editMode) ConstrainCamera(*player, camera, fraction);
      const TVisibleRange range = VisibleRange(camera);
      const uint32_t ambient = DayLight();
      const bool mapReady = map_ != nullptr && map_->MapReady;
      if (mapReady) {
        // Order matters here. Lights are reset to ambient, then objects write their light, and
        // only then is the ground drawn, whose corners average the final light. The same pass
        // fills layers_, which the DrawLayer calls read.
        ResetLights(range, ambient);
        ApplyLightsAndCollectLayers(range, fraction);
        // The ground is written without blending, so it replaces the black clear.
        device_->SetBlending(false);
        DrawGround(range, camera);
      }
      device_->SetBlending(true);
      if (mapReady) {
        // Layers 0 to LayerCount - 1 are drawn in order, each above the one before. Only these
        // count towards objectsOnScene_.
        for (size_t layer = 0; layer < LayerCount; ++layer) {
          DrawLayer(layer, range, camera, fraction, true);
        }
      }
      // Each render item sets its own blend factors, so the default is restored before the roofs
      // and again before the interface.
      device_->SetBlendFactors(platform::kBlendSrcAlpha, platform::kBlendInvSrcAlpha);
      if (mapReady) {
        DrawRoofs(range, camera, player, fraction, ambient);
        // The layer-255 list, drawn above the roofs and not counted.
        DrawLayer(LayerCount, range, camera, fraction, false);
      }
      device_->SetBlendFactors(platform::kBlendSrcAlpha, platform::kBlendInvSrcAlpha);
      if (!editMode && interface_ != nullptr && interface_->ShowInterface) DrawInterface();
    }
    device_->SetBlending(false);
    DrawChat(elapsedMicroseconds);
    if (dedicatedMode || editMode) DrawStatistics(player, elapsedMicroseconds, dedicatedMode);
    DrawMousePointer();
    if (SplashCounter > 0) DrawIntro();
    device_->EndScene();
    device_->Present();
  }
  // The meter counts every call that gets this far, whether or not a scene was drawn.
  fpsMeter_->RecordFrame();
  return true;
}

void DXGraphics::ResetLights(const TVisibleRange& range, uint32_t ambient) {
  // Uses the same inclusive rectangle as every other pass. Cells for which Tiles.At gives null are
  // skipped.
  for (int32_t y = range.FirstRow; y <= range.FirstRow + range.Rows; ++y) {
    for (int32_t x = range.FirstColumn; x <= range.FirstColumn + range.Columns; ++x) {
      if (TMapTile* tile = map_->Tiles.At(x, y)) tile->Light = ambient;
    }
  }
}

void DXGraphics::DrawGround(const TVisibleRange& range, const TCameraPoint& camera) {
  // One row of bottom-right corners, carried down to be the next row's top
  // corners; corners no cell of this pass produced are black.
  const auto needed = static_cast<size_t>(range.Columns) + 1;
  // The cache only grows. Zeroing all of it drops the corners of the last frame.
  if (CornerCache.size() < needed) CornerCache.resize(needed);
  std::fill(CornerCache.begin(), CornerCache.end(), 0u);
  const int32_t width = map_->Width();
  const int32_t height = map_->Height();
  const auto light = [this](int32_t x, int32_t y) { return map_->Tiles.At(x, y)->Light; };
  for (int32_t y = range.FirstRow; y <= range.FirstRow + range.Rows; ++y) {
    if (y < 0 || y >= height) continue;
    uint32_t previousTopRight = 0;
    for (int32_t x = range.FirstColumn; x <= range.FirstColumn + range.Columns; ++x) {
      if (x < 0 || x >= width) continue;
      const auto k = static_cast<size_t>(x - range.FirstColumn);
      uint32_t topLeft = 0;
      uint32_t topRight = 0;
      uint32_t bottomLeft = 0;
      uint32_t bottomRight = 0;
      // Cells on the map's border keep all four corners black, and light() is only asked for cells
      // inside the map.
      if (x > 0 && x < width - 1 && y > 0 && y < height - 1) {
        bottomRight =
            AverageColour4(light(x, y), light(x + 1, y), light(x, y + 1), light(x + 1, y + 1));
        // topRight is the bottom-right corner stored for this column on the row above, so
        // CornerCache[k] must be read before it is overwritten below.
        topRight = CornerCache[k];
        // previousTopRight holds the row-above corner of the column to the left, which
        // CornerCache[k - 1] no longer has once that column is drawn; bottomLeft is its fresh
        // value from this row.
        topLeft = previousTopRight;
        bottomLeft = k > 0 ? CornerCache[k - 1] : 0;
      }
      // The outermost ring of the map stays black.
      CornerCache[k] = bottomRight;
      previousTopRight = topRight;
      // The fan's centre takes the mean of the four corners.
      const uint32_t centre = AverageColour4(topLeft, topRight, bottomLeft, bottomRight);
      const TMapTile& tile = *map_->Tiles.At(x, y);
      DrawTile(topLeft, topRight, ScreenX(x, range, camera), ScreenY(y, range, camera),
               static_cast<float>(TileSize), static_cast<float>(TileSize), static_cast<float>(Zoom),
               bottomLeft, bottomRight, centre, Texture(tile.Texture));
    }
  }
}

void DXGraphics::ApplyLightsAndCollectLayers(const TVisibleRange& range, double fraction) {
  // One list per layer plus one for layer 255. clear keeps the capacity from frame to frame.
  layers_.resize(static_cast<size_t>(LayerCount) + 1);
  for (auto& layer : layers_) layer.clear();
  for (int32_t y = range.FirstRow; y <= range.FirstRow + range.Rows; ++y) {
    for (int32_t x = range.FirstColumn; x <= range.FirstColumn + range.Columns; ++x) {
      // Cells are walked row by row, so within a layer, objects lower on the screen are drawn
      // later and lie on top. Each entry keeps the cell it was found in, which DrawObject uses for
      // position and light.
      for (TObjekt* o = map_->CellHead(x, y); o != nullptr; o = o->NextInCell) {
        // Lights only write tiles, so every light is in before the first
        // tile is drawn, as if the lights had a pass of their own.
        o->ApplyLight(map_->Tiles, fraction, random_);
        // Layers between the last drawn one and 255 are never drawn.
        if (o->Layer < LayerCount) {
          layers_[o->Layer].push_back({o, x, y});
        } else if (o->Layer == kLayerAboveRoofs) {
          layers_[LayerCount].push_back({o, x, y});
        }
      }
    }
  }
}

void DXGraphics::DrawLayer(size_t layer, const TVisibleRange& range, const TCameraPoint& camera,
                           double fraction, bool counted) {
  const std::vector<TLayerEntry>& entries = layers_[layer];
  // Objects lie all over the heap: fetch each a few objects ahead, and its
  // render items once the object itself is near.
  constexpr size_t kObjectsAhead = 8;
  constexpr size_t kItemsAhead = 4;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Prefetches are only hints; the bounds checks keep the look-ahead inside entries.
    if (i + kObjectsAhead < entries.size()) {
      const auto* ahead = reinterpret_cast<const char*>(entries[i + kObjectsAhead].Object);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
      __builtin_prefetch(ahead + 128);
    }
    if (i + kItemsAhead < entries.size()) {
      __builtin_prefetch(&entries[i + kItemsAhead].Object->RenderItems.front());
    }
    const TLayerEntry& entry = entries[i];
    DrawObject(*entry.Object, entry.CellX, entry.CellY, range, camera, fraction);
    if (counted) ++objectsOnScene_;
  }
}

void DXGraphics::DrawObject(const TObjekt& o, int32_t cellX, int32_t cellY,
                            const TVisibleRange& range, const TCameraPoint& camera,
                            double fraction) {
  // Angle and position are interpolated by fraction of a step, as the camera is.
  const double theta = o.Angle + o.Spin * fraction;
  const double sx = ScreenX(cellX, range, camera) + (o.OffsetX + o.VelocityX * fraction) * Zoom;
  const double sy = ScreenY(cellY, range, camera) + (o.OffsetY + o.VelocityY * fraction) * Zoom;
  // The light of the cell the object was collected in gives the colour, and the item's Colour
  // supplies only its low byte, as alpha.
  const uint32_t cellLight = map_->Tiles.At(cellX, cellY)->Light;
  for (const TRenderItem& item : o.RenderItems) {
    device_->SetBlendFactors(item.SrcBlend, item.DestBlend);
    const uint32_t colour = SetAlpha(cellLight, static_cast<uint8_t>(item.Colour));
    const platform::Texture* texture = Texture(item.Texture);
    double cx = sx;
    double cy = sy;
    if (item.OffsetX != 0 || item.OffsetY != 0) {
      // The item's offset turns with the object.
      const double phi = theta * std::numbers::pi / 180.0;
      // Y points down the screen: at theta 90 an offset (10, 0) moves the item 10 * Zoom pixels
      // up, matching the counter-clockwise turn of DrawSprite.
      cx = sx + Zoom * (item.OffsetX * std::cos(phi) + item.OffsetY * std::sin(phi));
      cy = sy + Zoom * (-item.OffsetX * std::sin(phi) + item.OffsetY * std::cos(phi));
    }
    DrawSprite(colour, texture, static_cast<float>(theta + item.Rotation), static_cast<float>(cx),
               static_cast<float>(cy), item.Width, item.Height, static_cast<float>(Zoom));
  }
  // The class code rules out most objects before the cast is asked.
  const auto* player = o.ClassCode == kPlayerCode ? dynamic_cast<const TPlayer*>(&o) : nullptr;
  if (player != nullptr) {
    const std::string label = player->NameText() + "(" + std::to_string(player->Kills) + "/" +
                              std::to_string(player->Deaths) + ")";
    // The label is centred on the object, 16 pixels above it. A 7-character label such as xy(3/1)
    // starts 3.5 text cells left of sx.
    DrawText(RoundToInt(sx - kTextCellWidth * (static_cast<double>(label.size()) / 2)),
             RoundToInt(sy - 16), kPlayerLabelColour, label);
  }
}

void DXGraphics::DrawRoofs(const TVisibleRange& range, const TCameraPoint& camera,
                           const TObjekt* player, double fraction, uint32_t ambient) {
  // With no player the cursor is the viewer and viewerFlag stays 0, so every present roof is
  // drawn.
  int32_t viewerCellX = 0;
  int32_t viewerCellY = 0;
  double viewerOffsetX = 0;
  double viewerOffsetY = 0;
  uint8_t viewerFlag = 0;
  if (player != nullptr) {
    viewerCellX = player->CellX;
    viewerCellY = player->CellY;
    viewerOffsetX = player->OffsetX + player->VelocityX * fraction;
    viewerOffsetY = player->OffsetY + player->VelocityY * fraction;
    if (const TRoofTile* roof = map_->Roofs.At(player->CellX, player->CellY)) {
      viewerFlag = roof->RoofPresent;
    }
  } else {
    const TCursorTile cursor = CursorToTile();
    viewerCellX = cursor.CellX;
    viewerCellY = cursor.CellY;
    viewerOffsetX = cursor.OffsetX;
    viewerOffsetY = cursor.OffsetY;
  }
  // The viewer position is in cells. CursorToTile's offset is in world pixels, hence the division
  // by TileSize.
  const auto vx = static_cast<float>(viewerCellX + viewerOffsetX / TileSize);
  const auto vy = static_cast<float>(viewerCellY + viewerOffsetY / TileSize);
  const auto faded = [&](double px, double py) {
    const float fraction =
        DistanceFraction(static_cast<float>(px), static_cast<float>(py), vx, vy, kRoofFadeRadius);
    return SetAlpha(ambient, static_cast<uint8_t>(RoundToInt(255.0 * fraction)));
  };
  for (int32_t y = range.FirstRow; y <= range.FirstRow + range.Rows; ++y) {
    for (int32_t x = range.FirstColumn; x <= range.FirstColumn + range.Columns; ++x) {
      const TRoofTile* roof = map_->Roofs.At(x, y);
      // Absent roofs and roofs carrying the same value as the player's own cell are skipped, which
      // opens the roof the player stands under.
      if (roof == nullptr || roof->RoofPresent == 0 || roof->RoofPresent == viewerFlag) continue;
      // Cell centres lie on whole cell numbers, so the corners are half a cell away. Each corner
      // and the centre gets ambient light, with alpha 255 times DistanceFraction of its distance
      // to the viewer within kRoofFadeRadius.
      DrawTile(faded(x - 0.5, y - 0.5), faded(x + 0.5, y - 0.5), ScreenX(x, range, camera),
               ScreenY(y, range, camera), static_cast<float>(TileSize),
               static_cast<float>(TileSize), static_cast<float>(Zoom), faded(x - 0.5, y + 0.5),
               faded(x + 0.5, y + 0.5), faded(x, y), Texture(roof->RoofTexture));
    }
  }
}

void DXGraphics::DrawInterface() {
  // From the newest entry to the oldest, which so lies on top.
  for (const TInterfaceEntry& entry : interface_->Entries()) {
    const TObjekt* widget = entry.Widget();
    // Hidden entries and entries without a widget are skipped. Positions are back-buffer pixels,
    // not scaled by Zoom and not lit.
    if (!entry.Visible || widget == nullptr) continue;
    for (const TRenderItem& item : widget->RenderItems) DrawWidgetItem(item, entry.X, entry.Y);
  }
}

void DXGraphics::DrawWidgetItem(const TRenderItem& item, int32_t wx, int32_t wy) {
  device_->SetBlendFactors(item.SrcBlend, item.DestBlend);
  switch (item.Kind) {
    case kRenderSprite:
      // Interface items keep their own colour and scale, with no cell light.
      DrawSprite(item.Colour, Texture(item.Texture), item.Rotation, wx + item.OffsetX,
                 wy + item.OffsetY, item.Width, item.Height, item.Scale);
      break;
    case kRenderBar: {
      // The bar spans Width by Height pixels from the item's offset.
      const TRect rect{RoundToInt(wx + item.OffsetX), RoundToInt(wy + item.OffsetY),
                       RoundToInt(wx + item.OffsetX + item.Width),
                       RoundToInt(wy + item.OffsetY + item.Height)};
      DrawQuad(rect, item.Colour, Texture(item.Texture));
      break;
    }
    case kRenderText:
      DrawText(RoundToInt(wx + item.OffsetX), RoundToInt(wy + item.OffsetY), item.Colour,
               item.Text);
      break;
    // Any other kind draws nothing.
    default:
      break;
  }
}
