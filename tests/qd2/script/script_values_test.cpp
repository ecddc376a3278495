// The enumerations and the engine value types as scripts see them.
#include <gtest/gtest.h>

#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include <cstdint>
#include <cstring>
#include <string>

#include "script_fixture.h"

namespace {

using ScriptValues = ScriptFixture;

// One row reads as the script expression cls.name, for example PAD.A, and the number it must give.
struct EnumCase {
  const char* cls;
  const char* name;
  std::int64_t value;
};

// Every constant, as scripts must see it.
const EnumCase kEnums[] = {
    {"PAD", "A", 1}, {"PAD", "B", 2}, {"PAD", "X", 3}, {"PAD", "Y", 4}, {"PAD", "L", 5}, {"PAD", "R", 6},
    {"PAD", "LEFT", 7}, {"PAD", "RIGHT", 8}, {"PAD", "UP", 9}, {"PAD", "DOWN", 10}, {"PAD", "RESET", 11},
    {"PAD", "SELECT", 15}, {"PAD", "START", 16}, {"PAD", "STICK_LEFT", 17}, {"PAD", "STICK_RIGHT", 18},
    {"PAD", "STICK_UP", 19}, {"PAD", "STICK_DOWN", 20}, {"PAD", "R_STICK_LEFT", 21},
    {"PAD", "R_STICK_RIGHT", 22}, {"PAD", "R_STICK_UP", 23}, {"PAD", "R_STICK_DOWN", 24},
    {"PAD", "SHORTCUT_1", 25}, {"PAD", "SHORTCUT_2", 26}, {"PAD", "SHORTCUT_3", 27}, {"PAD", "SHORTCUT_4", 28},
    {"PAD", "SHORTCUT_5", 29}, {"PAD", "SHORTCUT_6", 30}, {"PAD", "SHORTCUT_7", 31},
    {"COLOR_FORMAT", "R8G8B8", 2}, {"COLOR_FORMAT", "A8R8G8B8", 3}, {"COLOR_FORMAT", "R8G8B8_DMP", 14},
    {"COLOR_FORMAT", "A8R8G8B8_DMP", 15},
    {"MATERIAL_FLAG", "LIGHTING", 8}, {"MATERIAL_FLAG", "ZBUFFER", 16}, {"MATERIAL_FLAG", "ZWRITE_ENABLE", 32},
    {"MATERIAL_FLAG", "BACK_FACE_CULLING", 64}, {"MATERIAL_FLAG", "FRONT_FACE_CULLING", 128},
    {"LIGHT_TYPE", "POINT", 0}, {"LIGHT_TYPE", "SPOT", 1}, {"LIGHT_TYPE", "DIRECTIONAL", 2},
    {"LIGHT_TYPE", "DOLL", 3}, {"LIGHT_TYPE", "ITEM", 4},
    {"MATERIAL_TYPE", "SOLID", 0}, {"MATERIAL_TYPE", "TRANSPARENT_ALPHA_CHANNEL", 13},
    {"MATERIAL_TYPE", "TRANSPARENT_ALPHA_CHANNEL_ADD", 14},
    {"NODE_TYPE", "MESH", 1752393069}, {"NODE_TYPE", "CAMERA", 1601003875},
    {"NODE_TYPE", "ANIMATED_MESH", 1752395105},
    {"XML_NODE", "NONE", 0}, {"XML_NODE", "ELEMENT", 1}, {"XML_NODE", "ELEMENT_END", 2}, {"XML_NODE", "TEXT", 3},
    {"Align", "LEFT", 1}, {"Align", "H_CENTER", 2}, {"Align", "RIGHT", 4}, {"Align", "TOP", 8},
    {"Align", "V_CENTER", 16}, {"Align", "BOTTOM", 32},
};

TEST_F(ScriptValues, EnumerationsCarryTheInterfaceNumbers) {
  for (const EnumCase& c : kEnums) {
    const std::string expr = std::string(c.cls) + "." + c.name;
    // Lua prints whole numbers of this size in full, without an exponent, so the text can be
    // matched against std::to_string even for the ten-digit NODE_TYPE values.
    EXPECT_EQ(Eval(expr), std::to_string(c.value)) << expr;
  }
  // Each alignment is a bit of its own, so adding two different ones combines them: 2 + 16 = 18.
  EXPECT_EQ(Eval("Align.H_CENTER + Align.V_CENTER"), "18");
  std::uint32_t cam = 0;
  // The copy gives the expected number only on a little-endian host, where 'c' (0x63) becomes the
  // lowest byte and '_' (0x5F) the highest: 0x5F6D6163 is 1601003875.
  std::memcpy(&cam, "cam_", 4);  // little-endian: the first character lowest
  EXPECT_EQ(Eval("NODE_TYPE.CAMERA"), std::to_string(cam));
  // The pad codes jump from RESET to SELECT (the table above names no 12 to 14).
  EXPECT_EQ(Eval("PAD.RESET .. ' ' .. PAD.SELECT"), "11 15");
  // Constants, not constructors.
  EXPECT_NE(Eval("PAD()").find("error"), std::string::npos);
}

// One expression and the exact text tostring must give for it; what only labels a failure.
struct Snippet {
  const char* what;
  const char* expression;
  const char* expected;
};

// + 0 turns a negative zero into 0.
const char kFmt3[] = "string.format('%.3f %.3f %.3f', v.x + 0, v.y + 0, v.z + 0)";

TEST_F(ScriptValues, MathSnippets) {
  // The parameter has to be called v, because the format text spliced in refers to v.x, v.y and
  // v.z.
  Run(std::string("function f3(v) return ") + kFmt3 + " end");
  // Sends angles into a matrix and reads them back. The matrix keeps no record of the angles
  // given, so the answer is one equivalent set, such as 350 for -10.
  Run("function deg(x, y, z) local m = matrix(); m:setRotationDegrees(vector3(x, y, z)); "
      "return f3(m:getRotationDegrees()) end");
  // Eval accepts a single expression, so cases with several statements are wrapped in a function
  // called on the spot, and expected refusals go through pcall, whose first result is false. In
  // the interpolation cases d weighs the colour the method is called on: at 0.25 red is 255 * 0.25
  // = 63.75, rounded to 64, and blue 255 * 0.75 = 191.25, rounded to 191; d = 2 is held at 1 and
  // returns the first colour. The quaternion product gives z = -1 where the usual i * j gives +1,
  // so operand order matters to callers.
  const Snippet cases[] = {
      {"vector3 times vector3 per component", "f3(vector3(1,2,3) * vector3(4,5,6))", "4.000 10.000 18.000"},
      {"dot", "vector3(1,2,3):dot(vector3(4,5,6))", "32"},
      {"cross", "f3(vector3(1,0,0):cross(vector3(0,1,0)))", "0.000 0.000 1.000"},
      {"__unm", "f3(-vector3(1,-2,3))", "-1.000 2.000 -3.000"},
      {"add, sub, scale", "f3((vector3(1,2,3) + vector3(1,1,1) - vector3(0,0,1)) * 2)", "4.000 6.000 6.000"},
      {"division by a float", "f3(vector3(2,4,8) / 4)", "0.500 1.000 2.000"},
      {"division by 0 is infinite", "(vector3(1,-1,0) / 0).x == math.huge and (vector3(1,-1,0) / 0).y == -math.huge",
       "true"},
      {"vector3 default", "f3(vector3())", "0.000 0.000 0.000"},
      {"vector2 ops", "(function() local a = (vector2(1,2) + vector2(3,4)) * vector2(2,3) * 0.5 "
                      "return string.format('%g %g', a.x, a.y) end)()", "4 9"},
      {"vector2 needs arguments", "pcall(function() return vector2() end)", "false"},
      {"vector2di cannot be made", "pcall(function() return vector2di() end)", "false"},
      {"dimension2d takes no arguments", "pcall(function() return dimension2d(1, 2) end)", "false"},
      {"dimension2d", "(function() local d = dimension2d() d.Width = 2.5 return d.Width end)()", "2.5"},
      {"dimension2du", "dimension2du(3, 4).Width + dimension2du(3, 4).Height", "7"},
      {"rect sizes", "rect(1, 2, 4, 6):getWidth() .. ' ' .. rect(1, 2, 4, 6):getHeight()", "3 4"},
      {"rect corner", "rect(1, 2, 4, 6).lowerRightCorner.y", "6"},
      {"color interpolation rounds", "color(255,255,0,0):getInterpolated(color(255,0,0,255), 0.25).color",
       "4282384575"},  // 0xFF4000BF: red 64, blue 191
      {"color interpolation clamps d", "color(255,255,0,0):getInterpolated(color(255,0,0,255), 2).color",
       "4294901760"},
      {"color from ARGB", "color(0x80FF0000).color", "2164195328"},
      {"Color", "type(Color(1, 0, 0, 1)) .. type(Color())", "userdatauserdata"},
      {"quaternion set (0,0,0) then makeInverse",
       "(function() local q = quaternion(1,2,3,4) q:set(vector3(0,0,0)) q:makeInverse() "
       "return string.format('%g %g %g %g', q.x + 0, q.y + 0, q.z + 0, q.w) end)()", "0 0 0 1"},
      {"quaternion product", "(function() local q = quaternion(1,0,0,0) * quaternion(0,1,0,0) "
                             "return string.format('%g %g %g %g', q.x, q.y, q.z, q.w) end)()", "0 0 -1 0"},
      {"quaternion copy", "quaternion(quaternion(1,2,3,4)).w", "4"},
      {"toEuler writes into the vector passed",
       "(function() local q = quaternion() q:set(vector3(0.5, 0, 0)) local v = vector3(9,9,9) q:toEuler(v) "
       "return f3(v) end)()", "0.500 0.000 0.000"},
      {"getInverse writes into the matrix passed",
       "(function() local m = matrix() m:setTranslation(vector3(1,2,3)) local inv = matrix() "
       "local ok = m:getInverse(inv) local v = vector3() inv:transformVect(v, vector3(0,0,0)) "
       "return tostring(ok) .. ' ' .. f3(v) end)()", "true -1.000 -2.000 -3.000"},
      {"singular matrix has no inverse",
       "(function() local m = matrix() m:setScale(0) return m:getInverse(matrix()) end)()", "false"},
      {"identity times identity", "(function() local v = vector3(); (matrix() * matrix()):transformVect(v, "
                                  "vector3(1,2,3)) return f3(v) end)()", "1.000 2.000 3.000"},
      {"translation", "(function() local m = matrix() m:setTranslation(vector3(1,2,3)) local v = vector3() "
                      "m:transformVect(v, vector3(0,0,0)) return f3(v) end)()", "1.000 2.000 3.000"},
      {"Euler degrees round trip", "deg(10, 20, 30)", "10.000 20.000 30.000"},
      {"negative angles come back raised by 360", "deg(-10, 0, -20)", "350.000 0.000 340.000"},
      {"pole at y = 90", "deg(0, 90, 0)", "0.000 90.000 0.000"},
      {"pole at y = -90 reads 270", "deg(0, -90, 0)", "0.000 270.000 0.000"},
      {"two negative scales read as a half turn",
       "(function() local m = matrix() m:setScale(vector3(-1, -1, 1)) return f3(m:getRotationDegrees()) end)()",
       "0.000 0.000 180.000"},
      {"aabbox has no constructor", "pcall(function() return aabbox() end)", "false"},
      {"path", "path('dir/file.svg'):c_str()", "dir/file.svg"},
      {"path has no findFile", "path('a').findFile", "nil"},
      {"the random seed is a number", "type(GetRandomSeed())", "number"},
      {"Timer cannot be made", "pcall(function() return Timer() end)", "false"},
  };
  for (const Snippet& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.what;
}

// Returns a copy, so snippets run afterwards cannot change a matrix already fetched. The global
// must hold a matrix, or the cast fails.
irr::core::matrix4 MatrixOf(lua_State* L, const char* global) {
  return luabind::object_cast<irr::core::matrix4>(luabind::globals(L)[global]);
}

TEST_F(ScriptValues, MatrixWritersTouchOnlyTheirElements) {
  // setTranslation: elements 3, 7, 11; 12 to 14 stay 0.
  Run("T = matrix() T:setTranslation(vector3(1, 2, 3))");
  irr::core::matrix4 t = MatrixOf(L, "T");
  // Elements are numbered 4 * row + column, so 3, 7 and 11 are the last column of the first three
  // rows. A writer using the transposed layout would fill 12 to 14, which is why those are checked
  // for 0.
  EXPECT_EQ(t[3], 1.f);
  EXPECT_EQ(t[7], 2.f);
  EXPECT_EQ(t[11], 3.f);
  EXPECT_EQ(t[12], 0.f);
  EXPECT_EQ(t[13], 0.f);
  EXPECT_EQ(t[14], 0.f);

  // setScale(2) over a rotation: only the diagonal changes.
  Run("R = matrix() R:setRotationDegrees(vector3(30, 40, 50)) S = matrix() "
      "S:setRotationDegrees(vector3(30, 40, 50)) S:setScale(2)");
  // R is the untouched twin of S: both get the same rotation and only S is scaled afterwards.
  // Elements the scale must not touch can therefore be compared exactly, without a tolerance.
  const irr::core::matrix4 r = MatrixOf(L, "R"), s = MatrixOf(L, "S");
  for (int i = 0; i < 16; ++i) {
    // 0, 5 and 10 are the diagonal of the 3x3 block. They must be exactly 2, which shows that
    // setScale replaces the rotation's values there instead of multiplying them.
    if (i == 0 || i == 5 || i == 10)
      EXPECT_EQ(s[i], 2.f) << i;
    else
      EXPECT_EQ(s[i], r[i]) << i;
  }

  // setRotationDegrees writes the rotation block only.
  Run("D = matrix() D:setTranslation(vector3(7, 8, 9)) D:setRotationDegrees(vector3(0, 0, 90))");
  const irr::core::matrix4 d = MatrixOf(L, "D");
  // At 90 degrees about z the cosine is 0 and the sine 1, with the positive sine in element 4 and
  // the negative in element 1. The cosine is not exactly 0 in floating point, hence the tolerance;
  // the translation set earlier has to survive bit for bit.
  EXPECT_NEAR(d[0], 0.f, 1e-6);
  EXPECT_NEAR(d[4], 1.f, 1e-6);  // cy * sz
  EXPECT_NEAR(d[1], -1.f, 1e-6);
  EXPECT_EQ(d[3], 7.f);
  EXPECT_EQ(d[11], 9.f);

  // setRotationCenter: M[4r+3] = c[r] - t[r] - row r of the block times c.
  Run("C = matrix() C:setRotationDegrees(vector3(0, 0, 90)) "
      "C:setRotationCenter(vector3(1, 2, 3), vector3(0.5, 0, 0))");
  const irr::core::matrix4 c = MatrixOf(L, "C");
  const float center[3] = {1, 2, 3}, tr[3] = {0.5f, 0, 0};
  for (int row = 0; row < 3; ++row) {
    // The result sends the centre c to c - t, so with t = 0 the centre stays where it is. For this
    // quarter turn the rows of the block are (0, -1, 0), (1, 0, 0) and (0, 0, 1), which gives 1 -
    // 0.5 + 2 = 2.5, then 2 - 0 - 1 = 1, then 3 - 0 - 3 = 0. The block is read from the matrix
    // itself, so this loop checks only the last column against it.
    const float expected = center[row] - tr[row] -
                           (c[4 * row] * center[0] + c[4 * row + 1] * center[1] + c[4 * row + 2] * center[2]);
    EXPECT_NEAR(c[4 * row + 3], expected, 1e-5) << row;
  }
  EXPECT_EQ(c[15], 1.f);

  // buildTextureTransform, at a quarter turn.
  Run("B = matrix() B:buildTextureTransform(math.pi / 2, vector2(0.5, 0.25), vector2(1, 2), vector2(2, 3))");
  // The arguments are angle, centre, translation and scale. At a quarter turn the cosine is 0 and
  // the sine 1, so element 1 is -2 from the x scale and element 4 is 3 from the y scale. The
  // offsets sit in elements 2 and 6: -0.25 + 1 = 0.75, where the centre's y enters unscaled, and 3
  // * 0.5 + 2 = 3.5, where its x is multiplied by the y scale.
  const irr::core::matrix4 b = MatrixOf(L, "B");
  EXPECT_NEAR(b[0], 0.f, 1e-6);
  EXPECT_NEAR(b[1], -2.f, 1e-6);
  EXPECT_NEAR(b[2], 0 - 0.25f + 1.f, 1e-6);  // s.x co c.x - c.y si + t.x
  EXPECT_NEAR(b[4], 3.f, 1e-6);
  EXPECT_NEAR(b[6], 3.f * 0.5f + 0 + 2.f, 1e-6);
  // The elements outside the 2D transform keep their identity values, so element 3, which holds
  // the translation in other matrices, stays 0 here.
  EXPECT_EQ(b[3], 0.f);
  EXPECT_EQ(b[10], 1.f);
  EXPECT_EQ(b[15], 1.f);
}

}  // namespace
