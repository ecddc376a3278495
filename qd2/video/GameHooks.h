// What the window device and the drivers hand to the game core: the game
// window's handle, and developer trace lines.
//
// DebugTrace discards its lines in a normal run; a test may install a sink to
// see them.  Both are main-thread only.
#pragma once

#include <functional>
#include <string>

#include "win32/types.h"

// Stores the game window's handle for the application main (null clears it).
void SetGameWindow(HWND window);
HWND GetGameWindow();

// printf-style trace line of the device, the drivers and the textures.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace qd2video {

// Receives every formatted trace line (tests); an empty function removes it.
void SetDebugTraceSink(std::function<void(const std::string&)> sink);

}  // namespace qd2video
