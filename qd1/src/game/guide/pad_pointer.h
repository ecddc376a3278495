// The pad pointer: a ring cursor that pad users steer with the sticks over
// the room, the map screen and timeline scenes.  A press of A "clicks" at
// the ring: the click position (g_PadPointerClick) is set for that frame and
// handed to the pad as an injected pointer press.  It fades out in the sixth
// second without movement.  CGuide steps it once a frame from its Draw.
#pragma once

#include <cstdint>

#include "game/render/node.h"
#include "game/render/sprite.h"

// The click of this frame in screen pixels; -1, -1 without one.
extern std::int32_t g_PadPointerClick[2];
// The process-wide pointer switch (1 at start).
extern std::uint8_t g_PadPointerSwitch;

// What one frame of the pointer sees.
struct PadPointerInput {
  bool run = false;  // active (room, map screen or a timeline scene) and switched on
  float leftX = 0, leftY = 0, rightX = 0, rightY = 0;
  bool fastHeld = false;  // X held
  bool aPressed = false;
  bool aHeld = false;
  bool timeline = false;      // a timeline player exists
  bool timelineCursor = false;  // it reported a cursor position
  float cursorX = 0, cursorY = 0;
  bool clickRefused = false;  // the map screen refuses the pointer
  std::int32_t speedOption = 1;
  std::uint32_t nowMs = 0;
};

class CPadPointer {
 public:
  static constexpr int kRings = 12;

  // Loads the rings (group 3 shown, 0..2 hidden) at (480, 272).
  void Load(std::uint32_t nowMs);
  void Step(const PadPointerInput& in);
  // Frames in which no click is taken.
  void SuppressClicks(std::int32_t frames) { suppress_ = frames; }

  float X() const { return x_; }
  float Y() const { return y_; }
  float FadeTime() const { return fade_; }
  float Alpha() const { return fade_ < 1.0f ? (fade_ < 0.0f ? 0.0f : fade_) : 1.0f; }
  bool Pressed() const { return pressed_ != 0; }
  std::int32_t ClickFrame() const { return clickFrame_; }
  const CSprite1& Ring(int i) const { return rings_[i]; }
  CNode& Node() { return node_; }

 private:
  void PlaceRings(std::uint32_t nowMs);

  CNode node_;
  CSprite1 rings_[kRings];
  float x_ = 480.0f;
  float y_ = 272.0f;
  float fade_ = 0.0f;
  std::uint8_t pressed_ = 0;
  std::int32_t clickFrame_ = 20;
  std::int32_t suppress_ = 0;
  std::uint32_t start_ = 0;
};
