// Playback: the per-frame update as a state machine over the resume
// points, the voice timing ("setLipSync", PositionAt), the key-wait icon,
// the draw with its shadow pass, the "SKIP" event and the save data.
#include <luabind/luabind.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "CGame.h"
#include "CGraphics.h"
#include "CKinsokuRule.h"
#include "display/CCursor.h"
#include "display/Draw2D.h"
#include "CMessage.h"
#include "ScriptCall.h"
#include "hooks/SysHooks.h"
#include "qd2/mesh/CBinarySerializer.h"

namespace {

// Reveals the parsed commands over time by moving cursor forward, and draws the glyphs that lie
// before it. Update samples the input and the script's timing fields, then Play runs commands
// until one has to wait, stores the resume point and returns; the next update jumps back to that
// point. Render only adds glyphs between meshedCount and cursor to the batches, so code that moves
// existing glyphs must reset both. SetLipSync prepares the time-to-position table that Play
// consults while a voice is playing. Loading parses the saved text again and runs the same Play
// code in replay mode to reach the saved cursor.
std::function<SMessageInputState()>& InputSource() {
  static std::function<SMessageInputState()> source;
  return source;
}

std::function<CDisplayObject*()>& IconFactory() {
  static std::function<CDisplayObject*()> factory;
  return factory;
}

std::uint32_t Now() { return g_Timer ? g_Timer->getTime() : 0; }

// The installed source, else the game's input object: code 1 held, and
// whether the pointer is held.
SMessageInputState ReadInput() {
  if (InputSource()) return InputSource()();
  SMessageInputState state;
  IGame* game = CDisplayObject::Game();
  if (CInput* input = game ? game->GetInput() : nullptr) {
    state.confirmHeld = input->Press(1);
    state.pointerHeld = input->GetTouch();
  }
  return state;
}

// A null message voice counts as not playing.
bool VoicePlaying() { return g_MessageVoice && g_MessageVoice->playing(); }

// Frames at 60 per second to milliseconds, truncating.
std::uint32_t FramesToMs(std::int32_t frames) { return static_cast<std::uint32_t>(frames * 1000 / 60); }

// A float to an integer type, held inside its range (NaN gives 0).
template <class I>
I ClampToInt(double v) {
  // NaN has to be caught first: it fails both range tests below and would reach the cast, which is
  // undefined for it.
  if (!(v == v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (v >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return static_cast<I>(v);
}

}  // namespace

void SetMessageInputSource(std::function<SMessageInputState()> source) { InputSource() = std::move(source); }
void SetKeyWaitIconFactory(std::function<CDisplayObject*()> factory) { IconFactory() = std::move(factory); }

// Read again from the script object on each update that still has commands to run, so script
// changes take effect in the middle of a wait. The defaults apply when self is neither a table nor
// userdata.
struct CMessage::STiming {
  std::int32_t inputWait = 0;       // frames
  std::int32_t inputWaitVoice = 0;  // frames
  std::int32_t lengthWait = 0;      // ms per paced glyph
  std::int32_t speed = 0;           // ms per paced glyph
  bool drawWait = true;
  bool autoSkip = false;
};

bool CMessage::ReadTiming(STiming& t) {
  if (!self.is_valid()) return true;
  const int kind = luabind::type(self);
  if (kind != LUA_TTABLE && kind != LUA_TUSERDATA) return true;
  bool ok = true;
  // After the first field of the wrong type the remaining reads do nothing, so one update reports
  // one error at most.
  auto read = [&](const char* key, auto& out, int luaType, const char* expected) {
    if (!ok) return;
    luabind::object v = self[key];
    if (luabind::type(v) != luaType) {
      ScriptConversionFailed(std::string("self.") + key + " is not " + expected);
      ok = false;
      return;
    }
    using T = std::decay_t<decltype(out)>;
    if constexpr (std::is_same_v<T, bool>)
      out = luabind::object_cast<bool>(v);
    else
      out = ClampToInt<std::int32_t>(luabind::object_cast<double>(v));
  };
  read("INPUT_WAIT", t.inputWait, LUA_TNUMBER, "a number");
  read("INPUT_WAIT_VOICE", t.inputWaitVoice, LUA_TNUMBER, "a number");
  read("LENGTH_WAIT", t.lengthWait, LUA_TNUMBER, "a number");
  read("SPEED", t.speed, LUA_TNUMBER, "a number");
  read("DRAW_WAIT", t.drawWait, LUA_TBOOLEAN, "a boolean");
  read("AUTO_SKIP", t.autoSkip, LUA_TBOOLEAN, "a boolean");
  return ok;
}

void CMessage::Update() {
  const SMessageInputState input = ReadInput();
  // True only in the update where the key goes down; holding it gives no further advance.
  const bool advance = input.confirmHeld && !confirmWasHeld;
  confirmWasHeld = input.confirmHeld ? 1 : 0;
  if (commands.empty()) {
    skipRequested = 0;
    return;
  }
  STiming timing;
  // A bad timing field stops playback for this update. The press has already been recorded above,
  // so it is not seen as new next time.
  if (cursor < commands.size() && !ReadTiming(timing)) return;
  Play(advance, timing);
}

// Works like a coroutine: each wait saves a label in resumePoint and returns, and the switch jumps
// back to it. Locals do not survive a wait, so anything needed afterwards lives in members such as
// syncGlyph, syncHold and waitStart. Each wait also clears skipRequested, so a skip must arrive
// between two updates to count.
void CMessage::Play(bool advance, const STiming& t) {
  IGame* game = Game();
  const bool confirmHeld = confirmWasHeld != 0;
  auto busy = [game] { return game && (game->in_proc || game->in_menu); };
  auto clearTouch2 = [game] {
    if (game) game->touch2 = 0;
  };
#define QD_WAIT_AT(point) \
  do {                    \
    resumePoint = point;  \
    skipRequested = 0;    \
    return;               \
  } while (0)

  switch (resumePoint) {
    case RP_START:
      voiceCut = 0;
      goto take;
    case RP_GLYPH_PACE:
      goto glyph_pace;
    case RP_VOICE_WAIT:
      goto voice_wait;
    case RP_TIME_PACE:
      goto time_pace;
    case RP_KEY_WAIT:
      goto key_wait;
    case RP_KEY_VOICE:
      goto key_voice;
    case RP_KEY_PLAYER:
      goto key_player;
    case RP_AFTER_KEY:
    case RP_AFTER_PAGE:
    case RP_DONE:
      goto loop;
    case RP_PAGE:
      goto page;
    case RP_END_BUSY:
      goto end_busy;
    default:
      return;
  }

loop:
  // One command per update while replaying.
  if (replaying) return;
take:
  if (cursor >= commands.size()) {
    // Nothing left: a later update must not run the tail of the glyph
    // wait that let the last glyph through again.
    if (resumePoint == RP_GLYPH_PACE || resumePoint == RP_VOICE_WAIT || resumePoint == RP_TIME_PACE)
      resumePoint = RP_AFTER_KEY;
    skipRequested = 0;
    return;
  }
  // The cursor moves before the command is handled, so the handlers find their own command at
  // cursor - 1. Types without a case, such as newlines, take no time.
  switch (commands[cursor++].type) {
    case EMCT_GLYPH:
      goto glyph;
    case EMCT_KEY_WAIT:
      goto key;
    case EMCT_PAGE:
      goto page_begin;
    case EMCT_END:
      goto end;
    default:
      goto loop;
  }

glyph: {
  const std::uint32_t index = cursor - 1;
  if (!commands[index].noVoice) {
    CallSelfMethod("onPut", 0.0, 0.0);
    // The script may have changed the text under us.
    if (index >= commands.size() || cursor != index + 1) return;
  }
  // Taken only after the onPut call, since the script may have added commands and moved the
  // vector's storage.
  const SMessageCommand& c = commands[index];
  // With maxLines 3, lineHeight 20 and nothing scrolled, the limit is 2.5 * 20 = 50: a glyph at y
  // 40 fits, one at 60 scrolls a line. The limit is then 70. The half line keeps the test away
  // from exact row positions.
  if (c.y > (static_cast<float>(maxLines) - 0.5f + static_cast<float>(scrolledLines)) * lineHeight) {
    scrolledLines += 1;
    // Without a line limit the draw does not move glyphs by the scrolled
    // lines, so the geometry built so far stays as it is.
    if (maxLines >= 1) {
      meshedCount = 0;
      batches.clear();
    }
  }
  // The right edge of the newest glyph, where the key-wait icon will be placed.
  caretX = c.x + c.advance;
  caretY = c.y;
  dirty = 1;
  // The first glyph after SetLipSync gives up one update before it is paced. glyphCounter is
  // raised only after the pacing, and the resume point lies past this test, so the glyph does not
  // stop here twice.
  if (glyphCounter == 0 && !replaying) QD_WAIT_AT(RP_GLYPH_PACE);
}
glyph_pace:
  if (replaying || skipRequested) goto glyph_done;
  if (!syncSegments.empty() && VoicePlaying()) {
    syncGlyph = glyphCounter;
    if (cursor > 0 && commands[cursor - 1].syncSlip) {
      syncHold = 1;
      cursor -= 1;  // hidden again until the voice reaches it
    } else {
      syncHold = 0;
    }
    // Lets OnEvent accept a SKIP for this wait.
    waiting = 1;
    skipRequested = 0;
    clearTouch2();
    paceCount += 1;
  voice_wait:
    if (!advance && !skipRequested) {
      const float p = PositionAt(g_MessageVoice ? g_MessageVoice->getTime() * 1000.0f : 0.0f);
      // The position is truncated before the comparison. For syncGlyph 4, a position of 4.9 still
      // waits and 5.0 goes on. A voice that stops also ends the wait.
      if (ClampToInt<std::int32_t>(p) <= syncGlyph && VoicePlaying()) QD_WAIT_AT(RP_VOICE_WAIT);
    }
    if (skipRequested || advance) voiceCut = 1;
    if (syncHold) {
      // Steps over the held glyph again without going through the glyph case, so onPut is not
      // called twice for it.
      cursor += 1;
      dirty = 1;  // the held glyph shows now, also when a key wait follows
      glyphCounter += 1;
      goto loop;
    }
    goto glyph_done;
  }
  if (t.drawWait && talking != 0) {
    waiting = 1;
    skipRequested = 0;
    clearTouch2();
    paceCount += 1;
  time_pace:
    // The time is measured from the start of the talk, not from the previous glyph, so a slow
    // frame is caught up. With a speed of 50 the third paced glyph is released 150 ms after
    // talkStart.
    if (!advance && !skipRequested &&
        Now() - talkStart < static_cast<std::uint32_t>(paceCount) * static_cast<std::uint32_t>(t.speed))
      QD_WAIT_AT(RP_TIME_PACE);
  }
glyph_done:
  // Neither advance nor skipRequested is cleared on this path, so a single press or skip runs
  // through the following glyphs until a key wait resets them.
  glyphCounter += 1;
  goto loop;

key:
  ShowKeyWaitIcon();
  // Reached when the saved position lies just after this command. Stopping here lets the first
  // normal update after loading begin the wait with its own start time.
  if (replayStopAtWait) QD_WAIT_AT(RP_KEY_WAIT);
key_wait:
  advance = false;  // a press of this update does not end the wait it begins
  skipRequested = 0;
  if (replaying) goto key_done;
  voiceCut = 0;
  if (!syncSegments.empty() && VoicePlaying()) {
    waiting = 1;
    clearTouch2();
  key_voice:
    if (VoicePlaying()) {
      // Without drawWait the voice is cut at once; otherwise it plays on until it ends or a press
      // or skip arrives.
      if (t.drawWait && !advance && !skipRequested) QD_WAIT_AT(RP_KEY_VOICE);
      voiceCut = 1;
      g_MessageVoice->setFade(g_MessageVoice->getVolume(), 0.0f, 5);
      advance = false;  // the press that cut the voice is used up
      skipRequested = 0;
    }
  }
  // Taken after the voice has ended or been cut, so the automatic limit below does not include the
  // voice.
  waitStart = Now();
  waiting = 1;
  skipRequested = 0;
  clearTouch2();
key_player: {
  // While the game is busy, neither a press nor the time limit can end the wait, but waitStart is
  // not moved.
  if (busy()) QD_WAIT_AT(RP_KEY_PLAYER);
  if (skipRequested || advance) goto key_done;
  const SMessageInputState input = ReadInput();
  if (!input.pointerHeld && game) game->touch = 0;
  if (t.autoSkip || (game && game->touch == 1) || confirmHeld) {
    // After an uncut synchronised voice only inputWaitVoice counts. Otherwise the limit grows with
    // the text: 20 paced glyphs at a lengthWait of 30 plus an inputWait of 60 frames give 600 +
    // 1000 = 1600 ms.
    const std::uint32_t limit =
        !syncSegments.empty() && voiceCut == 0
            ? FramesToMs(t.inputWaitVoice)
            : static_cast<std::uint32_t>(paceCount) * static_cast<std::uint32_t>(t.lengthWait) + FramesToMs(t.inputWait);
    if (Now() - waitStart >= limit) goto key_done;
  }
  QD_WAIT_AT(RP_KEY_PLAYER);
}
key_done:
  voiceCut = 0;
  if (keyWaitIcon) keyWaitIcon->visible = false;
  // The resume point stays as it was, because RP_AFTER_KEY leads to loop, which returns at once
  // during a replay.
  if (replaying) return;
  resumePoint = RP_AFTER_KEY;
  goto loop;

page_begin:
  if (replayStopAtWait) QD_WAIT_AT(RP_PAGE);
page:
  dirty = 1;
  batches.clear();
  scrolledLines = 0;
  current.font = fonts[kNormalSlot];
  // The source must lose the same page as the command list. Saving stores the source and the
  // cursor together, and loading counts that cursor in commands parsed from the source.
  DropSourceThroughPage();
  // The cursor is already past the page command, so that command is erased too.
  commands.erase(commands.begin(), commands.begin() + std::min<std::size_t>(cursor, commands.size()));
  cursor = 0;
  meshedCount = 0;
  hiddenCount = 0;
  resumePoint = RP_AFTER_PAGE;
  goto loop;

end:
  if (!replaying) {
    if (plainText) goto loop;
  end_busy:
    if (busy()) QD_WAIT_AT(RP_END_BUSY);
  }
  if (plainText) goto loop;
  syncSegments.clear();
  // Cleared before the resume call, so that a Talk made by the script inside it keeps its own
  // start time.
  talkStart = 0;
  // Replaying past the end must not tell the script to resume again.
  if (replaying) return;
  CallSelfMethod("resume", 0.0, 0.0);
  // RP_DONE leads back to loop, so commands added later, even by the resume call itself, are still
  // played.
  QD_WAIT_AT(RP_DONE);
#undef QD_WAIT_AT
}

// Removes everything up to and including the first page tag: "ab<P>cd" becomes "cd". Without such
// a tag the whole source goes.
void CMessage::DropSourceThroughPage() {
  // Tags read as the parser reads them: '<', a run of letters, '=' and
  // ':', and the one character that ended the run.
  auto tagUnit = [](unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '=' || b == ':';
  };
  for (std::size_t p = 0; p < source.size(); ++p) {
    if (source[p] != '<') continue;
    std::size_t q = p + 1;
    while (q < source.size() && tagUnit(static_cast<unsigned char>(source[q]))) ++q;
    // The name must be exactly P; a longer one that starts with P is a different tag.
    if (q - (p + 1) != 1 || source[p + 1] != 'P') continue;
    if (q < source.size()) {
      // One character: its UTF-8 lead byte and continuation bytes.
      ++q;
      while (q < source.size() && (static_cast<unsigned char>(source[q]) & 0xC0) == 0x80) ++q;
    }
    source.erase(0, q);
    return;
  }
  source.clear();
}

// Maps a voice time in milliseconds to a glyph position on the segment table. Without segments the
// answer is a large position, so that a glyph wait does not hold.
float CMessage::PositionAt(float t) const {
  if (syncSegments.empty()) return 1000.0f;
  for (std::size_t i = 0; i + 1 < syncSegments.size(); ++i) {
    const SSyncSegment& a = syncSegments[i];
    const SSyncSegment& b = syncSegments[i + 1];
    const float ta = static_cast<float>(a.time), tb = static_cast<float>(b.time);
    if (ta <= t && t <= tb) {
      // A pause holds its position until the next segment begins.
      if (a.label == "sp") return a.position;
      if (tb == ta) return b.position;  // an empty interval: the later segment
      // From position 2 at 100 ms to position 6 at 300 ms, a time of 200 gives u = 0.5 and
      // position 4.
      const float u = (t - ta) / (tb - ta);
      return (1.0f - u) * a.position + u * b.position;
    }
  }
  // Used when no interval contains the time; past the last segment this releases the remaining
  // glyphs.
  return syncSegments.back().position + 1000.0f;
}

// Builds the segment table in one of two ways: without text sync, a straight line from the start
// of the voice to shortly before its end; with it, segments taken from the lip-sync records.
void CMessage::SetLipSync(const CLipSyncData* data, const std::string& text) {
  if (!enableTextSync) {
    // Timing from the text: even progress, done a little before the voice.
    std::int32_t n = 0;
    CUnicodeString wide;
    wide.appendUTF8(text);
    bool inTag = false;
    // Counts only units outside '<' and '>', as the tags take no time to read.
    for (std::uint32_t i = 0; i < wide.size(); ++i) {
      const std::uint16_t c = wide.c_str()[i];
      if (inTag) {
        if (c == '>') inTag = false;
      } else if (c == '<') {
        inTag = true;
      } else {
        ++n;
      }
    }
    const double length = g_MessageVoice ? g_MessageVoice->getTotalTime() : 0.0;
    const std::int64_t fivePercent = ClampToInt<std::int32_t>(length * 1000.0 * static_cast<double>(0.05f));
    // The lead is the smaller of the script's value and five percent of the voice. A 4 s voice
    // with a textEndTimeDiff of 300 uses 200, so the text is complete at 3800 ms.
    const std::int64_t o = std::min<std::int64_t>(textEndTimeDiff, fivePercent);
    syncSegments.clear();
    syncSegments.push_back({0, 0.0f, "silB"});
    syncSegments.push_back(
        {ClampToInt<std::uint32_t>(std::max(0.0, length * 1000.0 - static_cast<double>(o))), static_cast<float>(n),
         "silE"});
  } else {
    std::int32_t lw = 0;
    if (self.is_valid() && (luabind::type(self) == LUA_TTABLE || luabind::type(self) == LUA_TUSERDATA)) {
      luabind::object v = self["LENGTH_WAIT"];
      if (luabind::type(v) != LUA_TNUMBER) {
        ScriptConversionFailed("self.LENGTH_WAIT is not a number");
        // Leaves before the old segments are cleared, so a bad script value keeps the previous
        // timing.
        return;
      }
      lw = ClampToInt<std::int32_t>(luabind::object_cast<double>(v));
    }
    syncSegments.clear();
    // Each silence record becomes a segment, but a run of other phonemes adds only its first
    // record; positions inside the run are interpolated.
    bool inRun = false;
    const SLipSyncRecord* runFirst = nullptr;
    std::size_t runIndex = 0;
    if (data) {
      for (std::size_t r = 0; r < data->records.size(); ++r) {
        const SLipSyncRecord& rec = data->records[r];
        if (rec.phoneme == "sp" || rec.phoneme == "silB" || rec.phoneme == "silE") {
          inRun = false;
          std::uint32_t time = rec.start;
          if (runFirst && runIndex != 0) {
            // Moves a pause earlier when the text is expected to finish before the voice does. A
            // run starting at 1000 with moji 2 and a pause at 2000 with moji 7 give, for an lw of
            // 100, 5 * 100 + 1000 = 1500. A run that begins at record 0 sets no such bound.
            const double bound = (static_cast<double>(rec.moji) - runFirst->moji) * lw + runFirst->start;
            time = std::min(time, ClampToInt<std::uint32_t>(std::max(0.0, bound)));
          }
          syncSegments.push_back({time, rec.moji, rec.phoneme});
        } else if (!inRun) {
          inRun = true;
          runFirst = &rec;
          runIndex = r;
          syncSegments.push_back({rec.start, rec.moji, rec.phoneme});
        }
      }
    }
  }
  // Glyphs are numbered from zero again to match the positions in the new table.
  glyphCounter = 0;
}

void CMessage::ShowKeyWaitIcon() {
  if (talking == 0) return;
  // The icon is created at the first wait that needs it, then hidden and shown again for later
  // ones.
  if (!keyWaitIcon) {
    CDisplayObject* icon = IconFactory() ? IconFactory()() : new CCursor();
    if (!icon) return;
    keyWaitIcon = irr_ptr<CDisplayObject>(icon);
    keyWaitIcon->AttachTo(this);
  }
  keyWaitIcon->visible = true;
  // The same scroll offset as in Render, so the icon stays beside the last glyph.
  const float y = maxLines >= 1 ? caretY - static_cast<float>(scrolledLines) * lineHeight : caretY;
  keyWaitIcon->SetPos(caretX, y);
}

void CMessage::SetTransform(const irr::core::matrix4& matrix) {
  CDisplayObject::SetTransform(matrix);
  shadowMatrix = shadow_transform * transform;
}

bool CMessage::OnEvent(const SGameEvent& event) {
  // Clearing waiting below means a second SKIP is refused until Play starts another wait.
  if (waiting != 1 || event.type != GAME_EVENT_NAMED || event.text != "SKIP") return false;
  if (IGame* game = Game()) game->touch2 = 0;
  waiting = 0;
  skipRequested = 1;
  return true;
}

void CMessage::Render(const SDrawContext& context) {
  if (dirty) {
    // With a line limit, the commands before `hiddenCount` are known to draw
    // nothing (scrolled above the window, or not glyphs); scrolling only
    // moves glyphs further up, so the rebuild after a scroll starts there.
    if (maxLines < 1) hiddenCount = 0;
    std::uint32_t i = maxLines < 1 ? meshedCount : std::max(meshedCount, hiddenCount);
    for (; i < cursor && i < commands.size(); ++i) {
      ++meshVisits;
      const SMessageCommand& c = commands[i];
      const float y = maxLines < 1 ? c.y : c.y - static_cast<float>(scrolledLines) * lineHeight;
      // With one line scrolled and a lineHeight of 20, a glyph at y 0 lands at -20 and is dropped,
      // while one at y 20 lands at 0 and is drawn.
      const bool hidden = c.type != EMCT_GLYPH || !c.font || y <= -0.5f;
      // Grows only while the hidden commands form an unbroken run from the front, so a visible
      // glyph is never skipped by a later rebuild.
      if (maxLines >= 1 && i == hiddenCount && hidden) hiddenCount = i + 1;
      if (hidden) continue;
      c.font->appendText(batches, std::u16string(1, static_cast<char16_t>(c.ch)),
                         irr::core::rect<irr::f32>(c.x, y, c.x + size.Width, y + size.Height), 0xFFFFFFFF, scale);
    }
    meshedCount = cursor;
  }
  PrepareDrawState(context);
  shadowColorF = display2d::ShadowColor(shadow_color, context.alpha);
  if (!commands.empty() && !batches.empty() && g_VideoDriver) {
    caches[0].begin();
    shadowMatrix = shadow_transform * transform;
    // All shadows are drawn before any text, so the shadow of one batch cannot cover the glyphs of
    // another.
    for (int pass = 0; pass < 2; ++pass) {
      for (const STextBatch& b : batches) {
        CSafeMesh::Buffer* mb = b.mesh ? b.mesh->GetMeshBuffer() : nullptr;
        if (!mb || mb->getIndexCount() == 0) continue;
        if (pass == 0)
          g_VideoDriver->draw2DMeshBuffer(b.texture, mb, draw_pos, 0, shadowColorF, true, shadowMatrix);
        else
          g_VideoDriver->draw2DMeshBuffer(b.texture, mb, draw_pos, 0, draw_color, true, transform);
      }
    }
    caches[0].end();
  }
  dirty = 0;
}

void CMessage::Serialize(CBinarySerializer& s) {
  irr::core::stringc text(source.c_str(), static_cast<irr::u32>(source.size()));
  irr::u32 plain = plainText ? 1 : 0, talk = static_cast<irr::u32>(talking), at = cursor;
  float height = lineHeight, cx = caretX, cy = caretY;
  // One list of fields serves both directions, which keeps the reading order equal to the writing
  // order.
  auto fields = [&] {
    s.SerializeString(text);
    s.SerializeU32(plain);
    s.SerializeU32(talk);
    s.SerializeF32(height);
    s.SerializeF32(cx);
    s.SerializeF32(cy);
    s.SerializeU32(at);
  };
  if (!s.IsReading()) {
    CDisplayObject::Serialize(s);
    fields();
    return;
  }
  // Read everything once without applying it: a string that ends early
  // leaves the message as it was.
  const irr::u32 start = s.Position;
  {
    // The trial read has to consume the same fields in the same order as the real one after the
    // rewind, or the two would disagree on where the message's own fields begin.
    CDisplayObjectData data;
    SerializeDisplayData(s, data);
    irr::core::stringc objectName;
    s.SerializeString(objectName);
    fields();
    if (s.hasFailed()) return;
  }
  s.Position = start;
  CDisplayObject::Serialize(s);
  fields();
  if (s.hasFailed()) return;
  const std::string restored(text.c_str(), text.size());
  if (!restored.empty()) ParseMarkup(restored);
  plainText = plain != 0 ? 1 : 0;
  talking = static_cast<std::int32_t>(talk);
  lineHeight = height;
  caretX = cx;
  caretY = cy;
  // Set after ParseMarkup, which may itself move the cursor.
  cursor = at;
  if (plainText || commands.empty()) {
    cursor = 0;
    return;
  }
  // Replay without waits up to the saved position.
  const std::uint32_t target = std::min<std::uint32_t>(at, static_cast<std::uint32_t>(commands.size()));
  cursor = 0;
  replaying = 1;
  while (cursor < target) {
    // Set for the last step only: a key wait or page just before the saved position then stays
    // pending, while earlier key waits are passed.
    if (target == cursor + 1) replayStopAtWait = 1;
    const std::uint32_t before = cursor;
    Update();
    // An update that makes no progress, for example because a timing field could not be read,
    // would otherwise loop forever.
    if (cursor == before) break;
  }
  replaying = 0;
  replayStopAtWait = 0;
}
