// The fixed-pitch screen font: a 5 x 8 glyph design of our own for printable
// ASCII, laid into 8 x 16 cells (rows doubled) of one atlas for all 256 bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

inline constexpr int32_t kGlyphCellWidth = 8;
inline constexpr int32_t kGlyphCellHeight = 16;
// The atlas holds the cells of bytes 0..255 in a 16 x 16 grid.
inline constexpr int32_t kGlyphAtlasColumns = 16;

struct GlyphAtlas {
  int32_t Width = 0;
  int32_t Height = 0;
  // RGBA bytes, row by row from the top: white, with the glyph in alpha.
  std::vector<uint8_t> Rgba;
};

// Latin-1 letters are drawn as their base letter, other bytes above 126 as
// '?', control characters as blanks.
uint8_t GlyphShownFor(uint8_t character);

GlyphAtlas BuildGlyphAtlas();

}  // namespace platform
