#include "game/guide/pad_pointer.h"

#include <cmath>
#include <cstdio>

#include "framework/input/pad.h"
#include "game/guide/guide_rules.h"

std::int32_t g_PadPointerClick[2] = {-1, -1};
std::uint8_t g_PadPointerSwitch = 1;

namespace {
constexpr float kPivot = 140.0f;
constexpr float kRingScale = 0.22f;
const float kTurn[3] = {-4.0f, 6.0f, -1.0f};
}  // namespace

void CPadPointer::Load(std::uint32_t nowMs) {
  for (int i = 0; i < kRings; ++i) {
    CSprite1& s = rings_[i];
    char name[64];
    std::snprintf(name, sizeof name, "bg/sprite/cursor/cursor_%02d.dat", i % 3);
    s.Load(name, true, false);
    s.centreX = s.centreY = kPivot;
    s.scaleX = s.scaleY = kRingScale;
    s.drawOrder = 1100;
    s.visible = i / 3 == 3 ? 1 : 0;
    if (!s.parent()) node_.AddChild(&s);
  }
  x_ = 480.0f;
  y_ = 272.0f;
  start_ = nowMs;
}

void CPadPointer::PlaceRings(std::uint32_t nowMs) {
  const float seconds = static_cast<float>(nowMs - start_) / 1000.0f;
  const float alpha = Alpha();
  for (int i = 0; i < kRings; ++i) {
    CSprite1& s = rings_[i];
    const int group = i / 3;
    s.rotation = kTurn[i % 3] * seconds * 2.0f / 3.1415925f;
    s.x = x_ - kPivot;
    s.y = y_ - kPivot;
    if (group == 3) {
      s.scaleX = s.scaleY = kRingScale;
      s.alpha = alpha;
      s.visible = 1;
    } else if (clickFrame_ < 20) {
      s.scaleX = s.scaleY = ClickRingScale(group, clickFrame_);
      s.alpha = ClickRingAlpha(group, clickFrame_) * alpha;
      s.visible = 1;
    } else {
      s.visible = 0;
    }
  }
  if (clickFrame_ < 20) ++clickFrame_;
}

void CPadPointer::Step(const PadPointerInput& in) {
  g_PadPointerClick[0] = g_PadPointerClick[1] = -1;
  PadInjectPointer(-1, -1);
  if (!in.run) {
    for (CSprite1& s : rings_) s.visible = 0;
    fade_ = 0.0f;
    pressed_ = 0;
    return;
  }
  if (in.timeline && in.timelineCursor) {
    x_ = in.cursorX;
    y_ = in.cursorY;
    fade_ = 6.0f;
  }
  float vx = in.leftX, vy = in.leftY;
  if (vx == 0.0f && vy == 0.0f) {
    vx = in.rightX;
    vy = in.rightY;
  }
  if (vx != 0.0f || vy != 0.0f) {
    const float speed = PadPointerSpeed(in.speedOption, in.fastHeld);
    x_ += vx * speed;
    y_ += vy * speed;
    fade_ = 6.0f;
  }
  x_ = x_ < 0.0f ? 0.0f : x_ > 960.0f ? 960.0f : x_;
  y_ = y_ < 0.0f ? 0.0f : y_ > 544.0f ? 544.0f : y_;

  bool click = false;
  if (suppress_ > 0) {
    --suppress_;
  } else if (!in.clickRefused) {
    click = in.timeline ? in.aHeld : in.aPressed;
  }
  if (click) {
    g_PadPointerClick[0] = static_cast<std::int32_t>(x_);
    g_PadPointerClick[1] = static_cast<std::int32_t>(y_);
    PadInjectPointer(static_cast<std::int16_t>(g_PadPointerClick[0]), static_cast<std::int16_t>(g_PadPointerClick[1]));
    if (!pressed_) clickFrame_ = 0;
    pressed_ = 1;
    fade_ = 6.0f;
  } else {
    pressed_ = 0;
  }
  fade_ -= 1.0f / 60.0f;
  if (fade_ < 0.0f) fade_ = 0.0f;
  PlaceRings(in.nowMs);
}
