// The game's free functions for scripts: fonts, kept textures, debug
// output, the save region, the turned capture file.
#include <luabind/luabind.hpp>

#include "CDebug.h"
#include "CGame.h"
#include "ScriptRegisterGameParts.h"
#include "steam/SavePath.h"
#include "WriteCapture.h"
#include "font/CGUITTFont.h"

namespace {

// Null while there is no game; a null from GetGraphics is passed on as well, so callers test the
// pointer before using it.
CGraphics* Graphics() {
  CGame* game = CGame::Instance();
  return game ? game->GetGraphics() : nullptr;
}

// A null name is loaded as the empty string. The cast gives null when the loaded font is not a
// CGUITTFont, and luabind hands a null pointer to the script as nil.
CGUITTFont* LoadFontForScript(const char* name, irr::s32 size) {
  CGraphics* g = Graphics();
  if (!g) return nullptr;
  return dynamic_cast<CGUITTFont*>(g->LoadFont(name ? name : "", size));
}

// A nil from the script arrives as a null font and is ignored, so the result of a failed loadFont
// can be passed straight back here.
void RemoveFontForScript(CGUITTFont* font) {
  if (CGraphics* g = Graphics(); g && font) g->RemoveFont(font);
}

void KeepTextureForScript(irr::video::ITexture* texture) {
  if (CGraphics* g = Graphics(); g && texture) g->KeepTexture(texture);
}

// Takes one finished string and no format arguments; a script builds the text first, for example
// with string.format.
void PrintfForScript(const char* text) { DebugPrintText(text); }

void SetSaveRegionForScript(std::int32_t region) { Steam::SetSaveRegion(region); }

void SetInvisibleCharactersForScript(CGUITTFont* font, const std::string& text) {
  if (font) font->setInvisibleCharacters(text);
}

}  // namespace

void ScriptRegisterGameFunctions(lua_State* L) {
  using namespace luabind;
  module(L)[def("loadFont", &LoadFontForScript), def("keepTexture", &KeepTextureForScript),
            def("removeFont", &RemoveFontForScript), def("printf", &PrintfForScript),
            def("setSteamSaveRegion", &SetSaveRegionForScript)];
}

// loadFont returns objects of the class "font" registered here. luabind looks the class up when it
// converts a value, so this must run before a script calls loadFont, though not before loadFont is
// registered.
void ScriptRegisterFontFunctions(lua_State* L) {
  using namespace luabind;
  module(L)[def("writeCaptureToFile", &WriteCaptureToFile),
            class_<CGUITTFont>("font").def("reset_images", &CGUITTFont::reset_images),
            def("setInvisibleCharacters", &SetInvisibleCharactersForScript)];
}
