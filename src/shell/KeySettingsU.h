// The key binding file: line j holds the action of virtual-key code j.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Fills the table from the file; a missing file leaves it untouched. Lines
// after the 256th are ignored; a line without a usable number binds nothing.
void LoadKeySettings(const std::string& path, std::array<uint8_t, 256>& table);
