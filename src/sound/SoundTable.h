// The sound table file: one WAV file name per line, the line number being the
// sound's index.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits text into lines at CR LF, LF or a lone CR. A break at the very end
// does not start another line; nothing else is trimmed.
std::vector<std::string> SplitTableLines(std::string_view text);

// The lines of the file at path. Throws std::runtime_error naming the file
// when it cannot be read.
std::vector<std::string> ReadTableLines(const std::string& path);

// The folder part of path, up to and including its last "/" (empty when the
// path has none).
std::string TableFolder(const std::string& path);
