// The message window ("Message"): marked-up UTF-8 text parsed into
// commands (MessageMarkup.cpp), laid out into lines by the rule table
// (MessageLayout.cpp) and played glyph by glyph, in step with the message
// voice, with key waits, pages and the script's "resume" at the end of a
// spoken line (MessagePlayback.cpp).  Constructing one reads the script
// globals FONT, ENABLE_TEXT_SYNC, TEXT_END_TIME_DIFF, MESSAGE_LINE_SPACING,
// TAB_WIDTH and the rule table's classes: they must exist.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "CDisplayObject.h"
#include "CLipSyncData.h"
#include "SMessageCommand.h"

class CKinsokuRule;

// A point of the voice timing: the glyph position reached at a voice time;
// the label "sp" holds the position still until the next segment.
struct SSyncSegment {
  std::uint32_t time = 0;  // ms of voice time
  float position = 0.0f;
  std::string label;
};

// What messages read of the player's input each update.
struct SMessageInputState {
  bool confirmHeld = false;  // input code 1, the confirm button
  bool pointerHeld = false;
};
// The source of that input (tests install one); null restores the default,
// the game's input object.
void SetMessageInputSource(std::function<SMessageInputState()> source);
// Makes the key-wait icon of a message; null restores the default, the
// cursor display object (CCursor).
void SetKeyWaitIconFactory(std::function<CDisplayObject*()> factory);

class CMessage : public CDisplayObject {
 public:
  // Font slots, indexed style x 3 + size.
  static constexpr int kFontSlots = 9;
  static constexpr int kNormalSlot = 1;
  // Resume points of the playback.
  enum : std::uint16_t {
    RP_START = 0,
    RP_GLYPH_PACE = 3673,
    RP_VOICE_WAIT = 3691,
    RP_TIME_PACE = 3708,
    RP_KEY_WAIT = 3718,
    RP_KEY_VOICE = 3731,
    RP_KEY_PLAYER = 3767,
    RP_AFTER_KEY = 3774,
    RP_PAGE = 3779,
    RP_AFTER_PAGE = 3794,
    RP_END_BUSY = 3798,
    RP_DONE = 3806,
  };

  CMessage();
  ~CMessage() override;

  // Script operations.
  void SetText(const std::string& text) { ParseMarkup(text); }
  void Talk(const std::string& text);
  void Clear();
  void SetFont(CGUITTFont* font);
  void SetScale(float s) { scale = s; }
  void SetLipSync(const CLipSyncData* data, const std::string& text);

  // Parses `text` in the dialect of the rule table's mode and lays the new
  // commands out.
  void ParseMarkup(const std::string& text);
  // Glyph position of voice time `t` (ms).
  float PositionAt(float t) const;
  void ShowKeyWaitIcon();

  // Display-object slots.
  void Update() override;
  void Render(const SDrawContext& context) override;
  void SetTransform(const irr::core::matrix4& matrix) override;
  bool OnEvent(const SGameEvent& event) override;
  void Serialize(CBinarySerializer& s) override;

  using CommandList = std::deque<SMessageCommand>;
  const CommandList& Commands() const { return commands; }
  CDisplayObject* KeyWaitIcon() const { return keyWaitIcon.get(); }
  CGUITTFont* Font(int slot) const { return fonts[slot].get(); }

  TextBatchList batches;
  // A page drops the commands before it: a deque lets them go without
  // moving the rest.
  CommandList commands;
  std::uint32_t cursor = 0;
  std::uint32_t meshedCount = 0;
  // Commands before this index draw nothing while the message scrolls
  // (kept by Render with a line limit; 0 without one).
  std::uint32_t hiddenCount = 0;
  std::uint16_t resumePoint = 0;
  float penX = 0.0f, penY = 0.0f;
  float caretX = 0.0f, caretY = 0.0f;
  std::uint8_t waiting = 0;
  std::uint8_t skipRequested = 0;
  SMessageCommand current;
  float lineHeight = 0.0f;
  std::vector<SSyncSegment> syncSegments;
  std::int32_t glyphCounter = 0;
  std::int32_t talking = 0;
  std::string source;
  std::uint8_t plainText = 1;
  std::uint8_t replaying = 0;
  std::uint8_t replayStopAtWait = 0;
  std::uint32_t waitStart = 0;
  std::uint32_t talkStart = 0;
  std::int32_t paceCount = 0;
  float scale = 1.0f;
  std::int32_t syncGlyph = 0;
  std::uint8_t syncHold = 0;
  std::uint8_t voiceCut = 0;
  std::uint8_t confirmWasHeld = 0;
  std::int32_t scrolledLines = 0;
  float lineSpacing = 0.0f;
  std::int32_t textEndTimeDiff = 0;
  float tabWidth = 0.0f;
  std::int32_t sizeIndex = 1;
  std::int32_t styleIndex = 0;
  irr::core::dimension2df textSize{0.0f, 0.0f};
  std::int32_t maxLines = 0;
  bool enableTextSync = false;
  std::uint32_t shadow_color = 0xFF000000;
  irr::video::SColorf shadowColorF{0.0f, 0.0f, 0.0f, 1.0f};
  irr::core::matrix4 shadow_transform;
  irr::core::matrix4 shadowMatrix;

 private:
  struct STiming;
  // The timing values of `self` (defaults without one); false when a key is
  // missing or of the wrong type (the run then ends).
  bool ReadTiming(STiming& t);
  void Play(bool advance, const STiming& t);

  void LayoutEnglish(std::uint32_t first);
  void LayoutJapanese(std::uint32_t first);
  // Measures one glyph: (w, h) of its one-unit string, unscaled.
  irr::core::dimension2du Measure(const SMessageCommand& c);
  // The pen part every layout shares for a non-glyph command.
  void PlaceNonGlyph(SMessageCommand& c);
  // Puts a glyph at the pen (on a new line first when `lineBreak`), moves
  // the pen on and grows `textSize`.
  void PlaceGlyph(SMessageCommand& c, bool lineBreak, float lineStartX, float fw, float adv);
  void FinishLayout();
  // Keeps the text after the first page tag of `source` (none: empty).
  void DropSourceThroughPage();

  irr_ptr<CGUITTFont> fonts[kFontSlots];
  irr_ptr<CDisplayObject> keyWaitIcon;
  bool reportedNullFont = false;

 public:
  // Passes the last layout took (restarts + 1), and the commands its
  // passes visited (a restart takes up at the first command a rule changed).
  std::uint32_t layoutPasses = 0;
  std::uint64_t layoutVisits = 0;
  // Commands the draws looked at to build geometry, over the message's life.
  std::uint64_t meshVisits = 0;
};

