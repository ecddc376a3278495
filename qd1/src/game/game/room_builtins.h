// The script built-ins a room needs: "?System" "EnterRoom", "SearchInit",
// "Search", "Exit", "JumpScript", the "?View" moves "Goto", "Zoom", "Back",
// "Warp" and "Set", the "?BG" scene members "Add" and "Del" that place
// objects and items in a view, and "?Item" "Show" and "Hide" for the
// carried-item bar.
#pragma once

void InstallRoomBuiltins();
