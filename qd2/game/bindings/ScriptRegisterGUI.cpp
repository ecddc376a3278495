// "GUI": the clickable base over "Layer".
#include <luabind/luabind.hpp>

#include "ScriptFlags.h"
#include "ScriptRegisterGameParts.h"
#include "display/CGUI.h"
#include "irr_ptr.h"

namespace {

// The object keeps the codes unsigned and scripts see them signed. The cast keeps the 32 bits, so
// a pad of 0x80000000 reads as -2147483648 and SetPad turns it back into the same bits.
std::int32_t GetPad(const CGUI& g) { return static_cast<std::int32_t>(g.pad); }
void SetPad(CGUI& g, std::int32_t v) { g.pad = static_cast<std::uint32_t>(v); }

}  // namespace

// luabind links a class to its bases while registering it, so ScriptRegisterLayer has to have run
// on this state first.
void ScriptRegisterGUI(lua_State* L) {
  using namespace luabind;
  module(L)[class_<CGUI, CDisplayObject, irr_ptr<CGUI>>("GUI")
                .def(constructor<>())
                .def("capture", &CGUI::Capture)
                .def("release", &CGUI::Release)
                .property("click", &GetFlag<&CGUI::click, CGUI>, &SetFlag<&CGUI::click, CGUI>)
                .property("handleEvent", &GetFlag<&CGUI::handleEvent, CGUI>, &SetFlag<&CGUI::handleEvent, CGUI>)
                .property("pad", &GetPad, &SetPad)
                .property("rep", &GetFlag<&CGUI::rep, CGUI>, &SetFlag<&CGUI::rep, CGUI>)];
}
