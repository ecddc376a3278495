// The game window with its display device.
#pragma once

#include <SDL.h>

#include "win32/types.h"

// The window class other programs look for.
constexpr const char kGameWindowClass[] = "SDL_app";

// Creates the window (undefined position, the given client size and SDL
// flags) and the device of the back end in g_DisplaySettings, and records
// both there.  OpenGL: a multisample request the system cannot give is
// retried with fewer samples, then without.  On failure a message box says
// what failed, nothing is left half made, and the answer is false.
bool CreateWindowAndDevice(const char* title, int width, int height, Uint32 flags);

// Releases the device, the context and the window.
void DestroyWindowAndDevice();

// The native handle of an SDL window (registering it on first use).
HWND GetNativeWindowHandle(SDL_Window* window);

// True when Direct3D 9 can be created on this system.
bool Direct3DAvailable();
