// "FlowScript" called from the title script: without a pending chart jump
// it answers 0 and changes nothing; with one it clears the request, puts
// the flags back to their snapshot, sets the kept play mode and calls the
// node's script at its label.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorvane/epu.h"
#include "fsb/fsb_assembler.h"
#include "game/game/director.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/state_links.h"
#include "dorvane/builtins.h"
#include "game/screen/chart_screens.h"
#include "qd1/gamestate/state_rig.h"
#include "qd1/src/framework/archive/Archive.h"
#include "support/archive/archive_fixture.h"

namespace flowscript {

std::int32_t NoChartFrame(std::int32_t) { return 0; }

class FlowScriptTest : public qdtest::StateTest {
 protected:
  void SetUp() override {
    std::vector<std::string> names = DefaultNames();
    for (const char* n : {"$ANSWER", "$SNAPPED", "$REACHED", "$USER_ID"}) names.push_back(n);
    LoadStrings(names);
    MakeFlags();
    g_pMeta = IMeta::Create();
    g_GameFrameHook = &NoChartFrame;
    ASSERT_NE(IRuredGame::Create(), nullptr);
    g_pRuredGame->Initialize();
    InstallChartScreens();
  }
  void TearDown() override {
    if (g_pEPU) TaggedHeapDestroy(g_pEPU, "EPU");
    ArchiveClose();
    IRuredGame::Destroy(g_pRuredGame);
    for (int t = 0; t < kScreenTypeCount; ++t) ScreenFactoryFor(t) = ScreenFactory{};
    IMeta::Destroy(g_pMeta);
    g_GameFrameHook = nullptr;
    for (std::uint8_t& b : g_FlowChartBytes) b = 0;
    g_FlowJump = FlowJumpRequest{};
    StateTest::TearDown();
  }
  // The title script stores FlowScript's answer in $ANSWER; the node's
  // script sets $REACHED at its label.
  void Run() {
    const std::string title =
        "label ~START.MapIn\n  frame\n  push $ANSWER\n  call ?System FlowScript\n  set\n  pop\n  ret\n";
    const std::string node = "label ~A01.NODE_START\n  frame\n  push $REACHED\n  push 1.0\n  set\n  pop\n  ret\n";
    ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive("flow_script",
                                                     {{"scr/START.fsb", fsbtool::AssembleScript(title, "~START")},
                                                      {"scr/A01.fsb", fsbtool::AssembleScript(node, "~A01")}},
                                                     Qd1ArchiveOptions())
                                .c_str()));
    EpuLinks links = GameStateEpuLinks();
    links.builtins = MemberDispatcher();
    g_pEPU = IEPU::Create(links);
    ASSERT_NE(g_pEPU, nullptr);
    g_pEPU->LoadScriptByName("~START");
    static_cast<CMeta*>(g_pMeta)->SetPlace("~START");
    g_pMeta->RunPlaceEntry(&NoChartFrame);
  }
};

TEST_F(FlowScriptTest, WithoutAPendingJumpAnswersZero) {
  g_pFlag->Set("$ANSWER", 5);
  ASSERT_NO_FATAL_FAILURE(Run());
  EXPECT_EQ(g_pFlag->Get("$ANSWER", 9), 0);
  EXPECT_EQ(g_pFlag->Get("$REACHED", 0), 0);
}

TEST_F(FlowScriptTest, TakesThePendingJump) {
  g_pFlag->Set("$SNAPPED", 3);
  g_pFlag->Snapshot();
  g_pFlag->Set("$SNAPPED", 0);
  g_FlowChartBytes[0] = 1;
  std::snprintf(g_FlowJump.script, sizeof g_FlowJump.script, "~A01");
  std::snprintf(g_FlowJump.label, sizeof g_FlowJump.label, "NODE_START");
  g_FlowJump.playMode = 1;
  ASSERT_NO_FATAL_FAILURE(Run());
  EXPECT_EQ(g_FlowChartBytes[0], 0) << "the request is taken once";
  // ($ANSWER is not checked here: once the requested call has run, the
  // call's result slot holds what the node's script left there.)
  EXPECT_EQ(g_pFlag->Get("$SNAPPED", 0), 3) << "the flags are back at their snapshot";
  EXPECT_EQ(g_pRuredGame->GetPlayMode(), 1);
  EXPECT_EQ(g_pFlag->Get("$REACHED", 0), 1) << "the node's script ran at its label";
}

}  // namespace flowscript
