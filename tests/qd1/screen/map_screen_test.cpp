// The map screen: the easing toward a stop (never past it), the stop a deck
// change lands on, the decks listed by their ownership flags and the
// buttons shown for them, and a deck change keeping the target x.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/input/pad.h"
#include "game/screen/map_screen.h"
#include "pad_script.h"
#include "qd1/gamestate/state_rig.h"

namespace {

using qdtest::ScriptPad;

qdtest::PadScript g_pad;

std::int32_t Hook(std::int32_t) {
  g_pad.Step();
  return 0;
}

const MapDeck& DeckNamed(const char* name) {
  for (int i = 0; i < kMapDecks; ++i)
    if (std::string(MapDecks()[i].name) == name) return MapDecks()[i];
  throw std::runtime_error(name);
}

TEST(MapScreenRulesTest, EasingStepsAreClampedAndNeverOvershoot) {
  struct Case {
    std::int32_t d, divisor, step;
  };
  for (const Case& c : {Case{0, 2, 0}, Case{10, 2, 10}, Case{100, 2, 64}, Case{-100, 2, -64}, Case{1000, 2, 500},
                        Case{1000, 4, 250}, Case{200, 4, 64}, Case{-40000, 2, -16384}, Case{40000, 4, 10000},
                        Case{-63, 4, -63}})
    EXPECT_EQ(MapEaseStep(c.d, c.divisor), c.step) << c.d << "/" << c.divisor;
  for (std::int32_t start : {-148224, -5000, -65, 1, 63, 64, 65, 99999, 148224}) {
    for (std::int32_t divisor : {2, 4}) {
      std::int32_t pos = 0, frames = 0;
      while (pos != start && frames < 1000) {
        const std::int32_t before = start - pos;
        pos += MapEaseStep(start - pos, divisor);
        ASSERT_LE(std::abs(start - pos), std::abs(before)) << start;
        ASSERT_TRUE((start - pos) == 0 || ((start - pos) > 0) == (before > 0)) << "overshoot from " << start;
        ++frames;
      }
      EXPECT_EQ(pos, start) << start;
    }
  }
}

TEST(MapScreenRulesTest, ADeckChangeKeepsTheTargetAndPicksTheStop) {
  struct Case {
    const char* deck;
    std::int32_t targetX, stop;
  };
  for (const Case& c : {Case{"deck_C", 0, 0}, Case{"deck_C", 135, 0}, Case{"deck_C", 380, 1}, Case{"deck_C", 500, 1},
                        Case{"deck_C", 579, 2}, Case{"deck_C", 700, 2}, Case{"deck_A", 0, 0}, Case{"deck_A", 135, 0},
                        Case{"deck_A", 579, 1}, Case{"deck_E", 203, 1}, Case{"deck_B", 134, 0}})
    EXPECT_EQ(MapStopFor(DeckNamed(c.deck), c.targetX), c.stop) << c.deck << " " << c.targetX;
  EXPECT_EQ(MapStopCount(DeckNamed("deck_B")), 4);
  EXPECT_EQ(MapStopCount(DeckNamed("deck_A")), 2);
}

class MapScreenTest : public qdtest::StateTest {
 protected:
  void SetUp() override {
    std::vector<std::string> names = DefaultNames();
    for (const char* n : {"$GET_MAP_A", "$GET_MAP_B", "$GET_MAP_C", "$GET_MAP_E", "$PASS_MAP_A21", "$PASS_MAP_C_02"})
      names.push_back(n);
    LoadStrings(names);
    MakeFlags();
    PadState = ScriptPad(0);
  }
  void TearDown() override {
    PadState = PadStateRecord{};
    GetPartDefaults() = PartDefaults{};
    StateTest::TearDown();
  }
};

TEST_F(MapScreenTest, OnlyDeckCStartsAtXZeroWithUpAndDownHidden) {
  g_pFlag->Set("$GET_MAP_C", 1);
  g_pFlag->Set("$PASS_MAP_C_02", 1);
  g_pad.frames.assign(5, ScriptPad(0));
  g_pad.frames.push_back(ScriptPad(kPadB));
  g_pad.frame = 0;
  auto* s = static_cast<CMapScreen*>(CMapScreen::Create());
  EXPECT_EQ(s->Main(&Hook, 0, 0, 0), 0);
  ASSERT_EQ(s->ListedCount(), 1);
  EXPECT_STREQ(s->Listed(0)->name, "deck_C");
  EXPECT_EQ(s->TargetX(), 0);
  EXPECT_EQ(s->PositionX(), 0);
  EXPECT_EQ(s->Button(2).enabled, 0) << "up";
  EXPECT_EQ(s->Button(3).enabled, 0) << "down";
  EXPECT_EQ(s->Button(0).enabled, 1) << "right: deck C has further stops";
  EXPECT_EQ(s->Button(1).enabled, 0) << "left: at stop 0";
  // Panels: the deck picture, then a room picture only where it was passed.
  EXPECT_STREQ(s->Panel(0, 0).name, "deck_C/deck_C");
  EXPECT_STREQ(s->Panel(0, 1).name, "") << "not passed: an empty panel";
  EXPECT_EQ(s->Panel(0, 1).enabled, 1) << "which still takes clicks";
  EXPECT_EQ(std::string(s->Panel(0, 5).name).rfind("deck_C/resource/", 0), 0u);
  EXPECT_EQ(s->Panel(0, 5).alpha, 128);
  EXPECT_EQ(s->Panel(0, 5).colour, 0xFF00FF00u) << "untinted rooms are green";
  EXPECT_EQ(g_pad.frame, 7) << "B leaves after the frame that follows it";
  CMapScreen::Destroy(s);
}

TEST_F(MapScreenTest, ScrollingThenChangingDeckKeepsTheTargetX) {
  g_pFlag->Set("$GET_MAP_B", 1);
  g_pFlag->Set("$GET_MAP_C", 1);
  g_pad.frames.assign(2, ScriptPad(0));
  for (std::uint32_t press : {kPadRight, kPadRight, kPadDown}) {
    g_pad.frames.push_back(ScriptPad(press, press));
    g_pad.frames.insert(g_pad.frames.end(), 40, ScriptPad(0));
  }
  g_pad.frames.push_back(ScriptPad(kPadB));
  g_pad.frame = 0;
  auto* s = static_cast<CMapScreen*>(CMapScreen::Create());
  EXPECT_EQ(s->Main(&Hook, 0, 0, 0), 0);
  ASSERT_EQ(s->ListedCount(), 2);
  EXPECT_EQ(s->Deck(), 1);
  EXPECT_EQ(s->TargetY(), 192);
  EXPECT_EQ(s->PositionY(), 192 * 256) << "the move has ended";
  EXPECT_EQ(s->TargetX(), 380) << "deck B's third stop, kept";
  EXPECT_EQ(s->Stop(), 1) << "deck C's stop at 380";
  EXPECT_EQ(s->BankDeck(0), 0);
  EXPECT_EQ(s->BankDeck(1), 1);
  EXPECT_EQ(s->Button(3).enabled, 0) << "down hidden on the last deck";
  EXPECT_EQ(s->Button(2).enabled, 1) << "up shown";
  CMapScreen::Destroy(s);
}

}  // namespace
