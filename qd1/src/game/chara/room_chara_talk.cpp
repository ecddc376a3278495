// The talk window of the room characters: the message window at the bottom
// of the screen, the name window above one of its ends, the two pulsing
// lights, and the lines printed into them (speaker lines of the script,
// "&NOVEL" lines also printed by the novel view, rebuilt from the line list
// after a load or a screen).
#include <cmath>
#include <cstring>

#include "game/chara/room_chara.h"
#include "game/chara/talk_window.h"
#include "game/novel/line_forms.h"
#include "game/text/text_pool.h"
#include "game/window/text_flow.h"
#include "game/window/text_rules.h"

// Tested for null before each use here, so the windows still work without links, while PlayLine
// and RebuildLines then do nothing.
ITalkLinks* g_pTalkLinks = nullptr;

namespace {

// As the stop argument of SetText it sets no limit; RebuildLines passes it for each line before
// the last.
constexpr std::int32_t kWholeText = -1;
constexpr double kPi = 3.14159265358979323846;

// The text that names no speaker.
const char* NoSpeakerText() {
  const char* t = g_pTextPool ? g_pTextPool->Get("TEXT_NOONE") : nullptr;
  // Never null, so BuildLine can hand the result straight to strcmp.
  return t ? t : "";
}

bool IsKind(const TalkMessage& m, const char* kind) { return m.kind && std::strcmp(m.kind, kind) == 0; }
bool HasText(const TalkMessage& m) { return m.text && *m.text; }

// One print step of a box; `keyWait` collects whether it waited for a key.
// The print loops end early when the game aborts the running script.
bool StepBox(IText* box, bool* keyWait) {
  // `keyWait` is raised but never cleared here, so two boxes stepped in one frame can share a
  // flag; the caller resets it each frame.
  std::uint8_t seen = 0;
  const bool done = box->Continue(&seen);
  if (seen) *keyWait = true;
  return done;
}

}  // namespace

void CRoomChara::CreateWindows() {
  // A second call changes nothing: the existing boxes and their text stay.
  if (message_) return;
  IKanji* font = FontByName("kanji");
  message_ = IText::Create();
  name_ = IText::Create();
  if (!message_ || !name_) {
    // If only one box could be made, both go, so the room has either the pair or neither.
    DestroyWindows();
    return;
  }
  const std::int32_t box[4] = {93, 424, 774, 68};
  message_->Init(box, this, font, 0);
  const std::int32_t margins[4] = {-16, -16, 16, 16};
  message_->SetFrame("bg/sprite/window_message.png", margins);
  // Six full-width characters wide, one line high.
  const std::int32_t charWidth = font ? font->CharWidth(0x8140) : 0;
  const std::int32_t lineHeight = font ? font->LineHeight() : 0;
  // Without usable font metrics the name box falls back to 144 x 24, which is six characters of 24
  // pixels.
  const std::int32_t nameBox[4] = {100, 100, charWidth > 0 ? 6 * charWidth : 144, lineHeight > 0 ? lineHeight : 24};
  name_->Init(nameBox, this, font, 0);
  const std::int32_t nameMargins[4] = {-32, -16, 16, 16};
  name_->SetFrame("bg/sprite/window_name.png", nameMargins);
  // The name box and the lights hang under the message box's node, which is why DestroyWindows
  // takes the lights off before it destroys that box.
  message_->GetNode()->AddChild(name_->GetNode());
  for (int i = 0; i < 2; ++i) {
    lights_[i].Load("bg/sprite/light.dat", false, false);
    lights_[i].x = i == 0 ? 81.0f : 875.0f;
    lights_[i].y = 396.0f;
    message_->GetNode()->AddChild(&lights_[i]);
  }
  message_->Reset(1);
  name_->Reset(1);
  // A screen that returns without having kept the window gets it back as
  // it was made.
  message_->Snapshot(0);
  lightCounter_ = 0;
}

void CRoomChara::DestroyWindows() {
  for (CSprite1& light : lights_) {
    // The lights are members of the room and not owned by the node tree, so they must leave their
    // parent while it still exists.
    if (light.parent()) light.parent()->RemoveChild(&light);
    light.Release();
  }
  if (name_) IText::Destroy(name_);
  if (message_) IText::Destroy(message_);
  name_ = message_ = nullptr;
}

void CRoomChara::PulseLights() {
  // One pulse takes 80 calls: alpha is 0.5 at counter 0, 1.0 at 20, 0.0 at 60 and 0.5 again at 80.
  const float a = static_cast<float>((std::sin(lightCounter_ / 80.0 * 2 * kPi) + 1) / 2);
  for (CSprite1& light : lights_) light.alpha = a;
  ++lightCounter_;
}

// Works on the `speaker` key, so CopyKey has to run first. `talkLine` selects both the test for a
// hidden name and the placement.
void CRoomChara::SetName(bool talkLine) {
  if (!name_) return;
  // Cleared before the test, so a speaker without a name window leaves 0 and SetWindowVisible will
  // not bring the old name back.
  nameShown = 0;
  name_->Clear();
  if (!ShowsNameWindow(speaker, talkLine)) {
    name_->SetVisible(0);
    return;
  }
  const CharaTables& t = Tables();
  const int index = t.FindIndex(speaker);
  const char* display = t.DisplayName(index);
  if (!display) display = "";
  const char* sideKey = t.SideKey(index);
  // The side is looked up under the table's side key if the character has one, otherwise under the
  // speaker key; without a table the name goes left.
  const bool left = table_ ? table_->IsNameLeft(sideKey ? sideKey : speaker) : true;
  name_->SetText(display, 0, kWholeText, 1, 0);
  // The frame follows the measured width of the name, so the text is set and measured before
  // anything is placed.
  const NameWindowPlace at = PlaceNameWindow(left, name_->MeasureLine(display), g_TextLanguage == 0, talkLine);
  name_->SetLayerPosition(static_cast<float>(at.x), static_cast<float>(at.y));
  CSprite91* frame = name_->GetFrameSprite();
  frame->x = static_cast<float>(at.frameX);
  frame->y = static_cast<float>(at.frameY);
  frame->width = frame->frameWidth = at.width;
  frame->height = frame->frameHeight = at.height;
  // Set even while the message window is hidden; SetWindowVisible reads it later to show the name
  // along with the message.
  nameShown = 1;
  // Shown together with the message window.
  name_->SetVisible(message_ && message_->IsVisible() ? 1 : 0);
}

void CRoomChara::ShowName() { SetName(false); }

// Fills both forms of one line: `backlogForm_` for the novel box and `windowForm_` for the message
// box. `speakerName` only decides whether the line is named; the displayed name comes from the
// `speaker` key, so CopyKey must have been called for the same speaker.
void CRoomChara::BuildLine(const char* text, const char* speakerName) {
  if (!text) text = "";
  std::uint8_t hasN = 0;
  TextTrimLastChar(text, backlogForm_, sizeof backlogForm_, &hasN, false);
  const bool named = speakerName && *speakerName && std::strcmp(speakerName, NoSpeakerText()) != 0;
  IText* novel = g_pTalkLinks ? g_pTalkLinks->NovelBox() : nullptr;
  // The backlog form is printed in the novel box, so the name is measured there if that box
  // exists.
  IText* measure = novel ? novel : message_;
  LineStyle style;
  style.atLineStart = novel ? novel->IsAtLineStart() != 0 : true;
  style.english = g_TextLanguage == 0;
  style.open = g_TextOpen;
  style.close = g_TextClose;
  if (named) {
    const char* display = Tables().DisplayName(Tables().FindIndex(speaker));
    style.name = display ? display : "";
    style.nameWidth = measure ? measure->MeasureLine(style.name) : 0;
  }
  BuildBacklogForm(backlogForm_, sizeof backlogForm_, text, named, hasN != 0, style);
  BuildWindowForm(windowForm_, sizeof windowForm_, text);
}

// Prints a direct line of the script in the message box and returns when it has finished or the
// script aborts. The box gets the raw line; only the backlog form is built with the speaker's
// name.
void CRoomChara::TalkLine(SymbolId speakerSymbol, SymbolId text, FrameFunction hook) {
  if (!message_) return;
  ITalkLinks* links = g_pTalkLinks;
  lineCount = 1;
  // The list holds this single line, stored as place and label and not as text, so RebuildLines
  // can look the text up again.
  lines[0] = TalkLineEntry{links ? links->CurrentPlace() : std::uint16_t{0}, text, 0};
  talking = 1;
  windowColour = static_cast<std::uint32_t>(message_->GetColour());
  const char* speakerName = links ? links->SymbolName(speakerSymbol) : "";
  const char* line = links ? links->SymbolName(text) : "";
  CopyKey(speakerName);
  LineStyle style;
  style.atLineStart = message_->IsAtLineStart() != 0;
  // Skips the key's first character: "&HERO" is measured and written as "HERO".
  const char* bare = speaker[0] ? speaker + 1 : "";
  style.nameWidth = message_->MeasureLine(bare);
  BuildDirectLine(backlogForm_, sizeof backlogForm_, line, bare, style);
  message_->SetVoice("", 1, 0);
  message_->Prepare(line);
  SetName(true);
  bool finished = false;
  while (!finished) {
    bool keyWait = false;
    finished = StepBox(message_, &keyWait);
    WaitFrames(hook, 1, 0);
    // An abort leaves the loop with the line unfinished, but `talking` is still cleared below.
    if (TextRun().abort) break;
    if (keyWait) TextFlow().MenuShortcuts();
  }
  talking = 0;
}

// Looks up a labelled message and prints it by kind: narration goes through the links, talk goes
// to both boxes, and other kinds print nothing.
void CRoomChara::PlayLine(SymbolId label, FrameFunction hook) {
  ITalkLinks* links = g_pTalkLinks;
  if (!links) return;
  // Recorded before the lookup, so a label without a usable message is recorded as well.
  links->RecordNovelLine(label);
  TalkMessage m{};
  if (!links->FindMessage(label, &m) || !HasText(m)) return;
  char voice[96];
  VoiceNameOf(links->SymbolName(label), voice, sizeof voice);
  IText* novel = links->NovelBox();
  const bool novelMode = links->NovelMode();
  if (IsKind(m, "Narration")) {
    // Without a novel box the narration is built as if it began a new line.
    BuildNarration(backlogForm_, sizeof backlogForm_, m.text, !novel || novel->IsAtLineStart());
    if (novel && novelMode) novel->SetVoice(voice, 1, 1);
    links->PrintNarration(backlogForm_, hook);
    // The voice name is emptied after the print so that it does not stay set for the next line.
    if (novel) novel->SetVoice("", 1, 0);
    return;
  }
  if (!IsKind(m, "Talk") || !message_) return;
  lineCount = 1;
  lines[0] = TalkLineEntry{links->CurrentPlace(), label, 0};
  // The two boxes get opposite settings, so the line's voice is not given to both in the same way:
  // in novel mode the novel box gets the 1, otherwise the message box does and the novel box is
  // set to "none".
  if (novelMode) {
    message_->SetVoice(voice, 0, 0);
    if (novel) novel->SetVoice(voice, 1, 0);
  } else {
    message_->SetVoice(voice, 1, 0);
    if (novel) novel->SetVoice("none", 0, 0);
  }
  ShowSpeakerLine(m.text, m.speaker ? m.speaker : "", hook);
  message_->SetVoice("", 1, 0);
  if (novel) novel->SetVoice("", 1, 0);
}

// Prints one line in the message box and the novel box in parallel, one step of each per frame,
// until both are done.
void CRoomChara::ShowSpeakerLine(const char* text, const char* speakerName, FrameFunction hook) {
  if (!message_) return;
  talking = 1;
  windowColour = static_cast<std::uint32_t>(message_->GetColour());
  char key[kSpeakerKeyBytes + 1];
  key[0] = '&';
  // The copy gets one byte less than the buffer because '&' already fills the first: "abc" becomes
  // the key "&abc".
  CopySjisBounded(key + 1, sizeof key - 1, speakerName ? speakerName : "");
  CopyKey(key);
  // Has to follow CopyKey, whose key it reads, and precede the novel box's Prepare, since it asks
  // that box whether it stands at a line start.
  BuildLine(text, speakerName);
  IText* novel = g_pTalkLinks ? g_pTalkLinks->NovelBox() : nullptr;
  message_->Prepare(windowForm_);
  ShowName();
  if (novel) novel->Prepare(backlogForm_);
  bool messageDone = false;
  // Without a novel box its half counts as done, so the loop ends with the message box.
  bool novelDone = novel == nullptr;
  while (!messageDone || !novelDone) {
    bool keyWait = false;
    // Once one box has finished, the other no longer waits for keys.
    if (!messageDone) {
      message_->SetNoWait(novelDone ? 1 : 0);
      messageDone = StepBox(message_, &keyWait);
    }
    if (!novelDone) {
      novel->SetNoWait(messageDone ? 1 : 0);
      novelDone = StepBox(novel, &keyWait);
    }
    WaitFrames(hook, 1, 0);
    if (TextRun().abort) break;
    if (keyWait) TextFlow().MenuShortcuts();
  }
  talking = 0;
}

void CRoomChara::ShowText(const char* text, FrameFunction hook) {
  if (!message_) return;
  talking = 1;
  windowColour = static_cast<std::uint32_t>(message_->GetColour());
  message_->Prepare(text);
  if (name_) name_->SetVisible(0);
  IText* novel = g_pTalkLinks ? g_pTalkLinks->NovelBox() : nullptr;
  if (novel) novel->Prepare(backlogForm_);
  bool finished = false;
  while (!finished) {
    bool keyWait = false;
    finished = StepBox(message_, &keyWait);
    WaitFrames(hook, 1, 0);
    if (TextRun().abort) break;
  }
  talking = 0;
}

// With no lines left in the list, a later RebuildLines prints nothing.
void CRoomChara::ClearText() {
  lineCount = 0;
  if (message_) message_->Clear();
}

// Resets both boxes. `keepLines` leaves the line list for a later RebuildLines; `resetColour` also
// forgets the colour that ShowWindows would put back.
void CRoomChara::HideWindows(bool keepLines, bool resetColour) {
  if (resetColour) {
    windowColour = 0;
    if (message_) message_->SetColour(0);
  }
  if (!keepLines) lineCount = 0;
  if (message_) message_->Reset(1);
  if (name_) name_->Reset(1);
}

// Prints the listed lines again without waiting for frames. Only the last one stops at `lastStop`;
// those before it are printed whole.
void CRoomChara::RebuildLines(std::int32_t lastStop) {
  ITalkLinks* links = g_pTalkLinks;
  if (!links || !message_) return;
  // The count is clamped because it indexes `lines`: -1 gives 0, and anything above kTalkLines
  // gives kTalkLines.
  const std::int32_t count = lineCount < 0 ? 0 : (lineCount > kTalkLines ? kTalkLines : lineCount);
  for (std::int32_t i = 0; i < count; ++i) {
    TalkMessage m{};
    if (!links->FindMessage(lines[i].label, &m) || !IsKind(m, "Talk") || !HasText(m)) continue;
    char key[kSpeakerKeyBytes + 1];
    key[0] = '&';
    CopySjisBounded(key + 1, sizeof key - 1, m.speaker ? m.speaker : "");
    CopyKey(key);
    BuildLine(m.text, m.speaker ? m.speaker : "");
    message_->SetText(windowForm_, 0, i == count - 1 ? lastStop : kWholeText, 1, 0);
    // Runs for each line, so the name window ends up with the speaker of the last line printed.
    ShowName();
  }
}

// The order matters: the boxes are reset, then get the colour and the lines, and Restore(0) comes
// last to apply the kept state to the refilled box.
void CRoomChara::ShowWindows() {
  HideWindows(true, false);
  if (!message_) return;
  message_->SetColour(static_cast<std::int32_t>(windowColour));
  RebuildLines(keptMarkers_);
  message_->Restore(0);
}

void CRoomChara::SetWindowAlpha(std::int32_t value) {
  // The value is an opacity of 0..255; the boxes' layers take 0.0..1.0.
  const float alpha = static_cast<float>(value < 0 ? 0 : value > 255 ? 255 : value) / 255.0f;
  if (message_) message_->SetAlpha(alpha);
  if (name_) name_->SetAlpha(alpha);
}

void CRoomChara::SetWindowLevel(std::int32_t value) {
  if (message_) message_->SetAlphaLevel(value);
}

std::int32_t CRoomChara::GetWindowMarkerCount() { return message_ ? message_->GetMarkerCount() : 0; }

// Mode 1 sets the line list aside along with the box snapshot. Other modes keep only the marker
// count, which tells RebuildLines how far the last line had been printed.
void CRoomChara::KeepState(std::int32_t mode) {
  if (!message_) return;
  if (mode == 1) {
    std::memcpy(keptLines_, lines, sizeof keptLines_);
    keptLineCount_ = lineCount;
    message_->Snapshot(1);
    return;
  }
  keptMarkers_ = message_->GetMarkerCount();
  message_->Snapshot(static_cast<std::uint8_t>(mode));
}

// Counterpart of KeepState. Mode 1 puts the list and snapshot back without printing; other modes
// print the current list again up to the kept marker before restoring the snapshot.
void CRoomChara::RestoreState(std::int32_t mode) {
  if (!message_) return;
  if (mode == 1) {
    std::memcpy(lines, keptLines_, sizeof keptLines_);
    lineCount = keptLineCount_;
    message_->Restore(1);
    return;
  }
  HideWindows(true, false);
  message_->SetColour(static_cast<std::int32_t>(windowColour));
  RebuildLines(keptMarkers_);
  message_->Restore(static_cast<std::uint8_t>(mode));
}

void CRoomChara::SetWindowVisible(std::uint8_t value) {
  // The pulse starts over, so the next PulseLights call gives an alpha of 0.5.
  lightCounter_ = 0;
  if (message_) message_->SetVisible(value);
  if (name_) name_->SetVisible(value && nameShown == 1 ? 1 : 0);
}

bool CRoomChara::IsWindowVisible() { return message_ && message_->IsVisible(); }
bool CRoomChara::IsWindowShown() { return message_ && message_->IsShown(); }

void CRoomChara::MenuRequest() {
  if (g_pTalkLinks) g_pTalkLinks->MenuRequest();
}
