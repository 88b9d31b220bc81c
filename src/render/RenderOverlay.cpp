// What is drawn over the world: the chat lines, the statistics block with the
// editor previews, the mouse pointer and the 2000-frame intro.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/GFXmaths.h"
#include "render/RenderU.h"
#include "world/ObjectU.h"
#include "world/WorldU.h"

namespace {

constexpr uint32_t kOverlayRed = 0xFFFF0000;
// This is also the row spacing of the statistics block, whose rows sit at 0, 15 and so on up to
// 75.
constexpr int32_t kLineHeight = 15;
constexpr uint32_t kPreviewBox = 0x80CC8080;
constexpr uint32_t kPreviewPicture = 0x80FFFFFF;
constexpr uint32_t kPointerColour = 0xC0FF0000;
constexpr int64_t kPointerTexture = 25;

// Fixed intro textures.
constexpr int64_t kPlainFill = 2;
constexpr int64_t kUpperBand = 5;
constexpr int64_t kLowerBand = 6;
constexpr int64_t kUpperBandFinal = 7;
constexpr int64_t kLowerBandFinal = 8;
constexpr int64_t kLightSweep = 22;

// Example: Fixed(12.345, 1) gives 12.3.
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The clamp makes a negative value give 0 rather than wrap: -12.7 rounds to -13 and becomes 0.
uint8_t RoundAlpha(double value) {
  return static_cast<uint8_t>(std::clamp(RoundToInt(value), 0, 255));
}

// Full strength from 100 frames before the end of the intro on.
uint8_t Fade(int64_t n) {
  // Example: n = 50 gives 127.5, rounded to 128; any n of 100 or more gives 255.
  return RoundAlpha(255.0 * std::min(static_cast<double>(n) / 100, 1.0));
}

// Keeps the colour and replaces only the alpha.
uint32_t White(uint8_t alpha) {
  return SetAlpha(0xFFFFFFFF, alpha);
}
uint32_t Black(uint8_t alpha) {
  return SetAlpha(0xFF000000, alpha);
}

}  // namespace

void DXGraphics::DrawChat(int64_t now) {
  TChatManager& chat = *chatManager_;
  // Expiry comes first, so no message past its lifetime is drawn.
  chat.ExpireMessages(now);
  int32_t line = 0;
  const int32_t bottom = BackBufferHeight - kLineHeight;
  // Only what lies inside the view is handed to the device, so a long text
  // builds no glyph nobody sees.
  const auto drawVisible = [this](int32_t x, int32_t y, uint32_t colour, const std::string& text) {
    if (x >= BackBufferWidth) return;
    // Counts the columns up to the right edge, rounded up so a glyph cut by the edge is still
    // drawn. With kTextCellWidth 8, x = 1000 and width 1024 this gives 3.
    const auto columns =
        static_cast<size_t>((BackBufferWidth - x + kTextCellWidth - 1) / kTextCellWidth);
    DrawText(x, y, colour, text.size() > columns ? text.substr(0, columns) : text);
  };
  if (chat.InputActive) {
    DrawText(0, bottom, kOverlayRed, "Say:");
    // The input text starts one cell after the four-character prompt.
    drawVisible(5 * kTextCellWidth, bottom, kOverlayRed, chat.InputLine);
    line = 1;
  }
  // Lines that would start above the top of the view are not kept.
  const int32_t fitting = std::max(0, BackBufferHeight / kLineHeight - line);
  chat.KeepNewest(static_cast<size_t>(fitting));
  // The newest message sits lowest; each fades out over its last seconds.
  for (bool more = chat.FirstMessage(); more; more = chat.NextMessage()) {
    const int32_t y = BackBufferHeight - kLineHeight * (line + 1);
    const int64_t remaining = chat.MessageTime() + chat.Lifetime - now;
    uint8_t alpha = 255;
    // Requiring FadeTime above 0 keeps the division defined. Example: FadeTime 2000 and remaining
    // 500 give 63.75, rounded to alpha 64.
    if (remaining < chat.FadeTime && chat.FadeTime > 0) {
      alpha =
          RoundAlpha(255.0 * static_cast<double>(remaining) / static_cast<double>(chat.FadeTime));
    }
    const std::string name = chat.MessageName();
    drawVisible(0, y, SetAlpha(chat.MessageNameColour(), alpha), name + ":");
    // The text starts two cells after the name: one for the colon and one as a gap.
    const int64_t textX = static_cast<int64_t>(name.size() + 2) * kTextCellWidth;
    if (textX < BackBufferWidth) {
      drawVisible(static_cast<int32_t>(textX), y, SetAlpha(chat.MessageTextColour(), alpha),
                  chat.MessageText());
    }
    ++line;
  }
}

void DXGraphics::DrawStatistics(const TObjekt* player, int64_t elapsedMicroseconds,
                                bool dedicatedMode) {
  DrawText(0, 0, kOverlayRed, "FPS: " + Fixed(fpsMeter_->FrameRate(), 0));
  if (map_ != nullptr) {
    const TUniqueIDQueue& pool = map_->IDPool;
    DrawText(0, 15, kOverlayRed,
             "Objects: (" + std::to_string(pool.LastID) + ")" + std::to_string(pool.UsedCount) +
                 "/" + std::to_string(pool.FreeCount));
  }
  // DayTime is read as seconds and shown without zero padding: 3725 shows as 1:2:5.
  DrawText(0, 30, kOverlayRed,
           "DayTime: " + std::to_string(DayTime) + " | " + std::to_string(DayTime / 3600) + ":" +
               std::to_string((DayTime / 60) % 60) + ":" + std::to_string(DayTime % 60));
  if (dedicatedMode) {
    // Microseconds are rounded to whole milliseconds.
    const auto milliseconds =
        static_cast<int64_t>(std::nearbyint(static_cast<double>(elapsedMicroseconds) / 1000));
    DrawText(0, 45, kOverlayRed, "Uptime: " + DurationText(milliseconds) + "ms");
  } else {
    DrawText(0, 45, kOverlayRed, "Objects on Scene: " + std::to_string(objectsOnScene_));
  }
  if (player != nullptr) {
    const double cell = TileSize * Zoom;
    // Speed is four times the velocity's length: velocity (3, 4) shows as 20 km/h.
    const double speed = 4 * std::sqrt(static_cast<double>(player->VelocityX) * player->VelocityX +
                                       static_cast<double>(player->VelocityY) * player->VelocityY);
    // The position is shown in cells with one decimal, and the offset is divided by the on-screen
    // cell size TileSize * Zoom.
    DrawText(0, 60, kOverlayRed,
             "X: " + Fixed(player->CellX + player->OffsetX / cell, 1) +
                 " | Y: " + Fixed(player->CellY + player->OffsetY / cell, 1) +
                 " | Speed: " + Fixed(speed, 0) + "km/h");
  }
  if (map_ != nullptr) {
    DrawText(0, 75, kOverlayRed,
             "Tile: " + std::to_string(map_->EditGroundTexture) +
                 " | Roof: " + std::to_string(map_->EditRoofTexture));
    DrawEditorPreviews();
  }
}

void DXGraphics::DrawEditorPreviews() {
  const platform::Texture* ground = Texture(map_->EditGroundTexture);
  // The right box first, with blending still off, so it comes out opaque.
  FillQuad({105, 90, 145, 130}, kPreviewBox);
  // Each picture sits 4 pixels inside its 40-pixel box: ground on the left, roof in the middle,
  // and both on the right.
  DrawQuad({109, 94, 141, 126}, kPreviewPicture, ground);
  device_->SetBlending(true);
  FillQuad({5, 90, 45, 130}, kPreviewBox);
  DrawQuad({9, 94, 41, 126}, kPreviewPicture, ground);
  const platform::Texture* roof = Texture(map_->EditRoofTexture);
  FillQuad({55, 90, 95, 130}, kPreviewBox);
  DrawQuad({59, 94, 91, 126}, kPreviewPicture, roof);
  // The roof over the opaque ground: how the two look together.
  DrawQuad({109, 94, 141, 126}, kPreviewPicture, roof);
  // Blending is left off, the state in which DrawFrame called the statistics.
  device_->SetBlending(false);
}

void DXGraphics::DrawMousePointer() {
  device_->SetBlending(true);
  // Draws a 32-pixel pointer centred on the mouse.
  DrawQuad({MouseX - 16, MouseY - 16, MouseX + 16, MouseY + 16}, kPointerColour,
           Texture(kPointerTexture));
  device_->SetBlending(false);
}

void DXGraphics::DrawIntro() {
  const int32_t w = BackBufferWidth;
  const int32_t h = BackBufferHeight;
  device_->SetBlending(true);
  // Each call uses one count, so v runs down to 0. The intro ends once DrawFrame stops calling at
  // SplashCounter 0.
  --SplashCounter;
  const int64_t v = SplashCounter;

  // A black frame round the 512 x 160 logo area, fading away at the end.
  const platform::Texture* fill = Texture(kPlainFill);
  // The frame leaves the rectangle 256..768 by 320..480 open. It is full black until v falls to
  // 100 and fades out after that.
  const uint32_t frame = Black(Fade(v));
  DrawQuad({0, 0, w, 320}, frame, fill);
  DrawQuad({0, 320, 256, 480}, frame, fill);
  DrawQuad({768, 320, w, 480}, frame, fill);
  DrawQuad({0, 480, w, h}, frame, fill);

  const TRect upper{256, 320, 768, 448};
  // The upper band fades in over black from v 2000 to 1700 (v 1850 gives alpha 128). It shows
  // fully until v 100, after which its final picture fades out.
  if (v > 1700) {
    DrawQuad(upper, Black(255), Texture(kPlainFill));
    DrawQuad(upper, White(RoundAlpha(255.0 * static_cast<double>(2000 - v) / 300)),
             Texture(kUpperBand));
  } else if (v > 100) {
    DrawQuad(upper, White(Fade(v)), Texture(kUpperBand));
  } else {
    DrawQuad(upper, White(Fade(v)), Texture(kUpperBandFinal));
  }

  const TRect lower{256, 448, 768, 480};
  // The lower band stays black until v 1700 and fades in until 1100 (v 1400 gives alpha 128). It
  // shows fully until v 100, after which its final picture fades out.
  if (v > 1100) {
    DrawQuad(lower, Black(255), Texture(kPlainFill));
    if (v < 1700) {
      DrawQuad(lower, White(RoundAlpha(255.0 * static_cast<double>(1700 - v) / 600)),
               Texture(kLowerBand));
    }
  } else if (v > 100) {
    DrawQuad(lower, White(Fade(v)), Texture(kLowerBand));
  } else {
    DrawQuad(lower, White(Fade(v)), Texture(kLowerBandFinal));
  }

  if (v > 100) {
    // Twice the product of stripe and picture: the red stripes tint the band.
    device_->SetBlendFactors(platform::kBlendDestColor, platform::kBlendSrcColor);
    // The stripes move one pixel every two frames and repeat every 256 pixels: v 1000 gives o =
    // 244.
    const auto o = static_cast<int32_t>((v / 2) % 256);
    const platform::Texture* sweep = Texture(kLightSweep);
    DrawQuad({768 - o, 320, 1024 - o, 480}, 0xFFFF0000, sweep);
    DrawQuad({512 - o, 320, 768 - o, 480}, 0xFFFF0000, sweep);
    DrawQuad({256 - o, 320, 512 - o, 480}, 0xFFFF0000, sweep);
    device_->SetBlendFactors(platform::kBlendSrcAlpha, platform::kBlendInvSrcAlpha);
  }

  // The caption and counter show at full alpha until v reaches 1900 and fade out by 1800.
  if (v > 1800) {
    const uint8_t a = Fade(v - 1800);
    DrawText(w - 350, h - 64, SetAlpha(0xFFFFFF00, a), Caption);
    DrawText(20, h - 64, SetAlpha(0xFF800000, a), "TTL: " + std::to_string(v));
  }
  device_->SetBlending(false);
}
