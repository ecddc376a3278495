// The class groups ScriptRegisterGame registers, one translation unit each,
// called in the order scripts see them (bases before derived classes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;

// "loadFont", "keepTexture", "removeFont", "printf", "setSteamSaveRegion".
void ScriptRegisterGameFunctions(lua_State* L);
// "ArrayOfString".
void ScriptRegisterArrayOfString(lua_State* L);
// "Input", and the delivery of the messageEvent functions' pointer events.
void ScriptRegisterInput(lua_State* L);
// "System", "Debug", "Game".
void ScriptRegisterGameObjects(lua_State* L);
// "Layer": the display-object base.
void ScriptRegisterLayer(lua_State* L);
// "GUI": the clickable base.
void ScriptRegisterGUI(lua_State* L);
// "Movie".
void ScriptRegisterMovie(lua_State* L);
// "Scene" (with the classes its methods pass).
void ScriptRegisterScene3D(lua_State* L);
// "CameraData".
void ScriptRegisterCameraData(lua_State* L);
// "LipySyncData", "getLipAnimation", "getEyeAnimation".
void ScriptRegisterFaces(lua_State* L);
// "writeCaptureToFile", "font", "setInvisibleCharacters".
void ScriptRegisterFontFunctions(lua_State* L);

// A list of names that scripts walk with `for name in list.array do`;
// "array" hands out a copy, so the walk keeps going whatever happens to
// the list meanwhile.
struct ArrayOfString {
  std::vector<std::string> array;
};
