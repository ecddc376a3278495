#include "game/novel/debug.h"

#include "game/save/save_cursor.h"
#include "ruz/tagged_heap.h"

IDebug* g_pDebug = nullptr;

IDebug* IDebug::Create() { return TaggedHeapCreate<CDebug>("CDebug", GameDebugWorld()); }
void IDebug::Destroy(IDebug*& p) { TaggedHeapDestroy(p, "CDebug"); }

void CDebug::Save() { SaveDataWrite(&autoPlay, 1, "DebugData"); }
void CDebug::Load() { SaveDataRead(&autoPlay, 1, "DebugData"); }

bool CDebug::CanSkipLine() {
  if (!world_.ReadTextOnlySkip()) return true;
  if (world_.StoryActive()) return world_.AlreadyRead() != 0;
  if (world_.EscapeActive() || world_.ItemScreen()) return world_.SearchMark() != 0;
  return false;
}

bool CDebug::Skipping() { return world_.StoryActive() && world_.ReadMode() == 2 && CanSkipLine(); }

bool CDebug::MayWait() {
  if (Skipping()) return false;
  if (world_.AbortByte() == 1) return false;
  if (world_.SkipLatch() != 1) return true;
  if (world_.Held() & kPadDecideMask) return false;
  return !world_.PointerDown();
}

bool CDebug::TakeClickAdvance() {
  if (Skipping()) return false;
  if (world_.TextByte() == 0 && ((world_.Pressed() & kPadDecideMask) || world_.PressPosition())) {
    world_.TextByte() = 1;
    world_.ClearPressed();
    return false;
  }
  return !autoPlay && world_.AbortByte() != 1;
}

bool CDebug::CanAutoAdvance() {
  if (world_.OptionByte() == 0) return true;
  return !autoPlay && world_.AbortByte() != 1;
}

void CDebug::NoteFrame() {
  world_.ScreenByte() = 1;
  if ((world_.Pressed() & kPadDecideMask) || world_.PressPosition()) world_.SkipLatch() = 1;
}
