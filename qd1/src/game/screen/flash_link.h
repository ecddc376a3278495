// The timeline player as the calculator screen and the built-ins use it:
// made, asked to play one scene with a parameter, deleted; while it exists
// the member dispatcher hands it the calls of its objects and the texts of
// "?trace".  The player itself is not part of
// the program yet; until it is, IFlash::Create makes a stand-in that plays
// nothing, writes a log line and keeps what it was asked to play, so the
// callers' side runs and can be checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dorvane/epu_data.h"
#include "dorvane/epu_links.h"
#include "framework/fiber/frame_wait.h"

class IFlash {
 public:
  virtual ~IFlash() = default;
  // Plays `scene` to its end; true when it ran.
  virtual bool Play(GlobalStringId scene, std::int32_t parameter, FrameFunction hook) = 0;
  // A member call on one of the scene's objects; false when no object of
  // that name exists (the dispatcher then reports the call).
  virtual bool CallMethod(SymbolId object, SymbolId member, const EpuCall& call) {
    (void)object, (void)member, (void)call;
    return false;
  }
  // A text the scene's script traced.
  virtual void Trace(const char* text) { (void)text; }

  // From the tagged pool (label "CFlash"); null when the pool has no room.
  static IFlash* Create();
  static void Destroy(IFlash*& flash);
};

// Where Create and Destroy make and release the player; a test may put a
// scripted player of its own here (null entries: the stand-in).
struct FlashMaker {
  IFlash* (*create)() = nullptr;
  void (*destroy)(IFlash* flash) = nullptr;
};
FlashMaker& GetFlashMaker();

// The player while one exists.
extern IFlash* g_pFlash;

// What the stand-in was asked to play, in order (scene name, parameter).
struct FlashPlayed {
  std::string scene;
  std::int32_t parameter;
};
std::vector<FlashPlayed>& FlashPlayedLog();
