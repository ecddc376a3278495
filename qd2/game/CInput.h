// The input object: the engine device's event receiver.  Mouse and keyboard
// events and, once per frame, the pad state become game events posted to the
// game (CDisplayObject::Game()) and per-code button states that scripts read
// through "Input".  Codes are the scripts' PAD numbers, 0 to 31; anything
// outside that range reads as not pressed.  Main thread only.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <functional>

struct PadState;
struct SGameEvent;

class CInput : public irr::IEventReceiver {
 public:
  static constexpr int kCodeCount = 32;

  // PAD codes the input object sets itself.
  enum : std::int32_t {
    PAD_A = 1, PAD_B = 2, PAD_X = 3, PAD_Y = 4, PAD_L = 5, PAD_R = 6,
    PAD_LEFT = 7, PAD_RIGHT = 8, PAD_UP = 9, PAD_DOWN = 10,
    PAD_SELECT = 15, PAD_START = 16,
    PAD_STICK_LEFT = 17, PAD_STICK_RIGHT = 18, PAD_STICK_UP = 19, PAD_STICK_DOWN = 20,
    PAD_R_STICK_LEFT = 21, PAD_R_STICK_RIGHT = 22, PAD_R_STICK_UP = 23, PAD_R_STICK_DOWN = 24,
    PAD_SHORTCUT_1 = 25, PAD_SHORTCUT_6 = 30, PAD_SHORTCUT_7 = 31,
  };

  struct SCodeState {
    std::uint8_t pressed = 0;
    std::uint8_t trigger = 0;
    std::uint8_t release = 0;
    std::uint8_t repeat = 0;
    std::uint8_t repeat_armed = 0;
    std::uint8_t previous = 0;
    std::int32_t repeat_timer = 0;  // milliseconds
  };

  // Mouse and key events of the device; always false, so the engine goes
  // on with the event.
  bool OnEvent(const irr::SEvent& event) override;
  // Once per frame: pad polling, trigger/release/repeat of every code,
  // pointer repeat, the key sticks, and the wheel's press ends.
  void Update();
  // The pad state's changed bits, sticks (through the dead zone) and the
  // cursor's hiding.
  void PollPad();
  // The window lost the foreground: a held left button is released.
  void ReleaseTouch();
  // The window came back: every pressed code is released.
  void ReleaseAll();

  // Script "Input".
  void Start();
  bool Trigger(std::int32_t code);
  bool Press(std::int32_t code) const;
  bool Rep(std::int32_t code) const;
  bool Release(std::int32_t code) const;
  bool GetTouch() const { return touch != 0; }
  bool GetStick() const { return stick != 0; }
  bool GetHome() const { return home != 0; }

  // The pointer in logical pixels of a window position (the letterbox).
  static void WindowToLogical(std::int32_t wx, std::int32_t wy, std::int32_t* x, std::int32_t* y);
  // A stick byte after the dead zone, and a pair of bytes as stick values
  // in -7..7 (right and down positive, as the bytes grow).
  static std::uint8_t DeadZone(std::uint8_t byte);
  static std::int32_t StickValue(std::uint8_t byte);

  // Where the pad state comes from: Steam::GetPadState unless a test
  // installs its own (an empty function restores it).
  static void SetPadSource(std::function<void(PadState*)> source);

  SCodeState codes[kCodeCount];
  std::int32_t drag_x = 0, drag_y = 0;
  std::int32_t pointer_repeat_timer = 0;
  std::int32_t pointer_x = 0, pointer_y = 0;
  std::uint8_t stick_seen = 0;
  std::uint8_t stick_seen_before = 0;
  std::uint8_t home_before = 0;
  std::uint8_t touch = 0;
  std::uint8_t stick = 0;
  std::uint8_t home = 0;

 private:
  void OnMouse(const irr::SEvent::SMouseInput& mouse);
  void OnKey(const irr::SEvent::SKeyInput& key);
  void SetCode(std::int32_t code, bool down);
  static void Post(const SGameEvent& event);
  static bool Valid(std::int32_t code) { return code >= 0 && code < kCodeCount; }
};
