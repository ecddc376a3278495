// The script built-ins that set the guide bar's switches, run by the real
// interpreter from an assembled script: "SetGuide" (right, left, up and
// down with the room set's guide option), "MoveIcon" with its result,
// "Menu", "ButtonIcon" and "ModeButtonRename" (renaming the screen toggle).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game/room_set.h"
#include "game/guide/guide.h"
#include "qd1/gamestate/script_rig.h"

namespace {

// This is the rig's one shared list. StartDirector empties it at the end, so a test sees only the
// errors of its own script.
std::vector<std::string>& g_errors = qdtest::ScriptErrors();

class GuideBuiltinsTest : public qdtest::DirectorScriptTest {
 protected:
  // The base SetUp is not called, so the strings are loaded here. The room set is made in the
  // callback, which runs after the place data and palette and before the director; the guide comes
  // last, once all of these exist.
  void SetUp() override {
    LoadStrings(DefaultNames());
    MakeFlags();
    ASSERT_NO_FATAL_FAILURE(StartDirector(&qdtest::NoScriptFrame, [] { g_pRoomSet1 = IRoomSet::Create(); }));
    ASSERT_NE(IGuide::Create(), nullptr);
  }
  // The interpreter and archive go first, then the guide and the room set, while the director
  // still stands; the base takes that down afterwards.
  void TearDown() override {
    if (g_pEPU) TaggedHeapDestroy(g_pEPU, "EPU");
    ArchiveClose();
    IGuide::Destroy(g_pGuide);
    IRoomSet::Destroy(g_pRoomSet1);
    DirectorScriptTest::TearDown();
  }
  // The body becomes the place entry of a START script and is run before this returns, so results
  // can be read at once. A body has to end its lines itself, because the closing ret is appended
  // directly.
  void Run(const std::string& body) { RunStart("guide_builtins", body); }
  static CGuide& Guide() { return *static_cast<CGuide*>(g_pGuide); }
};

TEST_F(GuideBuiltinsTest, SetGuideSetsTheArrowsAndTheRoomOption) {
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System SetGuide, 1.0, 0.0, 1.0\n  pop\n"));
  // The streamed text is evaluated only when the check fails, that is when the list has an entry,
  // so front is never called on an empty list.
  EXPECT_TRUE(g_errors.empty()) << g_errors.front();
  EXPECT_EQ(Guide().room[3].flag, 1) << "right";
  EXPECT_EQ(Guide().room[2].flag, 0) << "left";
  // The third argument drives up, down and the room set's option together.
  EXPECT_EQ(Guide().room[1].flag, 1) << "up";
  EXPECT_EQ(Guide().room[0].flag, 1) << "down";
  EXPECT_EQ(g_pRoomSet1->GetGuideOption(), 1);
}

TEST_F(GuideBuiltinsTest, SetGuideWantsThreeArguments) {
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System SetGuide, 1.0, 1.0\n  pop\n"));
  EXPECT_FALSE(g_errors.empty());
  // The first argument was 1.0, yet the right arrow is still 0: a wrong argument count is reported
  // without applying the arguments that did arrive.
  EXPECT_EQ(Guide().room[3].flag, 0);
}

TEST_F(GuideBuiltinsTest, MoveIconMenuAndButtonIcon) {
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System MoveIcon, 100.0, 50.0, 2.0\n  pop\n"
                              "  call ?System Menu, 1.0\n  pop\n"
                              "  call ?System ButtonIcon, 0.0\n  pop\n"));
  EXPECT_TRUE(g_errors.empty()) << g_errors.front();
  EXPECT_EQ(Guide().moveIconShown, 1);
  // The stored x is the icon's left edge, not the script's position: for index 2 it lies 14 to the
  // left, 100 - 14 = 86.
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
  // The toggle is brought up to date by an explicit call, as no frame runs here. With the script
  // byte at 0 and the first play mode value at 0 it gets its usual name and its icon back.
  Guide().UpdateToggleName();
  EXPECT_STREQ(Guide().NovelPart(kEntryToggle).name, "adv_screen");
  EXPECT_EQ(Guide().NovelPart(kEntryToggle).iconShown, 1);
}

}  // namespace
