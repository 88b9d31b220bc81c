// Image files read into RGBA pixels for textures, with the colour key made
// transparent.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

struct RgbaImage {
  int32_t Width = 0;
  int32_t Height = 0;
  // Bytes R, G, B, A per pixel, row by row from the top.
  std::vector<uint8_t> Pixels;
};

// Every pixel of exactly the key (opaque ARGB) becomes transparent black;
// an opaque key never matches a pixel that is even slightly transparent.
void ApplyColourKey(std::span<uint8_t> rgba, uint32_t colourKey);

// Reads PNG, BMP, TGA, JPEG (and whatever else SDL_image knows). False with
// a reason when the file cannot be read or decoded.
bool LoadRgbaImage(const std::string& path, uint32_t colourKey, RgbaImage& image,
                   std::string& error);

}  // namespace platform
