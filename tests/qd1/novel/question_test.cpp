// The choice menu on a real screen (SDL offscreen, Mesa) with scripted pad
// input, one entry of the script per frame.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/input/pad.h"
#include "game/game/meta.h"
#include "game/novel/question.h"
#include "game/save/save_cursor.h"
#include "screen_fixture.h"

namespace {

using wintest::Sjis;

class TableWorld final : public IChoiceWorld {
 public:
  SymbolId FindSymbol(const char* name) override {
    for (const auto& t : texts) {
      if (t.second.first == name) return t.first;
    }
    return kSymbolNone;
  }
  const char* ItemText(SymbolId s) override {
    auto it = texts.find(s);
    return it == texts.end() ? "" : it->second.second.c_str();
  }
  std::uint16_t LastLine() override { return line; }
  std::uint32_t TakenMask(std::uint16_t l) override { return ::TakenMask(memory, l); }
  void RecordChoice(std::uint16_t l, std::int32_t n) override { ::RecordChoice(memory, l, n); }
  bool AutoPlay() override { return false; }
  void OpenBacklog() override { ++backlogs; }
  void MenuShortcuts() override {}
  std::uint8_t AbortByte() override { return 0; }
  void Sound(const char* name) override { sounds.push_back(name); }

  std::map<SymbolId, std::pair<std::string, std::string>> texts;  // symbol -> (name, text)
  std::uint16_t line = 300;
  ChoiceMemory memory{};
  int backlogs = 0;
  std::vector<std::string> sounds;
};

// The pad state of each frame of a menu; the menu reads it before its first
// wait, so entry 0 is what it sees first.
std::vector<PadStateRecord> g_Script;
std::size_t g_Step = 0;
std::function<void()> g_OnFrame;

PadStateRecord Idle() {
  PadStateRecord p{};
  p.pressX = p.pressY = p.pointerX = p.pointerY = -1;
  return p;
}

void NextPad() {
  PadState = g_Step < g_Script.size() ? g_Script[g_Step] : Idle();
  ++g_Step;
}

std::int32_t ScriptFrame(std::int32_t) {
  if (g_OnFrame) g_OnFrame();
  NextPad();
  return 0;
}

PadStateRecord Repeat(std::uint32_t bits) {
  PadStateRecord p = Idle();
  p.repeat = bits;
  return p;
}
PadStateRecord Press(int x, int y) {
  PadStateRecord p = Idle();
  p.pressX = static_cast<std::int16_t>(x);
  p.pressY = static_cast<std::int16_t>(y);
  return p;
}
PadStateRecord Wheel(int y) {
  PadStateRecord p = Idle();
  p.wheelY = y;
  return p;
}

class QuestionTest : public qdtest::NovelScreenTest {
 protected:
  void SetUp() override {
    OpenScreen("question");
    world_.texts[1] = {"Q_1", Sjis("あい")};
    world_.texts[2] = {"Q_2", Sjis("かき")};
    world_.texts[3] = {"Q_3", Sjis("くけこ")};
    world_.texts[9] = {"Q_END", "\x81\x88"};
    g_Script.clear();
    g_Step = 0;
    g_OnFrame = nullptr;
  }
  void TearDown() override {
    g_OnFrame = nullptr;
    PadState = PadStateRecord{};
    NovelScreenTest::TearDown();
  }
  // Lists the three choices and ends the list; answers the chosen row.
  // `listing` is the pad state of the frame that lists the items.
  std::int32_t Play(CQuestion& q, std::vector<PadStateRecord> script, PadStateRecord listing = Idle()) {
    g_Script = std::move(script);
    g_Step = 0;
    PadState = listing;
    std::int32_t chosen = -1;
    for (const char* name : {"Q_1", "Q_2", "Q_3"}) EXPECT_FALSE(q.AddChoice(name, &ScriptFrame, &chosen));
    EXPECT_TRUE(q.AddChoice("Q_END", &ScriptFrame, &chosen));
    EXPECT_EQ(q.count, 0);
    return chosen;
  }
  int RowY(const CQuestion& q, int row) { return q.Layout().top + row * q.Layout().rowHeight + 10; }

  TableWorld world_;
};

TEST_F(QuestionTest, EmptyListsAnswerZeroAndTheEndMarkIsNeverListed) {
  CQuestion q(world_);
  EXPECT_EQ(q.RunMenu(&ScriptFrame), 0);
  std::int32_t chosen = -1;
  EXPECT_TRUE(q.AddChoice("Q_END", &ScriptFrame, &chosen));
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(world_.memory.count, 0);  // nothing was shown, nothing recorded
}

TEST_F(QuestionTest, AClickOnTheCurrentRowDecidesOnAnotherMoves) {
  CQuestion q(world_);
  std::vector<int> rows;
  g_OnFrame = [&] { rows.push_back(q.CurrentRow()); };
  // Layout of three rows of 43 around y = 250: top 186.
  const std::int32_t chosen = Play(q, {Press(480, 186 + 43 + 10), Idle(), Press(480, 186 + 43 + 10)});
  EXPECT_EQ(chosen, 1);
  // Frame 0 is the menu's first, before any input; after the first click
  // the cursor has only moved.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(rows[1], 1);
  EXPECT_EQ(world_.sounds, (std::vector<std::string>{":SE_SYS_CURSOR", "SE_SYS_DECISION"}));
}

// A held on the frame of the last item's listing does not decide: the menu
// shows a frame before it reads the pad.
TEST_F(QuestionTest, TheListingFramesInputIsNotTheMenusFirst) {
  CQuestion q(world_);
  EXPECT_EQ(Play(q, {Repeat(0x80), Repeat(0x1)}, Repeat(0x1)), 1);
}

TEST_F(QuestionTest, PadMovesAndUpOnTheFirstRowOrTheWheelOpensTheBacklog) {
  CQuestion q(world_);
  const std::int32_t chosen = Play(q, {Repeat(0x40), Wheel(1), Wheel(-1), Repeat(0x80), Repeat(0x20000),
                                       Repeat(0x80), Repeat(0x40), Repeat(0x1)});
  EXPECT_EQ(world_.backlogs, 2);  // up on row 0 and the wheel up; the wheel down does nothing
  EXPECT_EQ(chosen, 1);           // down, stick down, down (held at the last row), up
}

TEST_F(QuestionTest, TwoPlaysLeaveOnePairWithBothBitsAndTakenRowsInColourFive) {
  CQuestion first(world_);
  EXPECT_EQ(Play(first, {Repeat(0x1)}), 0);
  std::vector<unsigned char> pixels;
  int tw = 0;
  CQuestion second(world_);
  g_OnFrame = [&] {
    if (!pixels.empty()) return;
    CCanvas* c = static_cast<CText*>(second.Window())->canvas();
    ASSERT_NE(c, nullptr);
    tw = c->text.texture->allocatedWidth();
    pixels = qdtest::ReadTexture(c->text.texture->glName(), tw, c->text.texture->allocatedHeight());
  };
  EXPECT_EQ(Play(second, {Repeat(0x80), Repeat(0x80), Repeat(0x1)}), 2);
  ASSERT_EQ(world_.memory.count, 1);
  EXPECT_EQ(world_.memory.pairs[0].line, 300);
  EXPECT_EQ(world_.memory.pairs[0].mask, 0x5);
  // Row 0 (taken) and row 1 (not taken): the first glyph's colour differs.
  ASSERT_FALSE(pixels.empty());
  auto at = [&](int x, int y) { return &pixels[std::size_t(y * tw + x) * 4]; };
  const unsigned char* taken = at(25, 4 + 3);
  const unsigned char* plain = at(25, 43 + 4 + 3);
  ASSERT_GT(taken[3], 0);
  ASSERT_GT(plain[3], 0);
  EXPECT_FALSE(taken[0] == plain[0] && taken[1] == plain[1] && taken[2] == plain[2]);
}

TEST_F(QuestionTest, ASaveMadeInTheMenuReloadsWithTheSameTexts) {
  std::vector<std::uint8_t> image(kSaveImageBytes, 0);
  CQuestion q(world_);
  g_OnFrame = [&] {
    SaveCursorSet(image.data(), 0);
    q.Save();
    g_OnFrame = nullptr;
  };
  Play(q, {Idle(), Repeat(0x1)});
  CQuestion reloaded(world_);
  SaveCursorSet(image.data(), 0);
  reloaded.Load();
  ASSERT_EQ(reloaded.count, 3);
  EXPECT_EQ(reloaded.active, 1);
  EXPECT_EQ(world_.ItemText(static_cast<SymbolId>(reloaded.items[2])), Sjis("くけこ"));
}

}  // namespace
