#pragma once

// The program from the command line to the end of the window loop: 0 after
// a normal run and when another game window is already open; non-zero when
// start-up fails.
int RealMain(int argc, const char* const* argv);

// The window title of this game.
constexpr const char kGameTitle[] = "Vexmoor: Ostrevan";

// The window class and title pairs of both games, in search order.
struct GameWindowName {
  const char* windowClass;
  const char* title;
};
extern const GameWindowName kGameWindows[4];

// Whether a window of either game is open; the first found is brought to
// the front.
bool AnotherGameIsRunning();
