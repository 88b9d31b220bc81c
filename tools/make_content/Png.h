// Writing an image as an 8-bit RGBA PNG file.
#pragma once

#include <filesystem>

#include "make_content/Image.h"

namespace content {

// Raises std::runtime_error when the file cannot be written.
void WritePng(const std::filesystem::path& path, const TImage& image);

}  // namespace content
