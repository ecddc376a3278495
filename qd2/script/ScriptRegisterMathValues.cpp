// Colours, sizes, rectangles and 3D vectors for scripts.
#include <irrlicht.h>
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>

#include "ScriptRegisterParts.h"

// "color" and "Color" are different classes, and Lua tells them apart by case alone. The first
// packs four 0 to 255 channels into one u32, given as alpha, red, green, blue; the second holds
// floats, given as red, green, blue, alpha. Opaque red is color(255, 255, 0, 0), packed as
// 0xFFFF0000, or Color(1, 0, 0, 1).
void ScriptRegisterMathValues(lua_State* L) {
  using namespace luabind;
  using irr::f32;
  using irr::u32;
  using irr::core::dimension2df;
  using irr::core::dimension2du;
  using irr::core::vector3df;
  using irr::video::SColor;
  using irr::video::SColorf;
  using Rect = irr::core::rect<f32>;
  // getInterpolated weights the object it is called on: 1 returns that colour, 0 the other one. A
  // rect takes its two corners, not a size, so rect(10, 20, 110, 70) is 100 wide and 50 high. For
  // vector3, * with a vector works per component and dot is separate: (1, 2, 3) * (4, 5, 6) is (4,
  // 10, 18), the dot product 32.
  module(L)[class_<SColor>("color")
                .def(constructor<>())
                .def(constructor<u32>())
                .def(constructor<u32, u32, u32, u32>())
                .def("getInterpolated", &SColor::getInterpolated)
                .def_readwrite("color", &SColor::color),
            class_<SColorf>("Color").def(constructor<>()).def(constructor<f32, f32, f32, f32>()),
            class_<dimension2df>("dimension2d")
                .def(constructor<>())
                .def_readwrite("Width", &dimension2df::Width)
                .def_readwrite("Height", &dimension2df::Height),
            class_<dimension2du>("dimension2du")
                .def(constructor<const u32&, const u32&>())
                .def_readwrite("Width", &dimension2du::Width)
                .def_readwrite("Height", &dimension2du::Height),
            class_<Rect>("rect")
                .def(constructor<f32, f32, f32, f32>())
                .def("getWidth", &Rect::getWidth)
                .def("getHeight", &Rect::getHeight)
                .def_readwrite("upperLeftCorner", &Rect::UpperLeftCorner)
                .def_readwrite("lowerRightCorner", &Rect::LowerRightCorner),
            class_<vector3df>("vector3")
                .def(constructor<>())
                .def(constructor<f32, f32, f32>())
                .def(-const_self)
                .def(const_self * other<const vector3df&>())
                .def(const_self + other<const vector3df&>())
                .def(const_self - other<const vector3df&>())
                .def(const_self * f32())
                .def(const_self / f32())
                .def(const_self == other<const vector3df&>())
                .def("dot", &vector3df::dotProduct)
                .def("cross", &vector3df::crossProduct)
                .def_readwrite("x", &vector3df::X)
                .def_readwrite("y", &vector3df::Y)
                .def_readwrite("z", &vector3df::Z)];
}
