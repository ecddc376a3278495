// The script classes "Text" (with the free function "setKinsoku") and
// "Message"; registered by ScriptRegisterGame after the display-object base,
// whose placement ("setPos" with numbers or a vector2, "setSize") both
// inherit: a method of the same name here would hide the base's overloads.
#include <luabind/luabind.hpp>
#include <luabind/out_value_policy.hpp>

#include "CMessage.h"
#include "CKinsokuRule.h"
#include "display/CText.h"

void ScriptRegisterMessageClasses(lua_State* L);

namespace {

void TextArea(CText& t, irr::u32& width, irr::u32& height) {
  const irr::core::dimension2du area = t.GetTextArea();
  width = area.Width;
  height = area.Height;
}

template <class T>
irr::video::SColor GetShadowColor(const T& o) {
  return irr::video::SColor(o.shadow_color);
}
template <class T>
void SetShadowColor(T& o, const irr::video::SColor& c) {
  o.shadow_color = c.color;
}

irr::core::dimension2df GetTextSize(const CMessage& m) { return m.textSize; }
void SetTextSize(CMessage& m, const irr::core::dimension2df& s) { m.textSize = s; }

// The lip-sync data as the scene objects hand it over; nil (or anything
// else) gives none, which the text-length timing does not need.
void SetLipSyncForScript(CMessage& m, const luabind::object& data, const std::string& text) {
  const CLipSyncData* records = nullptr;
  if (luabind::type(data) == LUA_TUSERDATA) {
    boost::optional<CLipSyncData*> p = luabind::object_cast_nothrow<CLipSyncData*>(data);
    if (p) records = *p;
  }
  m.SetLipSync(records, text);
}

}  // namespace

void ScriptRegisterMessageClasses(lua_State* L) {
  using namespace luabind;
  module(L)[class_<CText, CDisplayObject, irr_ptr<CDisplayObject>>("Text")
                .def(constructor<>())
                .def("setText", &CText::SetText)
                .def("getTextArea", &TextArea, pure_out_value(_2) + pure_out_value(_3))
                .def("setScale", &CText::SetScale)
                .def("setFont", &CText::SetFont)
                .def("getFont", &CText::GetFont)
                .property("shadow_color", &GetShadowColor<CText>, &SetShadowColor<CText>)
                .def_readwrite("shadow_transform", &CText::shadow_transform)
                .scope[def("setKinsoku", &SetKinsoku)],
            class_<CMessage, CDisplayObject, irr_ptr<CDisplayObject>>("Message")
                .def(constructor<>())
                .def("setText", &CMessage::SetText)
                .def("talk", &CMessage::Talk)
                .def("clear", &CMessage::Clear)
                .def("setFont", &CMessage::SetFont)
                .def("setScale", &CMessage::SetScale)
                .def("setLipSync", &SetLipSyncForScript)
                .property("textSize", &GetTextSize, &SetTextSize)
                .def_readwrite("maxLines", &CMessage::maxLines)
                .def_readwrite("enableTextSync", &CMessage::enableTextSync)
                .property("shadow_color", &GetShadowColor<CMessage>, &SetShadowColor<CMessage>)
                .def_readwrite("shadow_transform", &CMessage::shadow_transform)];
}
