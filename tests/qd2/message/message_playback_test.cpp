// Playback on the fake timer, frame by frame: pacing, key waits (by press,
// by time, by the voice), voice sync with its positions, sync-slip glyphs,
// scrolling, pages, the end of a spoken line, "SKIP".
#include "message_fixture.h"

#include <algorithm>

#include "CReleasePool.h"
#include "support/heap_bytes.h"

namespace {

using Playback = qdtest::MessageFixture;

TEST_F(Playback, SpeedPacesGlyphsAndAPressPutsTheRestUpToTheWait) {
  Japanese(false);
  CMessage* m = MakeTalking(2000, "SELF.SPEED = 50 SELF.INPUT_WAIT = 600");
  m->Talk("abcdefgh<K>ij");
  m->Update();
  EXPECT_EQ(m->cursor, 1u);  // the first glyph at once
  for (irr::u32 t = 10; t <= 200; t += 10) {
    Frame(m, 10);
    EXPECT_EQ(m->cursor, t / 50 + 1) << "at " << t << " ms";
  }
  input.confirmHeld = true;
  Frame(m);
  EXPECT_EQ(m->cursor, 9u);  // f, g, h and the key wait
  EXPECT_EQ(m->resumePoint, CMessage::RP_KEY_PLAYER);
  ASSERT_NE(m->KeyWaitIcon(), nullptr);
  EXPECT_TRUE(m->KeyWaitIcon()->visible);
  EXPECT_EQ(m->KeyWaitIcon()->pos, irr::core::vector2df(80.0f, 0.0f));
  // Holding the button is no new press; letting go and pressing again is.
  Frame(m);
  EXPECT_EQ(m->cursor, 9u);
  input.confirmHeld = false;
  Frame(m);
  input.confirmHeld = true;
  Frame(m);
  EXPECT_EQ(m->cursor, 12u);
  EXPECT_FALSE(m->KeyWaitIcon()->visible);
  EXPECT_EQ(Log(), "put put put put put put put put put put resume");
}

TEST_F(Playback, AutoSkipWaitsInputWaitPlusLengthWaitPerGlyph) {
  Japanese(false);
  CMessage* m = MakeTalking(4000, "SELF.AUTO_SKIP = true SELF.INPUT_WAIT = 60 SELF.LENGTH_WAIT = 10");
  m->Talk("aaaaaaaaaaaaaaaaaaaa<K>x");
  Frame(m);
  Frame(m);
  ASSERT_EQ(m->cursor, 21u);
  ASSERT_EQ(m->resumePoint, CMessage::RP_KEY_PLAYER);
  Frame(m, 1199);
  EXPECT_EQ(m->cursor, 21u);
  Frame(m, 1);
  EXPECT_EQ(m->cursor, 23u);  // x and the end
}

TEST_F(Playback, KeyWaitFollowsTheVoiceAndAPressFadesIt) {
  Japanese(false);
  for (bool press : {false, true}) {
    SCOPED_TRACE(press ? "pressed" : "voice ended");
    Run("LOG = {}");
    CMessage* m = MakeTalking(4000, "SELF.INPUT_WAIT = 600");
    voice.isPlaying = true;
    voice.seconds = 0.0f;
    voice.totalSeconds = 2.0f;
    voice.fades.clear();
    g_MessageVoice = &voice;
    m->Talk("ab<K>c");
    m->SetLipSync(nullptr, "ab<K>c");
    ASSERT_EQ(m->syncSegments.size(), 2u);
    EXPECT_EQ(m->syncSegments[1].time, 1900u);  // 5 % of 2 s is less than TEXT_END_TIME_DIFF
    EXPECT_FLOAT_EQ(m->syncSegments[1].position, 3.0f);
    voice.seconds = 1.5f;
    Frame(m);
    Frame(m);
    ASSERT_EQ(m->cursor, 3u);
    EXPECT_EQ(m->resumePoint, CMessage::RP_KEY_VOICE);
    Frame(m);
    EXPECT_EQ(m->resumePoint, CMessage::RP_KEY_VOICE);
    if (press) {
      input.confirmHeld = true;
      Frame(m);
      input.confirmHeld = false;
      ASSERT_EQ(voice.fades.size(), 1u);
      EXPECT_FLOAT_EQ(voice.fades[0].from, 1.0f);
      EXPECT_FLOAT_EQ(voice.fades[0].to, 0.0f);
      EXPECT_EQ(voice.fades[0].frames, 5);
    } else {
      voice.isPlaying = false;
      Frame(m);
      EXPECT_TRUE(voice.fades.empty());
    }
    // Either way the wait goes on until a press.
    voice.isPlaying = false;
    for (int i = 0; i < 5; ++i) Frame(m, 500);
    EXPECT_EQ(m->resumePoint, CMessage::RP_KEY_PLAYER);
    EXPECT_EQ(m->cursor, 3u);
    input.confirmHeld = true;
    Frame(m);
    input.confirmHeld = false;
    EXPECT_EQ(m->cursor, 5u);
    EXPECT_EQ(Log(), "put put put resume");
  }
}

TEST_F(Playback, VoiceEndedAutoSkipUsesInputWaitVoice) {
  Japanese(false);
  CMessage* m = MakeTalking(4000, "SELF.AUTO_SKIP = true SELF.INPUT_WAIT_VOICE = 30 SELF.INPUT_WAIT = 600");
  voice.isPlaying = true;
  voice.seconds = 5.0f;
  g_MessageVoice = &voice;
  m->Talk("ab<K>c");
  m->syncSegments = {{0, 0.0f, "silB"}, {100, 2.0f, "silE"}};
  Frame(m);
  Frame(m);
  ASSERT_EQ(m->resumePoint, CMessage::RP_KEY_VOICE);
  voice.isPlaying = false;
  Frame(m);
  Frame(m, 499);
  EXPECT_EQ(m->cursor, 3u);
  Frame(m, 1);
  EXPECT_EQ(m->cursor, 5u);
}

struct PositionCase {
  const char* name;
  std::vector<SSyncSegment> segments;
  float t;
  float position;
};

const PositionCase kPositions[] = {
    {"Interpolated", {{0, 0, "silB"}, {1000, 10, "silE"}}, 500, 5},
    {"AtTheLastSegment", {{0, 0, "silB"}, {1000, 10, "silE"}}, 1000, 10},
    {"PastTheEnd", {{0, 0, "silB"}, {1000, 10, "silE"}}, 1001, 1010},
    {"PauseHolds", {{0, 0, "silB"}, {400, 3, "sp"}, {600, 3, "a"}, {1000, 10, "silE"}}, 500, 3},
    {"AfterThePause", {{0, 0, "silB"}, {400, 3, "sp"}, {600, 3, "a"}, {1000, 11, "silE"}}, 800, 7},
    {"EmptyIntervalTakesTheLater", {{500, 2, "a"}, {500, 4, "b"}}, 500, 4},
    {"SingleSegment", {{0, 2, "silB"}}, 0, 1002},
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class Positions : public qdtest::MessageFixture, public testing::WithParamInterface<PositionCase> {};

TEST_P(Positions, At) {
  CMessage* m = Make(100);
  m->syncSegments = GetParam().segments;
  EXPECT_FLOAT_EQ(m->PositionAt(GetParam().t), GetParam().position);
}

INSTANTIATE_TEST_SUITE_P(Voice, Positions, testing::ValuesIn(kPositions),
                         [](const testing::TestParamInfo<PositionCase>& i) { return std::string(i.param.name); });

TEST_F(Playback, GlyphsWaitForTheVoicePosition) {
  Japanese(false);
  CMessage* m = MakeTalking(4000, "");
  voice.isPlaying = true;
  g_MessageVoice = &voice;
  m->Talk("abcdefghij<K>");
  m->syncSegments = {{0, 0, "silB"}, {400, 4, "sp"}, {600, 4, "a"}, {1000, 10, "silE"}};
  struct Step {
    float ms;
    std::uint32_t shown;
  };
  // The glyph counted n waits until the position passes n.
  for (Step s : {Step{0, 1}, Step{399, 4}, Step{400, 5}, Step{599, 5}, Step{700, 6}, Step{999, 10}, Step{1001, 11}}) {
    voice.seconds = s.ms / 1000.0f;
    Frame(m);
    EXPECT_EQ(m->cursor, s.shown) << "at " << s.ms << " ms";
  }
}

// A sync-slip glyph (the full stop) shows once the voice reaches it: with
// the glyph after it, or on its own when a key wait follows (it must be
// drawn during that wait).
TEST_F(Playback, SyncSlipGlyphStaysHiddenUntilTheVoiceReachesIt) {
  const struct {
    const char* text;
    std::uint32_t quads;  // drawn once the voice has reached the full stop
    std::uint16_t waitingAt;
  } cases[] = {
      {"ab.c<K>", 4, CMessage::RP_VOICE_WAIT},  // the full stop and the glyph after it
      {"ab.<K>c", 3, CMessage::RP_KEY_VOICE},   // the key wait waits for the voice
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Japanese(false);
    CMessage* m = MakeTalking(4000, "");
    voice.isPlaying = true;
    g_MessageVoice = &voice;
    voice.seconds = 0.0f;
    m->Talk(c.text);
    m->syncSegments = {{0, 0, "silB"}, {1000, 10, "silE"}};
    Frame(m);
    voice.seconds = 0.25f;
    Frame(m);
    EXPECT_EQ(m->cursor, 2u);
    m->Render(SDrawContext());
    EXPECT_EQ(Quads(*m), 2u);
    voice.seconds = 0.3f;
    Frame(m);
    EXPECT_EQ(m->cursor, 4u);
    EXPECT_EQ(m->resumePoint, c.waitingAt);
    m->Render(SDrawContext());
    EXPECT_EQ(Quads(*m), c.quads);
  }
}

TEST_F(Playback, MaxLinesScrollsTheWindow) {
  Japanese(false);
  for (int maxLines : {3, 0}) {
    SCOPED_TRACE(maxLines);
    CMessage* m = MakeTalking(4000, "");
    m->maxLines = maxLines;
    m->Talk("a<N>b<N>c<N>d");
    std::vector<std::pair<std::int32_t, irr::u32>> seen;
    for (int i = 0; i < 5; ++i) {
      Frame(m);
      m->Render(SDrawContext());
      seen.emplace_back(m->scrolledLines, Quads(*m));
    }
    if (maxLines == 3) {
      // The fourth line scrolls by one; the first line is no longer built.
      EXPECT_EQ(seen[0], std::make_pair(0, 1u));
      EXPECT_EQ(seen[1], std::make_pair(1, 3u));
      EXPECT_EQ(m->cursor, 8u);
    } else {
      EXPECT_EQ(seen[1], std::make_pair(4, 4u));
    }
  }
}

// A long message costs memory and work in proportion to its text: talked
// at a pace through a window of three lines and without a line limit, and
// shown at once, from a script, with the release pool emptied each frame
// as the game does.  The draw looks at each command a bounded number of
// times (once, and again for each scroll while the window's lines show
// it), and the message holds at most about 200 bytes per character.
TEST_F(Playback, LongTextsCostInProportionToTheirLength) {
  Japanese(false);
  CReleasePool* pool = new CReleasePool();
  CReleasePool::Install(pool);
  std::string words;
  while (words.size() < 20000) words += "word ";
  luabind::globals(CScript::State())["WORDS"] = words;
  struct Case {
    const char* script;
    int frames;
  };
  const Case cases[] = {
      {"M = Message(); M:setSize(700, 200); M.maxLines = 3; M:talk(WORDS)", 1400},
      {"M = Message(); M:setSize(700, 200); M:talk(WORDS)", 1400},
      {"M = Message(); M:setSize(700, 200); M:setText(WORDS)", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::size_t before = qdtest::HeapBytesInUse();
    Run(std::string(c.script) +
        "\nM.self = MakeSelf({INPUT_WAIT = 0, INPUT_WAIT_VOICE = 0, LENGTH_WAIT = 0, SPEED = 1, "
        "DRAW_WAIT = true, AUTO_SKIP = false})");
    CMessage* m = luabind::object_cast<CMessage*>(luabind::globals(CScript::State())["M"]);
    ASSERT_NE(m, nullptr);
    m->glyphCounter = 1;
    std::size_t most = 0;
    for (int f = 0; f < c.frames; ++f) {
      pool->Update(driver);
      Frame(m);
      m->Render(SDrawContext());
      most = std::max(most, qdtest::HeapBytesInUse());
    }
    EXPECT_EQ(m->cursor, m->Commands().size()) << "the whole text was put";
    EXPECT_LE(m->meshVisits, 6 * m->Commands().size());
    pool->Update(driver);
    const double held = (static_cast<double>(qdtest::HeapBytesInUse()) - before) / words.size();
    EXPECT_LE(held, 200.0);
    EXPECT_LE((static_cast<double>(most) - before) / words.size(), 400.0) << "at the most";
    Run("M = nil; collectgarbage(); collectgarbage()");
  }
  CReleasePool::Install(nullptr);
}

TEST_F(Playback, PageKeepsTheTextAfterIt) {
  Japanese(false);
  CMessage* m = MakeTalking(4000, "");
  m->Talk("ab<P>cd<K>e<P>f");
  Frame(m);
  Frame(m);
  EXPECT_EQ(m->source, "cd<K>e<P>f");
  EXPECT_EQ(Describe(*m), "c1 d1 K e1 P f1 E");
  EXPECT_EQ(m->cursor, 3u);
  EXPECT_FLOAT_EQ(m->Commands()[0].x, 0.0f);
  // A page tag written with another terminator still counts as the page.
  m->source = "x<P y";
  input.confirmHeld = true;
  Frame(m);
  EXPECT_EQ(m->source, "y");
}

TEST_F(Playback, ResumeOnceAtTheEndHeldWhileBusy) {
  Japanese(false);
  CMessage* m = MakeTalking(4000, "");
  game.in_proc = 1;
  m->Talk("ab");
  for (int i = 0; i < 4; ++i) Frame(m);
  EXPECT_EQ(m->resumePoint, CMessage::RP_END_BUSY);
  EXPECT_EQ(Log(), "put put");
  game.in_proc = 0;
  for (int i = 0; i < 4; ++i) Frame(m);
  EXPECT_EQ(Log(), "put put resume");
  EXPECT_EQ(m->talkStart, 0u);
}

TEST_F(Playback, SetTextPlaysWithoutPaceOrResume) {
  Japanese(false);
  CMessage* m = MakeTalking(4000, "SELF.SPEED = 1000");
  m->SetText("abc<K>d");
  Frame(m);
  Frame(m);
  // No pace, and a key wait without an icon.
  EXPECT_EQ(m->cursor, 4u);
  EXPECT_EQ(m->KeyWaitIcon(), nullptr);
  input.confirmHeld = true;
  Frame(m);
  EXPECT_EQ(m->cursor, 6u);
  EXPECT_EQ(Log(), "put put put put");
}

TEST_F(Playback, SkipEventCutsAWaitShort) {
  Japanese(false);
  CMessage* m = MakeTalking(4000, "SELF.SPEED = 1000");
  m->Talk("abc");
  Frame(m);
  Frame(m);
  EXPECT_EQ(m->cursor, 1u);
  SGameEvent skip;
  skip.type = GAME_EVENT_NAMED;
  skip.text = "OTHER";
  EXPECT_FALSE(m->OnEvent(skip));
  skip.text = "SKIP";
  game.touch2 = 1;
  EXPECT_TRUE(m->OnEvent(skip));
  EXPECT_EQ(game.touch2, 0);
  Frame(m);
  // The rest of the line passes in this update.
  EXPECT_EQ(m->cursor, 4u);
  EXPECT_EQ(m->skipRequested, 0);
}

TEST_F(Playback, MissingTimingKeyEndsTheRun) {
  Japanese(false);
  CMessage* m = MakeTalking(4000, "SELF.SPEED = nil");
  m->Talk("ab");
  testing::internal::CaptureStdout();
  Frame(m);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(g_ScriptErrorMode);
  EXPECT_NE(out.find("SPEED"), std::string::npos);
  EXPECT_EQ(m->cursor, 0u);
}

TEST_F(Playback, NullVoiceCountsAsSilent) {
  Japanese(false);
  CMessage* m = MakeTalking(4000, "");
  g_MessageVoice = nullptr;
  m->Talk("ab<K>c");
  m->SetLipSync(nullptr, "ab<K>c");
  EXPECT_EQ(m->syncSegments[1].time, 0u);
  Frame(m);
  Frame(m);
  EXPECT_EQ(m->resumePoint, CMessage::RP_KEY_PLAYER);
}

TEST_F(Playback, TextTimingCountsEveryCharacterOfACutSequence) {
  Japanese(false);
  CMessage* m = MakeTalking(4000, "");
  g_MessageVoice = nullptr;
  // x, U+FFFD for the cut sequence, y.
  m->SetLipSync(nullptr, "x\xE3y");
  ASSERT_EQ(m->syncSegments.size(), 2u);
  EXPECT_FLOAT_EQ(m->syncSegments[1].position, 3.0f);
}

TEST_F(Playback, LipSyncRecordsGiveRunStartsAndBoundedPauses) {
  Run("ENABLE_TEXT_SYNC = true");
  CMessage* m = MakeTalking(4000, "SELF.LENGTH_WAIT = 100");
  CLipSyncData data;
  data.records = {{0, 100, 0, "silB"},  {100, 200, 0, "a"},  {200, 300, 1, "i"}, {500, 900, 2, "sp"},
                  {900, 1000, 2, "u"},  {1000, 1100, 3, "e"}, {1300, 1400, 5, "silE"}};
  m->SetLipSync(&data, "");
  std::string got;
  for (const SSyncSegment& s : m->syncSegments)
    got += std::to_string(s.time) + "/" + std::to_string(static_cast<int>(s.position)) + "/" + s.label + " ";
  // The pause after "a i" comes no later than 100 ms per glyph after the
  // run began; the end after "u e" likewise.
  EXPECT_EQ(got, "0/0/silB 100/0/a 300/2/sp 900/2/u 1200/5/silE ");
  EXPECT_EQ(m->glyphCounter, 0);
}

}  // namespace
