// The run loop of a mini-game and the "?trace" texts the player acts on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorvane/epu.h"
#include "dorvane/flash_hint.h"
#include "dorvane/flash_player.h"
#include "framework/system/log.h"
#include "game/anime/sprite_manager.h"
#include "game/chara/room_chara.h"
#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/global_string.h"
#include "game/game/item.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/guide/guide.h"
#include "game/guide/pad_pointer.h"
#include "game/novel/debug.h"
#include "game/render/render.h"

namespace {

constexpr std::int32_t kFrameWait = 14;
constexpr int kReadyAfterFrames = 34;
constexpr const char* kResultFlag = "$FLASH_RESULT";

// "^２のカード" .. "^８のカード" in the item table's encoding.
constexpr const char* kCardItems[7] = {
    "^\x82\x51\x82\xCC\x83\x4A\x81\x5B\x83\x68", "^\x82\x52\x82\xCC\x83\x4A\x81\x5B\x83\x68",
    "^\x82\x53\x82\xCC\x83\x4A\x81\x5B\x83\x68", "^\x82\x54\x82\xCC\x83\x4A\x81\x5B\x83\x68",
    "^\x82\x55\x82\xCC\x83\x4A\x81\x5B\x83\x68", "^\x82\x56\x82\xCC\x83\x4A\x81\x5B\x83\x68",
    "^\x82\x57\x82\xCC\x83\x4A\x81\x5B\x83\x68"};

std::int32_t Result() { return g_pFlag ? g_pFlag->Get(kResultFlag, 0) : 0; }
void SetResult(std::int32_t v) {
  if (g_pFlag) g_pFlag->SetGlobal(kResultFlag, v);
}
void BothRoomSets(void (IRoomSet::*step)()) {
  if (g_pRoomSet1) (g_pRoomSet1->*step)();
  if (g_pRoomSet2) (g_pRoomSet2->*step)();
}
void PointerSwitch(std::uint8_t on) { g_PadPointerSwitch = on; }

}  // namespace

// Acts on texts that start with ":title" or ":hint" and ignores the rest. The game name begins
// after one separator character, so ":title B12_baccarat" gives "B12_baccarat" and a bare ":title"
// gives an empty name.
void CFlash::Trace(const char* text) {
  if (!text) return;
  if (std::strncmp(text, ":title", 6) == 0) {
    SymbolId type = g_pEPU ? g_pEPU->FindSymbol("?minigameType") : kSymbolNone;
    // Script numbers count 1024 as 1.0, so parameter 3 is written as 3072. The product is taken in
    // 64 bits because a large parameter would overflow 32.
    if (parameter_ != kFlashNoType && type != kSymbolNone)
      WriteVariableNumber(type, kSymbolNone, static_cast<std::int32_t>(std::int64_t{parameter_} * 1024));
    const char* game = std::strlen(text) >= 7 ? text + 7 : "";
    if (std::strcmp(game, "B12_baccarat") == 0 || std::strcmp(game, "B12_exitLockingDevice1") == 0 ||
        std::strcmp(game, "B12_exitLockingDevice2") == 0) {
      // ?argv_0 stands for the 2 card and ?argv_6 for the 8 card, each 1.0 when held and 0 when
      // not. A symbol the script lacks skips only its own card.
      for (int d = 0; d < 7; ++d) {
        char name[16];
        std::snprintf(name, sizeof name, "?argv_%d", d);
        const SymbolId argv = g_pEPU ? g_pEPU->FindSymbol(name) : kSymbolNone;
        if (argv == kSymbolNone) continue;
        const bool has = g_pTotalItem && g_pTotalItem->HasItem(kCardItems[d]);
        WriteVariableNumber(argv, kSymbolNone, has ? 1024 : 0);
      }
    }
  } else if (std::strncmp(text, ":hint", 5) == 0) {
    ShowHint();
  }
}

// Input is closed while the text runs and opened again on every path, whatever its state was
// before. A table entry of 0 still moves the counter but shows nothing.
void CFlash::ShowHint() {
  inputReady_ = 0;
  PointerSwitch(0);
  const int h = NextFlashHint(playedText_.c_str(), hintCounter_);
  if (h != 0) {
    // The fallback serves a hint shown when Play has set no hook.
    const FrameFunction hook = hook_ ? hook_ : g_GameFrameHook;
    ShowFlashHint(playedText_.c_str(), h, [hook](const char* line) {
      if (g_pRoomChara) g_pRoomChara->ShowText(line, hook);
    });
    if (g_pRoomChara) g_pRoomChara->HideWindows(false, true);
  }
  inputReady_ = 1;
  PointerSwitch(1);
  if (g_pGuide) static_cast<CGuide*>(g_pGuide)->Pointer().SuppressClicks(60);
}

// Runs a scene from loading to closing and returns only whether it loaded; the outcome of the game
// is left in $FLASH_RESULT.
bool CFlash::Play(GlobalStringId scene, std::int32_t parameter, FrameFunction hook) {
  hook_ = hook ? hook : g_GameFrameHook;
  const auto wait = [this] { WaitFrame(hook_, kFrameWait); };
  parameter_ = parameter;
  playedName_ = scene;
  playedText_ = GlobalStringIds::Str(scene);
  inputReady_ = 0;
  warp_.clear();
  if (keyWarp_.Load()) warp_ = keyWarp_.Find(playedText_.c_str());
  // The calculator leaves the sprite manager and the room's characters alone, both here and on the
  // way out, and resets layer points instead.
  const bool calculator = playedText_ == "~calculator";
  const std::int32_t origin[2] = {0, 0};
  if (calculator) {
    if (g_pRender) {
      g_pRender->SetLayerPoint(9, 2, origin);
      g_pRender->SetLayerPoint(9, 3, origin);
    }
  } else if (g_pSpriteManager[0]) {
    g_pSpriteManager[0]->Clear();
  }
  if (g_pCarryItem) g_pCarryItem->SetEnabled(0);
  if (!calculator && g_pRoomChara) g_pRoomChara->ClearAll();

  CMeta* meta = static_cast<CMeta*>(g_pMeta);
  // Kept as a string of its own because the place is overwritten next and put back at the end.
  const std::string savedPlace = meta ? GlobalStringIds::Str(meta->place) : "";
  // Must come before LoadScene, which builds the file path from the current place: "~calculator"
  // is then read from bg/MiniGame/calculator/action.fld.
  if (meta) meta->SetPlace("~MiniGame");
  // The scene's script runs under a frame of its own; a full call stack
  // plays nothing.
  const bool pushed = g_pEPU && g_pEPU->PushScriptFrame();
  bool loaded = false;
  if (pushed) {
    loaded = LoadScene(scene);
    g_pEPU->LoadScriptByName(playedText_.c_str());
  } else {
    LogFile("\tTimeline scene %s: no script frame for it\n", playedText_.c_str());
  }

  // The value 2 means still running, and the loop below ends as soon as the flag holds anything
  // else. It is set after both loads, so it replaces any earlier result. A failed load sets 0,
  // which skips the loop and goes straight to the short closing.
  SetResult(loaded ? 2 : 0);
  if (!loaded && pushed) LogFile("\tTimeline scene %s did not load: result 0\n", playedText_.c_str());
  if (pushed) {
    if (playedText_ == "~A51_anagram") BothRoomSets(&IRoomSet::SetFull);
    wait();
    for (int i = 0; Result() == 2;) {
      // Passes with i from 0 to 34 only animate the opening, so input opens on the 36th pass.
      if (i > kReadyAfterFrames) {
        inputReady_ = 1;
        PointerSwitch(1);
      } else {
        // The anagram scene is left out because its room sets were already set full before the
        // loop.
        if (i == 3 && playedText_ != "~A51_anagram") BothRoomSets(&IRoomSet::RaiseLevel);
        ++i;
      }
      // Auto play ends the game with result 1 at odds of one in a hundred per frame; that frame is
      // still updated before the loop ends.
      if (g_pDebug && g_pDebug->IsAutoPlay() && std::rand() % 100 == 0) SetResult(1);
      Update();
      wait();
    }
    inputReady_ = 0;
    const std::int32_t r = Result();
    // Both endings leave 34 frames from the lowering of the room sets: 94 - 60 for a nonzero
    // result, 34 - 0 for zero. The nonzero one first holds the scene for 60 frames.
    const int closing = r != 0 ? 94 : 34;
    const int lowerAt = r != 0 ? 60 : 0;
    for (int j = 0; j < closing; ++j) {
      if (j == lowerAt) BothRoomSets(&IRoomSet::LowerLevel);
      Update();
      wait();
    }
    wait();
  }

  if (meta) meta->SetPlace(savedPlace.c_str());
  // Popped only when the push succeeded, so the script frames stay balanced.
  if (pushed) g_pEPU->PopScriptFrame();
  if (calculator) {
    if (g_pRender) {
      for (std::int32_t channel : {8, 9}) {
        g_pRender->SetLayerPoint(channel, 2, origin);
        g_pRender->SetLayerPoint(channel, 3, origin);
      }
    }
  } else {
    if (g_pRender) g_pRender->ClearLayerMode(9);
    if (g_pSpriteManager[0]) g_pSpriteManager[0]->Clear();
    // The definitions keep sprite handles inside the scene block, which stays loaded after Play.
    // They are emptied because Clear has just dropped the sprites they name. With no accepted
    // scene the loop does not start.
    for (FlashDefinition* d = sceneRoot_ ? sceneRoot_->definitions.get() : nullptr; d && d->id != kFlashListEnd; ++d)
      d->sprite.set({});
  }
  if (g_pRuredGame && g_pRuredGame->IsEscapeActive(0) && g_pCarryItem) g_pCarryItem->SetEnabled(1);
  return loaded;
}
