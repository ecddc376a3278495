// A game event as the input object and display objects post it.
#pragma once

#include <cstdint>
#include <string>

enum EGameEventType : std::int32_t {
  GAME_EVENT_NAMED = 0,  // a click notification or a script's named event
  GAME_EVENT_POINTER_PRESS = 1,
  GAME_EVENT_POINTER_RELEASE = 2,
  GAME_EVENT_POINTER_MOVE = 3,
  GAME_EVENT_POINTER_REPEAT = 4,
  GAME_EVENT_WHEEL = 5,
  GAME_EVENT_RELEASED = 6,  // release notification of a clicked object
  GAME_EVENT_CODE_PRESS = 7,
  GAME_EVENT_CODE_RELEASE = 8,
  GAME_EVENT_STICK = 9,
  GAME_EVENT_RSTICK = 10,
  GAME_EVENT_LRSTICK = 11,
};

// Fields a type does not use are 0.
struct SGameEvent {
  std::int32_t type = 0;
  std::string text;
  float x = 0.0f;  // logical pixels, or stick values in -7..7
  float y = 0.0f;
  float dx = 0.0f;  // pointer movement since the previous drag event
  float dy = 0.0f;
  std::int32_t code = 0;  // PAD code of a press or release
  float wheel = 0.0f;
};
