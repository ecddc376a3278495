// A process-wide world for message benchmarks and fuzz targets: the null
// device as the game's video driver, one fixed-metric font from the
// hand-written glyph cache (every character of `chars`, a box of `box` x
// `box` pixels advancing `advance`), a Lua state with the game's classes
// where `globals` has run, and FONT.SMALL, NORMAL and BIG set to that font.
#pragma once

#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "CGraphics.h"
#include "CScript.h"
#include "font/CGUITTFont.h"
#include "font/CGlyphCacheFace.h"
#include "support/glyphcache/glyph_cache_writer.h"

void ScriptRegisterGame(lua_State* L);

namespace qdtest {

struct MessageWorld {
  MessageWorld(irr::u32 pixelSize, const std::u32string& chars, irr::u8 box, irr::s32 advance, const char* globals) {
    device = irr::createDevice(irr::video::EDT_NULL);
    device->getLogger()->setLogLevel(irr::ELL_NONE);
    g_VideoDriver = device->getVideoDriver();
    char pattern[] = "/tmp/qdmessageXXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string path = folder + "/Fixed.ttf";
    const std::string cache = CGlyphCacheFace::CachePathFor(path, pixelSize);
    std::ofstream(cache, std::ios::binary) << WriteGlyphCache(FixedMetricCache(pixelSize, chars, box, box, advance));
    CScript::SetRegistration(ScriptRegisterGame);
    script = new CScript();
    lua_State* L = CScript::State();
    luaL_dostring(L, globals);
    font = CGUITTFont::create(device, path.c_str(), pixelSize, false);
    luabind::object table = luabind::newtable(L);
    for (const char* key : {"SMALL", "NORMAL", "BIG"}) table[key] = font;
    luabind::globals(L)["FONT"] = table;
    // The font has read its whole cache: the folder can go.
    std::remove(cache.c_str());
    rmdir(folder.c_str());
  }
  irr::IrrlichtDevice* device = nullptr;
  CScript* script = nullptr;
  CGUITTFont* font = nullptr;
};

}  // namespace qdtest
