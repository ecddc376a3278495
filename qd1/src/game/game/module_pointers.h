// Process-wide pointers and bytes the game-state modules share with the
// start-up: the interpreter, the frame hook, the flow-chart state bytes and
// hooks of modules not built yet (null until they exist).
#pragma once

#include <cstdint>

#include "framework/fiber/frame_wait.h"

class IEPU;
extern IEPU* g_pEPU;

// The process-wide frame hook (DrawFrame once the start-up has run; a plain
// frame wait while null).
extern FrameFunction g_GameFrameHook;

// The flow chart's state bytes that every start clears: [0] the jump byte
// (a flow-chart jump is under way: slot reads answer from memory), [1] the
// replay byte, [2] the replay item byte (the item built-in "IsFind" answers
// true while a replay runs).  A restart from the chart keeps the jump byte.
extern std::uint8_t g_FlowChartBytes[3];

// The rest of the chart's jump request: the script ("~" + name) and label the
// title flow's "FlowScript" calls after the restart, and the play mode it sets.
struct FlowJumpRequest {
  char script[96];
  char label[96];
  std::uint8_t playMode;
};
extern FlowJumpRequest g_FlowJump;

// The room characters' clear (null until they exist).
extern void (*g_ClearRoomCharacters)();

// Set before a restart that follows a successful slot read; the director
// reads and clears it.
extern std::uint8_t g_RestartAfterLoad;
// Throws the restart (GameRestart) with the restart-after-load flag set;
// drq_Entry catches it and builds the game again.
[[noreturn]] void RestartGame();
// Throws the restart without the restart-after-load flag: the game is built
// again from the top and the title flow runs (a restart at a chart node).
[[noreturn]] void RestartFromChart();
