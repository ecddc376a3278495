#pragma once

// The program from the command line to the end of the window loop: 0 after
// a normal run and when another game window is already open; non-zero when
// start-up fails.
int RealMain(int argc, const char* const* argv);

// The same run in three steps, for a caller that drives the window loop
// itself (the headless game tests).  StartProgram does everything before the
// loop and answers kProgramRunning, or the exit code when the run is already
// over; ProgramFrame is one pass of the loop (false once it must end, the
// window closed or the game finished); EndProgram tears everything down
// (ShutdownModules on the main fiber first) and answers the exit code.
constexpr int kProgramRunning = -1;
int StartProgram(int argc, const char* const* argv);
bool ProgramFrame();
int EndProgram();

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
