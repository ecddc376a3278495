/*
 * Computes the fades, slides, screen placement and blink timer of shown characters. Nothing is
 * remembered between calls: the caller owns the counters and advances them, except that
 * StepBlinkTimer changes the record it is given.
 */
#include "game/chara/chara_motion.h"

#include <algorithm>
#include <cstdint>

#include "framework/fiber/frame_wait.h"

std::int32_t CrossFadeAlpha(std::int32_t counter, std::int32_t frames) {
  if (frames < 2 || counter >= frames - 1) return 255;
  if (counter <= 0) return 0;
  // With 5 frames the counters 0 to 4 give 0, 63, 127, 191 and 255. Fewer than 2 frames return
  // above, which also keeps the divisor from being 0.
  return counter * 255 / (frames - 1);
}

std::int32_t FadeOutAlpha(std::int32_t counter, std::int32_t frames) {
  if (frames < 2 || counter >= frames - 1) return 0;
  if (counter <= 0) return 255;
  return (frames - counter - 1) * 255 / (frames - 1);
}

std::int32_t SlideValue(std::int32_t start, std::int32_t end, std::int32_t counter, std::int32_t frames) {
  // The end is reached at counter == frames, one step later than in the fades.
  if (frames <= 0 || counter >= frames) return end;
  // Step 1 of 3 gives t = 85, so a slide from 0 to 1000 stands at 332.
  const std::int64_t t = static_cast<std::int64_t>(counter) * 256 / frames;
  return static_cast<std::int32_t>(static_cast<std::int64_t>(start) * (256 - t) / 256 +
                                   static_cast<std::int64_t>(end) * t / 256);
}

namespace {

// Positions and offsets come from saved games and data files: the sums are
// taken wide and held at the ends of the 32-bit range.
std::int32_t Held(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

std::int64_t ScreenPixels(std::int64_t room) { return ((room + 128) >> 8) * 544 / 192; }

}  // namespace

CharaPlacement PlaceCharacter(std::int32_t x, std::int32_t y, const std::int32_t scroll[2], bool closeUp,
                              std::int32_t originX, std::int32_t originY, std::int32_t offsetX,
                              std::int32_t offsetY) {
  const std::int64_t rx = std::int64_t{x} + scroll[0] + (closeUp ? 90 : 30) * 256;
  const std::int64_t ry = std::int64_t{y} + scroll[1] - (closeUp ? 0 : 8 * 256);
  const std::int64_t sx = ScreenPixels(rx) + 117;
  const std::int64_t sy = ScreenPixels(ry);
  // Close-ups ignore origin and offset. At x 0 without scroll the 90 room pixels become 255, so
  // the picture stands at 372 and its frame at 361.
  if (closeUp) return CharaPlacement{Held(sx), Held(sy), Held(sx - 11), Held(sy - 4)};
  return CharaPlacement{Held(sx + originX - 150 + offsetX), Held(sy + originY + offsetY), 0, 0};
}

void StepBlinkTimer(PartAnim& eye) {
  if (eye.timer == 0) {
    // StepPartAnim leaves an idle record with timer 0 alone, so this refill is what lets the eye
    // blink again.
    eye.timer = 180 + RandomBelow(60);
  } else {
    --eye.timer;
  }
}
