// The script built-ins a room needs: "?System" "EnterRoom", "SearchInit",
// "Search", "Exit", "JumpScript" and the "?View" moves "Goto", "Zoom",
// "Back", "Warp".
#pragma once

void InstallRoomBuiltins();
