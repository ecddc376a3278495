// The registration chain of the engine interface for scripts.  The game's
// own classes (ScriptRegisterGame, in the game folder) come first and end by
// calling ScriptRegisterScene, which registers the rest.
#pragma once

struct lua_State;

void ScriptRegisterScene(lua_State* L);
void ScriptRegisterEnums(lua_State* L);
void ScriptRegisterSystem(lua_State* L);
void ScriptRegisterMath(lua_State* L);
void ScriptRegisterVideo(lua_State* L);
