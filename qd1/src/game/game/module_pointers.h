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
// replay byte, [2] spare.
extern std::uint8_t g_FlowChartBytes[3];

// The room characters' clear (null until they exist).
extern void (*g_ClearRoomCharacters)();

// Set before a restart that follows a successful slot read; the director
// reads and clears it.
extern std::uint8_t g_RestartAfterLoad;
// Throws the restart (GameRestart) with the restart-after-load flag set;
// drq_Entry catches it and builds the game again.
[[noreturn]] void RestartGame();
