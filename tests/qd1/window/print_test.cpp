// The message box printing for real on SDL's offscreen driver: frame counts
// of pace, key waits, timed waits and scrolling; voice lines with a fake
// sound module and clock; hidden texts, stop markers, snapshots; and pixels
// read back from the layers' textures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/input/pad.h"
#include "game/window/text.h"
#include "game/game/meta.h"
#include "game/save/system_options.h"
#include "game/window/text_flow.h"
#include "render_fixture.h"
#include "sir/sir_writer.h"
#include "window_fixture.h"

namespace {

using wintest::Sjis;

// The flow questions, answered from plain fields.
class FakeFlow : public ITextFlow {
 public:
  bool IsStoryActive() override { return story; }
  int DefWait() override { return defWait; }
  int NarrationKeyWait() override { return narrationKeyWait; }
  int MessageMode() override { return mode; }
  bool SkipPermitted() override { return skipPermitted; }
  bool story = false;
  int defWait = 1;
  int narrationKeyWait = 0;
  int mode = 0;
  bool skipPermitted = true;
};

// Voice lines "play" for `length` frames.
class FakeVoice : public ITextVoice {
 public:
  explicit FakeVoice(const int* frame) : frame_(frame) {}
  void PlayVoice(const char* name, int volume, int fade) override {
    played.push_back(name);
    playedAt.push_back(*frame_);
    EXPECT_EQ(volume, 127);
    EXPECT_EQ(fade, 0);
    current = name;
    until = *frame_ + length;
  }
  bool IsPlaying(const char* name) override { return current == name && *frame_ < until; }
  void StopByName(const char* name, int fade) override {
    stopped.push_back(name);
    EXPECT_EQ(fade, 100);
    if (current == name) until = 0;
  }
  std::vector<std::string> played, stopped;
  std::vector<int> playedAt;
  std::string current;
  int until = 0;
  int length = 5;

 private:
  const int* frame_;
};

class Hook : public ITextRes {
 public:
  void PageStart() override { ++pageStarts; }
  void Mouth(int speaking, int closed) override { mouths.push_back(speaking * 10 + closed); }
  void IdleTick() override { ++idleTicks; }
  int pageStarts = 0, idleTicks = 0;
  std::vector<int> mouths;
};

int g_Frame = 0;
std::function<void(int)> g_OnFrame;
uint64_t g_Now = 0;

int32_t CountFrame(int32_t) {
  ++g_Frame;
  PadState = PadStateRecord{};
  if (g_OnFrame) g_OnFrame(g_Frame);
  return 0;
}

uint64_t FakeClock() { return g_Now; }

std::vector<ArchiveWriterEntry> Entries() {
  std::vector<ArchiveWriterEntry> e;
  for (const char* n : {"sound/voice/v1_00.ogg", "sound/voice/v1_01.ogg", "sound/voice/v1_02.ogg",
                        "sound/voice_us/v2_00.ogg", "sound/voice_us/v2_01.ogg", "sound/voice_us/v2_02.ogg",
                        "sound/voice/v3_00.ogg"}) {
    e.push_back({n, "OggS"});
  }
  e.push_back({"sound/voice/v3_00.dat", std::string("\x1e\x0a\x02", 3)});
  // Loudness bytes that begin like a relocatable block: a whole one (whose
  // root holds quiet bytes) and a damaged header.
  sirtool::SirWriter block;
  block.Root(block.Here());
  block.Bytes(std::string(40, '\x02'));
  e.push_back({"sound/voice/sir_00.ogg", "OggS"});
  e.push_back({"sound/voice/sir_00.dat", block.Finish(sirtool::SirFormat::kSir1)});
  e.push_back({"sound/voice/bad_00.ogg", "OggS"});
  e.push_back({"sound/voice/bad_00.dat", std::string("SIR0\xff\xff\xff\x7f", 8) + std::string(40, '\x02')});
  return e;
}

class PrintTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qdtest::OpenArchive("window-print", Entries()); }
  static void TearDownTestSuite() { ArchiveClose(); }

  void SetUp() override {
    TaggedHeapStartUp();
    qdtest::OpenDisplay(qdtest::Backend::kOpenGL, 960, 544);
    rules_ = std::make_unique<wintest::RulesScope>(1);
    font_ = std::make_unique<wintest::MemoryFont>(fonttool::WriteFontBlock(wintest::LayoutGlyphs(), 22));
    g_Frame = 0;
    g_OnFrame = nullptr;
    g_Now = 0;
    PadState = PadStateRecord{};
    SetTextFlow(&flow_);
    g_pMeta = IMeta::Create();  // the run bytes
    g_pTextVoice = &voice_;
    SetTextClock(&FakeClock);
    savedVoiceLanguage_ = LiveOptions().voiceLanguage;
    LiveOptions().voiceLanguage = 0;
  }
  void TearDown() override {
    text_.reset();
    SetTextFlow(nullptr);
    IMeta::Destroy(g_pMeta);
    g_pTextVoice = nullptr;
    SetTextClock(nullptr);
    g_OnFrame = nullptr;
    LiveOptions().voiceLanguage = savedVoiceLanguage_;
    font_.reset();
    rules_.reset();
    qdtest::CloseDisplay();
  }

  CText& Box(int w = 400, int h = 120, uint8_t scrollMode = 0) {
    text_ = std::make_unique<CText>();
    const int32_t box[4] = {100, 300, w, h};
    text_->Init(box, &hook_, &font_->font(), scrollMode);
    return *text_;
  }

  // Prints `utf8` and records the cursor x and the icon after each frame.
  void Print(const std::string& utf8) {
    xs_.clear();
    icon_.clear();
    auto user = g_OnFrame;
    g_OnFrame = [this, user](int f) {
      xs_.push_back(text_->state().savedCursor.x);
      icon_.push_back(text_->keyWaitIcon().visible != 0);
      if (user) user(f);
    };
    text_->Print(Sjis(utf8).c_str(), &CountFrame);
    g_OnFrame = user;
  }
  // The first frame (1-based) after which the last printed glyph ended at `x`.
  int FrameOfX(int x) const {
    for (size_t i = 0; i < xs_.size(); ++i) {
      if (xs_[i] == x) return int(i) + 1;
    }
    return -1;
  }
  int IconFrames() const {
    int n = 0;
    for (bool b : icon_) n += b;
    return n;
  }

  std::unique_ptr<wintest::RulesScope> rules_;
  std::unique_ptr<wintest::MemoryFont> font_;
  std::unique_ptr<CText> text_;
  FakeFlow flow_;
  FakeVoice voice_{&g_Frame};
  Hook hook_;
  qdtest::LogCapture log_;
  int32_t savedVoiceLanguage_ = 0;
  std::vector<int> xs_;
  std::vector<bool> icon_;
};

TEST_F(PrintTest, PaceAtSpeedThreeThenFourEndFrames) {
  Box();
  Print("あいう");
  // Speed 3: each glyph is followed by speed - 1 = 2 frames.
  EXPECT_EQ(FrameOfX(20), 1);
  EXPECT_EQ(FrameOfX(40), 3);
  EXPECT_EQ(FrameOfX(60), 5);
  EXPECT_EQ(g_Frame, 11);  // 2 pace frames, then 4 end frames and the last step
  EXPECT_EQ(hook_.idleTicks, 4);
}

TEST_F(PrintTest, TheRunBytesAreThePlaceDatas) {
  CMeta& m = *static_cast<CMeta*>(g_pMeta);
  Box();
  m.run[kRunText] = m.run[kRunScreen] = 1;
  g_OnFrame = [&m](int f) {
    if (f == 2) m.run[kRunAbort] = 1;
  };
  Print("あいうえおかき");
  EXPECT_EQ(m.run[kRunText], 0) << "cleared at the text start";
  EXPECT_EQ(m.run[kRunScreen], 0) << "cleared at the text start";
  EXPECT_EQ(g_Frame, 2) << "the abort byte stops printing";
  EXPECT_EQ(FrameOfX(60), -1);
  m.run[kRunAbort] = 0;
}

TEST_F(PrintTest, AdvancePressShowsTheSegmentAndTheNextWaitHolds) {
  Box();
  g_OnFrame = [](int f) {
    if (f == 2 || f == 12) PadState.triggered = kPadA;
  };
  Print("あいうえ▽かき");
  EXPECT_EQ(FrameOfX(80), 3);   // the rest of the segment in the step after the press
  EXPECT_EQ(IconFrames(), 9);    // frames 4..12 wait; the press seen in frame 13 ends it
  EXPECT_EQ(FrameOfX(100), 14);  // one more frame, then printing goes on
}

TEST_F(PrintTest, AutoAndHeldAdvanceWaitNarrationKeyWaitPerGlyph) {
  struct Case {
    const char* name;
    int mode;
    bool holdAdvance;
    int narrationKeyWait;
    int iconFrames;
  } cases[] = {
      {"auto 20 x 4", 1, false, 20, 80},
      {"held advance 20 x 4", 0, true, 20, 80},
      {"held advance 5 x 4", 0, true, 5, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Box();
    flow_.mode = c.mode;
    flow_.story = true;
    flow_.narrationKeyWait = c.narrationKeyWait;
    const bool hold = c.holdAdvance;
    g_OnFrame = [hold](int) {
      if (hold) PadState.held = kPadA;
    };
    Print("あいうえ▽か");
    EXPECT_EQ(IconFrames(), c.iconFrames);
    g_OnFrame = nullptr;
  }
}

TEST_F(PrintTest, ManualWaitWithoutInputKeepsWaiting) {
  Box();
  flow_.narrationKeyWait = 5;
  g_OnFrame = [](int f) {
    if (f == 300) PadState.triggered = kPadA;
  };
  Print("あ▽い");
  EXPECT_GE(IconFrames(), 290);
}

TEST_F(PrintTest, SkipModePrintsWithoutWaits) {
  Box();
  flow_.mode = 2;
  Print("あいう▽え⑳w30お▼");
  EXPECT_EQ(IconFrames(), 0);
  EXPECT_LE(g_Frame, 10);  // no key wait, no w wait, no pace after the first glyph
}

TEST_F(PrintTest, TimedWaits) {
  struct Case {
    const char* text;
    int defWait;
    int frameOfSecond;
  } cases[] = {
      {"あい", 1, 3},
      {"あ⑳w30い", 1, 32},  // 29 frames more
      {"あ⑳Wい", 10, 12},    // DefWait - 1 = 9 frames more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Box();
    flow_.defWait = c.defWait;
    g_Frame = 0;
    Print(c.text);
    EXPECT_EQ(FrameOfX(40), c.frameOfSecond);
  }
  // Under SetText nothing waits.
  Box();
  hook_.idleTicks = 0;
  text_->SetText(Sjis("あ⑳w30い").c_str(), 0, -1, 1, 0);
  EXPECT_EQ(hook_.idleTicks, 0);
  EXPECT_EQ(text_->GetX(), 0);  // end of text: cursor back to x 0
  EXPECT_EQ(text_->state().lastPrinted, wintest::Code("い"));
}

TEST_F(PrintTest, ScrollModeScrollsTwoRowsAFrame) {
  CText& t = Box(400, 100, 1);
  std::vector<int> scrolls;
  g_OnFrame = [&scrolls, &t](int f) {
    if (t.canvas()) scrolls.push_back(t.canvas()->text.verticalScroll);
    if (f == 100 || f == 150) PadState.triggered = kPadA;
  };
  // Two full lines of 18 kana: the second line's end waits for the press, then scrolls.
  std::string line;
  for (int i = 0; i < 18; ++i) line += "あ";
  Print(line + line + "い▼");
  std::vector<int> steps;
  for (size_t i = 1; i < scrolls.size(); ++i) {
    if (scrolls[i] != scrolls[i - 1]) steps.push_back(scrolls[i] - scrolls[i - 1]);
  }
  ASSERT_EQ(steps.size(), 18u);  // 36 rows (line height + 1), 2 a frame
  for (int s : steps) EXPECT_EQ(s, 2);
  EXPECT_EQ(t.state().savedCursor.y, 35);  // after the scroll the box writes on its second line
}

TEST_F(PrintTest, MatchedLanguagesPlayOneLinePerSegment) {
  Box();
  text_->SetVoice("v1", 1, 0);
  g_OnFrame = [](int f) {
    if (f % 10 == 0) PadState.triggered = kPadA;
  };
  Print("あ▽い▽う▽");
  EXPECT_EQ(voice_.played, (std::vector<std::string>{"voice/v1_00", "voice/v1_01", "voice/v1_02"}));
}

TEST_F(PrintTest, MixedLanguagesPlayLinesInTurnUntilOneIsMissing) {
  LiveOptions().voiceLanguage = 1;  // English voices with Japanese text
  Box();
  text_->SetVoice("v2", 1, 0);
  voice_.length = 5;
  Print("あいうえおかきくけこあいうえおかきくけこあいうえおかきくけこあいうえおかきくけこ");
  ASSERT_EQ(voice_.played, (std::vector<std::string>{"voice_us/v2_00", "voice_us/v2_01", "voice_us/v2_02"}));
  EXPECT_EQ(voice_.playedAt[0], 0);  // the first at once
  // Each later line waits until 30 silent frames have passed after the first.
  EXPECT_GE(voice_.playedAt[1], voice_.playedAt[0] + 5 + 30);
  EXPECT_TRUE(log_.Has("error voice sound/voice_us/v2_03.ogg\n"));
  EXPECT_TRUE(text_->state().voiceFinished);
}

TEST_F(PrintTest, ErrorVoiceConditions) {
  struct Case {
    const char* text;
    uint8_t quiet;
    bool logged;
  } cases[] = {{"あい", 0, true}, {"あい", 1, false}, {"……", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    log_.Clear();
    Box();
    text_->SetVoice("missing", 1, c.quiet);
    Print(c.text);
    EXPECT_EQ(log_.Has("error voice sound/voice/missing_00.ogg\n"), c.logged);
  }
}

TEST_F(PrintTest, LipSyncBytesDriveTheMouth) {
  Box();
  voice_.length = 1000;
  text_->SetVoice("v3", 1, 0);
  // 1/30 s a frame: the bytes 30, 10, 2, then past the end.
  g_OnFrame = [](int f) { g_Now = uint64_t(f - 1) * 333334; };
  Print("あいう");
  ASSERT_GE(hook_.mouths.size(), 3u);
  // Mouth calls of the lip sync: (1, 0) for 30, none for 10, (1, 1) for 2 and after the end.
  EXPECT_EQ(hook_.mouths[0], 10);
  EXPECT_EQ(hook_.mouths[1], 11);
  EXPECT_EQ(hook_.mouths[2], 11);
}

// Lip-sync files are loudness bytes, never relocatable blocks: bytes that
// happen to read "SIR0" or "SIR1" drive the mouth as they stand (before,
// a whole block was relocated and read from its root on, past its end, and
// a damaged one left the mouth still).
TEST_F(PrintTest, LipSyncBytesThatReadLikeABlockDriveTheMouthAsTheyStand) {
  for (const char* voice : {"sir", "bad"}) {
    SCOPED_TRACE(voice);
    hook_.mouths.clear();
    g_Frame = 0;
    Box();
    voice_.length = 1000;
    text_->SetVoice(voice, 1, 0);
    g_OnFrame = [](int f) { g_Now = uint64_t(f - 1) * 333334; };
    Print("あいう");
    // "SIR": 0x53, 0x49, 0x52, all loud.
    ASSERT_GE(hook_.mouths.size(), 3u);
    EXPECT_EQ(hook_.mouths[0], 10);
    EXPECT_EQ(hook_.mouths[1], 10);
    EXPECT_EQ(hook_.mouths[2], 10);
  }
}

TEST_F(PrintTest, HiddenTextIsSkippedUnlessRevealed) {
  const std::string hidden = std::string("\x87\x53\x43\x35\x84\xA0", 6) + Sjis("あい");
  for (uint8_t reveal : {0, 1}) {
    Box();
    static_cast<CMeta*>(g_pMeta)->textReveal = reveal;
    text_->SetText(hidden.c_str(), 0, -1, 1, 0);
    EXPECT_EQ(text_->state().lastPrinted, reveal ? wintest::Code("い") : 0u) << int(reveal);
  }
}

TEST_F(PrintTest, SetTextStopsAtTheMarkerAndReportsPageFull) {
  Box();
  EXPECT_EQ(text_->SetText(Sjis("あ▽い▽う▽え").c_str(), 0, 2, 1, 0), 0);
  EXPECT_EQ(text_->GetMarkerCount(), 2);
  EXPECT_EQ(text_->state().lastPrinted, wintest::Code("い"));
  Box(400, 60);
  std::string many;
  for (int i = 0; i < 60; ++i) many += "あ";
  EXPECT_EQ(text_->SetText(Sjis(many).c_str(), 0, -1, 1, 0), 1);
}

// Prepare/Continue steps: a snapshot taken at step `at` and restored after
// three more steps continues with the same step count and pixels.
TEST_F(PrintTest, SnapshotRestoreContinuesLikeAnUninterruptedPrint) {
  flow_.mode = 1;
  flow_.story = true;
  flow_.narrationKeyWait = 2;
  const std::string text = Sjis("あいう▽え⑳w6おか");
  std::vector<TextState> states;
  auto run = [&](int at, std::vector<uint8_t>* pixels) {
    Box();
    text_->Prepare(text.c_str());
    int steps = 0;
    bool restored = at < 0;
    for (; steps < 500; ++steps) {
      if (at < 0) states.push_back(text_->state());
      if (!restored && steps == at) {
        text_->Snapshot(0);
        for (int k = 0; k < 3; ++k) text_->Continue(nullptr);
        text_->Restore(0);
        restored = true;
      }
      if (text_->Continue(nullptr)) break;
    }
    SDL_Surface* s = text_->canvas()->text.texture->image();
    const auto* p = static_cast<const uint8_t*>(s->pixels);
    pixels->assign(p, p + size_t(s->pitch) * s->h);
    return steps;
  };
  std::vector<uint8_t> want;
  const int total = run(-1, &want);
  // In a glyph pace, in the key wait, in the w wait.
  auto first = [&](uint16_t printState, bool (*inside)(const TextState&)) {
    for (size_t i = 0; i < states.size(); ++i) {
      if (states[i].printState == printState && inside(states[i])) return int(i);
    }
    return -1;
  };
  const int ats[] = {
      first(CText::kGlyph, [](const TextState& s) { return s.paceLeft > 0; }),
      first(CText::kKeyWait, [](const TextState& s) { return s.keyWaitState == 1 && s.waitedFrames > 0; }),
      first(CText::kCode, [](const TextState& s) { return s.codeState == 1 && s.waitCounter > 0; }),
  };
  for (int at : ats) {
    ASSERT_GE(at, 0);
    SCOPED_TRACE(at);
    std::vector<uint8_t> got;
    EXPECT_EQ(run(at, &got), total);
    EXPECT_TRUE(got == want);
  }
}

TEST_F(PrintTest, PixelsOfAPrintedLine) {
  Box(80, 40);
  // Blue letters 20 x 8 at x 0 and 20.
  text_->SetText(Sjis("⑳C1あい").c_str(), 0, -1, 1, 0);
  CCanvas* c = text_->canvas();
  ASSERT_NE(c, nullptr);
  const int tw = c->text.texture->allocatedWidth(), th = c->text.texture->allocatedHeight();
  const std::vector<unsigned char> t = qdtest::ReadTexture(c->text.texture->glName(), tw, th);
  auto at = [&](const std::vector<unsigned char>& img, int w, int x, int y) { return &img[size_t(y * w + x) * 4]; };
  const unsigned char* p = at(t, tw, 5, 3);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(p[3], 200);
  EXPECT_EQ(at(t, tw, 45, 3)[3], 0);  // nothing past the second glyph
  const int sw = c->shadow.texture->allocatedWidth(), sh = c->shadow.texture->allocatedHeight();
  const std::vector<unsigned char> s = qdtest::ReadTexture(c->shadow.texture->glName(), sw, sh);
  // The outline is 2 pixels larger on each side, on a layer placed 2 up and left.
  EXPECT_EQ(at(s, sw, 0, 0)[3], 0);       // corner outside the round brush
  EXPECT_EQ(at(s, sw, 2, 0)[3], 200);     // 2 above the letter's first row
  EXPECT_EQ(at(s, sw, 43, 5)[3], 200);    // 2 right of the second letter
  EXPECT_EQ(at(s, sw, 44, 5)[3], 0);
  // After a scroll of 3 rows the ring origin moves and the rows read back in place.
  text_->Scroll(3);
  const std::vector<unsigned char> t2 = qdtest::ReadTexture(c->text.texture->glName(), tw, th);
  const int origin = c->text.verticalScroll;
  EXPECT_EQ(origin, 3);
  EXPECT_EQ(at(t2, tw, 5, (origin + 0) % 40)[3], 200);  // the letter's row 3 is now row 0
  EXPECT_EQ(at(t2, tw, 5, (origin + 4) % 40)[3], 200);  // its last row 7 is now row 4
  EXPECT_EQ(at(t2, tw, 5, (origin + 5) % 40)[3], 0);
  EXPECT_EQ(at(t2, tw, 5, 0)[3], 0);  // rows that scrolled out are cleared
}

}  // namespace

namespace {

// Texts are cut at 511 bytes, after a whole character.
TEST_F(PrintTest, LongTextsAreCutAtWholeCharacters) {
  struct Case {
    int ascii;
    uint32_t last;
  } cases[] = {{509, wintest::Code("あ")}, {511, 'a'}};
  for (const Case& c : cases) {
    Box();
    const std::string text = std::string(size_t(c.ascii), 'a') + Sjis("あい");
    // Every line is skipped, so the cursor never reaches the bottom.
    text_->SetText(text.c_str(), 0, -1, 1, 100000);
    EXPECT_EQ(text_->state().lastPrinted, c.last) << c.ascii;
  }
}

}  // namespace
