// Registers the sprite classes for scripts ("Capture", "Rect", "Sprite",
// "Sprite9") after the display-object base ("Layer"); the game's class
// registration calls it once per Lua state.
#pragma once

struct lua_State;

void ScriptRegisterSprites(lua_State* L);
