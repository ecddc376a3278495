// "Input" (the object is published as INPUT; scripts cannot make one), and
// the delivery of the pointer events that scripts post with the system
// interface's messageEvent functions: into the game's event queue.
#include <luabind/luabind.hpp>

#include "CDisplayObject.h"
#include "CGame.h"
#include "CInput.h"
#include "ScriptFlags.h"
#include "ScriptMessageEvents.h"
#include "ScriptRegisterGameParts.h"

namespace {

void PostPointer(const ScriptMessageEvent& m) {
  static_assert(GAME_EVENT_NAMED == 0 && GAME_EVENT_POINTER_PRESS == 1 && GAME_EVENT_POINTER_RELEASE == 2 &&
                    GAME_EVENT_POINTER_MOVE == 3 && GAME_EVENT_POINTER_REPEAT == 4,
                "the messageEvent kinds are the game's pointer event types");
  SGameEvent e;
  e.type = m.kind;
  e.x = static_cast<float>(m.x);
  e.y = static_cast<float>(m.y);
  e.dx = static_cast<float>(m.dx);
  e.dy = static_cast<float>(m.dy);
  if (IGame* game = CDisplayObject::Game()) game->PostEvent(e);
}

}  // namespace

void ScriptRegisterInput(lua_State* L) {
  using namespace luabind;
  module(L)[class_<CInput>("Input")
                .def("trigger", &CInput::Trigger)
                .def("start", &CInput::Start)
                .def("press", &CInput::Press)
                .def("rep", &CInput::Rep)
                .def("release", &CInput::Release)
                .property("touch", &GetFlag<&CInput::touch, CInput>, &SetFlag<&CInput::touch, CInput>)
                .property("home", &GetFlag<&CInput::home, CInput>, &SetFlag<&CInput::home, CInput>)
                .property("stick", &GetFlag<&CInput::stick, CInput>, &SetFlag<&CInput::stick, CInput>)];
  SetScriptMessageEventSink(&PostPointer);
}
