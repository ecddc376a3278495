// The sprite classes for scripts: "Capture" (before "GUI"), then "Rect",
// "Sprite" and "Sprite9".
// Bases come first: "GUI" (and the texture class the methods pass) are
// registered here only when the state does not have them yet.
#include <luabind/detail/class_registry.hpp>
#include <luabind/luabind.hpp>

#include "display/CCapture.h"
#include "display/CRect.h"
#include "display/CSprite.h"
#include "display/CSprite9.h"
#include "display/ScriptRegisterSprites.h"
#include "irr_ptr.h"

namespace {

template <class T>
bool Registered(lua_State* L) {
  return luabind::detail::class_registry::get_registry(L)->find_class(typeid(T)) != nullptr;
}

bool GetMono(const CSprite9& s) { return s.mono != 0; }
void SetMono(CSprite9& s, bool on) { s.mono = on ? 1 : 0; }
void SetMeshSize(CSprite9& s, irr::s32 columns, irr::s32 rows) { s.SetMeshSize(columns, rows); }
void SetVertice(CSprite9& s, irr::s32 column, irr::s32 row, const irr::core::vector2df& uv,
                const irr::core::vector2df& at) {
  s.SetVertice(column, row, uv, at);
}
irr::video::ITexture* GetTexture(const CSprite9& s) { return s.GetTexture(); }

}  // namespace

void ScriptRegisterCapture(lua_State* L) {
  using namespace luabind;
  module(L)[class_<CCapture, CDisplayObject, irr_ptr<CDisplayObject>>("Capture")
                .def("capture", &CCapture::Capture)
                .def(constructor<>())];
}

void ScriptRegisterSprites(lua_State* L) {
  using namespace luabind;
  if (!Registered<irr::video::ITexture>(L))
    module(L)[class_<irr::video::ITexture>("Texture")];
  if (!Registered<CGUI>(L))
    module(L)[class_<CGUI, CDisplayObject, irr_ptr<CDisplayObject>>("GUI")
                  .def(constructor<>())
                  .def("capture", &CGUI::Capture)
                  .def("release", &CGUI::Release)];
  module(L)[class_<CRect, CGUI, irr_ptr<CDisplayObject>>("Rect").def(constructor<>()),
            class_<CSprite, CGUI, irr_ptr<CDisplayObject>>("Sprite")
                .def(constructor<>())
                .def("load", &CSprite::Load)
                .def("setRect", &CSprite::SetRect)
                .def("setTexture", &CSprite::SetSpriteTexture),
            class_<CSprite9, CGUI, irr_ptr<CDisplayObject>>("Sprite9")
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
                .def("clear_", &CSprite9::Clear)
                .property("mono", &GetMono, &SetMono)
                .def_readwrite("subtract", &CSprite9::subtract)];
}
