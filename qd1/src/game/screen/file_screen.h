// Screen type 7: the documents found so far, six to a page, the unread ones
// marked new.  A is (or a click on a row) opens a document full-screen with
// its hint text, which A toggles; B closes it, and B on the list leaves
// (not within 15 frames of a page build, an opening or a toggle).  Opening
// marks the document read (flag 2).  The entry under the cursor at the last
// page build is remembered for the run and decides where the list opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/game/director.h"
#include "game/game/global_string.h"
#include "game/screen/screen_draw_step.h"
#include "game/screen/sprite_part.h"
#include "game/screen/total_file_item.h"
#include "game/window/text.h"

constexpr std::int32_t kFileRows = 6;
constexpr std::int32_t kFileEntries = 100;
constexpr std::size_t kHintLineBytes = 200;

class CFileScreen final : public IGameScreen, public ITextRes {
 public:
  CFileScreen();
  ~CFileScreen() override;
  std::int32_t Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) override;
  void Draw() override;

  static IGameScreen* Create();
  static void Destroy(IGameScreen* screen);

  // What a test looks at.
  std::int32_t EntryCount() const { return entryCount_; }
  std::int32_t PageFirst() const { return pageFirst_; }
  std::int32_t CursorRow() const { return cursorRow_; }
  bool DocumentOpen() const { return documentOpen_ != 0; }
  bool HintShown() const { return hintShown_ != 0; }
  const std::string& PageText() const { return pageText_; }
  // The titles drawn on the page's rows ("" for an empty row).
  const std::string& RowTitle(int row) const { return rowTitles_[row]; }
  // The hint lines printed for the open document, as printed.
  const std::vector<std::string>& HintLines() const { return hintLines_; }
  const SpritePart& Panel(int row) const { return panels_[row]; }
  const SpritePart& NewMarker(int row) const { return newMarkers_[row]; }
  const ButtonPart& Examines() const { return examines_; }
  const ButtonPart& Arrow(int i) const { return i == 0 ? right_ : left_; }
  const CSprite1& Dimmer() const { return dimmer_; }
  const CSprite1& Picture() const { return picture_; }

 private:
  void MakeWindows();
  void BuildList();
  void BuildPage();
  bool ListStep();
  void ShowPageText();
  void OpenDocument(FrameFunction hook);
  void HintDisplay(bool show, std::int32_t entry);
  void ClampCursor();
  std::uint16_t FlagOf(std::int32_t entry) const;
  void Wait(FrameFunction hook, std::int32_t frames);

  CNode listNode_;
  CNode documentNode_;
  SpritePart background_;
  SpritePart panels_[kFileRows];
  SpritePart newMarkers_[kFileRows];
  ButtonPart cursor_;
  ButtonPart right_;
  ButtonPart left_;
  ButtonPart return_;
  ButtonPart examines_;
  CSprite1 dimmer_;
  CSprite1 picture_;
  IText* hintWindow_ = nullptr;
  IText* listWindow_ = nullptr;
  IText* pageWindow_ = nullptr;
  CTotalFileItem* documents_ = nullptr;
  std::uint8_t active_ = 0;
  std::uint8_t done_ = 0;
  std::uint8_t documentOpen_ = 0;
  std::int32_t cursorRow_ = 0;
  std::int32_t pageFirst_ = 0;
  std::int32_t cursorEntry_ = 0;
  std::uint8_t hintShown_ = 0;
  std::uint8_t openRequest_ = 0;
  std::int32_t lockOut_ = 0;
  std::int32_t result_ = 0;
  std::int32_t entryCount_ = 0;
  const FileDocument* entries_[kFileEntries] = {};
  std::int32_t entrySources_[kFileEntries] = {};
  std::int32_t pageCount_ = 0;
  std::string pageText_;
  std::string rowTitles_[kFileRows];
  std::vector<std::string> hintLines_;
  ScreenDrawStep drawStep_{kScreenFile, this};
};

// The platform tag of this run's documents: "STEAMGAMEPAD_PS4",
// "STEAMGAMEPAD" or "STEAM" by the pad-glyph options.
const char* FilePlatformTag();

// The flag name of the entry under the cursor at the last page build (none
// at program start, not saved).
GlobalStringId& RememberedFileEntry();
