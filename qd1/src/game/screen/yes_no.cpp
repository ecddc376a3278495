/*
 * Asks a question in a small window of rows and blocks, frame by frame, until it is answered. Ask
 * builds the dialog, adds two rows and calls Select, which returns the row index, or -1 for a
 * cancel. Rows must be added before Select, since their count and greatest width set the window
 * and the click area. Row texts are kept as pointers and must outlive the dialog.
 */
#include "game/screen/yes_no.h"

#include <cstring>

#include "framework/app/options.h"
#include "framework/fiber/frame_wait.h"
#include "framework/input/pad.h"
#include "game/render/render.h"
#include "game/screen/screen_builtins.h"
#include "game/sound/sound.h"
#include "game/window/kanji.h"
#include "game/window/text.h"

namespace {

constexpr std::uint32_t kDownBits = kPadDown | kPadLeftStickDown | kPadRightStickDown;
constexpr std::uint32_t kUpBits = kPadUp | kPadLeftStickUp | kPadRightStickUp;

void Sound(const char* name) {
  if (!g_pSound) return;
  if (name[0] == ':') g_pSound->PlaySETagged(name, nullptr);
  else g_pSound->PlaySE(name, nullptr);
}

std::int32_t RowWidth(const char* text) {
  IKanji* font = FontByName("kanji");
  // Without the font the width is estimated at 13 per byte, so "No" gives 26.
  return font ? font->TextWidth(text) : static_cast<std::int32_t>(std::strlen(text)) * 13;
}

std::int32_t Ask(FrameFunction hook, std::int32_t defaultRow, const char* first, const char* second) {
  CYesNo dialog(defaultRow, true);
  dialog.AddRow(first, RowWidth(first));
  dialog.AddRow(second, RowWidth(second));
  return dialog.Select(hook, kPadB | kPadStart);
}

}  // namespace

CYesNo::CYesNo(std::int32_t defaultRow, bool cancelAllowed)
    : defaultRow_(defaultRow), cancelAllowed_(cancelAllowed ? 1 : 0) {
  if (IKanji* font = FontByName("kanji")) rowHeight_ = font->LineHeight() + 12;
  const char* names[2] = {"bg/sprite/left.dat", "bg/sprite/right.dat"};
  for (int i = 0; i < 2; ++i) {
    pointers_[i].visible = 0;
    pointers_[i].drawOrder = 301;
    if (g_pRender) pointers_[i].Load(names[i], false, false);
  }
}

CYesNo::~CYesNo() {
  for (CSprite1& p : pointers_) p.Release();
}

bool CYesNo::AddRow(const char* text, std::int32_t width) {
  if (rowCount_ >= kMaxRows) return false;
  rows_[rowCount_++] = text;
  // The widest row sets the width for all, which centering, clicks and the right pointer use.
  if (width > width_) width_ = width;
  return true;
}

void CYesNo::PlacePointers() {
  // Called before each frame wait, so the two pointers follow current_ on either side of the row.
  const float y = static_cast<float>(RowTop(current_) + 2);
  pointers_[0].x = static_cast<float>(X() - 28);
  pointers_[1].x = static_cast<float>(X() + width_ + 8);
  for (CSprite1& p : pointers_) {
    p.y = y;
    p.visible = 1;
  }
}

IText* CYesNo::OpenWindow() {
  IKanji* font = FontByName("kanji");
  // A missing font or window gives null; Select then still takes input, only without the text.
  if (!font) return nullptr;
  IText* window = IText::Create();
  if (!window) return nullptr;
  const std::int32_t box[4] = {X(), top_, width_, rowHeight_ * rowCount_};
  window->Init(box, nullptr, font, 0);
  const std::int32_t margins[4] = {-80, -19, 80, 5};
  window->SetFrame("bg/sprite/window_select.png", margins);
  window->SetMargins(-1000, -1000);  // no row wraps
  for (std::int32_t i = 0; i < rowCount_; ++i) {
    // Centers each row: a text 26 wide in a width of 60 starts at 17.
    window->SetX((width_ - font->TextWidth(rows_[i])) / 2);
    window->SetY(i * rowHeight_);
    window->SetText(rows_[i], 0, -1, 1, 0);
  }
  window->SetVisible(1);
  return window;
}

std::int32_t CYesNo::Select(FrameFunction hook, std::uint32_t cancelButtons) {
  if (rowCount_ == 0) return -1;
  // A default outside the rows falls back to row 0.
  current_ = defaultRow_ >= 0 && defaultRow_ < rowCount_ ? defaultRow_ : 0;
  IText* window = OpenWindow();
  CNode* root = GetRenderNodes().overlayRoot;
  for (CSprite1& p : pointers_)
    if (root) root->AddChild(&p);
  // A and L choose only after both have been seen up, so a button still held from opening the
  // dialog cannot answer it.
  bool released = false;
  // -2 means undecided, because -1 is already the cancel answer.
  std::int32_t chosen = -2;
  while (chosen == -2) {
    PlacePointers();
    WaitFrame(hook, 0);
    const PadStateRecord& pad = PadState;
    if (!(pad.held & (kPadA | kPadL))) released = true;
    if (pad.pressX >= X() && pad.pressX < X() + width_ && pad.pressY >= top_ &&
        pad.pressY < RowTop(rowCount_)) {
      // The bounds above keep the row in range: with rows 40 high, a press 45 below top_ is row 1.
      // A press on the current row chooses it; on another row it only moves the cursor there.
      const std::int32_t row = (pad.pressY - top_) / rowHeight_;
      if (row == current_) {
        chosen = row;
      } else {
        current_ = row;
        Sound(":SE_SYS_CURSOR");
      }
    } else if (g_DebugAutoMode && g_DebugAutoMode()) {
      // The game playing itself answers at random.
      chosen = RandomBelow(rowCount_);
    } else if (released && (pad.triggered & (kPadA | kPadL))) {
      chosen = current_;
    } else if ((pad.repeat & kDownBits) && current_ + 1 < rowCount_) {
      // Movement stops at the first and last row without wrapping, and no sound plays there.
      ++current_;
      Sound(":SE_SYS_CURSOR");
    } else if ((pad.repeat & kUpBits) && current_ > 0) {
      --current_;
      Sound(":SE_SYS_CURSOR");
    } else if (pad.triggered & cancelButtons) {
      // When cancelling is not allowed the button only sounds, and the question stays open.
      if (cancelAllowed_) {
        Sound("SE_SYS_CANCEL");
        chosen = -1;
      } else {
        Sound(":SE_SYS_NO_SELECT");
      }
    }
  }
  if (chosen >= 0) {
    // The sound depends on the position, so the agreeing answer has to be row 0.
    Sound(chosen == 0 ? "SE_SYS_DECISION" : "SE_SYS_CANCEL");
    if (g_pRender) {
      // The pressed pointer pictures stay up for the six frames waited below before the dialog
      // closes.
      pointers_[0].Load("bg/sprite/left_p.dat", false, false);
      pointers_[1].Load("bg/sprite/right_p.dat", false, false);
    }
    WaitFrames(hook, 6, 0);
  }
  // The pointers leave the overlay before the dialog, which owns them, is destroyed.
  for (CSprite1& p : pointers_) {
    p.visible = 0;
    if (root) root->RemoveChild(&p);
  }
  if (window) IText::Destroy(window);
  return chosen;
}

// Returns 0 for yes, 1 for no and -1 for a cancel, so callers should test for 0.
std::int32_t AskYesNo(FrameFunction hook, std::int32_t defaultRow) {
  // "はい" / "いいえ" in Shift-JIS.
  if (g_TextLanguage == 1) return Ask(hook, defaultRow, "\x82\xCD\x82\xA2", "\x82\xA2\x82\xA2\x82\xA6");
  return Ask(hook, defaultRow, "Yes", "No");
}

// Row 0 ends the game and row 1 goes back to it, in either language.
std::int32_t AskEndGame(FrameFunction hook, std::int32_t defaultRow) {
  // "ゲームを終了" / "ゲームに戻る" in Shift-JIS.
  if (g_TextLanguage == 1)
    return Ask(hook, defaultRow, "\x83\x51\x81\x5B\x83\x80\x82\xF0\x8F\x49\x97\xB9",
               "\x83\x51\x81\x5B\x83\x80\x82\xC9\x96\xDF\x82\xE9");
  return Ask(hook, defaultRow, "Yes", "No");
}
