// Named constants for scripts: each enumeration is a class table whose
// fields are the values.  The numbers are the script interface's own,
// whatever the engine's enumerations hold.
#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include "ScriptRegister.h"

namespace {

// Text alignment bits, combinable by addition.
struct Align {};
// Pad button and direction codes of the input object.
enum Pad {};

// The class that carries the constants of native type E.
template <class E>
struct Constants {};

}  // namespace

// Registers empty tag types as luabind classes, so that a script reads a constant as a field of a
// global table: PAD.A gives 1, with no "constants" in the path. luabind identifies a class by its
// C++ type, which is why Constants<E> makes a separate type for each enumeration; two tables
// sharing one tag type would collide. The state must have been opened for luabind before this is
// called.
void ScriptRegisterEnums(lua_State* L) {
  using namespace luabind;
  using irr::io::EXML_NODE;
  using irr::scene::ESCENE_NODE_TYPE;
  using irr::video::E_LIGHT_TYPE;
  using irr::video::E_MATERIAL_FLAG;
  using irr::video::E_MATERIAL_TYPE;
  using irr::video::ECOLOR_FORMAT;
  // The Align values are single bits, so RIGHT + BOTTOM = 4 + 32 = 36 keeps both, but adding one
  // twice changes its meaning: LEFT + LEFT is 2, which is H_CENTER. PAD values are plain codes and
  // must not be summed: A + B = 3 is X. NODE_TYPE's CAMERA is the same number as kNodeTypeCamera
  // in SceneSRT.h, so the two have to change together.
  module(L)[class_<Constants<Pad>>("PAD").enum_("constants")[
                value("A", 1), value("B", 2), value("X", 3), value("Y", 4), value("L", 5), value("R", 6),
                value("LEFT", 7), value("RIGHT", 8), value("UP", 9), value("DOWN", 10), value("RESET", 11),
                value("SELECT", 15), value("START", 16), value("STICK_LEFT", 17), value("STICK_RIGHT", 18),
                value("STICK_UP", 19), value("STICK_DOWN", 20), value("R_STICK_LEFT", 21),
                value("R_STICK_RIGHT", 22), value("R_STICK_UP", 23), value("R_STICK_DOWN", 24),
                value("SHORTCUT_1", 25), value("SHORTCUT_2", 26), value("SHORTCUT_3", 27),
                value("SHORTCUT_4", 28), value("SHORTCUT_5", 29), value("SHORTCUT_6", 30),
                value("SHORTCUT_7", 31)],
            class_<Constants<ECOLOR_FORMAT>>("COLOR_FORMAT").enum_("constants")[
                value("R8G8B8", 2), value("A8R8G8B8", 3), value("R8G8B8_DMP", 14), value("A8R8G8B8_DMP", 15)],
            class_<Constants<E_MATERIAL_FLAG>>("MATERIAL_FLAG").enum_("constants")[
                value("LIGHTING", 8), value("ZBUFFER", 16), value("ZWRITE_ENABLE", 32),
                value("BACK_FACE_CULLING", 64), value("FRONT_FACE_CULLING", 128)],
            class_<Constants<E_LIGHT_TYPE>>("LIGHT_TYPE").enum_("constants")[
                value("POINT", 0), value("SPOT", 1), value("DIRECTIONAL", 2), value("DOLL", 3), value("ITEM", 4)],
            class_<Constants<E_MATERIAL_TYPE>>("MATERIAL_TYPE").enum_("constants")[
                value("SOLID", 0), value("TRANSPARENT_ALPHA_CHANNEL", 13),
                value("TRANSPARENT_ALPHA_CHANNEL_ADD", 14)],
            class_<Constants<ESCENE_NODE_TYPE>>("NODE_TYPE").enum_("constants")[
                value("MESH", 0x6873656D), value("CAMERA", 0x5F6D6163), value("ANIMATED_MESH", 0x68736D61)],
            class_<Constants<EXML_NODE>>("XML_NODE").enum_("constants")[
                value("NONE", 0), value("ELEMENT", 1), value("ELEMENT_END", 2), value("TEXT", 3)],
            class_<Constants<Align>>("Align").enum_("constants")[
                value("LEFT", 1), value("H_CENTER", 2), value("RIGHT", 4), value("TOP", 8), value("V_CENTER", 16),
                value("BOTTOM", 32)]];
}
