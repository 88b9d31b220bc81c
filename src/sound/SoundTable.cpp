// Reading the sound table as plain lines.
#include "sound/SoundTable.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

// A break is CR, LF or CRLF: "a\r\nb\n\nc" gives "a", "b", "" and "c". A trailing break adds no
// empty line.
std::vector<std::string> SplitTableLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.emplace_back(text.substr(start, i - start));
    // CRLF counts as one break, not two.
    i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    start = i;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<std::string> ReadTableLines(const std::string& path) {
  // errno is cleared so a stale value is not reported. A directory opens without setting errno, so
  // EISDIR stands in for it.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  std::error_code ignored;
  if (!in || std::filesystem::is_directory(path, ignored)) {
    const int error = errno != 0 ? errno : EISDIR;
    throw std::runtime_error("Cannot open file \"" + path + "\". " + std::strerror(error));
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return SplitTableLines(text);
}

std::string TableFolder(const std::string& path) {
  // Keeps the trailing slash: "snd/table.txt" gives "snd/". With no slash the result is empty, and
  // backslashes are not looked for.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
