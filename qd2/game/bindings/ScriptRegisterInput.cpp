// "Input" (the object is published as INPUT; scripts cannot make one) and
// the messageEvent functions, through which scripts post pointer events of
// their own to the game's event delivery.
#include <luabind/luabind.hpp>

#include "CDisplayObject.h"
#include "CGame.h"
#include "CInput.h"
#include "ScriptFlags.h"
#include "ScriptRegisterGameParts.h"

namespace {

void PostPointer(std::int32_t type, std::int32_t x, std::int32_t y, std::int32_t dx = 0, std::int32_t dy = 0) {
  SGameEvent e;
  e.type = type;
  e.x = static_cast<float>(x);
  e.y = static_cast<float>(y);
  e.dx = static_cast<float>(dx);
  e.dy = static_cast<float>(dy);
  if (IGame* game = CDisplayObject::Game()) game->PostEvent(e);
}

void MessageEventClick() { PostPointer(GAME_EVENT_NAMED, 0, 0); }
void MessageEventMouseDown(std::int32_t x, std::int32_t y) { PostPointer(GAME_EVENT_POINTER_PRESS, x, y); }
void MessageEventMouseUp(std::int32_t x, std::int32_t y) { PostPointer(GAME_EVENT_POINTER_RELEASE, x, y); }
void MessageEventMouseMove(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy) {
  PostPointer(GAME_EVENT_POINTER_MOVE, x, y, dx, dy);
}
void MessageEventMouseRepeat(std::int32_t x, std::int32_t y) { PostPointer(GAME_EVENT_POINTER_REPEAT, x, y); }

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
                .property("stick", &GetFlag<&CInput::stick, CInput>, &SetFlag<&CInput::stick, CInput>),
            // The system interface's pointer events (they need the game).
            def("messageEvent_MouseRepeat", &MessageEventMouseRepeat),
            def("messageEvent_MouseMove", &MessageEventMouseMove),
            def("messageEvent_MouseUp", &MessageEventMouseUp),
            def("messageEvent_MouseDown", &MessageEventMouseDown),
            def("messageEvent_Click", &MessageEventClick)];
}
