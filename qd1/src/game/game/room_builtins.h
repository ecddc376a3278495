// The script built-ins a room needs: "?System" "EnterRoom", "SearchInit",
// "Search", "Exit", "JumpScript", the guide bar's "MoveIcon", "Menu",
// "ButtonIcon", "ModeButtonRename" and "SetGuide", the "?View" moves "Goto",
// "Zoom", "Back", "Warp" and "Set", "?BG" "Add" that places an object or item
// in a view, and "?Item" "Show" for the carried-item bar.
#pragma once

#include "dorvane/epu_links.h"

void InstallRoomBuiltins();

// The symbol of argument k ("@view" or "^item", a reference followed), or
// none; a missing argument reports "60:invalid parameter %s".
SymbolId SymbolArgument(const EpuCall& call, int k);
