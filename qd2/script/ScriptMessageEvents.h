// Where the scripts' messageEvent functions post their pointer events.  The
// script side only knows the event's kind and values; the game installs the
// delivery (its event queue) and, without one, the events go nowhere.
#pragma once

#include <cstdint>
#include <functional>

struct ScriptMessageEvent {
  // 0 click, 1 press, 2 release, 3 move, 4 repeat.
  std::int32_t kind = 0;
  std::int32_t x = 0, y = 0, dx = 0, dy = 0;
};

void SetScriptMessageEventSink(std::function<void(const ScriptMessageEvent&)> sink);
void PostScriptMessageEvent(const ScriptMessageEvent& e);
