// The arithmetic of shown characters: fade and cross-fade alphas, slides,
// the placement of a picture on the logical screen, and the eye and mouth
// sequences.  Pure functions over the saved records, so every rule can be
// checked without pictures.
#pragma once

#include <climits>
#include <cstdint>

#include "game/chara/chara_data.h"
#include "game/chara/chara_tables.h"

// Alpha of the front picture in a cross-fade at `counter` of `frames`.
std::int32_t CrossFadeAlpha(std::int32_t counter, std::int32_t frames);
// Alpha of a fading-out picture at `counter` of `frames`.
std::int32_t FadeOutAlpha(std::int32_t counter, std::int32_t frames);
// A slide's or scroll's value at `counter` of `frames` (room pixels x 256).
std::int32_t SlideValue(std::int32_t start, std::int32_t end, std::int32_t counter, std::int32_t frames);

// Where a picture of a shown character goes (logical screen pixels).
struct CharaPlacement {
  std::int32_t x, y;            // the picture
  std::int32_t frameX, frameY;  // the close-up frame (close-ups only)
};
// `x`, `y` and `scroll` in room pixels x 256; origin from the ".meta",
// offset from "etc/pose.dat".
CharaPlacement PlaceCharacter(std::int32_t x, std::int32_t y, const std::int32_t scroll[2], bool closeUp,
                              std::int32_t originX, std::int32_t originY, std::int32_t offsetX,
                              std::int32_t offsetY);
// Room position (x 256) rounded to room pixels.
inline std::int32_t RoomPixels(std::int32_t v) { return static_cast<std::int32_t>((std::int64_t{v} + 128) >> 8); }
// Room pixels to the x 256 form, held inside the 32-bit range.
inline std::int32_t RoomFixed(std::int32_t pixels) {
  const std::int64_t v = std::int64_t{pixels} * 256;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(v);
}

// An eye or mouth record: idle (index -1) counts its timer down and starts
// the sequence 2, 3, 2, 1 when it reaches 0; each frame is held for three
// updates.
struct PartAnim {
  std::int32_t counter = 0;
  std::int32_t index = -1;
  std::int32_t frame = 0;
  std::int32_t timer = 0;
};
// One update; `hasPart(frame)` tells whether the picture has that part
// (frames without one are skipped).
template <class HasPart>
void StepPartAnim(PartAnim& a, HasPart hasPart) {
  static const std::int32_t kSequence[4] = {2, 3, 2, 1};
  if (a.index < 0) {
    if (a.timer <= 0) return;
    if (--a.timer != 0) return;
    a.index = 0;
    a.counter = 0;
  }
  if (a.counter > 0) {
    --a.counter;
    return;
  }
  a.counter = 2;
  while (a.index < 4 && !hasPart(kSequence[a.index])) ++a.index;
  if (a.index >= 4) {
    a.index = -1;
    return;
  }
  a.frame = kSequence[a.index++];
}
// The blink step after drawing: a timer of 0 takes 180 + RandomBelow(60),
// any other is decremented.
void StepBlinkTimer(PartAnim& eye);

// Pose rules.
inline bool IsCloseUp(std::int32_t pose) { return pose >= 200; }
inline bool IsAnimatedPose(std::int32_t pose, std::int32_t frames) { return frames > 0 && pose % 200 >= 50; }
inline bool IsLoopingPose(std::int32_t pose) { return pose % 200 >= 101; }
