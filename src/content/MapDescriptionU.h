// The map description file: a few key=value lines naming the map's size and
// its three layer files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct TMapDescription {
  std::string Width;  // as written; ParseMapSize turns them into numbers
  std::string Height;
  std::string MapFile;
  std::string RoofMapFile;
  std::string ObjectMapFile;
};

// The value of key in a key=value text: the rest of the first line whose text
// before its first "=" equals key ignoring letter case; empty when no line
// has the key. Lines end in CR LF, LF or CR.
std::string DescriptionValue(std::string_view text, std::string_view key);

// Reads a description file; raises EContentFileError when it cannot be read.
TMapDescription ReadMapDescription(const std::filesystem::path& path);

// The five lines in their order, each ended by CR LF.
std::string MapDescriptionText(int32_t width, int32_t height, std::string_view layerName);

// A decimal integer, optionally signed and surrounded by blanks; raises
// EContentConvertError for anything else (empty, hex, letters, overflow).
int32_t ParseDecimal(std::string_view text);

struct TMapSize {
  int32_t Width = 0;
  int32_t Height = 0;
};
// Width and Height of a description as numbers of a loadable map (1 to 65,535
// cells a side and no more cells than the map can hold); raises
// EContentConvertError otherwise.
TMapSize ParseMapSize(const TMapDescription& description);
