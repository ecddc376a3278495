// The title-side screens start from black: before their first frame the
// room sets they draw through have dropped the level left from before (the
// logo screen the second set, the title and the options the first), so a
// room set cannot bring an old picture back while a screen fades.
#include <gtest/gtest.h>

#include <vector>

#include "framework/input/pad.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/novel/debug.h"
#include "game/render/palette.h"
#include "game/save/save_slots.h"
#include "game/save/system_options.h"
#include "game/screen/logo_screen.h"
#include "game/screen/option_rules.h"
#include "game/screen/option_screen.h"
#include "game/screen/quit_screen.h"
#include "game/screen/start_screen.h"
#include "pad_script.h"
#include "ruz/tagged_heap.h"

namespace {

qdtest::PadScript g_pad;
int g_firstLevels[2] = {-1, -1};

std::int32_t Hook(std::int32_t) {
  if (g_pad.frame == 0) {
    g_firstLevels[0] = g_pRoomSet1->GetLevel();
    g_firstLevels[1] = g_pRoomSet2->GetLevel();
  }
  g_pad.Step();
  return 0;
}

struct StartCase {
  const char* name;
  IGameScreen* (*create)();
  void (*destroy)(IGameScreen*);
  std::uint32_t leaveWith;  // pressed after the screen's fades; 0: none needed
  int first, second;        // the room sets' levels at the first frame
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class ScreenStartTest : public ::testing::TestWithParam<StartCase> {
 protected:
  void SetUp() override {
    TaggedHeapStartUp();
    g_pPalette = IPalette::Create();
    g_pRoomSet1 = IRoomSet::Create();
    g_pRoomSet2 = IRoomSet::Create();
    ASSERT_TRUE(g_pPalette && g_pRoomSet1 && g_pRoomSet2);
    g_pRoomSet1->Reset(0);
    g_pRoomSet2->Reset(1);
    ResetSaveSlotsForTest();
    LiveOptions() = StoredOptions() = DefaultSystemOptions();
    g_GameFrameHook = &Hook;  // the fades' frames
  }
  void TearDown() override {
    PadState = PadStateRecord{};
    RememberedStartId() = 0;
    g_GameFrameHook = nullptr;
    IRoomSet::Destroy(g_pRoomSet2);
    IRoomSet::Destroy(g_pRoomSet1);
    IPalette::Destroy(g_pPalette);
  }
};

TEST_P(ScreenStartTest, RoomSetsAreBlackAtTheFirstFrame) {
  const StartCase& c = GetParam();
  // A lit picture from before: the screens fade it out first.
  for (int type : {8, 9})
    for (int i = 0; i < 8; ++i) g_pPalette->SetLevel(type, i, 32);
  g_pRoomSet1->SetLevel(32);
  g_pRoomSet2->SetLevel(32);
  g_pad.frames.assign(120, qdtest::ScriptPad(0));
  if (c.leaveWith) g_pad.frames.push_back(qdtest::ScriptPad(c.leaveWith, c.leaveWith));  // a press repeats at once
  g_pad.frame = 0;
  g_pad.cap = 2000;
  g_firstLevels[0] = g_firstLevels[1] = -1;
  IGameScreen* screen = c.create();
  ASSERT_NE(screen, nullptr);
  screen->Main(&Hook, 1, 0, 0);
  c.destroy(screen);
  EXPECT_EQ(g_firstLevels[0], c.first) << "first room set";
  EXPECT_EQ(g_firstLevels[1], c.second) << "second room set";
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenStartTest,
    ::testing::Values(StartCase{"Logo", &CLogoScreen::Create, &CLogoScreen::Destroy, 0, 32, 0},
                      StartCase{"Title", &CStartScreen::Create, &CStartScreen::Destroy, kPadA, 0, 32},
                      StartCase{"Options", &COptionScreen::Create, &COptionScreen::Destroy, kPadB, 0, 32}),
    [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

// The title starts in the normal read mode and leaves with both room sets
// heading for full; the quit screen lights the first room set under its
// question, and "Yes" leaves it so.
TEST_F(ScreenStartTest, TitleAndQuitLeaveTheirRoomSetsRising) {
  g_ReadMode = 2;
  g_pad.frames.assign(60, qdtest::ScriptPad(0));
  g_pad.frames.push_back(qdtest::ScriptPad(kPadA, kPadA));
  g_pad.frame = 0;
  g_pad.cap = 2000;
  IGameScreen* title = CStartScreen::Create();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->Main(&Hook, 1, 0, 0), 0);
  CStartScreen::Destroy(title);
  EXPECT_EQ(g_ReadMode, 0) << "auto and skip end at the title";
  EXPECT_EQ(static_cast<CRoomSet*>(g_pRoomSet1)->View().levelTarget, 32);
  EXPECT_EQ(static_cast<CRoomSet*>(g_pRoomSet2)->View().levelTarget, 32);

  g_pRoomSet1->ResetColor();
  g_pad.frames = {qdtest::ScriptPad(0), qdtest::ScriptPad(0, kPadUp), qdtest::ScriptPad(kPadA)};
  g_pad.frame = 0;
  IGameScreen* quit = CQuitScreen::Create();
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->Main(&Hook, 0, 0, 0), 0) << "Yes";
  CQuitScreen::Destroy(quit);
  EXPECT_EQ(static_cast<CRoomSet*>(g_pRoomSet1)->View().levelTarget, 32);
}

}  // namespace
