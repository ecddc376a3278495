// The debug module's view of the running game.
#include "framework/input/pad.h"
#include "game/game/director.h"
#include "game/game/meta.h"
#include "game/novel/debug.h"
#include "game/save/system_options.h"

namespace {

class GameWorld final : public IDebugWorld {
 public:
  bool ReadTextOnlySkip() override { return LiveOptions().option2 != 0; }
  bool StoryActive() override { return g_pRuredGame && g_pRuredGame->IsStoryActive(0); }
  bool EscapeActive() override { return g_pRuredGame && g_pRuredGame->IsEscapeActive(0); }
  bool ItemScreen() override { return g_pRuredGame && g_pRuredGame->IsItemScreen(); }
  // The read mode the guide bar cycles (game/guide).
  std::int32_t ReadMode() override { return g_ReadMode; }
  std::uint8_t AlreadyRead() override { return Meta().alreadyRead; }
  std::uint8_t SearchMark() override { return Meta().searchMark; }
  std::uint8_t& TextByte() override { return Meta().run[kRunText]; }
  std::uint8_t& SkipLatch() override { return Meta().run[kRunSkipLatch]; }
  std::uint8_t& ScreenByte() override { return Meta().run[kRunScreen]; }
  std::uint8_t OptionByte() override { return Meta().run[kRunOption]; }
  std::uint8_t AbortByte() override { return Meta().run[kRunAbort]; }
  std::uint32_t Held() override { return PadState.held; }
  std::uint32_t Pressed() override { return PadState.triggered; }
  void ClearPressed() override { PadState.triggered = 0; }
  bool PressPosition() override { return PadState.pressX != -1 && PadState.pressY != -1; }
  bool PointerDown() override { return PadState.pointerX != -1; }

 private:
  static MetaData& Meta() {
    static MetaData spare{};
    return g_pMeta ? static_cast<CMeta*>(g_pMeta)->Data() : spare;
  }
};

}  // namespace

std::int32_t g_ReadMode = 0;

IDebugWorld& GameDebugWorld() {
  static GameWorld world;
  return world;
}
