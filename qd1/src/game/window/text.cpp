/*
 * Prints a message into a box glyph by glyph, with key waits, control codes, symbols, voice lines
 * and lip movement. Print, Continue and SetText all drive PrintStep, a state machine whose
 * position is kept in s_, so it can stop for a frame and go on at the next call. It lays out a
 * line and passes each character to GlyphStep, CodeStep or KeyWaitStep. Prepare must come before
 * the first Continue. CCanvas holds the text and shadow layers, and drawing on them belongs
 * between BeginDraw and EndDraw.
 */
#include "game/window/text.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <SDL.h>

#include "framework/app/options.h"
#include "framework/file/file_reader.h"
#include "framework/input/pad.h"
#include "framework/system/log.h"
#include "game/render/render.h"
#include "game/save/system_options.h"
#include "game/text/sjis_text.h"
#include "game/window/text_flow.h"
#include "game/window/text_rules.h"
#include "ruz/tagged_heap.h"

namespace {

// 680 becomes 688, and 128 stays 128.
int RoundUp16(int v) { return (v + 15) & ~15; }

bool IsMarker(uint16_t c) {
  return c == kCharWaitEnd || c == kCharWaitHere || c == kCharWaitLine || c == kCharWaitAlt;
}

const char kHiddenPrefix[] = "\x87\x53\x43\x35\x84\xA0";

}  // namespace

// ---------------------------------------------------------------- canvas

CCanvas::CCanvas(CNode* parent, const int32_t box[4], IKanji* font, bool doubleBuffer)
    : font_(font), doubleBuffer_(doubleBuffer) {
  parent->AddChild(&shadow);
  parent->AddChild(&text);
  text.drawOrder = shadow.drawOrder = 2;
  // The pixel canvas is rounded up to multiples of 16, while the size shown and the clip keep the
  // box's own size.
  text.CreateCanvas(RoundUp16(box[2]), RoundUp16(box[3]), doubleBuffer);
  text.SetSize(box[2], box[3], false);
  text.x = static_cast<float>(box[0]);
  text.y = static_cast<float>(box[1]);
  // Two extra pixels on each side leave room for outlines at the box edge.
  shadow.CreateCanvas(RoundUp16(box[2] + 4), RoundUp16(box[3] + 4), doubleBuffer);
  shadow.SetSize(box[2] + 4, box[3] + 4, false);
  shadow.x = static_cast<float>(box[0] - 2);
  shadow.y = static_cast<float>(box[1] - 2);
  target_.clipWidth = box[2];
  target_.clipHeight = box[3];
}

// The layers are members and the parent node holds pointers to them, so they are unlinked before
// they die.
CCanvas::~CCanvas() {
  if (text.parent()) text.parent()->RemoveChild(&text);
  if (shadow.parent()) shadow.parent()->RemoveChild(&shadow);
}

GlyphLayer CCanvas::Layer(CSprite1& s) {
  GlyphLayer l;
  l.pixels = s.GetPixels(&l.pitch);
  l.rowCount = s.CanvasRows();
  // The double modulo turns a negative scroll into a valid row: -36 with 128 rows gives 92.
  l.rowOrigin = l.rowCount > 0 ? ((s.verticalScroll % l.rowCount) + l.rowCount) % l.rowCount : 0;
  if (l.pitch == 0) l.pixels = nullptr;
  return l;
}

// With double buffering, the first call after a refresh presents both canvases before anything is
// drawn. The layers are read again on each call, so the row origin follows the sprite's current
// scroll.
GlyphTarget& CCanvas::Target() {
  if (!locked_) {
    locked_ = true;
    if (doubleBuffer_) {
      text.PresentCanvas();
      shadow.PresentCanvas();
    }
  }
  target_.text = Layer(text);
  target_.shadow = Layer(shadow);
  return target_;
}

// The refresh depends on locked_, not on the depth: the first EndDraw after a Target call does it,
// even a nested one such as Clear's. A depth below 0 is logged and asserted, then set back to 0
// where asserts are compiled out.
void CCanvas::EndDraw() {
  --depth_;
  if (depth_ < 0) {
    LogPrint("%s(%d) : assertion failed: %s\n", "window", 301, "m_iDepth >= 0");
    assert(depth_ >= 0 && "m_iDepth >= 0");
    depth_ = 0;
  }
  if (locked_) {
    text.Refresh();
    shadow.Refresh();
    locked_ = false;
  }
}

void CCanvas::Clear() {
  BeginDraw();
  text.ClearCanvas();
  shadow.ClearCanvas();
  EndDraw();
}

void CCanvas::Scroll(int rows) {
  BeginDraw();
  text.ScrollCanvas(rows);
  shadow.ScrollCanvas(rows);
  EndDraw();
}

// ---------------------------------------------------------------- object

IText* IText::Create() {
  void* p = TaggedHeapAlloc(sizeof(CText), 1, "CText()");
  return p ? new (p) CText() : nullptr;
}

void IText::Destroy(IText* text) {
  if (!text) return;
  text->~IText();
  TaggedHeapFree(text);
}

CText::CText() {
  s_.voiceLine = -1;
  s_.lastVoiceMarker = -1;
  s_.speed = 3;
}

// The canvas goes first, while node_, the parent of its layers, still exists. The member sprites
// are then unlinked so that no parent keeps a pointer to them.
CText::~CText() {
  canvas_.reset();
  for (CSprite1& s : symbols_) {
    if (s.parent()) s.parent()->RemoveChild(&s);
  }
  if (icon_.parent()) icon_.parent()->RemoveChild(&icon_);
  if (frame_.parent()) frame_.parent()->RemoveChild(&frame_);
  if (node_.parent()) node_.parent()->RemoveChild(&node_);
}

void CText::Init(const int32_t box[4], ITextRes* hook, IKanji* font, uint8_t scrollMode) {
  std::memcpy(s_.box, box, sizeof s_.box);
  s_.hook = hook;
  s_.font = font;
  scrollMode_ = scrollMode;
  s_.visible = s_.active = 1;
  buffer_[0] = 0;
  // The canvas is only dropped here; PageStart makes a new one from the box, font and buffering in
  // force by then.
  canvas_.reset();
  s_.lineHeight = 35;
  s_.rightMargin = 16;
  s_.gap = 8;
  s_.colourIndex = 0;
  s_.alphaLevel = 0;
  GetTextRule(TextRule::kNoMouth);
  icon_.Load("bg/sprite/icon_keywait.dat", true, false);
  icon_.visible = 0;
  icon_.drawOrder = 251;
  node_.drawOrder = 300;
  if (g_pRender && GetRenderNodes().mainRoot) GetRenderNodes().mainRoot->AddChild(&node_);
  node_.AddChild(&icon_);
}

void CText::SetPosition(const int32_t xy[2]) {
  s_.cursor.homeX = s_.cursor.x = static_cast<int16_t>(xy[0]);
  s_.cursor.homeY = s_.cursor.y = static_cast<int16_t>(xy[1]);
}

void CText::SetLayerPosition(float x, float y) {
  if (!canvas_) return;
  canvas_->text.x = canvas_->shadow.x = x - 2;
  canvas_->text.y = canvas_->shadow.y = y - 2;
}

void CText::SetAlpha(float a) {
  if (!canvas_) return;
  canvas_->text.alpha = canvas_->shadow.alpha = a;
}

void CText::SetDoubleBuffer(uint8_t on) {
  doubleBuffer_ = on;
  if (canvas_) canvas_->SetDoubleBuffer(on != 0);
}

// Margins are offsets of the frame's edges from the box's edges. A box of 140, 390, 680, 120 with
// margins -20, -14, 20, 16 gives a frame at 120, 376 of 720 x 150.
void CText::SetFrame(const char* image, const int32_t m[4]) {
  frame_.Load(image, true, false);
  frame_.x = static_cast<float>(s_.box[0] + m[0]);
  frame_.y = static_cast<float>(s_.box[1] + m[1]);
  frame_.width = s_.box[2] + m[2] - m[0];
  frame_.height = s_.box[3] + m[3] - m[1];
  // The nine-slice frame draws at its frame size.
  frame_.frameWidth = frame_.width;
  frame_.frameHeight = frame_.height;
  frame_.drawOrder = 0;
  node_.AddChild(&frame_);
}

// The request is stored even while the text is inactive, and Print, Prepare and SetText apply it
// when they activate the text.
void CText::SetVisible(uint8_t v) {
  s_.visible = v;
  node_.visible = s_.visible && s_.active;
}

void CText::Clear() {
  s_.atLineStart = 1;
  s_.symbolCount = 0;
  s_.noNewline = 0;
  s_.cursor.x = s_.cursor.y = s_.cursor.homeX = s_.cursor.homeY = 0;
  if (canvas_) canvas_->Clear();
  for (CSprite1& s : symbols_) {
    if (s.parent()) s.parent()->RemoveChild(&s);
    s.Release();
  }
}

void CText::Reset(uint8_t clear) {
  s_.atLineStart = 1;
  s_.symbolCount = 0;
  s_.cursor.x = s_.cursor.y = 0;
  if (clear) Clear();
  node_.visible = 0;
  s_.active = 0;
  HideIcon();
}

void CText::SetRect(const int32_t box[4]) {
  Reset(1);
  std::memcpy(s_.box, box, sizeof s_.box);
}

void CText::SetX(int32_t x) {
  s_.cursor.homeX = s_.cursor.x = static_cast<int16_t>(x);
  s_.cursor.y = s_.cursor.homeY;
}

void CText::SetLayerOffset(float a, float b) {
  if (!canvas_) return;
  for (CSprite1* l : {&canvas_->text, &canvas_->shadow}) {
    l->x = 0;
    l->y = a;
    l->z = b;
  }
}

// Level 16 gives 127, level 32 gives 255, and higher levels stay at 255.
void CText::SetAlphaLevel(int32_t n) { s_.alphaLevel = std::min(n * 255 / 32, 255); }

// Measures against the full box width with a fixed gap of 8, whereas LayoutNext takes off the
// right margin and uses s_.gap, so the two can break a line at different places.
int32_t CText::MeasureLine(const char* text) {
  int16_t xs[121];
  LayoutParams p;
  p.stopAtMarkers = true;
  p.width = s_.box[2];
  p.gap = 8;
  p.font = s_.font;
  p.layoutType = layoutType_;
  const int n = LayoutLine(p, text, xs, nullptr);
  return xs[n];
}

void CText::Scroll(int32_t n) {
  if (canvas_) canvas_->Scroll(n);
}

void CText::EndDraw() {
  if (canvas_) canvas_->EndDraw();
}

void CText::SetMargins(int32_t rightMargin, int32_t gap) {
  s_.rightMargin = rightMargin;
  s_.gap = gap;
}

// Two levels: 0 saves the state, any other value moves the saved state one level down. To keep an
// older snapshot call Snapshot(1) before Snapshot(0); Restore(0) and then Restore(1) undo it in
// turn.
void CText::Snapshot(uint8_t which) {
  if (which == 0) {
    snap1_ = s_;
  } else {
    snap2_ = snap1_;
  }
}

void CText::Restore(uint8_t which) {
  if (which == 0) {
    s_ = snap1_;
  } else {
    snap1_ = snap2_;
  }
}

void CText::SetFont(IKanji* font) {
  s_.font = font;
  if (canvas_) canvas_->SetFont(font);
}

void CText::SetVoice(const char* name, uint8_t enable, uint8_t quiet) {
  s_.glyphsSinceVoice = 0;
  ITextFlow& flow = TextFlow();
  const bool skipping = flow.MessageMode() == 2 && flow.SkipPermitted();
  voiceEnabled_ = skipping ? 0 : enable;
  voiceQuiet_ = quiet;
  lipSync_.Release();
  s_.markerCount = 0;
  s_.voiceLine = -1;
  s_.voiceFinished = 0;
  s_.lastVoiceMarker = -1;
  std::snprintf(voiceName_, sizeof voiceName_, "%s", (!skipping && name) ? name : "");
}

// ---------------------------------------------------------------- entry points

void CText::CopyText(const char* text) {
  size_t n = 0;
  const char* p = text ? text : "";
  // Whole characters only: a lead byte cut by the 511-byte limit is dropped.
  while (p[n]) {
    // A lead byte right before the terminator counts as one byte, so the scan cannot step over the
    // 0.
    const size_t step = (IsSjisLead(static_cast<uint8_t>(p[n])) && p[n + 1]) ? 2 : 1;
    if (n + step > sizeof buffer_ - 1) break;
    n += step;
  }
  std::memcpy(buffer_, p, n);
  buffer_[n] = 0;
}

// Blocks until the text is finished or the run is aborted, doing one PrintStep a frame. The
// drawing bracket closes before WaitFrame, so the layers are refreshed by the time the frame is
// waited for.
void CText::Print(const char* text, FrameFunction hook) {
  ITextFlow& flow = TextFlow();
  s_.timedCounter = 0;
  flow.CountingFlag() = 0;
  s_.noKeyWait = 0;
  s_.markerCount = 0;
  node_.visible = s_.visible;
  s_.indent = 0;
  s_.active = 1;
  s_.pageFull = 0;
  CopyText(text);
  s_.printState = kStart;
  s_.linesToSkip = 0;
  while (!TextRun().abort) {
    if (canvas_) canvas_->BeginDraw();
    s_.inKeyWait = 0;
    const int done = PrintStep(true, -1, true, true);
    // Counts frames only while the flow's flag is set; beyond 60, TimedAdvance may end pacing and
    // key waits.
    if (flow.CountingFlag()) ++s_.timedCounter;
    if (canvas_) canvas_->EndDraw();
    WaitFrame(hook, 0);
    if (s_.inKeyWait == 1) flow.MenuShortcuts();
    if (done || TextRun().abort) break;
  }
  flow.CountingFlag() = 0;
  s_.timedCounter = 0;
}

// Does the set-up of Print without drawing or waiting; the caller then calls Continue once a frame
// until it returns true.
void CText::Prepare(const char* text) {
  s_.lastPrinted = 0;
  TextRun().skipLatch = 0;
  s_.holdFrames = 1;
  node_.visible = s_.visible;
  s_.noKeyWait = 0;
  s_.markerCount = 0;
  s_.indent = 0;
  s_.active = 1;
  s_.pageFull = 0;
  CopyText(text);
  s_.linesToSkip = 0;
  s_.printState = kStart;
}

bool CText::Continue(uint8_t* keyWaitSeen) {
  if (TextRun().continueDone) return true;
  if (canvas_) canvas_->BeginDraw();
  s_.inKeyWait = 0;
  const bool done = PrintStep(true, -1, true, true) != 0;
  // noKeyWait lasts for one step only, so a caller that wants it must set it before each Continue.
  s_.noKeyWait = 0;
  if (canvas_) canvas_->EndDraw();
  // Left unwritten when the text is done, so the caller's variable keeps its last value.
  if (!done && keyWaitSeen) *keyWaitSeen = s_.inKeyWait;
  return done;
}

// Prints the text in one call, without pacing, waits or sound. It stops at marker number
// stopMarker, counted from 1, and the first linesToSkip lines are read but not drawn. With draw 0
// only the cursor moves. The result tells whether the box filled up before the text ended.
uint8_t CText::SetText(const char* text, int32_t, int32_t stopMarker, uint8_t draw, int32_t linesToSkip) {
  s_.instant = 1;
  s_.active = 1;
  node_.visible = s_.visible;
  s_.indent = 0;
  s_.pageFull = 0;
  CopyText(text);
  s_.printState = kStart;
  s_.linesToSkip = linesToSkip;
  s_.cursor.lines = 0;
  if (draw && canvas_) canvas_->BeginDraw();
  // Every step reads at least one character, so the text bounds the loop.
  for (int guard = 0; guard < 4 * 512 + 16; ++guard) {
    if (PrintStep(false, stopMarker, false, draw != 0)) break;
  }
  if (draw && canvas_) canvas_->EndDraw();
  s_.instant = 0;
  return s_.pageFull;
}

// ---------------------------------------------------------------- printer

void CText::EnsureCanvas() {
  if (canvas_) return;
  canvas_ = std::make_shared<CCanvas>(&node_, s_.box, s_.font, doubleBuffer_ != 0);
}

// Starts a text at the current cursor: it resets the per-text state, makes the canvas if needed
// and points the cursor at the copied text.
void CText::PageStart(bool pageWaits, bool drawing) {
  TextRunBytes run = TextRun();
  s_.lastPrinted = 0;
  run.skipLatch = 0;
  s_.holdFrames = 2;
  run.clearedA = run.clearedB = 0;
  s_.pageFull = 0;
  s_.keepVoice = 0;
  s_.stoppedAtMarker = 0;
  // noNewline still belongs to the previous text here: when set, the new text goes on after the
  // old one instead of clearing the box. It can only be reset after this test.
  if (scrollMode_ && !s_.noNewline && pageWaits && drawing) Clear();
  s_.noNewline = 0;
  const bool made = !canvas_;
  EnsureCanvas();
  // The caller's begin draw ran before the canvas existed.
  if (made && drawing) canvas_->BeginDraw();
  canvas_->SetDoubleBuffer(doubleBuffer_ != 0);
  canvas_->SetFont(s_.font);
  if (s_.hook) s_.hook->PageStart();
  s_.speed = 3;
  s_.cursor.pos = buffer_;
  s_.glyphIndex = s_.glyphCount = 0;
  s_.markerCount = 0;
  // Gives the wait icon a position in case a marker comes before any glyph.
  s_.savedCursor = s_.cursor;
}

// Lays out one line ahead and stores the x of each glyph; the cursor itself moves on only as
// characters are read.
void CText::LayoutNext() {
  LayoutParams p;
  p.startX = s_.cursor.x;
  p.indent = s_.indent;
  p.stopAtMarkers = true;
  p.capacity = 120;
  p.width = s_.box[2] - s_.rightMargin;
  p.gap = s_.gap;
  p.font = s_.font;
  p.layoutType = layoutType_;
  LayoutFlags f;
  s_.glyphCount = LayoutLine(p, s_.cursor.pos, s_.glyphX, &f);
  // The flag is only raised here, so it holds for the rest of the text even if later lines do not
  // carry it.
  if (f.noNewline) s_.noNewline = 1;
  s_.mouthFlag = f.mouth;
  s_.glyphIndex = 0;
}

// True for characters that need a place in the layout; the others are dealt with by PrintStep
// itself.
bool IsPlainGlyph(uint16_t c) {
  return c != 0 && c != kCharCr && c != kCharNewLine && c != kCharCode && !IsMarker(c);
}

// Makes sure that a printable character at the cursor gets a place. Without the retry and the
// forced single glyph, GlyphStep would find nothing laid out and drop the character.
void CText::LayoutNextPlaced() {
  LayoutNext();
  const uint16_t c = s_.cursor.Peek();
  if (s_.glyphCount != 0 || !IsPlainGlyph(c)) return;
  // A word that no longer fits after the cursor starts a new line.
  if (s_.cursor.x != s_.indent) {
    NewLine();
    LayoutNext();
    if (s_.glyphCount != 0 || !IsPlainGlyph(s_.cursor.Peek())) return;
  }
  // A glyph wider than the whole line still prints, alone.
  const int w = s_.font ? s_.font->CharWidth(s_.cursor.Peek()) : 0;
  // A glyph 40 wide at x 0 gets start 0 and end 40, the same form that the layout returns.
  s_.glyphX[0] = s_.cursor.x;
  s_.glyphX[1] = static_cast<int16_t>(s_.cursor.x + w);
  s_.glyphCount = 1;
}

// While lines are being skipped, a break leaves y alone, so the first drawn line appears at the
// starting height. With linesToSkip 2, two breaks only count down and the third moves the cursor
// down.
void CText::NewLine() {
  if (s_.linesToSkip > 0) {
    s_.cursor.x = 0;
  } else {
    s_.cursor.NextLine(s_.lineHeight);
  }
  --s_.linesToSkip;
  s_.cursor.x = static_cast<int16_t>(s_.indent);
  s_.atLineStart = 1;
  // Blanks at the break are swallowed so that the new line does not begin with a gap; an
  // ideographic space goes only after these two characters.
  if ((s_.lastPrinted == 0x8148 || s_.lastPrinted == 0x8149) && s_.cursor.Peek() == kCharIdeoSpace) s_.cursor.Read();
  if (s_.cursor.Peek() == kCharSpace) s_.cursor.Read();
}

// The end marker finishes the text even if characters follow it. The line marker breaks the line
// only when the laid-out glyphs are used up, and the other markers let printing go on in place.
void CText::AfterMarker(uint16_t kind) {
  if (kind == kCharWaitEnd) {
    if (!s_.noNewline) NewLine();
    s_.printing = 0;
  } else if (kind == kCharWaitLine) {
    if (s_.glyphIndex >= s_.glyphCount) NewLine();
  }
}

// Returns 1 when the text is finished and 0 when it must be called again. Interactive calls run on
// through the states until one of them needs a frame; other calls return after each character or
// code.
int CText::PrintStep(bool interactive, int stopMarker, bool pageWaits, bool drawing) {
  if (HasVoiceName() && VoiceBusy() && voiceEnabled_ && lipSync_.Data()) LipSync();
  // When voice and text languages differ, voice lines follow one another by time; otherwise a line
  // starts at the first glyph after a marker, further down.
  if (LanguagesMixed()) UpdateVoiceMixed();
  for (;;) {
    switch (s_.printState) {
      case kStart:
        // A text with this prefix ends at once and leaves the state at kStart, unless reveal is 1.
        if (TextRun().reveal != 1 && std::memcmp(buffer_, kHiddenPrefix, 6) == 0) return 1;
        PageStart(pageWaits, drawing);
        s_.printing = 1;
        s_.printState = kLoop;
        break;
      case kLoop: {
        if (!s_.printing || s_.cursor.Peek() == 0) {
          s_.printState = kEnd;
          // -1 means that the closing delay has not been chosen yet; kEnd sets it on its first
          // pass.
          s_.endFrames = -1;
          break;
        }
        // In a box 120 high with 35-pixel lines, y 0, 35, 70 and 105 are below the limit of 112
        // and print; 140 ends the page.
        if (s_.cursor.y >= s_.box[3] - 8) {
          s_.pageFull = 1;
          s_.printing = 0;
          break;
        }
        // A line marker must be met before the next layout, because AfterMarker compares
        // glyphIndex with glyphCount to see whether the line is used up.
        if (s_.glyphIndex >= s_.glyphCount && s_.cursor.Peek() != kCharWaitLine) LayoutNextPlaced();
        uint16_t c = s_.cursor.Peek();
        // At the start of a laid-out stretch an ideographic space before a word character is
        // dropped, and that character takes its place.
        if (s_.glyphIndex == 0 && c == kCharIdeoSpace && IsWordChar(s_.cursor.PeekNext())) {
          s_.cursor.Read();
          c = s_.cursor.Peek();
          if (c == 0) break;
        }
        s_.currentChar = c;
        if (c == kCharCr) {
          s_.cursor.Read();
          // A zero count forces a fresh layout from the new cursor position.
          s_.glyphCount = 0;
        } else if (c == kCharNewLine) {
          s_.cursor.Read();
          s_.glyphCount = 0;
          NewLine();
        } else if (IsMarker(c)) {
          s_.cursor.Read();
          ++s_.markerCount;
          s_.keyWaitState = 0;
          s_.markerKind = c;
          // The count starts at 0 and only rises, so a stopMarker of -1 never matches.
          if (s_.markerCount == stopMarker) {
            s_.stoppedAtMarker = 1;
            s_.printing = 0;
          } else if (interactive && !s_.keepVoice) {
            s_.printState = kKeyWait;
            break;
          } else {
            // Without interaction, or after the n code, markers take effect without a wait.
            AfterMarker(c);
          }
        } else if (c == kCharCode) {
          s_.cursor.Read();
          s_.codeState = 0;
          s_.printState = kCode;
          break;
        } else {
          if (!LanguagesMixed()) UpdateVoiceMatched();
          s_.glyphState = 0;
          s_.printState = kGlyph;
          break;
        }
        if (!interactive) return 0;
        break;
      }
      case kKeyWait:
        if (!KeyWaitStep()) return 0;
        AfterMarker(s_.markerKind);
        s_.printState = kLoop;
        if (!interactive) return 0;
        break;
      case kGlyph:
        if (!GlyphStep(interactive, pageWaits, drawing)) return 0;
        s_.printState = kLoop;
        if (!interactive) return 0;
        break;
      case kCode:
        if (!CodeStep(interactive)) return 0;
        s_.printState = kLoop;
        if (!interactive) return 0;
        break;
      case kEnd:
        // A paced text is held for four more frames at its end; one that is skipped or ends
        // without a newline finishes at once.
        if (s_.endFrames < 0) s_.endFrames = (interactive && !s_.noNewline && PrintAtPace()) ? 4 : 0;
        if (s_.endFrames > 0) {
          if (s_.hook) s_.hook->IdleTick();
          --s_.endFrames;
          return 0;
        }
        // The pen returns to the left only after a normal end. After a stop at a marker or with
        // noNewline it stays, so the next text can join on.
        if (!s_.noNewline && !s_.stoppedAtMarker) {
          --s_.linesToSkip;
          s_.cursor.x = 0;
        }
        if (interactive && !s_.keepVoice) StopVoice();
        s_.printState = kDone;
        return 1;
      default:
        return 1;
    }
  }
}

// Returns true when the glyph is finished. State 0 draws, 1 waits before a scroll, 2 scrolls the
// box up a line, and 3 lets the frames between glyphs pass.
bool CText::GlyphStep(bool interactive, bool pageWaits, bool drawing) {
  switch (s_.glyphState) {
    case 0: {
      if (s_.glyphCount <= 0 || s_.glyphIndex >= s_.glyphCount) {
        // Nothing laid out here (a character the layout did not place).
        s_.cursor.Read();
        return true;
      }
      s_.atLineStart = 0;
      s_.cursor.x = s_.glyphX[s_.glyphIndex];
      const uint16_t c = s_.cursor.Read();
      // DrawGlyph belongs to CKanji and not to the interface, so a font of another type, like a
      // skipped line, only moves the cursor by the character's width.
      const CKanji* font = dynamic_cast<const CKanji*>(s_.font);
      if (drawing && s_.linesToSkip <= 0 && canvas_ && font) {
        GlyphTarget& t = canvas_->Target();
        t.colourIndex = s_.colourIndex;
        s_.cursor.x = static_cast<int16_t>(font->DrawGlyph(c, s_.cursor.x, s_.cursor.y, t));
      } else {
        s_.cursor.x = static_cast<int16_t>(s_.cursor.x + (s_.font ? s_.font->CharWidth(c) : 0));
      }
      ++s_.glyphsSinceVoice;
      // KeyWaitStep places its icon here, since a line break may move the real cursor before the
      // wait begins.
      s_.savedCursor = s_.cursor;
      s_.lastPrinted = c;
      // Plain mouth movement is for texts without a voice name; LipSync serves the others.
      // PrintAtPace can use up a hold frame or latch a skip, so the order of these tests matters.
      if (interactive && s_.font && !TextRuleHas(TextRule::kNoMouth, s_.font->NormalizeChar(c)) && PrintAtPace() &&
          voiceEnabled_ && !HasVoiceName() && s_.hook) {
        s_.hook->Mouth(0, 0);
      }
      ++s_.glyphIndex;
      const uint16_t next = s_.cursor.Peek();
      // The last glyph of a laid-out line decides how the line ends; an end marker or a control
      // code is left to PrintStep.
      if (s_.glyphIndex >= s_.glyphCount && next != kCharWaitEnd && next != kCharCode && !s_.noNewline) {
        if (scrollMode_ && pageWaits && s_.cursor.y != 0) {
          s_.keyWaitState = 0;
          s_.scrolled = 0;
          if (KeyWaitContinues()) {
            s_.waitCounter = 0;
            s_.glyphState = 1;
            return false;
          }
          // With no wait to be made, the whole line scrolls at once instead of two rows a frame.
          Scroll(s_.lineHeight + 1);
          NewLine();
          s_.cursor.homeX = s_.cursor.x = 0;
          s_.cursor.homeY = s_.cursor.y = static_cast<int16_t>(s_.lineHeight);
        } else if (next != kCharWaitLine && next != kCharWaitHere && next != kCharWaitAlt) {
          // A line that the layout ended at a ▽ marker goes on after the wait.
          NewLine();
        }
      }
      // At speed 3 this is 2: the glyph's own frame and the next one use it up, and the following
      // glyph comes in the step after, so one appears every second frame. Speed 1 adds no delay.
      s_.paceLeft = interactive ? s_.speed - 1 : 0;
      s_.glyphState = 3;
      [[fallthrough]];
    }
    case 3:
      // Once pacing ends, the rest of the delay is dropped and printing runs on within the same
      // step.
      if (s_.paceLeft > 0 && PrintAtPace()) {
        --s_.paceLeft;
        return false;
      }
      s_.paceLeft = 0;
      s_.glyphState = 0;
      return true;
    case 1:
      // The scroll starts on a press or after 180 frames.
      if (!TextAdvancePressed() && s_.waitCounter < 180) {
        ++s_.waitCounter;
        return false;
      }
      s_.glyphState = 2;
      [[fallthrough]];
    case 2: {
      const int total = s_.lineHeight + 1;
      // A line of 35 scrolls 36 rows, two a frame, in 18 frames.
      const int n = std::min(2, total - s_.scrolled);
      if (n > 0) {
        Scroll(n);
        s_.scrolled += n;
      }
      if (s_.scrolled < total) return false;
      // Called for its line count and blank skipping; the position it sets is replaced by the
      // start of the second line.
      NewLine();
      s_.cursor.homeX = s_.cursor.x = 0;
      s_.cursor.homeY = s_.cursor.y = static_cast<int16_t>(s_.lineHeight);
      s_.paceLeft = interactive ? s_.speed - 1 : 0;
      s_.glyphState = 3;
      return false;
    }
    default:
      s_.glyphState = 0;
      return true;
  }
}

// Reads a control code in state 0 and applies it at once; only the two wait codes move to another
// state and come back here on later frames.
bool CText::CodeStep(bool interactive) {
  ITextFlow& flow = TextFlow();
  if (s_.codeState == 0) {
    int32_t n = 0;
    char name[64];
    const char letter = ReadControlCode(s_.cursor.pos, &n, name, sizeof name);
    switch (letter) {
      case 'w':
        if (interactive && flow.PacingQuery()) {
          // The first waiting frame is the one that reads the code: with n 10 the length is 9, and
          // printing goes on nine frames later.
          s_.waitLength = n - 1;
          s_.waitCounter = 0;
          s_.codeState = 1;
        }
        break;
      case 'W':
        if (interactive) {
          s_.waitLength = flow.DefWait() - 1;
          s_.waitCounter = 0;
          s_.codeState = 2;
        }
        break;
      case 'S':
      case 'q': s_.speed = n; break;
      case 'C': s_.colourIndex = n; break;
      case 'z': s_.indent = n; break;
      case 'U':
        // The number picks the layouts that break here: 0 all of them, 1 types 2 and 3, 2 type 1.
        if (n == 0 || (n == 1 && (layoutType_ == 2 || layoutType_ == 3)) || (n == 2 && layoutType_ == 1)) NewLine();
        break;
      // From here on markers pass without a wait, and the voice is not stopped at the end of the
      // text.
      case 'n': s_.keepVoice = 1; break;
      case 'f':
        if (TextIsEnglish()) {
          // A font that is not registered leaves the current one in use.
          if (IKanji* f = FontByName(n == 1 ? "kanji_b" : n == 2 ? "kanji_i" : "kanji")) SetFont(f);
        }
        break;
      case 'K': {
        if (s_.symbolCount < 16) {
          char file[64];
          std::snprintf(file, sizeof file, "us/bg/sprite/kigou/kigou_%02d.dat", static_cast<int>(n));
          PlaceSymbol(file, s_.cursor.x + 4, s_.cursor.y);
        }
        // The pen moves on even when all 16 symbols are used, so the text keeps its spacing.
        s_.cursor.x = static_cast<int16_t>(s_.cursor.x + 40);
        break;
      }
      case 'T':
        if (s_.symbolCount < 16) {
          if (const ButtonGlyph* b = FindButtonGlyph(name)) {
            char file[96];
            std::snprintf(file, sizeof file, "bg/sprite/button/steam/%s.dat", b->file);
            PlaceSymbol(file, s_.cursor.x + 4, s_.cursor.y + b->y);
            s_.cursor.x = static_cast<int16_t>(s_.cursor.x + b->width);
          } else {
            // An unknown name still uses up a symbol number, but moves no pen.
            ++s_.symbolCount;
          }
        }
        break;
      default: break;
    }
    if (s_.codeState == 0) return true;
  }
  if (s_.waitCounter < s_.waitLength) {
    if (s_.hook) s_.hook->IdleTick();
    ++s_.waitCounter;
    return false;
  }
  s_.codeState = 0;
  return true;
}

// Callers check that symbolCount is below 16, as the slot is not bounded here. A missing image
// leaves an empty sprite that still takes a slot.
void CText::PlaceSymbol(const char* file, int x, int y) {
  CSprite1& s = symbols_[s_.symbolCount];
  s_.symbols[s_.symbolCount] = {static_cast<int16_t>(x), static_cast<int16_t>(y), 0};
  if (FileExists(file)) {
    s.Load(file, true, false);
  } else {
    s.Release();
  }
  s.x = static_cast<float>(s_.box[0] + x);
  s.y = static_cast<float>(s_.box[1] + y);
  s.drawOrder = 251;
  node_.AddChild(&s);
  ++s_.symbolCount;
}

void CText::HideIcon() { icon_.visible = 0; }

// Tells whether the next delay should be kept. It is not a pure test: it can use up a hold frame
// or set the skip latch, so an extra call changes the timing.
bool CText::PrintAtPace() {
  ITextFlow& flow = TextFlow();
  if (s_.timedCounter > 60 && flow.TimedAdvance()) return false;
  // Presses are not looked at during hold frames, so the press that ended the last wait does not
  // also skip the text after it.
  if (s_.holdFrames > 0) {
    --s_.holdFrames;
    return true;
  }
  TextRunBytes run = TextRun();
  // One press stays in force until a wait ends or a new text starts, so everything up to the next
  // wait prints without delay.
  if (run.skipLatch) return false;
  if (TextAdvancePressed()) {
    run.skipLatch = 1;
    return false;
  }
  return flow.PacingQuery();
}

bool CText::AutoMode() {
  ITextFlow& flow = TextFlow();
  const int mode = flow.MessageMode();
  return mode == 1 || (mode == 2 && !flow.SkipPermitted());
}

// Returns true when printing may go on. State 0 sets the wait up, state 1 runs once a frame while
// it lasts, and state 2 is the extra frame after it.
bool CText::KeyWaitStep() {
  ITextFlow& flow = TextFlow();
  switch (s_.keyWaitState) {
    case 0:
      s_.waitedFrames = s_.idleFrames = s_.voiceGapFrames = 0;
      // Each KeyWaitContinues call uses one up: the first goes in this state, the second in the
      // first test of state 1, so a press counts from the second test there.
      s_.holdFrames = 2;
      if (!KeyWaitContinues()) break;
      if (s_.hook) s_.hook->PageStart();
      s_.iconCounter = 0;
      flow.PendingRequests() = 0;
      s_.keyWaitState = 1;
      return false;
    case 1: {
      s_.inKeyWait = 1;
      if (!KeyWaitContinues()) break;
      const bool menu = (PadState.triggered & 0x40) != 0 || flow.MenuEventPressed() || flow.PendingRequests() > 0;
      if (menu && flow.IsStoryActive()) {
        // The state is put back after the menu, so whatever the hook does to it is undone. This
        // takes the first snapshot level, and an earlier Snapshot(0) is lost.
        snap1_ = s_;
        if (s_.hook) s_.hook->MenuRequest();
        s_ = snap1_;
        // Served: a request must not open the menu again when it closes.
        flow.PendingRequests() = 0;
      }
      if (flow.KeyCodePressed()) break;
      if (!KeyWaitContinues()) break;
      int dx = 0;
      if (!TextIsEnglish()) {
        const uint32_t l = s_.lastPrinted;
        dx = (l == 0x8163 || l == 0x815C || l == 0x849F || l == 0xA5) ? -2 : -8;
      }
      icon_.x = static_cast<float>(s_.box[0] + s_.savedCursor.x + dx);
      // The icon bobs between 0 and 8 pixels below the glyph's y, one swing taking about 21
      // frames.
      icon_.y = static_cast<float>(s_.box[1] + s_.savedCursor.y + 4 + 4 * std::sin(0.3 * s_.iconCounter));
      icon_.visible = 1;
      ++s_.iconCounter;
      ++s_.waitedFrames;
      if (!VoiceBusy()) ++s_.idleFrames;
      return false;
    }
    case 2:
      s_.keyWaitState = 0;
      return true;
    default:
      s_.keyWaitState = 0;
      return true;
  }
  // The wait ends; one more frame passes before printing goes on.
  HideIcon();
  s_.inKeyWait = 0;
  // With mixed languages the voice is not tied to the markers, so it plays on past the wait.
  if (!LanguagesMixed()) StopVoice();
  TextRun().skipLatch = 0;
  s_.holdFrames = 1;
  s_.glyphsSinceVoice = 0;
  s_.keyWaitState = 2;
  return false;
}

// True while the wait should last. The order matters: timed advance and skipping end it even
// during hold frames, which in turn come before any look at the buttons.
bool CText::KeyWaitContinues() {
  ITextFlow& flow = TextFlow();
  if (s_.timedCounter > 60 && flow.TimedAdvance()) return false;
  if (flow.MessageMode() == 2 && flow.SkipPermitted()) return false;
  if (s_.holdFrames > 0) {
    --s_.holdFrames;
    return true;
  }
  // With 4 frames a glyph, 30 glyphs since the last wait or voice line give 120 frames.
  const int t = flow.NarrationKeyWait() * s_.glyphsSinceVoice;
  const bool autoOn = AutoMode() && flow.IsStoryActive();
  const bool idle = !TextAdvancePressed();
  const bool voice = voiceEnabled_ && HasVoiceName();
  if (autoOn && voice) {
    // In automatic mode a voiced line waits for its voice, not for the glyph count; VoiceBusy adds
    // a short pause after it.
    if (!VoiceBusy()) return false;
    return LanguagesMixed() ? flow.NotFastForwarding() : idle;
  }
  if (!autoOn && VoiceBusy()) {
    if (idle) return true;
    // In manual mode one press both cuts the voice and ends the wait.
    StopVoice();
    return false;
  }
  if (!idle) return false;
  if (autoOn) return s_.waitedFrames < t;
  // A fresh press has already ended the wait above. A button merely held down ends it only after t
  // idle frames.
  s_.idleFrames = std::min(s_.idleFrames, t);
  if (s_.noKeyWait) return false;
  if (s_.idleFrames < t) return true;
  return !TextAdvanceHeld();
}

// ---------------------------------------------------------------- voice

bool CText::LanguagesMixed() const { return (g_TextLanguage == 0) != (LiveOptions().voiceLanguage == 1); }

// The name "none" counts as no voice, just like an empty one.
bool CText::HasVoiceName() const { return voiceName_[0] && std::strcmp(voiceName_, "none") != 0; }

void CText::VoiceId(int line, char* out, size_t size) const {
  std::snprintf(out, size, "voice%s/%s_%02d", LiveOptions().voiceLanguage == 1 ? "_us" : "", voiceName_, line);
}

// Also restarts waitedFrames while the line plays. In automatic mode the line then counts as busy
// for 30 more waited frames, which leaves a pause before the text goes on.
bool CText::VoiceBusy() {
  if (!HasVoiceName() || s_.voiceLine < 0) return false;
  char id[96];
  VoiceId(s_.voiceLine, id, sizeof id);
  if (g_pTextVoice && g_pTextVoice->IsPlaying(id)) {
    s_.waitedFrames = 0;
    return true;
  }
  if (AutoMode()) return s_.waitedFrames < 30;
  s_.waitedFrames = 0;
  return false;
}

// False when the line has no sound file, which UpdateVoiceMixed takes as the end of the voice
// lines. A missing loudness file only leaves the lips without data.
bool CText::PlayLine(int line) {
  char id[96], ogg[112], dat[112];
  VoiceId(line, id, sizeof id);
  std::snprintf(ogg, sizeof ogg, "sound/%s.ogg", id);
  std::snprintf(dat, sizeof dat, "sound/%s.dat", id);
  if (!FileExists(ogg)) {
    if (!voiceQuiet_ && s_.mouthFlag) LogPrint("error voice %s\n", ogg);
    return false;
  }
  if (g_pTextVoice) g_pTextVoice->PlayVoice(id, 127, 0);
  lipSync_.Release();
  // Loudness bytes, read as they stand (never as a relocatable block).
  if (FileExists(dat)) lipSync_.LoadBytes(dat);
  return true;
}

void CText::StopLine(int line) {
  if (line < 0 || !g_pTextVoice) return;
  char id[96];
  VoiceId(line, id, sizeof id);
  g_pTextVoice->StopByName(id, 100);
}

void CText::StopVoice() {
  if (HasVoiceName() && s_.voiceLine >= 0) StopLine(s_.voiceLine);
}

void CText::UpdateVoiceMatched() {
  s_.waitedFrames = 0;
  if (s_.markerCount == s_.lastVoiceMarker || !HasVoiceName()) return;
  s_.glyphsSinceVoice = 0;
  const int previous = s_.voiceLine;
  s_.lastVoiceMarker = s_.voiceLine = s_.markerCount;
  // Instant text records the line as started but plays nothing.
  if (voiceEnabled_ && !s_.instant) {
    if (s_.markerCount != 0) StopLine(previous);
    PlayLine(s_.voiceLine);
  }
  s_.voiceStartTime = TextClockNow();
}

// Plays the lines in sequence whatever the markers say, starting from -1 + 1 = 0, until a sound
// file is missing. voiceGapFrames holds the next line back after one has ended, and a new key wait
// resets it.
void CText::UpdateVoiceMixed() {
  if (s_.voiceFinished) return;
  if (s_.voiceLine >= 0) {
    char id[96];
    VoiceId(s_.voiceLine, id, sizeof id);
    if (g_pTextVoice && g_pTextVoice->IsPlaying(id)) return;
    if (s_.voiceGapFrames++ < 30) return;
  }
  if (!HasVoiceName()) return;
  s_.glyphsSinceVoice = 0;
  if (voiceEnabled_ && !s_.instant) {
    ++s_.voiceLine;
    StopLine(s_.voiceLine - 1);
    if (!PlayLine(s_.voiceLine)) s_.voiceFinished = 1;
  }
  s_.voiceStartTime = TextClockNow();
}

void CText::LipSync() {
  const uint64_t now = TextClockNow();
  // The test keeps the unsigned difference from wrapping when the clock is not past the start.
  const double ms = now > s_.voiceStartTime ? static_cast<double>(now - s_.voiceStartTime) / 10000.0 : 0.0;
  // The file has 30 bytes a second: 20,000,000 clock ticks are 2000 ms, which is byte 60.
  const auto index = static_cast<uint64_t>(ms / 1000.0 * 30.0);
  if (!s_.hook) return;
  if (index < lipSync_.Size()) {
    const uint8_t b = static_cast<const uint8_t*>(lipSync_.Data())[index];
    // Values from 4 to 20 call nothing, so the mouth keeps its state and does not flicker around a
    // single threshold.
    if (b > 20) {
      s_.hook->Mouth(1, 0);
    } else if (b < 4) {
      s_.hook->Mouth(1, 1);
    }
  } else {
    s_.hook->Mouth(1, 1);
  }
}

// ---------------------------------------------------------------- trimming

void TextTrimLastChar(const char* source, char* dest, size_t size, uint8_t* sawN, bool dropFullStop) {
  // Copies the text without its last printed character when that is an ideographic space or, on
  // request, 0x8142. Markers and codes after it do not count as printed and are kept.
  if (!dest || size == 0) return;
  const char* p = source ? source : "";
  const char* lastAt = nullptr;
  uint16_t last = 0;
  while (*p) {
    const char* at = p;
    const uint16_t c = ReadTextChar(p);
    if (c == 0 || c == kCharCr) break;
    if (IsMarker(c)) continue;
    if (c == kCharCode) {
      const char letter = *p;
      int32_t n = 0;
      char name[64];
      // The flag is only ever set, so the caller must clear it beforehand.
      if (letter == 'N' && sawN) *sawN = 1;
      if (letter && !std::strchr("ACFIKSUXYfhqwxzBTENPWZaegin", letter)) LogPrint("error %c\n", letter);
      if (!ReadControlCode(p, &n, name, sizeof name)) break;
      continue;
    }
    last = c;
    lastAt = at;
  }
  const size_t total = std::strlen(source ? source : "");
  const char* src = source ? source : "";
  if (lastAt && (last == kCharIdeoSpace || (last == 0x8142 && dropFullStop))) {
    const size_t head = static_cast<size_t>(lastAt - src);
    // Both characters that can be dropped are two bytes long: with head 10, bytes 10 and 11 are
    // left out.
    const size_t tailFrom = head + 2;
    size_t n = 0;
    for (size_t i = 0; i < head && n + 1 < size; ++i) dest[n++] = src[i];
    for (size_t i = tailFrom; i < total && n + 1 < size; ++i) dest[n++] = src[i];
    dest[n] = 0;
    return;
  }
  // With no character to drop the text is copied as it is, cut to leave room for the 0: a size of
  // 8 takes at most 7 bytes.
  const size_t n = std::min(total, size - 1);
  std::memcpy(dest, src, n);
  dest[n] = 0;
}
