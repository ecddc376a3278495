// The pad module's implementation (see pad.h).
#pragma once

#include <SDL.h>

#include <cstdint>

#include "framework/input/pad.h"
#include "win32/cursor.h"

class CPad final : public IPad {
 public:
  CPad();
  ~CPad() override;
  CPad(const CPad&) = delete;
  CPad& operator=(const CPad&) = delete;

  void Init() override;
  uint32_t Consume() override;
  void ClearCurrent() override;
  void Update() override;
  void SuppressRepeat() override;

  // The mouse cursor's state: shown, and drawn as pressed.
  bool CursorVisible() const { return visible_ != 0; }
  bool CursorPressed() const { return pressed_ != 0; }

 private:
  struct Words {
    uint32_t held, triggered, repeat, released;
    uint32_t numberHeld, numberTriggered, numberRepeat;
  };
  struct Sticks {
    float lx, ly, rx, ry;
  };
  static constexpr int kMaxDevices = 4;
  static constexpr int kRepeatButtons = 14;
  static constexpr int kReleaseButtons = 3;

  static int EventWatch(void* self, SDL_Event* event);
  void OnEvent(const SDL_Event& event);
  void ApplyCursor();
  void UpdateInside();
  void CheckDevices();
  void CloseDevices();
  uint32_t DirectionBits(const Sticks& s) const;
  uint32_t KeyboardWord() const;
  uint32_t NumberKeyWord() const;
  Sticks ReadSticks(uint32_t* sdlHeld, uint32_t* joyHeld, uint32_t* steamHeld, Sticks* keyboard) const;
  static bool KeyDown(const uint8_t* keys, SDL_Scancode code);
  // Whether a key counts as a key code, and one held now (kPadNoKey: none).
  static bool IsKeyCode(SDL_Scancode code);
  uint16_t HeldKeyCode() const;

  Words accumulated_{};
  Words current_{};
  Words previous_{};
  int16_t releaseCounters_[kReleaseButtons] = {};
  int16_t repeatCounters_[kRepeatButtons] = {};
  int16_t vCounter_ = 0;

  SDL_GameController* controllers_[kMaxDevices] = {};
  SDL_Joystick* joysticks_[kMaxDevices] = {};
  bool wireless_[kMaxDevices] = {};
  int controllerCount_ = -1;
  int joystickCount_ = -1;

  // The last held word and stick values, to notice when pad or keys are used.
  uint32_t lastHeld_ = 0;
  Sticks lastSticks_{};

  HCURSOR normalCursor_ = nullptr;
  HCURSOR pressedCursor_ = nullptr;
  uint8_t visible_ = 1;
  uint8_t inside_ = 0;
  uint8_t pressed_ = 0;

  // Mouse and keys as the events report them.  A key's byte holds
  // kKeyIsDown while it is down and kKeyWentDown from its press to the next
  // sample, so that a key pressed and released between two samples still
  // counts as held in one of them.
  enum : uint8_t { kKeyIsDown = 0x1, kKeyWentDown = 0x2 };
  int mouseX_ = 0, mouseY_ = 0;
  bool leftDown_ = false, rightDown_ = false;
  // Likewise for the buttons (a touchpad's tap sends the press and the
  // release at once): a left press is kept, with where it was, until the
  // next consume, a right press until the next sample.
  bool leftWentDown_ = false, rightWentDown_ = false;
  int leftPressX_ = 0, leftPressY_ = 0;
  uint8_t keys_[SDL_NUM_SCANCODES] = {};
  bool pointerPressed_ = false;
  // Key code and extra events since the last consume.
  uint16_t keyPressed_ = kPadNoKey;
  uint32_t events_ = 0;
};
