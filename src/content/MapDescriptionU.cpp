// Reading and writing the key=value description file of a map.
#include "content/MapDescriptionU.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>

#include "content/ContentErrors.h"
#include "world/WorldU.h"

namespace {

// A description file is a handful of short lines; anything far larger is not
// one, and reading it whole would only waste memory.
constexpr std::streamsize kMaxDescriptionBytes = 1 << 20;

char LowerAscii(char c) {
  // Only ASCII letters are folded, whatever the locale.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string DescriptionValue(std::string_view text, std::string_view key) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    const size_t equals = line.find('=');
    // The key part is compared untrimmed: "Width =5" has the key "Width " and does not match
    // "Width". The value keeps its blanks; ParseDecimal trims them.
    if (equals != std::string_view::npos && SameIgnoringCase(line.substr(0, equals), key)) {
      return std::string(line.substr(equals + 1));
    }
    // CR LF counts as one line end.
    start = end + ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);
  }
  return {};
}

TMapDescription ReadMapDescription(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EContentFileError("Cannot open file '" + path.string() + "'");
  // At most kMaxDescriptionBytes are read; the part of a larger file beyond that is ignored.
  std::string text(static_cast<size_t>(kMaxDescriptionBytes), '\0');
  in.read(text.data(), kMaxDescriptionBytes);
  // Only bad() counts as an error: a file shorter than the buffer sets eof and fail, which is
  // expected.
  if (in.bad()) throw EContentFileError("Cannot read '" + path.string() + "'");
  text.resize(static_cast<size_t>(in.gcount()));
  TMapDescription description;
  description.Width = DescriptionValue(text, "Width");
  description.Height = DescriptionValue(text, "Height");
  description.MapFile = DescriptionValue(text, "MapFile");
  description.RoofMapFile = DescriptionValue(text, "RoofMapFile");
  description.ObjectMapFile = DescriptionValue(text, "ObjectMapFile");
  return description;
}

std::string MapDescriptionText(int32_t width, int32_t height, std::string_view layerName) {
  const std::string name(layerName);
  // Each line ends in CR LF, which DescriptionValue reads as one line end.
  return "Width=" + std::to_string(width) + "\r\n" + "Height=" + std::to_string(height) + "\r\n" +
         "MapFile=" + name + "\r\n" + "RoofMapFile=" + name + "\r\n" + "ObjectMapFile=" + name +
         "\r\n";
}

int32_t ParseDecimal(std::string_view text) {
  // The untouched text is kept for error messages.
  const std::string shown(text);
  std::string_view digits = text;
  while (!digits.empty() && IsBlank(digits.front())) digits.remove_prefix(1);
  while (!digits.empty() && IsBlank(digits.back())) digits.remove_suffix(1);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) throw EContentConvertError("'" + shown + "' is not a valid integer value");
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      throw EContentConvertError("'" + shown + "' is not a valid integer value");
    }
    value = value * 10 + (c - '0');
    // The limit is INT32_MAX + 1 so that "-2147483648" parses. The check also stops a long digit
    // string before value could overflow int64.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
      throw EContentConvertError("'" + shown + "' is not a valid integer value");
    }
  }
  // "-0" gives 0. "2147483648" passes the loop and is refused below unless negative.
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) {
    throw EContentConvertError("'" + shown + "' is not a valid integer value");
  }
  return static_cast<int32_t>(value);
}

TMapSize ParseMapSize(const TMapDescription& description) {
  TMapSize size;
  size.Width = ParseDecimal(description.Width);
  size.Height = ParseDecimal(description.Height);
  if (size.Width < 1 || size.Height < 1 || size.Width > TMap::kMaxSide ||
      size.Height > TMap::kMaxSide || int64_t{size.Width} * size.Height > TMap::kMaxCells) {
    throw EContentConvertError("Map size " + std::to_string(size.Width) + " x " +
                               std::to_string(size.Height) + " is not a usable map size");
  }
  return size;
}
