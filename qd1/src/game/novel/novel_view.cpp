/*
 * Shows a page of novel text in one text box and keeps the data needed to print it again. The page
 * holds message symbols, not finished text: PrintPage looks each one up through Compose and sets
 * it in the box. Live text goes through PrintText instead, and AddPageMessage records it
 * separately. The box's marker count is copied to markerProgress before a save, a backlog or a
 * mode 0 snapshot, so the last message can come back as far as it had been shown.
 */
#include "game/novel/novel_view.h"

#include "game/window/text_flow.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/system/log.h"
#include "game/chara/room_chara.h"
#include "game/game/flag.h"
#include "game/game/meta.h"
#include "game/game/room_set.h"
#include "game/novel/history_view.h"
#include "game/novel/line_forms.h"
#include "game/novel/reading_records.h"
#include "game/save/save_cursor.h"
#include "game/save/save_slots.h"
#include "game/text/text_pool.h"
#include "game/window/kanji.h"
#include "game/window/text_flow.h"
#include "game/window/text_rules.h"
#include "ruz/tagged_heap.h"

INovelView* g_pNovelView = nullptr;
// RunBacklog calls through this pointer and skips the backlog while it is null.
void (*g_RunHistoryView)(IText* novelBox, NovelViewData* block) = &RunHistoryView;

namespace {

constexpr std::int32_t kNoMarkerLimit = -1;

// The text that names no speaker ("" without a text pool).
const char* NoSpeakerText() {
  // One shared buffer: the next call overwrites the text an earlier call returned.
  static char text[64];
  const char* t = g_pTextPool ? g_pTextPool->Get("TEXT_NOONE") : "";
  CopySjisBounded(text, sizeof text, t ? t : "");
  return text;
}

// A null speaker, an empty one and the no-speaker text all count as narration.
bool IsSpeaker(const char* speaker) { return speaker && *speaker && std::strcmp(speaker, NoSpeakerText()) != 0; }

}  // namespace

INovelView* INovelView::Create() { return TaggedHeapCreate<CNovelView>("CNovelView", GameNovelMessages()); }
void INovelView::Destroy(INovelView*& p) { TaggedHeapDestroy(p, "CNovelView"); }

// The rectangle must be filled before CreateWindow, which hands it to the box.
CNovelView::CNovelView(INovelMessages& messages) : NovelViewData{}, messages_(messages) {
  rect[0] = 32;
  rect[1] = 60;
  rect[2] = 828;
  rect[3] = 414;
  CreateWindow();
}

CNovelView::~CNovelView() {
  if (box_) IText::Destroy(box_);
}

// Replaces any box already there. The box gets this view as its ITextRes, through which menu
// requests and mouth reports arrive. If creation fails, box_ stays null and the other methods skip
// their drawing.
void CNovelView::CreateWindow() {
  if (box_) IText::Destroy(box_);
  box_ = IText::Create();
  if (!box_) return;
  box_->Init(rect, this, FontByName("kanji"), 0);
  box_->SetLayoutType(2);
  box_->SetDoubleBuffer(0);
  box_->SetMargins(0, 0);
  // An empty box is at the start of a line: the first message of a page
  // printed again after a restart takes its line-start form, as it did
  // when it was first printed.
  box_->Clear();
  printing = 0;
}

void CNovelView::Save() {
  if (box_) markerProgress = box_->GetMarkerCount();
  SaveDataWrite(static_cast<NovelViewData*>(this), sizeof(NovelViewData), "NovelViewData");
}

// Reads into a separate block, so damaged data leaves the current page and ring as they were.
void CNovelView::Load() {
  auto d = std::make_unique<NovelViewData>();
  SaveDataRead(d.get(), sizeof *d, "NovelViewData");
  // The slot checks refuse such blocks; this keeps a direct load safe too.
  if (!NovelViewDataValid(*d)) {
    LogPrint("NovelViewData: damaged block ignored\n");
    return;
  }
  static_cast<NovelViewData&>(*this) = *d;
  PrintPage();
}

void CNovelView::TakeFont() {
  if (box_ && !static_cast<CText*>(box_)->state().font) box_->SetFont(FontByName("kanji"));
}

// The result depends on the box: whether it stands at a line start decides the form. Compose a
// message right before printing it, after the ones ahead of it are in the box.
bool CNovelView::Compose(SymbolId message, char* out, std::size_t size) {
  TakeFont();
  NovelMessage m{};
  if (!messages_.Find(message, &m) || !m.text || !*m.text || !m.kind) return false;
  if (std::strcmp(m.kind, "Talk") != 0 && std::strcmp(m.kind, "Narration") != 0) return false;
  LineStyle style;
  style.atLineStart = box_ && box_->IsAtLineStart();
  style.english = g_TextLanguage == 0;
  style.open = g_TextOpen;
  style.close = g_TextClose;
  const bool speaker = IsSpeaker(m.speaker);
  // Holds "&" and up to 30 bytes of the speaker's name, plus the end mark.
  char key[32];
  std::snprintf(key, sizeof key, "&%s", speaker ? m.speaker : "");
  style.name = speaker ? messages_.DisplayName(key) : "";
  style.nameWidth = speaker && box_ ? box_->MeasureLine(style.name) : 0;
  ComposeMessage(out, size, m.text, speaker, style);
  return true;
}

void CNovelView::PrintPage() {
  if (!box_) return;
  TakeFont();
  LogPrint("deserialize %d\n", pageCount);
  for (std::int32_t i = 0; i < pageCount && i < kPageMessages; ++i) {
    if (!Compose(page[i].message, compose_, sizeof compose_)) continue;
    // Only the last message is held to the saved progress. With pageCount 3 and markerProgress 2,
    // messages 0 and 1 get limit -1 and message 2 gets limit 2.
    const bool last = i == pageCount - 1;
    box_->SetText(compose_, 0, last ? markerProgress : kNoMarkerLimit, 1, 0);
  }
}

void CNovelView::RebuildPage() {
  // Passing true keeps pageCount; with false, PrintPage would find no messages to print.
  ResetWindow(true);
  if (!box_) return;
  box_->SetColour(textColour);
  PrintPage();
  box_->Restore(0);
}

// The timed-advance byte and `printing` stay set for the whole print and are cleared together
// afterwards. In novel mode the box prints with the frame hook; otherwise the text is set at once
// and the hook goes unused.
void CNovelView::PrintText(const char* text, FrameFunction hook) {
  TextTimedAdvanceByte() = 1;
  CopySjisBounded(compose_, sizeof compose_, text);
  printing = 1;
  TakeFont();
  if (g_pMeta) static_cast<CMeta*>(g_pMeta)->Data().search[2] = 1;
  if (g_pRoomSet2) g_pRoomSet2->RaiseLevelAny();
  if (box_) {
    if (messages_.NovelMode()) {
      box_->Print(compose_, hook);
    } else {
      box_->SetText(compose_, 0, kNoMarkerLimit, 1, 0);
    }
  }
  printing = 0;
  TextTimedAdvanceByte() = 0;
}

void CNovelView::PrintMessage(SymbolId message, FrameFunction hook) {
  const char* name = messages_.LabelName(message);
  NovelMessage m{};
  // The label's name is the fallback outside novel mode, for a failed lookup or for a null text.
  // An empty text counts as found and prints as empty.
  const bool novel = messages_.NovelMode() && messages_.Find(message, &m) && m.text;
  PrintText(novel ? m.text : (name ? name : ""), hook);
}

// The kind is not checked here: a message that is neither "Talk" nor "Narration" may be added, and
// PrintPage then passes over it.
void CNovelView::AddPageMessage(SymbolId message) {
  NovelMessage m{};
  if (!messages_.Find(message, &m) || !m.text || !*m.text) return;
  AddPageMessageTo(*this, messages_.CurrentScript(), message);
}

void CNovelView::ClearPage() {
  pageCount = 0;
  if (box_) box_->Clear();
}

void CNovelView::OpenBacklog() {
  // Both visibility states are read before anything is hidden, so a window that was hidden
  // beforehand stays hidden after the backlog closes.
  const bool talkShown = g_pRoomChara && g_pRoomChara->IsWindowVisible();
  const bool shown = IsWindowShown();
  if (g_pRoomChara) g_pRoomChara->SetWindowVisible(0);
  ShowWindow(0);
  if (IText* talk = g_pRoomChara ? g_pRoomChara->GetMessageWindow() : nullptr) talk->ExtendWait();
  if (box_) box_->ExtendWait();
  RunBacklog();
  if (g_pRoomChara) g_pRoomChara->SetWindowVisible(talkShown ? 1 : 0);
  ShowWindow(shown ? 1 : 0);
}

void CNovelView::RunBacklog() {
  // Refreshed first because the backlog receives this data block.
  if (box_) markerProgress = box_->GetMarkerCount();
  if (ringCount <= 0 || !g_RunHistoryView) return;
  g_RunHistoryView(box_, this);
}

void CNovelView::ResetWindow(bool keepPage) {
  textColour = 0;
  if (!keepPage) pageCount = 0;
  if (!box_) return;
  box_->SetColour(0);
  box_->Reset(1);
}

// Mode 1 copies the page and its printing state into one set of backups, so a second call replaces
// the first. Mode 0 stores just the marker count, since its restore prints the page anew. Other
// modes do nothing.
void CNovelView::SnapshotWindow(std::int32_t mode) {
  if (mode == 1) {
    backupPrinting_ = printing;
    backupProgress_ = markerProgress;
    pageBackupCount_ = pageCount;
    std::memcpy(pageBackup_, page, sizeof page);
    if (box_) box_->Snapshot(1);
    return;
  }
  if (mode != 0 || !box_) return;
  markerProgress = box_->GetMarkerCount();
  box_->Snapshot(0);
}

// Mode 1 puts the backups back without recomposing messages; they start at zero, so restoring
// before a snapshot empties the page. Mode 0 goes through RebuildPage.
void CNovelView::RestoreWindow(std::int32_t mode) {
  if (mode == 1) {
    printing = backupPrinting_;
    markerProgress = backupProgress_;
    pageCount = pageBackupCount_;
    std::memcpy(page, pageBackup_, sizeof page);
    if (box_) box_->Restore(1);
    return;
  }
  if (mode == 0) RebuildPage();
}

void CNovelView::SetMargin(const std::int32_t r[4]) {
  if (box_) box_->SetRect(r);
}

void CNovelView::SetLineSpace(std::int32_t value) {
  if (box_) box_->SetLineSpacing(value);
}

// Works on a copy of the read-line bits and writes it back before StoreCurrent, so the flags are
// up to date when that runs. Without the flag module the table starts empty and its marks are
// dropped; without the meta module `spare` takes the already-read result.
void CNovelView::MarkLine(std::int32_t line) {
  ReadLineTable read{};
  FlagData* flags = g_pFlag ? &static_cast<CFlag*>(g_pFlag)->Data() : nullptr;
  if (flags) std::memcpy(&read, flags->pages, sizeof read);
  static std::uint8_t spare = 0;
  std::uint8_t& alreadyRead = g_pMeta ? static_cast<CMeta*>(g_pMeta)->Data().alreadyRead : spare;
  const bool refresh = MarkLineIn(*this, read, messages_.CurrentScript(), line, &alreadyRead);
  if (flags) std::memcpy(flags->pages, &read, sizeof read);
  if (refresh) StoreCurrent();
}

// The leading "::" picks the free function; the member of the same name would hide it.
std::uint16_t CNovelView::LastRingLine() { return ::LastRingLine(*this); }

void CNovelView::ClearReadMarks() {
  if (!g_pFlag) return;
  FlagData& flags = static_cast<CFlag*>(g_pFlag)->Data();
  std::memset(flags.pages, 0, sizeof flags.pages);
  ChoiceMemory memory;
  std::memcpy(&memory, flags.choices, sizeof memory);
  // Setting the count to zero empties the choice memory; the old entries' bytes stay in place.
  memory.count = 0;
  std::memcpy(flags.choices, &memory, sizeof memory);
}

void CNovelView::Mouth(int speaking, int closed) {
  if (g_pRoomChara) static_cast<CRoomChara*>(g_pRoomChara)->Mouth(speaking, closed);
}

void CNovelView::ShowWindow(std::uint8_t flag) {
  if (box_) box_->SetVisible(flag);
}

bool CNovelView::IsWindowShown() { return box_ && box_->IsVisible(); }
