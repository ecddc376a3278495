// The timeline player as the rest of the game sees it: made for one puzzle
// scene ("MiniGame" and the calculator screen), asked to `Play` it, deleted.
// While it exists (g_pFlash set) the interpreter hands it the member reads
// and writes of scene objects, the dispatcher its method calls and "?trace"
// texts, and the guide bar's pad pointer asks it for the next button.
// At most one player exists at a time.
#pragma once

#include <cstdint>

#include "dorvane/epu_data.h"
#include "dorvane/epu_links.h"
#include "framework/fiber/frame_wait.h"

// The play parameter for which ":title" leaves "?minigameType" alone; the
// calculator screen plays with it.
constexpr std::int32_t kFlashNoType = 0x3E7;

class IFlash {
 public:
  virtual ~IFlash() = default;
  // Reads "bg/<place>/<scene>/action.fld"; false when it is missing or
  // refused (one log line names the fault).
  virtual bool LoadScene(GlobalStringId scene) = 0;
  // Runs the scene until "$FLASH_RESULT" leaves 2, then its closing frames.
  // `hook` is the game's frame hook.  True when the scene file was there.
  virtual bool Play(GlobalStringId scene, std::int32_t parameter, FrameFunction hook) = 0;
  // One frame of the scene.
  virtual void Update() = 0;
  virtual void WriteWide(SymbolId object, SymbolId member, std::int64_t value) = 0;
  virtual void WriteNumber(SymbolId object, SymbolId member, std::int32_t value) = 0;
  virtual void WriteText(SymbolId object, SymbolId member, SymbolId textSymbol, SymbolId textMember) = 0;
  virtual EpuValue ReadMember(SymbolId object, SymbolId member) = 0;
  // A method of a scene object; the result goes to the call's function
  // slot.  False when no object of that name exists (the dispatcher then
  // reports the call).
  virtual bool CallMethod(SymbolId object, SymbolId member, const EpuCall& call) = 0;
  // A text the scene's script traced (after the dispatcher's own handling).
  virtual void Trace(const char* text) = 0;
  virtual void Draw(std::int32_t screen) = 0;
  virtual bool IsOverButton(const std::int32_t point[2]) = 0;
  // The pad cursor: moves `point` to the button in the direction pressed
  // this frame; false when it stays.
  virtual bool MoveCursor(std::int32_t point[2]) = 0;
  virtual SymbolId CurrentName() = 0;

  // From the tagged pool (label "CFlash"); null when the pool has no room.
  static IFlash* Create();
  static void Destroy(IFlash*& flash);
};

// Where Create and Destroy make and release the player; a test may put a
// scripted player of its own here (null entries: the real player).
struct FlashMaker {
  IFlash* (*create)() = nullptr;
  void (*destroy)(IFlash* flash) = nullptr;
};
FlashMaker& GetFlashMaker();

// The player while one exists.
extern IFlash* g_pFlash;

// The interpreter's link for scene-object members: forwards to g_pFlash
// (reads give 0 and writes go nowhere while there is none).
IEpuTimeline* FlashTimelineLink();
