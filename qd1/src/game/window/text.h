// The message box (`CText`): lays text out line by line, draws glyphs of a
// bitmap font into the two layers of its canvas (text and shadow), runs the
// in-text control codes and prints either at once (SetText) or glyph by
// glyph with pace, key waits, timed waits, scrolling and voice lines.
//
// Every wait of the printer is a resumable step: its 16-bit resume point and
// counters live in the plain state block, so Snapshot/Restore copy a text in
// the middle of printing and it continues as if never interrupted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "framework/fiber/frame_wait.h"
#include "game/render/sprite.h"
#include "game/text/file_buffer.h"
#include "game/window/kanji.h"
#include "game/window/text_layout.h"

// The owner's callbacks.
class ITextRes {
 public:
  virtual ~ITextRes() = default;
  virtual void PageStart() {}
  virtual void Mouth(int speaking, int closed) { (void)speaking, (void)closed; }
  virtual void IdleTick() {}
  virtual void MenuRequest() {}
};

// The two drawing layers of a box.
class CCanvas {
 public:
  CCanvas(CNode* parent, const int32_t box[4], IKanji* font, bool doubleBuffer);
  ~CCanvas();
  CCanvas(const CCanvas&) = delete;
  CCanvas& operator=(const CCanvas&) = delete;

  void BeginDraw() { ++depth_; }
  // Uploads both layers when something was drawn since the first BeginDraw.
  void EndDraw();
  // Locks (first call of a locked period) and fills the writer's target.
  GlyphTarget& Target();
  void SetFont(IKanji* font) { font_ = font; }
  IKanji* font() const { return font_; }
  void SetDoubleBuffer(bool on) { doubleBuffer_ = on; }
  void Clear();
  void Scroll(int rows);

  CSprite1 text;
  CSprite1 shadow;

 private:
  static GlyphLayer Layer(CSprite1& s);

  IKanji* font_;
  GlyphTarget target_{};
  int depth_ = 0;
  bool locked_ = false;
  bool doubleBuffer_;
};

// The plain state block (copied whole by Snapshot and Restore).
struct TextState {
  uint8_t visible, active;
  int32_t box[4];
  int32_t lineHeight;
  int32_t alphaLevel;
  uint8_t noNewline, keepVoice;
  uint16_t printState;
  TextCursor cursor, savedCursor;
  int16_t glyphX[121];
  int32_t glyphIndex, glyphCount;
  int32_t waitCounter, waitLength;
  int32_t speed;
  uint32_t currentChar;
  uint16_t keyWaitState, codeState;
  uint8_t pageFull, printing;
  int32_t rightMargin, gap;
  struct Symbol {
    int16_t x, y, spare;
  } symbols[16];
  int32_t symbolCount;
  ITextRes* hook;
  IKanji* font;
  int32_t markerCount;
  uint8_t stoppedAtMarker, inKeyWait;
  int32_t linesToSkip;
  uint32_t lastPrinted;
  int32_t indent;
  uint8_t atLineStart;
  int32_t voiceLine;
  uint8_t voiceFinished;
  // The printer's own resume points and counters.
  uint16_t glyphState, markerKind;
  int32_t colourIndex;
  int32_t paceLeft, scrolled, endFrames;
  int32_t holdFrames, waitedFrames, idleFrames, voiceGapFrames, lastVoiceMarker, glyphsSinceVoice;
  int32_t iconCounter, timedCounter;
  uint8_t mouthFlag, instant, noKeyWait;
  uint64_t voiceStartTime;
};
static_assert(std::is_trivially_copyable<TextState>::value, "the state block is copied byte for byte");

class IText {
 public:
  virtual ~IText() = default;
  virtual void Init(const int32_t box[4], ITextRes* hook, IKanji* font, uint8_t scrollMode) = 0;
  virtual void SetLayoutType(int32_t type) = 0;
  virtual void SetPosition(const int32_t xy[2]) = 0;
  virtual void SetLayerPosition(float x, float y) = 0;
  virtual void SetAlpha(float a) = 0;
  virtual void SetDoubleBuffer(uint8_t on) = 0;
  virtual void SetFrame(const char* image, const int32_t margins[4]) = 0;
  virtual CNode* GetNode() = 0;
  virtual CSprite1* GetTextLayer() = 0;
  virtual CSprite91* GetFrameSprite() = 0;
  virtual void SetVisible(uint8_t v) = 0;
  virtual uint8_t IsVisible() = 0;
  virtual bool IsShown() = 0;
  virtual uint8_t IsActive() = 0;
  virtual void Clear() = 0;
  virtual uint8_t IsAtLineStart() = 0;
  virtual void Reset(uint8_t clear) = 0;
  virtual void SetRect(const int32_t box[4]) = 0;
  virtual void SetLineSpacing(int32_t n) = 0;
  virtual void Print(const char* text, FrameFunction hook) = 0;
  virtual void Prepare(const char* text) = 0;
  virtual bool Continue(uint8_t* keyWaitSeen) = 0;
  virtual void SetNoWait(uint8_t on) = 0;
  virtual int32_t GetLineCount() = 0;
  virtual int32_t GetUsedLineCount() = 0;
  virtual int32_t GetX() = 0;
  virtual void SetXOnly(int32_t x) = 0;
  virtual uint8_t SetText(const char* text, int32_t x, int32_t stopMarker, uint8_t draw, int32_t linesToSkip) = 0;
  virtual void ExtendWait() = 0;
  virtual void Empty() {}
  virtual void SetX(int32_t x) = 0;
  virtual void SetY(int32_t y) = 0;
  virtual void SetLayerOffset(float a, float b) = 0;
  virtual void SetAlphaLevel(int32_t n) = 0;
  virtual int32_t MeasureLine(const char* text) = 0;
  virtual int32_t GetMarkerCount() = 0;
  virtual void Scroll(int32_t n) = 0;
  virtual void ScrollLine() = 0;
  virtual void EndDraw() = 0;
  virtual void SetMargins(int32_t rightMargin, int32_t gap) = 0;
  virtual void Snapshot(uint8_t which) = 0;
  virtual void Restore(uint8_t which) = 0;
  virtual void SetFont(IKanji* font) = 0;
  virtual int32_t GetColour() = 0;
  virtual void SetColour(int32_t c) = 0;
  virtual void SetVoice(const char* name, uint8_t enable, uint8_t quiet) = 0;

  // Made in the tagged pool (label "CText()"); null when the pool is full.
  static IText* Create();
  static void Destroy(IText* text);
};

class CText final : public IText {
 public:
  CText();
  ~CText() override;
  CText(const CText&) = delete;
  CText& operator=(const CText&) = delete;

  void Init(const int32_t box[4], ITextRes* hook, IKanji* font, uint8_t scrollMode) override;
  void SetLayoutType(int32_t type) override { layoutType_ = type; }
  void SetPosition(const int32_t xy[2]) override;
  void SetLayerPosition(float x, float y) override;
  void SetAlpha(float a) override;
  void SetDoubleBuffer(uint8_t on) override;
  void SetFrame(const char* image, const int32_t margins[4]) override;
  CNode* GetNode() override { return &node_; }
  CSprite1* GetTextLayer() override { return canvas_ ? &canvas_->text : nullptr; }
  CSprite91* GetFrameSprite() override { return &frame_; }
  void SetVisible(uint8_t v) override;
  uint8_t IsVisible() override { return s_.visible; }
  bool IsShown() override { return s_.visible && s_.active; }
  uint8_t IsActive() override { return s_.active; }
  void Clear() override;
  uint8_t IsAtLineStart() override { return s_.atLineStart; }
  void Reset(uint8_t clear) override;
  void SetRect(const int32_t box[4]) override;
  void SetLineSpacing(int32_t n) override { s_.lineHeight = 35 + n; }
  void Print(const char* text, FrameFunction hook) override;
  void Prepare(const char* text) override;
  bool Continue(uint8_t* keyWaitSeen) override;
  void SetNoWait(uint8_t on) override { s_.noKeyWait = on; }
  int32_t GetLineCount() override { return s_.cursor.lines; }
  int32_t GetUsedLineCount() override { return s_.cursor.lines + (s_.cursor.x != s_.cursor.homeX ? 1 : 0); }
  int32_t GetX() override { return s_.cursor.x; }
  void SetXOnly(int32_t x) override { s_.cursor.x = static_cast<int16_t>(x); }
  uint8_t SetText(const char* text, int32_t x, int32_t stopMarker, uint8_t draw, int32_t linesToSkip) override;
  void ExtendWait() override { s_.idleFrames -= 60; }
  void SetX(int32_t x) override;
  void SetY(int32_t y) override { s_.cursor.y = static_cast<int16_t>(y); }
  void SetLayerOffset(float a, float b) override;
  void SetAlphaLevel(int32_t n) override;
  int32_t MeasureLine(const char* text) override;
  int32_t GetMarkerCount() override { return s_.markerCount; }
  void Scroll(int32_t n) override;
  void ScrollLine() override { Scroll(1); }
  void EndDraw() override;
  void SetMargins(int32_t rightMargin, int32_t gap) override;
  void Snapshot(uint8_t which) override;
  void Restore(uint8_t which) override;
  void SetFont(IKanji* font) override;
  int32_t GetColour() override { return s_.colourIndex; }
  void SetColour(int32_t c) override { s_.colourIndex = c; }
  void SetVoice(const char* name, uint8_t enable, uint8_t quiet) override;

  // One step of the printer: 1 when the text is finished.
  int PrintStep(bool interactive, int stopMarker, bool pageWaits, bool drawing);

  const TextState& state() const { return s_; }
  CCanvas* canvas() { return canvas_.get(); }
  CSprite1& keyWaitIcon() { return icon_; }
  CSprite1& symbol(int i) { return symbols_[i]; }

  // Resume points of the print step.
  enum : uint16_t { kStart, kLoop, kKeyWait, kGlyph, kCode, kEnd, kDone };

 private:

  void CopyText(const char* text);
  void PageStart(bool pageWaits, bool drawing);
  void EnsureCanvas();
  void LayoutNext();
  // LayoutNext, making sure a glyph at the cursor gets a place.
  void LayoutNextPlaced();
  void NewLine();
  void AfterMarker(uint16_t kind);
  bool GlyphStep(bool interactive, bool pageWaits, bool drawing);
  bool CodeStep(bool interactive);
  bool KeyWaitStep();
  bool KeyWaitContinues();
  bool PrintAtPace();
  bool VoiceBusy();
  bool AutoMode();
  bool LanguagesMixed() const;
  bool HasVoiceName() const;
  void VoiceId(int line, char* out, size_t size) const;
  bool PlayLine(int line);
  void StopLine(int line);
  void StopVoice();
  void UpdateVoiceMatched();
  void UpdateVoiceMixed();
  void LipSync();
  void PlaceSymbol(const char* file, int x, int y);
  void HideIcon();

  TextState s_{};
  TextState snap1_{};
  TextState snap2_{};
  int32_t layoutType_ = 0;
  CNode node_;
  CSprite91 frame_;
  std::shared_ptr<CCanvas> canvas_;
  CSprite1 icon_;
  CSprite1 symbols_[16];
  uint8_t scrollMode_ = 0;
  char buffer_[512] = {};
  uint8_t doubleBuffer_ = 1;
  char voiceName_[64] = {};
  uint8_t voiceEnabled_ = 0;
  uint8_t voiceQuiet_ = 0;
  FileBuffer lipSync_;
};

// Walks `source` to its end or a CR, skipping wait markers and control codes,
// and copies it into `dest` (`size` bytes, always terminated) without its last
// visible character when that is an ideographic space, or a full stop with
// `dropFullStop`.  `sawN` is set when an N code occurs.
void TextTrimLastChar(const char* source, char* dest, size_t size, uint8_t* sawN, bool dropFullStop);
