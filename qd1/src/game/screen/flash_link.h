// The timeline player as the calculator screen uses it: made, asked to play
// one scene with a parameter, deleted.  The player itself is not part of
// the program yet; until it is, IFlash::Create makes a stand-in that plays
// nothing, writes a log line and keeps what it was asked to play, so the
// callers' side runs and can be checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dorvane/epu_data.h"
#include "framework/fiber/frame_wait.h"

class IFlash {
 public:
  virtual ~IFlash() = default;
  // Plays `scene` to its end; true when it ran.
  virtual bool Play(GlobalStringId scene, std::int32_t parameter, FrameFunction hook) = 0;

  // From the tagged pool (label "CFlash"); null when the pool has no room.
  static IFlash* Create();
  static void Destroy(IFlash*& flash);
};

// The player while one exists.
extern IFlash* g_pFlash;

// What the stand-in was asked to play, in order (scene name, parameter).
struct FlashPlayed {
  std::string scene;
  std::int32_t parameter;
};
std::vector<FlashPlayed>& FlashPlayedLog();
