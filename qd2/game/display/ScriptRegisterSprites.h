// Registers the sprite classes for scripts: "Capture" before "GUI", then
// "Rect", "Sprite" and "Sprite9" after it; the game's class registration
// calls both once per Lua state, in that order.
#pragma once

struct lua_State;

void ScriptRegisterCapture(lua_State* L);
void ScriptRegisterSprites(lua_State* L);
