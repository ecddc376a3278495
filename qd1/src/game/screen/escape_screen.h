// Screen type 13: the room-escape replay menu of the title.  The rooms of
// "etc/room.dat", six to a page, each with its preview picture; a room that
// any slot records as cleared can be replayed: its "~Memory.<label>" script
// runs with "$MEMORY_CALL" set on a snapshot of the flags, and the screen
// answers 2 so that the director opens it again on the same cursor and page
// (kept in the place data's escape values).  B leaves with 0.
#pragma once

#include <cstdint>

#include "game/game/director.h"
#include "game/render/frame_modules.h"
#include "game/screen/escape_rooms.h"
#include "game/screen/sprite_part.h"

class IText;

constexpr std::int32_t kEscapeRows = 6;

// The page arithmetic of the list: rows on a page, the page after Right and
// Left (wrapping), the footer's page numbers.
std::int32_t EscapeRowsOnPage(std::int32_t count, std::int32_t pageStart);
std::int32_t EscapeNextPage(std::int32_t count, std::int32_t pageStart);
std::int32_t EscapePreviousPage(std::int32_t count, std::int32_t pageStart);
// The stored cursor and page start clamped to the list.
void ClampEscapePosition(std::int32_t count, std::int32_t& pageStart, std::int32_t& cursor);

class CEscapeScreen final : public IGameScreen, public IFrameStep {
 public:
  CEscapeScreen() = default;
  ~CEscapeScreen() override;
  std::int32_t Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) override;
  void Draw() override;
  void FrameStep() override { Draw(); }

  static IGameScreen* Create();
  static void Destroy(IGameScreen* screen);

  std::int32_t Cursor() const { return cursor_; }
  std::int32_t PageStart() const { return pageStart_; }
  std::int32_t Count() const { return rooms_.Count(); }
  std::int32_t ShownEntry() const { return shown_; }
  const char* Footer() const { return footer_; }
  const SpritePart& Panel(int row) const { return panels_[row]; }

 private:
  bool Cleared(std::int32_t entry) const;
  void ShowPreview(FrameFunction hook, std::int32_t frames);
  void DrawList();
  void DrawPageCounter();
  // The input step: 1 when the page changed, 2 when the loop ends, else 0.
  int Input();
  void Choose(std::int32_t entry);
  void Replay(FrameFunction hook);

  EscapeRoomList rooms_;
  CNode node_;
  SpritePart background_;
  SpritePart panels_[kEscapeRows];
  ButtonPart cursorPart_, right_, left_, return_, padOnly_;
  IText* list_ = nullptr;
  IText* footerBox_ = nullptr;
  char footer_[32] = {};
  std::int32_t cursor_ = 0;
  std::int32_t pageStart_ = 0;
  std::int32_t rows_ = 0;
  std::int32_t shown_ = -1;
  std::int32_t result_ = 0;
  std::int32_t frames_ = 0;
  std::uint8_t done_ = 0;
  std::uint8_t running_ = 0;
};
