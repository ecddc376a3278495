#include "game/novel/history_view.h"

#include <cstdio>
#include <cstring>

#include "framework/input/pad.h"
#include "game/guide/iguide.h"
#include "game/novel/line_forms.h"
#include "game/novel/reading_records.h"
#include "game/render/render.h"
#include "game/text/text_pool.h"
#include "game/window/kanji.h"
#include "game/window/text_flow.h"
#include "game/window/text_rules.h"
#include "ruz/tagged_heap.h"

CHistoryView* g_pHistoryView = nullptr;

namespace {

constexpr std::uint32_t kUpKeys = 0x10040;
constexpr std::uint32_t kDownKeys = 0x20080;
constexpr std::uint32_t kBackKeys = 0x203;
constexpr std::uint32_t kFastKey = 0x400;

bool IsSpeaker(const char* speaker) {
  if (!speaker || !*speaker) return false;
  const char* none = g_pTextPool ? g_pTextPool->Get("TEXT_NOONE") : "";
  return !none || std::strcmp(speaker, none) != 0;
}

}  // namespace

void CHistoryView::NameButtons() {
  {
    const ScopedPartDefaults novel("novel", 8, 0);
    down_.SetNameAt("down", 470, 504, false);
    up_.SetNameAt("up", 470, 20, false);
    back_.SetName("back", false);
    back_.icon.Set("key_b", 928, 457);
  }
  // Over the dimmed backdrop (300).
  for (ButtonPart* b : {&up_, &down_, &back_}) b->sprite.drawOrder = 301;
  back_.icon.sprite.drawOrder = 301;
}

void CHistoryView::TickButtons() {
  up_.Tick();
  down_.Tick();
  back_.Tick();
}

std::int32_t HistorySection::Rows() const {
  if (count <= 0) return 0;
  const HistoryEntry& last = entries[count - 1];
  return last.firstRow + (last.rows > 0 ? last.rows : 1);
}

CHistoryView::CHistoryView(IBacklogScanner& scanner, FrameFunction hook) : scanner_(scanner), hook_(hook) {
  for (HistorySection& s : sections_) {
    s.count = 0;
    s.ring = -1;
  }
  box_ = IText::Create();
  if (box_) {
    const std::int32_t rect[4] = {32, 60, 828, 414};
    box_->Init(rect, this, FontByName("kanji"), 0);
    box_->SetLayoutType(3);
    box_->SetMargins(0, 0);
  }
  backdrop_.AttachScreen(0xFF000000u);
  backdrop_.alpha = 0.6f;
  backdrop_.drawOrder = 300;
  if (g_pRender && GetRenderNodes().mainRoot) GetRenderNodes().mainRoot->AddChild(&backdrop_);
}

CHistoryView::~CHistoryView() {
  if (box_) IText::Destroy(box_);
}

void CHistoryView::AddEntry(SymbolId owner, SymbolId message) {
  if (!collecting_ || !box_) return;
  HistorySection& s = sections_[section_];
  const std::int32_t startX = box_->GetX();
  const char* speaker = "";
  const char* text = "";
  entryText_[0] = 0;
  if (scanner_.Message(message, &speaker, &text) && text && *text) {
    LineStyle style;
    style.english = g_TextLanguage == 0;
    style.open = g_TextOpen;
    style.close = g_TextClose;
    const bool talk = IsSpeaker(speaker);
    char key[32];
    std::snprintf(key, sizeof key, "&%s", talk ? speaker : "");
    style.name = talk ? scanner_.DisplayName(key) : "";
    style.nameWidth = talk ? box_->MeasureLine(style.name) : 0;
    bool continuation = continuation_ != 0;
    FormatBacklogEntry(entryText_, sizeof entryText_, text, talk, &continuation, style);
    continuation_ = continuation ? 1 : 0;
  }
  if (!entryText_[0]) return;
  if (s.count >= kHistoryEntries) return;  // a line this long keeps its first 256 entries
  breakFlag_ = 0;
  box_->SetY(0);
  box_->SetText(entryText_, 0, -1, 0, 0);
  HistoryEntry& e = s.entries[s.count++];
  e.message = message;
  e.narration = scanner_.IsNarrationOwner(owner) ? 1 : 0;
  e.startX = startX;
  e.rows = box_->GetLineCount();
  e.lines = box_->GetUsedLineCount();
  e.firstRow = rowCounter_;
  rowCounter_ += e.rows;
  CopySjisBounded(e.text, sizeof e.text, entryText_);
}

void CHistoryView::AddBreak() {
  if (breakFlag_ || !collecting_) return;
  HistorySection& s = sections_[section_];
  if (s.count >= kHistoryEntries) return;
  HistoryEntry& e = s.entries[s.count++];
  e = HistoryEntry{};
  e.firstRow = rowCounter_;
  e.rows = e.lines = 1;
  ++rowCounter_;
  breakFlag_ = 1;
}

void CHistoryView::Fill(std::int32_t r) {
  continuation_ = 1;
  breakFlag_ = 1;
  HistorySection& s = sections_[((r % kHistorySections) + kHistorySections) % kHistorySections];
  if (s.ring == r && r >= 0) return;
  s.ring = -1;
  s.count = 0;
  if (!block_ || r < 0 || r >= block_->ringCount) return;
  section_ = static_cast<std::int32_t>(&s - sections_);
  if (box_) {
    const std::int32_t origin[2] = {0, 0};
    box_->SetPosition(origin);
  }
  const RingEntry& entry = RingAt(*block_, r);
  if (entry.script != loadedScript_) {
    scanner_.LoadScript(entry.script);
    loadedScript_ = entry.script;
  }
  rowCounter_ = 0;
  scanner_.ScanPage(entry.line, r + 1 == block_->ringCount);
  s.ring = r;
}

void CHistoryView::FillFrom(std::int32_t r) {
  collecting_ = 1;
  for (std::int32_t i = 0; i < kHistorySections; ++i) Fill(r + i);
  collecting_ = 0;
}

void CHistoryView::FirstTopRow() {
  const HistorySection& s = Section(current_);
  topRow_ = 0;
  if (s.count <= 0) return;
  std::int32_t i = s.count - 1;
  topRow_ = s.entries[i].firstRow;
  while (s.entries[i].startX != 0 && i > 0) {
    --i;
    topRow_ = s.entries[i].firstRow;
  }
}

void CHistoryView::DrawEntry(const HistorySection& s, std::int32_t index, std::int32_t skip, std::int32_t row) {
  const HistoryEntry& e = s.entries[index];
  std::int32_t limit = -1;
  if (block_ && s.ring == block_->ringCount - 1 && index == s.count - 1) {
    limit = e.narration ? block_->markerProgress : scanner_.TalkMarkerCount();
  }
  box_->SetXOnly(e.startX);
  box_->SetY(row * kHistoryRowPixels);
  ++drawnEntries_;
  if (!e.text[0]) return;
  box_->SetFont(FontByName("kanji"));
  drew_ |= box_->SetText(e.text, 0, limit, 1, skip);
}

void CHistoryView::DrawSection(std::int32_t r, std::int32_t fromRow) {
  const HistorySection& s = Section(r);
  if (s.ring != r || s.count <= 0) return;
  std::int32_t n = fromRow;
  const std::int32_t rows = s.Rows();
  while (n < rows && rowCounter_ < kHistoryRows) {
    if (drew_) {
      ++n;
      ++rowCounter_;
      continue;
    }
    bool any = false;
    for (std::int32_t i = 0; i < s.count && rowCounter_ < kHistoryRows; ++i) {
      const HistoryEntry& e = s.entries[i];
      if (e.firstRow > n || n >= e.firstRow + (e.rows > 0 ? e.rows : 1)) continue;
      const std::int32_t step = e.firstRow + e.rows - n;
      const std::int32_t at = rowCounter_;
      if (onlyRow_ < 0) {
        DrawEntry(s, i, n - e.firstRow, at);
      } else if (onlyRow_ >= at && onlyRow_ < at + (step > 0 ? step : 1)) {
        // After a step: only this entry's line at the box row the scroll
        // uncovered.
        DrawEntry(s, i, n - e.firstRow + (onlyRow_ - at), onlyRow_);
      }
      if (step > 0) {
        n += step;
        rowCounter_ += step;
      }
      any = true;
    }
    if (!any) {
      ++n;
      ++rowCounter_;
    }
    if (block_ && s.ring == block_->ringCount - 1 && n >= rows) break;
  }
}

void CHistoryView::Draw() {
  if (!box_) return;
  drew_ = 0;
  rowCounter_ = 0;
  drawnEntries_ = 0;
  // A step moves the picture by one row and draws the row it uncovered:
  // the last after a step down, the first after a step up.
  if (stepped_ > 0) {
    box_->Scroll(kHistoryRowPixels);
    onlyRow_ = kHistoryRows - 1;
  } else if (stepped_ < 0) {
    box_->Scroll(-kHistoryRowPixels);
    onlyRow_ = 0;
  } else {
    box_->Clear();
    onlyRow_ = -1;
  }
  DrawSection(current_, topRow_);
  for (std::int32_t r = current_ + 1; r < current_ + kHistorySections && rowCounter_ < kHistoryRows; ++r) {
    DrawSection(r, 0);
  }
  onlyRow_ = -1;
}

bool CHistoryView::StepUp() {
  --net_;
  if (topRow_ > 0) {
    --topRow_;
    return false;
  }
  --current_;
  return true;
}

bool CHistoryView::StepDown() {
  ++net_;
  if (topRow_ + 1 < Section(current_).Rows()) {
    ++topRow_;
    return false;
  }
  ++current_;
  topRow_ = 0;
  return true;
}

void CHistoryView::Run(IText*, NovelViewData* block) {
  block_ = block;
  if (!block_ || block_->ringCount <= 0) return;
  CHistoryView* outer = g_pHistoryView;
  g_pHistoryView = this;
  NameButtons();
  if (g_pGuide) g_pGuide->SetAllowed(0);
  scanner_.SaveState();
  current_ = block_->ringCount - 1;
  opening_ = current_;
  net_ = 0;
  stepped_ = 0;
  std::int32_t loaded = block_->ringCount;
  bool first = true;
  std::int32_t moved = 0;  // -1 up into the previous line, 1 down into the next
  for (bool open = true; open;) {
    if (current_ != loaded) {
      FillFrom(current_);
      loaded = current_;
    }
    if (first) {
      FirstTopRow();
      first = false;
    } else if (moved < 0) {
      topRow_ = Section(current_).Rows() - 1;
      if (topRow_ < 0) topRow_ = 0;
    }
    const bool canUp = current_ > 0 || topRow_ > 0;
    const bool canDown = net_ < 0;
    up_.Show(canUp);
    down_.Show(canDown);
    Draw();
    moved = 0;
    stepped_ = 0;
    for (;;) {
      TickButtons();
      WaitFrame(hook_, 0);
      const std::uint32_t held = PadState.held;
      const std::uint32_t repeat = PadState.repeat;
      const std::int32_t wheel = PadState.wheelY;
      PadState.wheelY = 0;
      if (!(held & kDownKeys) &&
          (up_.Activate((repeat & kUpKeys) || ((held & kFastKey) && (held & kUpKeys)), true) || wheel > 0)) {
        if (canUp) {
          if (StepUp()) moved = -1;
          stepped_ = -1;
          break;
        }
        continue;
      }
      if (!(held & kUpKeys) &&
          (down_.Activate((repeat & kDownKeys) || ((held & kFastKey) && (held & kDownKeys)), true) || wheel < 0)) {
        if (canDown) {
          if (StepDown()) moved = 1;
          stepped_ = 1;
          break;
        }
        continue;
      }
      if (back_.Activate((PadState.triggered & kBackKeys) != 0, false)) {
        scanner_.Sound("SE_SYS_CANCEL");
        for (std::int32_t i = 0; i < 18; ++i) {
          back_.Tick();
          WaitFrame(hook_, 0);
        }
        open = false;
        break;
      }
    }
  }
  WaitFrame(hook_, 0);
  if (box_) box_->Clear();
  if (g_pGuide) g_pGuide->SetInputFlags(0, 0);
  scanner_.RestoreState();
  PadState.triggered = 0;
  TextRun().skipLatch = 0;
  if (g_pGuide) g_pGuide->SetAllowed(1);
  g_pHistoryView = outer;
}
