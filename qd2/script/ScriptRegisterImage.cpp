// The image buffer "memory" and the pixel functions for scripts.
#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include "CMemory.h"
#include "PixelFunctions.h"
#include "ScriptRegisterParts.h"
#include "irr_ptr.h"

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
            def("decompress", &DecompressPixels)];
}
