// The script built-ins a room needs: "?System" "EnterRoom", "SearchInit",
// "Search", "Exit", "JumpScript", the guide bar's "MoveIcon", "Menu",
// "ButtonIcon", "ModeButtonRename" and "SetGuide", the "?View" moves "Goto",
// "Zoom", "Back", "Warp" and "Set", "?BG" "Add" that places an object or item
// in a view, and "?Item" "Show" for the carried-item bar.
#pragma once

void InstallRoomBuiltins();
