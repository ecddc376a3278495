// Placeholders for the sprite classes' registration ("Capture", "Rect",
// "Sprite", "Sprite9", the cursor) until their translation unit replaces
// this file.
#include "ScriptRegisterGameParts.h"

void ScriptRegisterCapture(lua_State*) {}
void ScriptRegisterSprites(lua_State*) {}
