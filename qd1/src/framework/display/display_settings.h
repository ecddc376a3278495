// The process-wide display state, derived from the command line before
// anything else starts and kept up to date by the window loop.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "win32/types.h"

struct DisplaySettings {
  // Back-end flag: 1 draws with Direct3D 9, 0 with OpenGL 2.1.
  std::uint8_t direct3d = 1;
  // 0 framed window, 1 exclusive full screen, 2 borderless desktop window.
  int windowMode = 1;
  // True when the window mode is not 0; Alt+Enter toggles it.
  bool fullScreen = true;
  // Requested multisample count (0, 2, 4, 8 or 16); lowered when the
  // device cannot give it.
  int multiSample = 0;
  bool vsync = false;
  int anisotropy = 0;  // 0 or 8
  int requestedWidth = 1920;
  int requestedHeight = 1080;
  // The client size used for the window and the back buffer.
  int windowWidth = 0;
  int windowHeight = 0;
  // Position kept when Alt+Enter leaves window mode 0 or 2 for full screen.
  int savedX = 0;
  int savedY = 0;
  HWND nativeWindow = nullptr;
  SDL_Window* window = nullptr;
  SDL_GLContext glContext = nullptr;
  bool hintGamepad = false;
  bool hintPS4 = false;
};

extern DisplaySettings g_DisplaySettings;

// Button hints: pad glyphs, and the PS4 glyph set.
bool IsControlHintGamepad();
bool IsControlHintPS4();
