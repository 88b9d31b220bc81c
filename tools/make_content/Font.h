// A 5 x 7 block font for the lettering of the generated pictures.
#pragma once

#include <string_view>

#include "make_content/Image.h"

namespace content {

// True when the glyph of c has its pixel (column, row) set.
bool GlyphPixel(char c, int column, int row);

// Width in pixels of text drawn at the given scale (6 columns a letter).
int TextWidth(std::string_view text, int scale);

// Calls plot(x, y) for the top-left corner of every set block of the text.
template <typename Plot>
void ForEachTextBlock(std::string_view text, int left, int top, int scale, Plot&& plot) {
  int x = left;
  for (char c : text) {
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 5; ++column) {
        if (GlyphPixel(c, column, row)) plot(x + column * scale, top + row * scale);
      }
    }
    x += 6 * scale;
  }
}

}  // namespace content
