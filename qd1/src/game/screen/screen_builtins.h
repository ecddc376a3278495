// The "?System" members that open screens: "LogoScreen", "StartScreen",
// "OptionScreen", "SaveScreen" and "SaveScreenTest".  They run the director's
// ShowScreen on the game fiber from inside the calling script.
#pragma once

// Adds the members to the system object's table (game/game/system_object).
void InstallScreenBuiltins();

// Whether the debug module's automatic mode is on ("SaveScreen" then does
// nothing); null: off.  Set by the debug module while it exists.
extern bool (*g_DebugAutoMode)();
