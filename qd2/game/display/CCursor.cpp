/*
 * Builds the wait indicator and keeps it turning. The constructor reads the placement globals once
 * and adds three sprites as children. Update then sums the frame times, and Render turns the sum
 * into a rotation for each child, leaving the drawing to them.
 */
#include "display/CCursor.h"

#include <luabind/luabind.hpp>

#include "CGame.h"
#include "CScript.h"

namespace {

// A vector global, or `fallback` when the script set none.
irr::core::vector2df VectorGlobal(const char* name, irr::core::vector2df fallback) {
  lua_State* L = CScript::State();
  if (!L) return fallback;
  luabind::object o = CScript::Global(L, name);
  // Numbers, tables and nil keep the fallback. Userdata of another class gets past this test and
  // is caught by the cast that does not throw.
  if (!o.is_valid() || luabind::type(o) != LUA_TUSERDATA) return fallback;
  boost::optional<irr::core::vector2df> v = luabind::object_cast_nothrow<irr::core::vector2df>(o);
  return v ? *v : fallback;
}

}  // namespace

CCursor::CCursor() {
  // The member initializers have already run, so each fallback is the default from the class
  // definition.
  rotation_center = VectorGlobal("CURSOR_ROTATION_CENTER", rotation_center);
  position_offset = VectorGlobal("CURSOR_POSITION_OFFSET", position_offset);
  scale = VectorGlobal("CURSOR_SCALE", scale);
  static const char* const kImages[3] = {"pic/wait/6.etc", "pic/wait/7.etc", "pic/wait/2.etc"};
  for (int i = 0; i < 3; ++i) {
    parts[i] = new CSprite9;
    parts[i]->Load(kImages[i]);
    parts[i]->visible = true;
    // An adjusted parent adjusts them with the cursor (AttachTo).
    Add(parts[i]);
  }
}

CCursor::~CCursor() {
  // Returns the reference that new gave the cursor; the one a parent holds on its child is
  // separate.
  for (CSprite9* p : parts) p->drop();
}

void CCursor::Update() { elapsed += static_cast<float>(g_FrameDelta.ms); }

// At 1000 elapsed milliseconds the base angle is 1 * 360 * 0.125 * 3 = 135 degrees, so the parts
// stand at 270, -270 and 405 degrees, passed on in radians.
void CCursor::Render(const SDrawContext& context) {
  // 135 degrees a second.
  const float angle = elapsed * 0.001f * 360.0f * 0.125f * 3.0f * irr::core::DEGTORAD;
  static const float kTurns[3] = {2.0f, -2.0f, 3.0f};
  const irr::core::vector2df at(context.x, context.y);
  for (int i = 0; i < 3; ++i)
    parts[i]->SetRotationTransform(angle * kTurns[i], rotation_center - at, at + position_offset, scale);
}
