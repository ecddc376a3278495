// A game event as the input object and display objects post it.
#pragma once

#include <cstdint>

enum EGameEventType : std::int32_t {
  GAME_EVENT_POINTER_PRESS = 1,
  GAME_EVENT_POINTER_RELEASE = 2,
};

struct SGameEvent {
  std::int32_t type = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t code = 0;
};
