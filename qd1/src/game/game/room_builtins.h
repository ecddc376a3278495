// The script built-ins a room needs: "?System" "EnterRoom", "SearchInit",
// "Search", "Exit", "JumpScript", the guide bar's "MoveIcon", "Menu",
// "ButtonIcon", "ModeButtonRename" and "SetGuide", and the "?View" moves
// "Goto", "Zoom", "Back", "Warp".
#pragma once

void InstallRoomBuiltins();
