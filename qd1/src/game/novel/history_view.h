// The backlog (`CHistoryView`): a modal view over the novel view's line ring
// that rebuilds the texts of the recorded lines by having the interpreter
// walk the script again (each message it meets becomes an entry, each page
// break a break entry) and lets the player scroll back row by row.  Eight
// sections hold the entries of eight ring lines at a time.  Made for each
// opening (pool label "CHistoryView").
#pragma once

#include <cstdint>

#include "dorvane/epu_data.h"
#include "framework/fiber/frame_wait.h"
#include "game/novel/novel_data.h"
#include "game/render/sprite.h"
#include "game/screen/sprite_part.h"
#include "game/window/text.h"

// The interpreter's side of the backlog.
class IBacklogScanner {
 public:
  virtual ~IBacklogScanner() = default;
  virtual void SaveState() = 0;
  virtual void RestoreState() = 0;
  virtual void LoadScript(GlobalStringId script) = 0;
  // Walks the loaded script over line `line`, calling AddEntry / AddBreak
  // of the running view.
  virtual void ScanPage(std::uint16_t line, bool stopAtCurrent) = 0;
  // The owner and text of a message.
  virtual bool IsNarrationOwner(SymbolId owner) = 0;
  virtual bool Message(SymbolId message, const char** speaker, const char** text) = 0;
  virtual const char* DisplayName(const char* speakerKey) = 0;
  virtual std::int32_t TalkMarkerCount() = 0;  // the talk window's passed markers
  virtual void Sound(const char* name) = 0;
};
IBacklogScanner& GameBacklogScanner();

constexpr int kHistorySections = 8;
constexpr int kHistoryEntries = 256;
constexpr int kHistoryRowPixels = 35;
constexpr int kHistoryRows = 12;

struct HistoryEntry {
  std::uint16_t message;
  std::uint8_t narration;
  std::int32_t startX, firstRow, rows, lines;
  char text[512];
};

struct HistorySection {
  HistoryEntry entries[kHistoryEntries];
  std::int32_t count;
  std::int32_t ring;  // -1 none
  std::int32_t reserved;
  std::int32_t Rows() const;
};

class CHistoryView : public ITextRes {
 public:
  CHistoryView(IBacklogScanner& scanner, FrameFunction hook);
  ~CHistoryView() override;
  CHistoryView(const CHistoryView&) = delete;
  CHistoryView& operator=(const CHistoryView&) = delete;

  void AddEntry(SymbolId owner, SymbolId message);
  void AddBreak();
  void Run(IText* novelBox, NovelViewData* block);

  // State a test can look at.
  std::int32_t CurrentIndex() const { return current_; }
  std::int32_t TopRow() const { return topRow_; }
  const HistorySection& Section(std::int32_t ringIndex) const { return sections_[ringIndex % kHistorySections]; }
  IText* Box() { return box_; }
  const ButtonPart& UpButton() const { return up_; }
  const ButtonPart& DownButton() const { return down_; }
  const ButtonPart& BackButton() const { return back_; }
  // Fills the sections of ring index r and the seven after it.
  void FillFrom(std::int32_t r);
  void SetBlock(NovelViewData* block) { block_ = block; }
  // The entries the last draw drew (one after a step), and the whole box
  // drawn again from the top row (what a step's picture is compared with).
  std::int32_t DrawnEntries() const { return drawnEntries_; }
  void Redraw() {
    stepped_ = 0;
    Draw();
  }

 private:
  void Fill(std::int32_t r);
  void FirstTopRow();
  void Draw();
  void DrawSection(std::int32_t r, std::int32_t fromRow);
  // Draws entry `index` from its line `skip` on at box row `row`.
  void DrawEntry(const HistorySection& s, std::int32_t index, std::int32_t skip, std::int32_t row);
  void NameButtons();
  void TickButtons();
  bool StepUp();
  bool StepDown();

  IBacklogScanner& scanner_;
  FrameFunction hook_;
  HistorySection sections_[kHistorySections];
  std::int32_t section_ = 0;
  GlobalStringId loadedScript_ = kGlobalStringNone;
  std::int32_t opening_ = 0;
  std::int32_t topRow_ = 0;
  std::uint8_t drew_ = 0;
  std::uint8_t collecting_ = 0;
  IText* box_ = nullptr;
  NovelViewData* block_ = nullptr;
  std::int32_t current_ = 0;
  std::int32_t rowCounter_ = 0;
  ButtonPart up_, down_, back_;
  CSprite1 backdrop_;
  std::uint8_t continuation_ = 1;
  std::uint8_t breakFlag_ = 1;
  char entryText_[512] = {};
  std::int32_t net_ = 0;
  // The last pass's step: 1 down, -1 up, 0 none (the box is drawn whole).
  std::int32_t stepped_ = 0;
  // After a step only the entry covering this box row is drawn (-1: all).
  std::int32_t onlyRow_ = -1;
  std::int32_t drawnEntries_ = 0;
};
// The view running now (null outside Run).
extern CHistoryView* g_pHistoryView;

// Opens the backlog for the novel view (what g_RunHistoryView points to).
void RunHistoryView(IText* novelBox, NovelViewData* block);
