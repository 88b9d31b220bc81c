// The shipped texture table: every picture the game and the town map use.
#pragma once

#include <filesystem>

namespace content {

// Writes GFX/TexTable.dat and the PNG pictures it names into gfxFolder.
// Returns the number of picture files written.
int MakeTextures(const std::filesystem::path& gfxFolder);

}  // namespace content
