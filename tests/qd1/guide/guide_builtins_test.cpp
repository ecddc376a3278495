// The script built-ins that set the guide bar's switches, run by the real
// interpreter from an assembled script: "SetGuide" (right, left, up and
// down with the room set's guide option), "MoveIcon" with its result,
// "Menu", "ButtonIcon" and "ModeButtonRename" (renaming the screen toggle).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorvane/epu.h"
#include "fsb/fsb_assembler.h"
#include "game/game/director.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "dorvane/builtins.h"
#include "game/game/room_set.h"
#include "game/game/state_links.h"
#include "game/guide/guide.h"
#include "game/render/palette.h"
#include "qd1/gamestate/state_rig.h"
#include "qd1/src/framework/archive/Archive.h"
#include "support/archive/archive_fixture.h"

namespace {

std::vector<std::string> g_errors;
std::int32_t NoFrame(std::int32_t) { return 0; }

class GuideBuiltinsTest : public qdtest::StateTest {
 protected:
  void SetUp() override {
    LoadStrings(DefaultNames());
    MakeFlags();
    g_pMeta = IMeta::Create();
    g_pPalette = IPalette::Create();
    g_pRoomSet1 = IRoomSet::Create();
    g_GameFrameHook = &NoFrame;
    ASSERT_NE(IRuredGame::Create(), nullptr);
    g_pRuredGame->Initialize();
    ASSERT_NE(IGuide::Create(), nullptr);
    g_errors.clear();
  }
  void TearDown() override {
    if (g_pEPU) TaggedHeapDestroy(g_pEPU, "EPU");
    ArchiveClose();
    IGuide::Destroy(g_pGuide);
    IRuredGame::Destroy(g_pRuredGame);
    IRoomSet::Destroy(g_pRoomSet1);
    IPalette::Destroy(g_pPalette);
    IMeta::Destroy(g_pMeta);
    g_GameFrameHook = nullptr;
    StateTest::TearDown();
  }
  void Run(const std::string& body) {
    const std::string source = "label ~START.MapIn\n  frame\n" + body + "  ret\n";
    ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive(
                                "guide_builtins", {{"scr/START.fsb", fsbtool::AssembleScript(source, "~START")}},
                                Qd1ArchiveOptions())
                                .c_str()));
    EpuLinks links = GameStateEpuLinks();
    links.builtins = MemberDispatcher();
    g_pEPU = IEPU::Create(links);
    ASSERT_NE(g_pEPU, nullptr);
    static_cast<EPU*>(g_pEPU)->SetErrorHook([](const char* text, const char*, int) { g_errors.push_back(text); });
    g_pEPU->LoadScriptByName("~START");
    static_cast<CMeta*>(g_pMeta)->SetPlace("~START");
    g_pMeta->RunPlaceEntry(&NoFrame);
  }
  static CGuide& Guide() { return *static_cast<CGuide*>(g_pGuide); }
};

TEST_F(GuideBuiltinsTest, SetGuideSetsTheArrowsAndTheRoomOption) {
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System SetGuide, 1.0, 0.0, 1.0\n  pop\n"));
  EXPECT_TRUE(g_errors.empty()) << g_errors.front();
  EXPECT_EQ(Guide().room[3].flag, 1) << "right";
  EXPECT_EQ(Guide().room[2].flag, 0) << "left";
  EXPECT_EQ(Guide().room[1].flag, 1) << "up";
  EXPECT_EQ(Guide().room[0].flag, 1) << "down";
  EXPECT_EQ(g_pRoomSet1->GetGuideOption(), 1);
}

TEST_F(GuideBuiltinsTest, SetGuideWantsThreeArguments) {
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System SetGuide, 1.0, 1.0\n  pop\n"));
  EXPECT_FALSE(g_errors.empty());
  EXPECT_EQ(Guide().room[3].flag, 0);
}

TEST_F(GuideBuiltinsTest, MoveIconMenuAndButtonIcon) {
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System MoveIcon, 100.0, 50.0, 2.0\n  pop\n"
                              "  call ?System Menu, 1.0\n  pop\n"
                              "  call ?System ButtonIcon, 0.0\n  pop\n"));
  EXPECT_TRUE(g_errors.empty()) << g_errors.front();
  EXPECT_EQ(Guide().moveIconShown, 1);
  EXPECT_EQ(Guide().moveIconX, 86);
  EXPECT_EQ(Guide().moveIconIndex, 2);
  auto* meta = static_cast<CMeta*>(g_pMeta);
  EXPECT_EQ(meta->run[kRunGuide], 1);
  EXPECT_EQ(meta->run[kRunGuideSwitch], 0);
}

TEST_F(GuideBuiltinsTest, ModeButtonRenameRenamesTheToggle) {
  g_pRuredGame->SetPlayMode(1, 0, 0, 1);
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System ModeButtonRename, 1.0\n  pop\n"));
  EXPECT_STREQ(Guide().NovelPart(kEntryToggle).name, "meriss_vision");
  EXPECT_EQ(Guide().NovelPart(kEntryToggle).iconShown, 0);
  g_pRuredGame->SetScriptByteB(0);
  g_pRuredGame->SetPlayMode(0, 0, 0, 1);
  Guide().UpdateToggleName();
  EXPECT_STREQ(Guide().NovelPart(kEntryToggle).name, "adv_screen");
  EXPECT_EQ(Guide().NovelPart(kEntryToggle).iconShown, 1);
}

}  // namespace
