// The yes/no question (and any short row choice): up to 12 rows stacked
// from y 400 in a framed window centred across the screen, a pointer picture
// on each side of the current row.  Select runs one frame per pass: a click on the current
// row chooses it (on another row moves there), A or LB chooses once they
// were released after the dialog opened, Up and Down move (no wrap), a
// cancel button answers -1 when cancelling is allowed.
#pragma once

#include <cstdint>

#include "framework/fiber/frame_wait.h"
#include "game/render/sprite.h"

class IText;

class CYesNo {
 public:
  static constexpr int kMaxRows = 12;

  CYesNo(std::int32_t defaultRow, bool cancelAllowed);
  ~CYesNo();
  CYesNo(const CYesNo&) = delete;
  CYesNo& operator=(const CYesNo&) = delete;

  // False (the row is dropped) past kMaxRows.
  bool AddRow(const char* text, std::int32_t width);
  // The chosen row, or -1 when cancelled.
  std::int32_t Select(FrameFunction hook, std::uint32_t cancelButtons);

  std::int32_t Current() const { return current_; }
  std::int32_t RowCount() const { return rowCount_; }
  // The window's left edge and width, a row's top and the row height.
  std::int32_t X() const { return (960 - width_) / 2; }
  std::int32_t Width() const { return width_; }
  std::int32_t RowTop(std::int32_t row) const { return top_ + row * rowHeight_; }
  CSprite1& LeftPointer() { return pointers_[0]; }
  CSprite1& RightPointer() { return pointers_[1]; }

 private:
  void PlacePointers();
  // The window of the rows (the "window_select" frame, each row centred);
  // null without the "kanji" font.
  IText* OpenWindow();

  std::int32_t rowCount_ = 0;
  const char* rows_[kMaxRows] = {};
  std::int32_t top_ = 400;
  std::int32_t defaultRow_ = 0;
  std::uint8_t cancelAllowed_ = 0;
  std::int32_t current_ = 0;
  std::int32_t width_ = 0;
  std::int32_t rowHeight_ = 38;
  CSprite1 pointers_[2];
};

// The question of the save, start and quit screens: "Yes" / "No" (in
// Japanese "はい" / "いいえ"), B and Start cancel.  Answers the row, -1 when
// cancelled.
std::int32_t AskYesNo(FrameFunction hook, std::int32_t defaultRow);
// The end-game question: "Yes" / "No" (Japanese: "ゲームを終了" / "ゲームに戻る").
std::int32_t AskEndGame(FrameFunction hook, std::int32_t defaultRow);
