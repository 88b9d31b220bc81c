// SDL key codes translated to the Windows virtual-key codes that the key
// binding file is written in, so the file keeps its meaning on Linux.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace platform {

// 0 when the key has no virtual-key code.
uint8_t VirtualKeyFromScancode(SDL_Scancode scancode);

}  // namespace platform
