// Screen type 1: the two opening pictures shown on channel 8, each faded in
// over 30 frames, held, and faded out from frame 150 to 179 of its 211
// frames.  In English any input before frame 150 skips to the fade-out; in
// Japanese the first picture (the warning) cannot be skipped.
#pragma once

#include <cstdint>

#include "game/game/director.h"

// Any button but the left stick's left, a number key, or the left or right
// mouse button: the input that skips and ends waits.
bool AnyInputPressed();

// Opens the looping movie "title_bg" into `sprite`, which hangs under the
// main screen behind the parts (draw order 100); waits
// until the movie shows its first picture, or not at all when it could not
// be opened (a log line).  Answers whether it plays.
class CSprite1;
bool OpenTitleBackground(CSprite1& sprite, FrameFunction hook);

// The title-side screens' start: the place data's screen byte 0 and skip
// latch, option, room-view and saved bytes 1, and the first room set's
// colour back to black (its level 0) and the novel-mode frame hidden, so
// nothing left over from a game shows.
void EnterTitlePlace();
// Before a screen draws its own backdrop: the place data's layer records
// are copied aside, the first room set goes black, the sprite managers are
// cleared when `clearSprites` is set, and the renderer's background layers
// are reset.
void SetAsideBackdrop(bool clearSprites);
// Both sprite managers cleared.
void ClearBothSpriteManagers();

// Shows one opening picture for its 211 frames; `skippable` lets input jump
// to frame 150.  Answers the frames waited.
std::int32_t ShowOpeningPicture(FrameFunction hook, const char* name, bool skippable);

class CLogoScreen final : public IGameScreen {
 public:
  std::int32_t Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) override;

  static IGameScreen* Create();
  static void Destroy(IGameScreen* screen);
};
