/*
 * Holds the process-wide state that outlives a module rebuild, and the two throws that unwind to
 * drq_Entry's catch to start one.
 */
#include "game/game/module_pointers.h"

IEPU* g_pEPU = nullptr;
FrameFunction g_GameFrameHook = nullptr;
std::uint8_t g_FlowChartBytes[3] = {};
FlowJumpRequest g_FlowJump = {};
void (*g_ClearRoomCharacters)() = nullptr;
std::uint8_t g_RestartAfterLoad = 0;

#include "game/game_restart.h"

void RestartGame() {
  g_RestartAfterLoad = 1;
  throw GameRestart();
}

void RestartFromChart() { throw GameRestart(); }

class IMovie;
IMovie* g_pMovie = nullptr;
