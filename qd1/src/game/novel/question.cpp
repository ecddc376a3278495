/*
 * Collects a script's choices and runs the menu that picks one. AddChoice stores symbols until an
 * end item arrives, then calls RunMenu, which builds the window, loops frame by frame on the pad
 * state and returns the chosen row. AddChoice then clears the list for the next question. The
 * backlog can open from inside that loop, so the list, the window and the saved data must survive
 * it.
 */
#include "game/novel/question.h"

#include <cstring>

#include "framework/input/pad.h"
#include "framework/system/log.h"
#include "game/guide/iguide.h"
#include "game/render/render.h"
#include "game/save/save_cursor.h"
#include "game/window/kanji.h"
#include "ruz/tagged_heap.h"

IQuestion* g_pQuestion = nullptr;

namespace {

// The tests use a plain "&", so either bit of a two-bit mask is enough.
constexpr std::uint32_t kDecide = 0x201;
constexpr std::uint32_t kDown = 0x20080;
constexpr std::uint32_t kUp = 0x10040;
constexpr std::uint32_t kNumberFour = 0x8;

bool PressValid() { return PadState.pressX != -1 && PadState.pressY != -1; }

}  // namespace

IQuestion* IQuestion::Create() { return TaggedHeapCreate<CQuestion>("CQuestion", GameChoiceWorld()); }
void IQuestion::Destroy(IQuestion*& p) { TaggedHeapDestroy(p, "CQuestion"); }

CQuestion::CQuestion(IChoiceWorld& world) : QuestionData{}, world_(world) {
  for (CSprite1& a : arrows_) {
    a.visible = 0;
    a.drawOrder = 301;
  }
}

CQuestion::~CQuestion() { Release(); }

void CQuestion::Save() { SaveDataWrite(static_cast<QuestionData*>(this), sizeof(QuestionData), "QuestionData"); }

// Restores the data alone, and leaves it unchanged if the block is damaged; the window is built
// when RunMenu runs.
void CQuestion::Load() {
  QuestionData d;
  SaveDataRead(&d, sizeof d, "QuestionData");
  if (!QuestionDataValid(d)) {
    LogPrint("QuestionData: damaged block ignored\n");
    return;
  }
  static_cast<QuestionData&>(*this) = d;
}

// Can be called repeatedly: the window pointer is cleared, and ShowMenu and HideMenu then do
// nothing.
void CQuestion::Release() {
  if (window_) IText::Destroy(window_);
  window_ = nullptr;
  for (CSprite1& a : arrows_) {
    a.Release();
    a.visible = 0;
  }
}

void CQuestion::ShowMenu() {
  if (active == 1 && window_) window_->SetVisible(1);
}

void CQuestion::HideMenu() {
  if (window_) window_->SetVisible(0);
}

// There is one kept value, so a second call before RestoreActive replaces it with 0. Meanwhile
// ShowMenu has no effect.
std::uint8_t CQuestion::KeepActive() {
  keptActive_ = active;
  active = 0;
  return keptActive_;
}

void CQuestion::ClearChoices() {
  // RunMenu is still using the list and window while its backlog is open, so clearing is refused
  // until it closes.
  if (backlog_) return;
  Release();
  count = 0;
  active = 0;
}

bool CQuestion::AddChoice(const char* name, FrameFunction hook, std::int32_t* result) {
  const SymbolId symbol = world_.FindSymbol(name ? name : "");
  const char* text = symbol != kSymbolNone ? world_.ItemText(symbol) : name;
  // Tested before the missing-symbol case, because the end item may be a plain string that no
  // symbol names.
  if (text && EndsChoiceList(text)) {
    running_ = 1;
    *result = RunMenu(hook);
    ClearChoices();
    running_ = 0;
    return true;
  }
  if (symbol == kSymbolNone) {
    LogPrint("choice %s: no such symbol\n", name ? name : "");
    return false;
  }
  AddChoiceItem(*this, symbol);
  return false;
}

void CQuestion::MakeWindow() {
  Release();
  IKanji* font = FontByName("kanji");
  window_ = IText::Create();
  if (!window_) return;
  const std::int32_t provisional[4] = {0, 0, 960, 544};
  // Measuring needs a window with a font, so it starts with a provisional rectangle; the widest
  // item then decides the real one.
  window_->Init(provisional, this, font, 0);
  std::int32_t widest = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t w = window_->MeasureLine(world_.ItemText(static_cast<SymbolId>(items[i])));
    if (w > widest) widest = w;
  }
  layout_ = LayoutChoices(count, widest);
  const std::int32_t box[4] = {layout_.left, layout_.top, layout_.width, layout_.height};
  window_->SetRect(box);
  const std::int32_t margins[4] = {-20, -10, 20, 10};
  window_->SetFrame("bg/sprite/window_select.png", margins);
  window_->SetMargins(-1000, -1000);
  const char* names[2] = {"bg/sprite/left.dat", "bg/sprite/right.dat"};
  for (int i = 0; i < 2; ++i) {
    arrows_[i].Load(names[i], false, false);
    arrows_[i].visible = 1;
    window_->GetNode()->AddChild(&arrows_[i]);
  }
  for (std::int32_t i = 0; i < count; ++i) {
    // With a row height of 30, item 2 starts at y 2 * 30 + 4 = 64 inside the window.
    const std::int32_t at[2] = {20, i * layout_.rowHeight + 4};
    window_->SetPosition(at);
    // Bit i belongs to item i: a mask of 5 colours items 0 and 2.
    window_->SetColour((takenMask >> i) & 1 ? 5 : 0);
    window_->SetText(world_.ItemText(static_cast<SymbolId>(items[i])), 0, -1, 1, 0);
  }
}

void CQuestion::PlaceArrows() {
  const float y = static_cast<float>(layout_.top + row_ * layout_.rowHeight + 6);
  arrows_[0].x = static_cast<float>(layout_.left - 6);
  arrows_[1].x = static_cast<float>(layout_.right - 14);
  arrows_[0].y = arrows_[1].y = y;
}

std::int32_t CQuestion::RunMenu(FrameFunction hook) {
  if (count <= 0) return 0;
  active = 1;
  // The layer state a screen opened from the menu may change comes back
  // when the menu ends.
  if (g_pRender) g_pRender->SaveLayerState(1);
  // The last line's id is the key to earlier choices, and the result is recorded under it below.
  takenMask = world_.TakenMask(world_.LastLine());
  MakeWindow();
  // The items show for a frame first: the first input read is not the one
  // of the frame that listed the last item.
  WaitFrame(hook, 0);
  PadState.wheelY = 0;
  row_ = 0;
  bool aborted = false;
  for (;;) {
    PlaceArrows();
    // A press on the current row decides, while one on another row only moves there. Going from
    // row 0 to row 2 and taking it therefore needs two presses.
    if (PressValid() && PadState.pressX >= layout_.left && PadState.pressX < layout_.left + layout_.width) {
      const std::int32_t f = ChoiceRowAt(layout_, count, PadState.pressX, PadState.pressY);
      if (f == row_) {
        world_.Sound("SE_SYS_DECISION");
        break;
      }
      if (f >= 0) {
        world_.Sound(":SE_SYS_CURSOR");
        row_ = f;
      }
    }
    if (world_.AutoPlay()) {
      row_ = RandomBelow(count);
      break;
    }
    if (PadState.repeat & kDecide) {
      world_.Sound("SE_SYS_DECISION");
      arrows_[0].Load("bg/sprite/left_p.dat", false, false);
      arrows_[1].Load("bg/sprite/right_p.dat", false, false);
      break;
    }
    if ((PadState.repeat & kDown) && row_ < count - 1) {
      world_.Sound(":SE_SYS_CURSOR");
      ++row_;
    } else if ((PadState.repeat & kUp) || (PadState.numberTriggered & kNumberFour) || PadState.wheelY > 0) {
      // Up moves while there is a row above; at row 0 it opens the backlog, as the number key and
      // an upward wheel turn do from any row.
      if ((PadState.repeat & kUp) && row_ > 0 && PadState.wheelY == 0) {
        world_.Sound(":SE_SYS_CURSOR");
        --row_;
      } else {
        backlog_ = 1;
        if (window_) window_->SetVisible(0);
        // The saved data is set aside and put back, undoing changes made to it while the backlog
        // was open. The current row is not part of that copy.
        copy_ = *this;
        world_.OpenBacklog();
        static_cast<QuestionData&>(*this) = copy_;
        if (window_) window_->SetVisible(1);
        backlog_ = 0;
      }
    }
    // Cleared on each pass, or a wheel turn already handled could open the backlog again.
    PadState.wheelY = 0;
    world_.MenuShortcuts();
    if (world_.AbortByte() == 1) {
      aborted = true;
      break;
    }
    WaitFrame(hook, 0);
  }
  if (!aborted) PlaceArrows();
  if (window_) window_->Reset(1);
  world_.RecordChoice(world_.LastLine(), row_);
  Release();
  WaitFrames(hook, 18, 0);
  // The abort byte is read again after the 18-frame wait, so an abort arriving during it also
  // skips restoring the layers.
  if (world_.AbortByte() == 0 && g_pRender) g_pRender->RestoreLayerState(1);
  // The guide bar notes that the last menu call came from a pad-driven wait.
  if (g_pGuide) g_pGuide->Menu(1, 1);
  active = 0;
  return row_;
}
