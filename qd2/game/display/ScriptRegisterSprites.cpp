// The sprite classes for scripts: "Capture" (before "GUI"), then "Rect",
// "Sprite" and "Sprite9" (after it).  The texture class their methods pass
// is registered here when the state does not have it yet.
#include <luabind/detail/class_registry.hpp>
#include <luabind/luabind.hpp>

#include "bindings/ScriptFlags.h"
#include "display/CCapture.h"
#include "display/CRect.h"
#include "display/CSprite.h"
#include "display/CSprite9.h"
#include "display/ScriptRegisterSprites.h"
#include "irr_ptr.h"
#include "scene/Sprite9Deform.h"

namespace {

void SetMeshSize(CSprite9& s, irr::s32 columns, irr::s32 rows) { s.SetMeshSize(columns, rows); }
void SetVertice(CSprite9& s, irr::s32 column, irr::s32 row, const irr::core::vector2df& uv,
                const irr::core::vector2df& at) {
  s.SetVertice(column, row, uv, at);
}
irr::video::ITexture* GetTexture(const CSprite9& s) { return s.GetTexture(); }
void Deform(CSprite9& s, irr::s32 width, irr::s32 height, irr::s32 columns, irr::s32 rows, irr::f32 time,
            irr::f32 speed, irr::f32 amplitude, irr::s32 octaves) {
  Sprite9Deform(s, width, height, columns, rows, time, speed, amplitude, octaves);
}

}  // namespace

void ScriptRegisterCapture(lua_State* L) {
  using namespace luabind;
  if (!detail::class_registry::get_registry(L)->find_class(typeid(irr::video::ITexture)))
    module(L)[class_<irr::video::ITexture>("Texture")];
  module(L)[class_<CCapture, CDisplayObject, irr_ptr<CCapture>>("Capture")
                .def("capture", &CCapture::Capture)
                .def(constructor<>())];
}

void ScriptRegisterSprites(lua_State* L) {
  using namespace luabind;
  module(L)[class_<CRect, CGUI, irr_ptr<CRect>>("Rect").def(constructor<>()),
            class_<CSprite, CGUI, irr_ptr<CSprite>>("Sprite")
                .def(constructor<>())
                .def("load", &CSprite::Load)
                .def("setRect", &CSprite::SetRect)
                .def("setTexture", &CSprite::SetSpriteTexture),
            class_<CSprite9, CGUI, irr_ptr<CSprite9>>("Sprite9")
                .def(constructor<>())
                .def("load", &CSprite9::Load)
                .def("load2", &CSprite9::Load2)
                .def("load3", &CSprite9::Load3)
                .def("setMeshSize", &SetMeshSize)
                .def("setVertice", &SetVertice)
                .def("createTexture", &CSprite9::CreateTexture)
                .def("setTexture", &CSprite9::SetSprite9Texture)
                .def("setTextureExt", &CSprite9::SetTextureExt)
                .def("getTexture", &GetTexture)
                .def("getTextureExt", &CSprite9::GetTextureExt)
                .def("deform", &Deform)
                .def("clear_", &CSprite9::Clear)
                .property("mono", &GetFlag<&CSprite9::mono, CSprite9>, &SetFlag<&CSprite9::mono, CSprite9>)
                .def_readwrite("subtract", &CSprite9::subtract)];
}
