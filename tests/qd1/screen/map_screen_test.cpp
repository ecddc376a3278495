// The map screen: the easing toward a stop (never past it), the stop a deck
// change lands on, the decks listed by their ownership flags and the
// buttons shown for them, a deck change keeping the target x, and on a real
// screen (SDL offscreen, Mesa) the clicked room's panel drawn red while the
// others stay green.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../bg/picture_screen.h"
#include "framework/archive/Archive.h"
#include "framework/input/pad.h"
#include "game/screen/map_screen.h"
#include "pad_script.h"
#include "picture/sprite_def.h"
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
    for (const char* n : {"$GET_MAP_A", "$GET_MAP_B", "$GET_MAP_C", "$GET_MAP_E", "$PASS_MAP_A21", "$PASS_MAP_B21",
                      "$PASS_MAP_C_02"})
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

// Deck C's first two rooms as white panels of 40 x 30 layout units side by
// side (their hit areas over them), and no deck picture: the screen's panels
// are drawn over black, alpha 128.
struct RoomPanel {
  int room, x, y;  // room index in deck C, the panel's place in its picture
};
constexpr RoomPanel kRoomPanels[] = {{0, 20, 10}, {1, 100, 10}};
constexpr int kPanelW = 40, kPanelH = 30;

std::vector<ArchiveWriterEntry> MapPictures() {
  std::vector<ArchiveWriterEntry> e = qdtest::ShaderEntries();
  for (const RoomPanel& r : kRoomPanels) {
    const std::string base =
        std::string("bg/minigame/Map/resource/deck_C/resource/") + DeckNamed("deck_C").rooms[r.room].japanese;
    e.push_back({base + ".png", picturetool::EncodePng(qdtest::SolidPicture(kPanelW, kPanelH, {255, 255, 255, 255}))});
    picturetool::SpriteDefinitionSource def{r.x, r.y, kPanelW, kPanelH, kPanelW, kPanelH};
    def.areas = {picturetool::RectangleArea("room", r.x, r.y, kPanelW, kPanelH)};
    e.push_back({base + ".dat", picturetool::WriteSpriteDefinition(def)});
  }
  return e;
}

// The window pixel of a room panel's centre (deck 0 at stop 0: the panels
// sit 60 layout units down).
int PanelX(const RoomPanel& r) { return (r.x + kPanelW / 2) * 544 / 192 + 117; }
int PanelY(const RoomPanel& r) { return (r.y + 60 + kPanelH / 2) * 544 / 192; }

CMapScreen* g_mapScreen = nullptr;
// The panels' pixels in the first frame with a room selected and in the
// first frame after it without one.
std::vector<qdtest::Pixel> g_whileSelected, g_after;

std::int32_t DrawingHook(std::int32_t) {
  g_pad.Step();
  if (!g_mapScreen) return 0;
  g_mapScreen->Draw();
  g_pRender->Draw();
  std::vector<qdtest::Pixel> seen;
  for (const RoomPanel& r : kRoomPanels) seen.push_back(qdtest::ReadPixel(PanelX(r), PanelY(r)));
  if (g_mapScreen->SelectedPanel() > 0 && g_whileSelected.empty()) g_whileSelected = seen;
  if (g_mapScreen->SelectedPanel() < 0 && !g_whileSelected.empty() && g_after.empty()) g_after = seen;
  return 0;
}

class MapScreenPixelTest : public MapScreenTest {
 protected:
  void SetUp() override {
    MapScreenTest::SetUp();
    qdtest::OpenArchive("map_screen", MapPictures());
    qdtest::OpenPictureModules();
    ASSERT_TRUE(g_pTextureManager && g_pRender && g_pFileManager);
    g_whileSelected.clear();
    g_after.clear();
  }
  void TearDown() override {
    g_mapScreen = nullptr;
    qdtest::ClosePictureScreen();
    ArchiveClose();
    MapScreenTest::TearDown();
  }
};

// A click on the first room tints its panel red (half transparent over
// black) while the other stays green; leaving the room's view clears the
// tint again.
TEST_F(MapScreenPixelTest, TheClickedRoomIsRedAndTheOthersGreen) {
  for (const char* f : {"$GET_MAP_C", "$PASS_MAP_A21", "$PASS_MAP_B21"}) g_pFlag->Set(f, 1);
  PadStateRecord click = ScriptPad(0);
  click.pressX = click.pointerX = static_cast<std::int16_t>(PanelX(kRoomPanels[0]));
  click.pressY = click.pointerY = static_cast<std::int16_t>(PanelY(kRoomPanels[0]));
  g_pad.frames.assign(5, ScriptPad(0));
  g_pad.frames.push_back(click);
  g_pad.frames.insert(g_pad.frames.end(), 40, ScriptPad(0));
  g_pad.frames.push_back(ScriptPad(kPadA));  // ends the room's view
  g_pad.frames.insert(g_pad.frames.end(), 5, ScriptPad(0));
  g_pad.frames.push_back(ScriptPad(kPadB));
  g_pad.frame = 0;
  g_mapScreen = static_cast<CMapScreen*>(CMapScreen::Create());
  ASSERT_NE(g_mapScreen, nullptr);
  EXPECT_EQ(g_mapScreen->Main(&DrawingHook, 0, 0, 0), 0);
  EXPECT_EQ(g_mapScreen->SelectedPanel(), -1);
  CMapScreen::Destroy(g_mapScreen);
  g_mapScreen = nullptr;
  const qdtest::Pixel red{128, 0, 0, 255}, green{0, 128, 0, 255};
  ASSERT_EQ(g_whileSelected.size(), 2u) << "no room was selected";
  EXPECT_TRUE(qdtest::Near(g_whileSelected[0], red, 3)) << "the clicked room " << g_whileSelected[0];
  EXPECT_TRUE(qdtest::Near(g_whileSelected[1], green, 3)) << "the other room " << g_whileSelected[1];
  ASSERT_EQ(g_after.size(), 2u);
  EXPECT_TRUE(qdtest::Near(g_after[0], green, 3)) << "after the room's view " << g_after[0];
  EXPECT_TRUE(qdtest::Near(g_after[1], green, 3)) << g_after[1];
}

}  // namespace
