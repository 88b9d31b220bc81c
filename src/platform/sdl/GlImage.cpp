/*
 * Loads image files into tightly packed RGBA bytes for texture upload. SDL_image decodes the file
 * using a type taken from its extension, and SDL converts the result to byte-order RGBA. Rows are
 * then copied without the surface's padding, and pixels that match the colour key become fully
 * transparent. Each failure returns false with SDL's or SDL_image's message in error.
 */
#include "platform/sdl/GlImage.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace platform {
namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// TGA has no signature, so the loader needs the type from the file name.
std::string TypeFromExtension(const std::string& path) {
  // "art/tile.tga" gives "TGA", while "v1.2/readme" gives an empty type because the dot comes
  // before the last slash. An empty type lets SDL_image detect the format from the content.
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string type = path.substr(dot + 1);
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return type;
}

}  // namespace

// All four channels must match, alpha included: key 0xFFFF00FF clears only opaque magenta pixels
// to 0,0,0,0. Trailing bytes short of a whole pixel are left as they are.
void ApplyColourKey(std::span<uint8_t> rgba, uint32_t colourKey) {
  const auto a = static_cast<uint8_t>(colourKey >> 24);
  const auto r = static_cast<uint8_t>(colourKey >> 16);
  const auto g = static_cast<uint8_t>(colourKey >> 8);
  const auto b = static_cast<uint8_t>(colourKey);
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b && rgba[i + 3] == a) {
      rgba[i] = rgba[i + 1] = rgba[i + 2] = rgba[i + 3] = 0;
    }
  }
}

bool LoadRgbaImage(const std::string& path, uint32_t colourKey, RgbaImage& image,
                   std::string& error) {
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  if (file == nullptr) {
    error = SDL_GetError();
    return false;
  }
  const std::string type = TypeFromExtension(path);
  // With freesrc set to 1, the call closes the RWops whether it succeeds or fails.
  SurfacePtr loaded(IMG_LoadTyped_RW(file, 1, type.empty() ? nullptr : type.c_str()));
  if (!loaded) {
    error = IMG_GetError();
    return false;
  }
  // RGBA32 is R, G, B, A in byte order on either endianness, matching the GL_RGBA and
  // GL_UNSIGNED_BYTE upload.
  SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
  if (!rgba || rgba->w <= 0 || rgba->h <= 0) {
    error = rgba ? "empty image" : SDL_GetError();
    return false;
  }
  image.Width = rgba->w;
  image.Height = rgba->h;
  const size_t rowBytes = static_cast<size_t>(rgba->w) * 4;
  image.Pixels.resize(rowBytes * static_cast<size_t>(rgba->h));
  if (SDL_LockSurface(rgba.get()) != 0) {
    error = SDL_GetError();
    return false;
  }
  const auto* source = static_cast<const uint8_t*>(rgba->pixels);
  // A surface's pitch can exceed width*4, so rows are copied one at a time.
  for (int y = 0; y < rgba->h; ++y) {
    std::copy_n(source + static_cast<size_t>(y) * rgba->pitch, rowBytes,
                image.Pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes));
  }
  SDL_UnlockSurface(rgba.get());
  ApplyColourKey(image.Pixels, colourKey);
  return true;
}

}  // namespace platform
