// Reading the sample's novel scene on the headless harness: the novel box's
// key wait, the choice menu, and a staff-roll clock that follows the frames.
#pragma once

#include <string>

#include "game/chara/room_chara.h"
#include "game/game/director.h"
#include "game/game/modules.h"
#include "game/novel/ending.h"
#include "game/novel/history_view.h"
#include "game/novel/novel_view.h"
#include "game/novel/question.h"
#include "game/screen/topview_screen.h"
#include "game/window/text.h"
#include "support/qd1game/game_harness.h"

namespace qdtest {

inline CNovelView* NovelView() { return static_cast<CNovelView*>(g_pNovelView); }
inline CText* NovelBox() { return NovelView() ? static_cast<CText*>(NovelView()->GetTextBox()) : nullptr; }
// A box waits for the player's key at the end of a line only while it shows
// and the backlog is closed: a print cut short (a quit from the in-game
// menu) leaves the wait mark on a hidden box, and a screen opened at a key
// wait hides the box until it closes.
inline bool WaitsWhereSeen(CText* box) { return box && box->IsShown() && box->state().inKeyWait && !g_pHistoryView; }
// The novel box waits for a key.
inline bool NovelKeyWait() { return WaitsWhereSeen(NovelBox()); }
// The room characters' talk window waits for a key at the end of a line
// (adventure mode).
inline CText* TalkBox() {
  auto* room = static_cast<CRoomChara*>(g_pRoomChara);
  return room ? static_cast<CText*>(room->GetMessageWindow()) : nullptr;
}
inline bool TalkKeyWait() { return WaitsWhereSeen(TalkBox()); }
// Either text box waits for a key.
inline bool AnyKeyWait() { return NovelKeyWait() || TalkKeyWait(); }
// The line number of the last line mark (0 before the first).
inline int NovelLastLine() { return NovelView() ? NovelView()->LastLineId() : -1; }
inline bool ChoiceShown() { return g_pQuestion && g_pQuestion->IsRunning(); }

// While it lives, the staff roll's clock is the harness's frame count
// (1/60 s a frame), so a roll takes the same frames on every machine.
class FrameEndingClock {
 public:
  explicit FrameEndingClock(GameHarness& game) : saved_(g_EndingClock) {
    Game() = &game;
    g_EndingClock = [] { return Game() ? Game()->FrameCount() / 60.0 : 0.0; };
  }
  ~FrameEndingClock() {
    g_EndingClock = saved_;
    Game() = nullptr;
  }
  FrameEndingClock(const FrameEndingClock&) = delete;
  FrameEndingClock& operator=(const FrameEndingClock&) = delete;

 private:
  static GameHarness*& Game() {
    static GameHarness* game = nullptr;
    return game;
  }
  double (*saved_)();
};

// The save screen after an ending, while its messages or its list show: the
// log offset of the message on show, or npos.
inline size_t AfterEndingSaveShown(GameHarness& game) {
  if (!g_pRuredGame || g_pRuredGame->CurrentScreenType() != kTypeSaveLoad) return std::string::npos;
  const std::string log = game.LogText();
  const size_t at = log.rfind("\tSystem message ");
  if (at == std::string::npos) return std::string::npos;
  const std::string key = log.substr(at + 16, log.find('\n', at) - at - 16);
  return key == "SAVE_SELECT_ENDING" || key.compare(0, 11, "ENDING_SAVE") == 0 ? at : std::string::npos;
}

// Runs frames until `done` holds, answering every key wait (of the novel
// view or the talk window) with the decide
// button and every choice with its row `choiceRow` (moved to with DOWN, then
// decided), leaving the room's top view with B when a search starts, and
// leaving the save after an ending unsaved (B).
// False (and a failure) when `maxFrames` pass first.  In the
// sample's opening scene the choice's first row leads into the escape room
// and its second ("Wait") goes straight on to the staff roll.
template <typename Done>
bool ReadUntil(GameHarness& game, Done done, int maxFrames, const std::string& what, int choiceRow = 0) {
  size_t answered = std::string::npos;
  int answeredFrame = 0;
  return game.RunUntil(
      [&] {
        if (done()) return true;
        if (!game.ScriptDone()) return false;
        if (ChoiceShown()) {
          game.Idle(10);
          const bool there = static_cast<CQuestion*>(g_pQuestion)->CurrentRow() >= choiceRow;
          game.Tap(there ? kPadA : kPadDown);
        } else if (AnyKeyWait()) {
          game.Tap(kPadA);
        } else if (dynamic_cast<CTopViewScreen*>(CurrentScreen())) {
          game.Tap(kPadB);
        } else if (const size_t at = AfterEndingSaveShown(game); at != std::string::npos) {
          // B once per message; again only if it was lost (the list not yet
          // taking keys): a spare B would reach the title as its quit question.
          if (at != answered || game.FrameCount() - answeredFrame > 240) {
            game.Idle(20);
            game.Tap(kPadB);
            answered = at;
            answeredFrame = game.FrameCount();
          }
        }
        return false;
      },
      maxFrames, what);
}

}  // namespace qdtest
