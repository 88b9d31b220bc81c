// A minimal PNG encoder: one IHDR, one IDAT holding the zlib stream of the
// filtered rows, one IEND.
#include "make_content/Png.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace content {
namespace {

// Writes the value big-endian, most significant byte first, which is how PNG stores lengths and
// header fields.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// A chunk is laid out as a four-byte length, the four-byte type, the data, then a CRC.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length, which is why `start` is taken after
  // the length is written.
  const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  Put32(out, static_cast<uint32_t>(crc));
}

uint8_t Byte(float value) {
  // The value is clamped first, then rounded to the nearest byte: 0.5 gives lround(127.5) = 128.
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
}

// The Paeth predictor of the PNG filters.
uint8_t Paeth(int a, int b, int c) {
  // Returns whichever of left (a), up (b) and up-left (c) is closest to a + b - c, preferring a,
  // then b, on ties.
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return pb <= pc ? uint8_t(b) : uint8_t(c);
}

}  // namespace

void WritePng(const std::filesystem::path& path, const TImage& image) {
  const int w = image.Width();
  const int h = image.Height();
  const size_t stride = size_t(w) * 4;
  std::vector<uint8_t> rows(size_t(h) * stride);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      TColour c = image.At(x, y);
      // Fully transparent pixels carry no colour: they compress better.
      if (Byte(c.A) == 0) c = {0, 0, 0, 0};
      // Each pixel takes four bytes, R, G, B, A, in a row of `stride` bytes.
      uint8_t* p = &rows[y * stride + size_t(x) * 4];
      p[0] = Byte(c.R), p[1] = Byte(c.G), p[2] = Byte(c.B), p[3] = Byte(c.A);
    }
  }
  // Paeth filter on every row: the best single choice for these pictures.
  std::vector<uint8_t> filtered;
  filtered.reserve(size_t(h) * (stride + 1));
  for (int y = 0; y < h; ++y) {
    // Every filtered row starts with its filter type byte, 4 for Paeth.
    filtered.push_back(4);
    for (size_t i = 0; i < stride; ++i) {
      // Neighbours outside the picture count as zero; the pixel to the left is four bytes back,
      // and the one above is one stride back.
      const int a = i >= 4 ? rows[y * stride + i - 4] : 0;
      const int b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const int c = (i >= 4 && y > 0) ? rows[(y - 1) * stride + i - 4] : 0;
      // The subtraction wraps modulo 256 through the cast, which is the difference the decoder
      // adds back.
      filtered.push_back(uint8_t(rows[y * stride + i] - Paeth(a, b, c)));
    }
  }
  // compressBound gives the worst-case output size; compress2 then sets packedSize to the real
  // length, and level 9 is the strongest compression.
  uLongf packedSize = compressBound(static_cast<uLong>(filtered.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, filtered.data(), static_cast<uLong>(filtered.size()),
                9) != Z_OK) {
    throw std::runtime_error("cannot compress " + path.string());
  }
  packed.resize(packedSize);

  // The fixed eight-byte PNG signature.
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, uint32_t(w));
  Put32(header, uint32_t(h));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  Chunk(file, "IHDR", header);
  Chunk(file, "IDAT", packed);
  Chunk(file, "IEND", {});
  // The file is truncated, so an older picture of the same name is replaced; the stream state is
  // checked once, after the single write.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace content
