/*
 * Turns device events and the polled pad into two outputs: game events, posted at once, and
 * per-code button states. OnEvent records what is pressed as it happens; Update, run once a frame,
 * polls the pad first and then derives trigger, release and repeat by comparing pressed with
 * previous. Keys, mouse and pad share the same code slots, so one source can end a press that
 * another began. Pointer positions pass through g_Letterbox before they are stored or posted.
 */
#include "CInput.h"

#include <cmath>
#include <cstdlib>

#include "CDisplayObject.h"
#include "CGame.h"
#include "GameEvent.h"
#include "Letterbox.h"
#include "PadState.h"
#include "SysCursor.h"
#include "steam/SteamPlatform.h"

namespace {

// Milliseconds from a press to its first repeat, and between repeats.
constexpr std::int32_t kRepeatDelay = 300;
constexpr std::int32_t kRepeatInterval = 50;

// A stick value in -7..7 is a pad's full deflection.
constexpr std::int32_t kStickFull = 7;

// ChangeOnly drops a key event that would leave its code as it is, such as the auto-repeat of a
// held key; EveryEvent passes each one on.
enum class KeyKind { EveryEvent, ChangeOnly };

struct KeyMapping {
  irr::EKEY_CODE key;
  std::int32_t code;
  KeyKind kind;
};

// Each key appears once, since OnKey stops at the first match, while a code may have several keys.
// The number keys count up from PAD_SHORTCUT_1, so key 4 gives 25 + 3 = 28.
constexpr KeyMapping kKeys[] = {
    {irr::KEY_RETURN, CInput::PAD_A, KeyKind::ChangeOnly},
    {irr::KEY_SPACE, CInput::PAD_A, KeyKind::ChangeOnly},
    {irr::KEY_ESCAPE, CInput::PAD_B, KeyKind::ChangeOnly},
    {irr::KEY_KEY_C, CInput::PAD_B, KeyKind::ChangeOnly},
    {irr::KEY_LCONTROL, CInput::PAD_Y, KeyKind::ChangeOnly},
    {irr::KEY_RCONTROL, CInput::PAD_Y, KeyKind::ChangeOnly},
    {irr::KEY_TAB, CInput::PAD_X, KeyKind::EveryEvent},
    {irr::KEY_LEFT, CInput::PAD_LEFT, KeyKind::EveryEvent},
    {irr::KEY_RIGHT, CInput::PAD_RIGHT, KeyKind::EveryEvent},
    {irr::KEY_UP, CInput::PAD_UP, KeyKind::EveryEvent},
    {irr::KEY_DOWN, CInput::PAD_DOWN, KeyKind::EveryEvent},
    {irr::KEY_KEY_1, CInput::PAD_SHORTCUT_1 + 0, KeyKind::EveryEvent},
    {irr::KEY_KEY_2, CInput::PAD_SHORTCUT_1 + 1, KeyKind::EveryEvent},
    {irr::KEY_KEY_3, CInput::PAD_SHORTCUT_1 + 2, KeyKind::EveryEvent},
    {irr::KEY_KEY_4, CInput::PAD_SHORTCUT_1 + 3, KeyKind::EveryEvent},
    {irr::KEY_NUMPAD1, CInput::PAD_SHORTCUT_1 + 0, KeyKind::EveryEvent},
    {irr::KEY_NUMPAD2, CInput::PAD_SHORTCUT_1 + 1, KeyKind::EveryEvent},
    {irr::KEY_NUMPAD3, CInput::PAD_SHORTCUT_1 + 2, KeyKind::EveryEvent},
    {irr::KEY_NUMPAD4, CInput::PAD_SHORTCUT_1 + 3, KeyKind::EveryEvent},
    {irr::KEY_KEY_A, CInput::PAD_STICK_LEFT, KeyKind::EveryEvent},
    {irr::KEY_KEY_D, CInput::PAD_STICK_RIGHT, KeyKind::EveryEvent},
    {irr::KEY_KEY_W, CInput::PAD_STICK_UP, KeyKind::EveryEvent},
    {irr::KEY_KEY_S, CInput::PAD_STICK_DOWN, KeyKind::EveryEvent},
    {irr::KEY_KEY_Q, CInput::PAD_L, KeyKind::EveryEvent},
    {irr::KEY_KEY_E, CInput::PAD_R, KeyKind::EveryEvent},
    {irr::KEY_KEY_X, CInput::PAD_SELECT, KeyKind::EveryEvent},
    {irr::KEY_KEY_Z, CInput::PAD_START, KeyKind::EveryEvent},
    {irr::KEY_KEY_V, CInput::PAD_SHORTCUT_6, KeyKind::EveryEvent},
};

std::function<void(PadState*)>& PadSource() {
  static std::function<void(PadState*)> source;
  return source;
}

SGameEvent Event(std::int32_t type) {
  SGameEvent e;
  e.type = type;
  return e;
}

SGameEvent PointerEvent(std::int32_t type, std::int32_t x, std::int32_t y) {
  SGameEvent e = Event(type);
  e.x = static_cast<float>(x);
  e.y = static_cast<float>(y);
  return e;
}

SGameEvent CodeEvent(bool down, std::int32_t code) {
  SGameEvent e = Event(down ? GAME_EVENT_CODE_PRESS : GAME_EVENT_CODE_RELEASE);
  e.code = code;
  return e;
}

SGameEvent StickEvent(std::int32_t type, std::int32_t x, std::int32_t y) { return PointerEvent(type, x, y); }

// Truncation towards zero that stays defined for any value: a letterbox of
// a window with no size has no usable scale.
std::int32_t Truncate(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<std::int32_t>(v);
}

}  // namespace

void CInput::SetPadSource(std::function<void(PadState*)> source) { PadSource() = std::move(source); }

void CInput::Post(const SGameEvent& event) {
  if (IGame* game = CDisplayObject::Game()) game->PostEvent(event);
}

// Takes off the letterbox offset, then divides by its scale: with x 100 and scale 2, window column
// 500 becomes 200. The result is not clamped, so a point in the bars can lie below 0 or beyond the
// logical screen.
void CInput::WindowToLogical(std::int32_t wx, std::int32_t wy, std::int32_t* x, std::int32_t* y) {
  const float inverse = 1.0f / g_Letterbox.scale;
  *x = Truncate(static_cast<float>(wx - g_Letterbox.x) * inverse);
  *y = Truncate(static_cast<float>(wy - g_Letterbox.y) * inverse);
}

// The centre is 128 and the zone reaches 25.6 steps to each side; the rest is stretched by 1.25 to
// make up for the lost range. Byte 150 is 22 away and gives 128; byte 255 is 127 away, leaves
// 101.4, stretches to 126.75 and gives 254.
std::uint8_t CInput::DeadZone(std::uint8_t byte) {
  const float v = static_cast<float>(byte) - 128.0f;
  float m = std::fabs(v) - 25.6f;
  m = m < 0.0f ? 0.0f : m * 1.25f;
  const std::int32_t t = static_cast<std::int32_t>(m);
  const std::int32_t r = byte > 128 ? 128 + t : 128 - t;
  return static_cast<std::uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

std::int32_t CInput::StickValue(std::uint8_t byte) {
  // Division truncates towards zero, so bytes 113 to 143 give 0. Byte 0 gives -8 before the clamp
  // brings it to -7, which keeps both directions equal.
  const std::int32_t v = (static_cast<std::int32_t>(byte) - 128) / 16;
  return v < -kStickFull ? -kStickFull : (v > kStickFull ? kStickFull : v);
}

bool CInput::OnEvent(const irr::SEvent& event) {
  if (event.EventType == irr::EET_MOUSE_INPUT_EVENT)
    OnMouse(event.MouseInput);
  else if (event.EventType == irr::EET_KEY_INPUT_EVENT)
    OnKey(event.KeyInput);
  return false;
}

void CInput::OnMouse(const irr::SEvent::SMouseInput& mouse) {
  WindowToLogical(mouse.X, mouse.Y, &pointer_x, &pointer_y);
  switch (mouse.Event) {
    case irr::EMIE_LMOUSE_PRESSED_DOWN:
      pointer_repeat_timer = kRepeatDelay;
      touch = 1;
      drag_x = pointer_x;
      drag_y = pointer_y;
      Post(PointerEvent(GAME_EVENT_POINTER_PRESS, pointer_x, pointer_y));
      Steam::SetCursorPressed();
      break;
    case irr::EMIE_LMOUSE_LEFT_UP:
      if (IGame* game = CDisplayObject::Game()) game->touch = 0;
      touch = 0;
      Post(PointerEvent(GAME_EVENT_POINTER_RELEASE, pointer_x, pointer_y));
      Steam::SetCursorReleased();
      break;
    case irr::EMIE_RMOUSE_PRESSED_DOWN:
    case irr::EMIE_RMOUSE_LEFT_UP: {
      const bool down = mouse.Event == irr::EMIE_RMOUSE_PRESSED_DOWN;
      codes[PAD_B].pressed = down ? 1 : 0;
      Post(CodeEvent(down, PAD_B));
      break;
    }
    case irr::EMIE_MOUSE_MOVED:
      // Moves are posted only during a drag, but the drag origin follows each move, so dx and dy
      // cover one step and not the distance from the press.
      if (touch) {
        SGameEvent e = PointerEvent(GAME_EVENT_POINTER_MOVE, pointer_x, pointer_y);
        e.dx = static_cast<float>(pointer_x - drag_x);
        e.dy = static_cast<float>(pointer_y - drag_y);
        Post(e);
      }
      drag_x = pointer_x;
      drag_y = pointer_y;
      break;
    case irr::EMIE_MOUSE_WHEEL: {
      SGameEvent e = Event(GAME_EVENT_WHEEL);
      e.wheel = mouse.Wheel;
      Post(e);
      // Only wheel-up acts as a button. The press stays set until the end of the next Update,
      // which derives the trigger from it; no release event is posted.
      if (mouse.Wheel > 0.0f) {
        codes[PAD_SHORTCUT_7].pressed = 1;
        Post(CodeEvent(true, PAD_SHORTCUT_7));
      }
      break;
    }
    default:  // middle button, double and triple clicks
      break;
  }
  if (!Steam::IsCursorVisible()) Steam::SetCursorVisible(true);
}

void CInput::OnKey(const irr::SEvent::SKeyInput& key) {
  for (const KeyMapping& m : kKeys) {
    if (m.key != key.Key) continue;
    // Two keys can share a code: with Return held, Space is dropped here, and the first of them to
    // be let go releases PAD_A for both.
    if (m.kind == KeyKind::ChangeOnly && (codes[m.code].pressed != 0) == key.PressedDown) return;
    SetCode(m.code, key.PressedDown);
    return;
  }
}

void CInput::SetCode(std::int32_t code, bool down) {
  codes[code].pressed = down ? 1 : 0;
  Post(CodeEvent(down, code));
}

void CInput::PollPad() {
  PadState pad{};
  if (PadSource())
    PadSource()(&pad);
  else
    Steam::GetPadState(&pad);
  // Clearing only the current buttons makes those still set in previousButtons count as let go, so
  // a button held as the overlay opens is released.
  if (Steam::IsOverlayActive()) pad.buttons = 0;

  for (std::int32_t i = 0; i < kCodeCount; ++i) {
    const std::uint32_t bit = 1u << i;
    const bool now = (pad.buttons & bit) != 0, before = (pad.previousButtons & bit) != 0;
    if (now && !before) SetCode(i, true);
    if (!now && before) SetCode(i, false);
  }

  // Negated because the bytes grow to the right and down while the stick events take left and up
  // as positive, as the key sticks in Update do.
  const std::int32_t lx = -StickValue(DeadZone(pad.stickLX)), ly = -StickValue(DeadZone(pad.stickLY));
  const std::int32_t rx = -StickValue(DeadZone(pad.stickRX)), ry = -StickValue(DeadZone(pad.stickRY));
  const bool left = lx != 0 || ly != 0, right = rx != 0 || ry != 0;
  if (left) {
    Post(StickEvent(GAME_EVENT_STICK, lx, ly));
    stick_seen = 1;
  } else if (right) {
    Post(StickEvent(GAME_EVENT_RSTICK, rx, ry));
    stick_seen = 1;
  }
  if (left)
    Post(StickEvent(GAME_EVENT_LRSTICK, lx, ly));
  else if (right)
    Post(StickEvent(GAME_EVENT_LRSTICK, rx, ry));

  if (Steam::IsCursorVisible() && pad.buttons != 0) Steam::SetCursorVisible(false);
}

void CInput::Update() {
  PollPad();

  const std::int32_t delta = static_cast<std::int32_t>(g_FrameDelta.ms);
  for (SCodeState& c : codes) {
    c.trigger = c.pressed && !c.previous;
    c.release = c.previous && !c.pressed;
    c.repeat = 0;
    // The press itself counts as the first repeat. With 16 ms frames the timer falls from 300 to
    // -4 on the 19th frame, the trigger frame included, fires and goes on from 46, so the
    // overshoot is carried over and the average interval stays 50 ms.
    if (c.trigger) {
      c.repeat_timer = kRepeatDelay;
      c.repeat = 1;
      c.repeat_armed = 1;
    }
    // Start clears repeat_armed, so a code held across it does not repeat until it is pressed
    // anew.
    if (c.pressed && c.repeat_armed) {
      c.repeat_timer -= delta;
      if (c.repeat_timer < 0) {
        c.repeat_timer += kRepeatInterval;
        c.repeat = 1;
      }
    }
    c.previous = c.pressed;
  }

  if (touch) {
    pointer_repeat_timer -= delta;
    if (pointer_repeat_timer < 0) {
      pointer_repeat_timer += kRepeatInterval;
      Post(PointerEvent(GAME_EVENT_POINTER_REPEAT, pointer_x, pointer_y));
    }
  }

  // The keys' sticks, unless a pad stick spoke this frame.  The stick copy
  // (type 11) follows the left values, or the right ones while the left
  // are still.
  if (!stick_seen) {
    const auto axis = [this](std::int32_t plus, std::int32_t minus) {
      return kStickFull * codes[plus].pressed - kStickFull * codes[minus].pressed;
    };
    const std::int32_t lx = axis(PAD_STICK_LEFT, PAD_STICK_RIGHT), ly = axis(PAD_STICK_UP, PAD_STICK_DOWN);
    const std::int32_t rx = axis(PAD_R_STICK_LEFT, PAD_R_STICK_RIGHT), ry = axis(PAD_R_STICK_UP, PAD_R_STICK_DOWN);
    const bool left = lx != 0 || ly != 0;
    if (left) {
      Post(StickEvent(GAME_EVENT_STICK, lx, ly));
      Post(StickEvent(GAME_EVENT_LRSTICK, lx, ly));
    }
    if (rx != 0 || ry != 0) {
      Post(StickEvent(GAME_EVENT_RSTICK, rx, ry));
      if (!left) Post(StickEvent(GAME_EVENT_LRSTICK, rx, ry));
    }
  }

  // True only on the first frame of a pad deflection; holding the stick does not set it again, and
  // key sticks never set it.
  stick = stick_seen && !stick_seen_before;
  stick_seen_before = stick_seen;
  stick_seen = 0;
  home = 0;

  // A wheel-up press lasts one frame.
  codes[PAD_SHORTCUT_7].pressed = 0;
}

void CInput::ReleaseTouch() {
  if (!touch) return;
  if (IGame* game = CDisplayObject::Game()) game->touch = 0;
  touch = 0;
  Post(PointerEvent(GAME_EVENT_POINTER_RELEASE, pointer_x, pointer_y));
}

// Clears pressed but leaves previous, so the next Update still reports a release for each code
// that was held in the last one.
void CInput::ReleaseAll() {
  for (std::int32_t i = 0; i < kCodeCount; ++i) {
    if (!codes[i].pressed) continue;
    Post(CodeEvent(false, i));
    codes[i].pressed = 0;
  }
  Start();
}

// Forgets pending triggers and repeats but leaves pressed and previous alone, so a key already
// held gives no new trigger.
void CInput::Start() {
  for (SCodeState& c : codes) {
    c.trigger = 0;
    c.repeat = 0;
    c.repeat_armed = 0;
  }
}

// Reading consumes the trigger: a second call in the same frame returns false.
bool CInput::Trigger(std::int32_t code) {
  if (!Valid(code)) return false;
  const bool t = codes[code].trigger != 0;
  codes[code].trigger = 0;
  return t;
}

bool CInput::Press(std::int32_t code) const { return Valid(code) && codes[code].pressed != 0; }
bool CInput::Rep(std::int32_t code) const { return Valid(code) && codes[code].repeat != 0; }
bool CInput::Release(std::int32_t code) const { return Valid(code) && codes[code].release != 0; }
