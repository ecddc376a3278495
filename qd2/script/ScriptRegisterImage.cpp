// The SVG path, the image buffer "memory" and the pixel functions for
// scripts.
#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include "CMemory.h"
#include "CSVG.h"
#include "PixelFunctions.h"
#include "ScriptRegisterParts.h"
#include "irr_ptr.h"

namespace {

// The file system scripts see as the global FS.
void SvgLoad(CSVG& svg, const char* name, lua_State* L) {
  luabind::object fs = luabind::globals(L)["FS"];
  irr::io::IFileSystem* fileSystem = nullptr;
  if (luabind::type(fs) == LUA_TUSERDATA) {
    boost::optional<irr::io::IFileSystem*> p = luabind::object_cast_nothrow<irr::io::IFileSystem*>(fs);
    if (p) fileSystem = *p;
  }
  if (name) svg.load(fileSystem, name);
}

}  // namespace

// Registered in the reverse of the system interface's numbering.
void ScriptRegisterImage(lua_State* L) {
  using namespace luabind;
  module(L)[class_<CMemory, irr_ptr<CMemory>>("memory")
                .def(constructor<std::uint32_t>())
                .def("clear", &CMemory::clear)
                .def("size", &CMemory::getSize)
                .def("get", &CMemory::get)
                .def("set", &CMemory::set),
            def("texture_save", &TextureSave),
            def("texture_load", &TextureLoad),
            def("clear2", &ClearTexture),
            def("dot", &DrawDot),
            def("line", &DrawLine),
            def("compress", &CompressPixels),
            def("decompress", &DecompressPixels),
            class_<CSVG>("SVG")
                .def(constructor<>())
                .def("load", &SvgLoad)
                .def("getLen", &CSVG::getLen)
                .def("getPos", &CSVG::getPos)];
}
