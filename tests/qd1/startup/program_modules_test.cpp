// The program's own module table over the sample data: creation in order,
// a teardown that leaves the pool as it was and every module gone, and the
// sample scripts' names all in the interned-string table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "framework/system/log.h"
#include "framework/system/save_folder.h"
#include "dorvane/epu.h"
#include "game/game/director.h"
#include "game/game/global_string.h"
#include "game/game/modules.h"
#include "game/game/required_links.h"
#include "game/game/room_set.h"
#include "game/game/search.h"
#include "game/game/state_links.h"
#include "game/game_links.h"
#include "game/save/save_slots.h"
#include "game/render/palette.h"
#include "qd1/render/render_fixture.h"
#include "qd1/src/framework/archive/Archive.h"
#include "ruz/tagged_heap.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"

namespace {

size_t UsedBlocks() {
  size_t used = 0;
  for (const TaggedHeapBlockInfo& b : TaggedHeapBlocks())
    if (b.used) ++used;
  return used;
}

class ProgramModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TaggedHeapStartUp();
    ASSERT_NO_FATAL_FAILURE(qdtest::OpenDisplay(qdtest::Backend::kOpenGL, 320, 180));
    ASSERT_TRUE(ArchiveOpen(QD1_SAMPLE_ARCHIVE));
    InstallModules();
  }
  void TearDown() override {
    ShutdownModules();
    ArchiveClose();
    qdtest::CloseDisplay();
  }
};

TEST_F(ProgramModulesTest, CreateThenTearDownLeavesNothing) {
  const size_t before = UsedBlocks();
  ASSERT_TRUE(CreateModules());
  for (int id = 0; id < kModuleCount; ++id) {
    const ModuleEntry& m = Module(static_cast<ModuleId>(id));
    if (m.exists && id <= kModuleDebug) {
      EXPECT_TRUE(m.exists()) << m.name;
    }
  }
  EXPECT_GT(UsedBlocks(), before);
  ShutdownModules();
  for (int id = 0; id < kModuleCount; ++id) {
    const ModuleEntry& m = Module(static_cast<ModuleId>(id));
    if (m.exists) {
      EXPECT_FALSE(m.exists()) << m.name;
    }
  }
  EXPECT_EQ(UsedBlocks(), before);
}

TEST_F(ProgramModulesTest, NoSampleScriptNameInternsAsZero) {
  ASSERT_TRUE(CreateModules());
  ASSERT_NE(g_pGlobalString, nullptr);
  std::set<std::string> names;
  const std::regex token("[$~][A-Za-z0-9_]+");
  for (const char* file : {"START.fsa", "Common.fsa"}) {
    std::ifstream in(std::string(QD1_SAMPLE_SCRIPTS) + "/" + file);
    ASSERT_TRUE(in.good()) << file;
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    for (auto it = std::sregex_iterator(s.begin(), s.end(), token); it != std::sregex_iterator(); ++it)
      names.insert(it->str());
  }
  ASSERT_GT(names.size(), 3u);
  for (const std::string& n : names) EXPECT_NE(g_pGlobalString->IdOf(n.c_str()), 0) << n;
}

// The program's own start-up installs every link its modules need from
// each other; each one left out is named (so the next link a change
// forgets fails here instead of leaving a flow dead in the game).
TEST_F(ProgramModulesTest, TheStartUpLeavesNoRequiredLinkEmpty) {
  ASSERT_TRUE(CreateModules());
  ASSERT_TRUE(Module(kModuleGame).create());
  EXPECT_EQ(MissingRequiredLinks(), std::vector<std::string>{});
  EXPECT_TRUE(CheckRequiredLinks());

  const DirectorLinks director = GetDirectorLinks();
  const RestoreSteps restore = GetRestoreSteps();
  const SearchLinks search = GetSearchLinks();
  const GameLinks game = GetGameLinks();
  struct Case {
    const char* name;
    void (*leaveOut)();
  } cases[] = {
      {"DirectorLinks::sceneReset", [] { GetDirectorLinks().sceneReset = nullptr; }},
      {"DirectorLinks::charactersShown", [] { GetDirectorLinks().charactersShown = nullptr; }},
      {"RestoreSteps::refreshRoomView", [] { GetRestoreSteps().refreshRoomView = nullptr; }},
      {"SearchLinks::normalReadMode", [] { GetSearchLinks().normalReadMode = nullptr; }},
      {"GameLinks::script", [] { GetGameLinks().script = nullptr; }},
  };
  for (const Case& c : cases) {
    c.leaveOut();
    EXPECT_EQ(MissingRequiredLinks(), std::vector<std::string>{c.name});
    EXPECT_FALSE(CheckRequiredLinks()) << c.name;
    GetDirectorLinks() = director;
    GetRestoreSteps() = restore;
    GetSearchLinks() = search;
    GetGameLinks() = game;
  }

  // An interpreter made with the game-state links only lacks the director's
  // reset (the way back to the title), the waits and the rest.
  IEPU* program = g_pEPU;
  g_pEPU = IEPU::Create(GameStateEpuLinks());
  ASSERT_NE(g_pEPU, nullptr);
  const std::vector<std::string> missing = MissingRequiredLinks();
  TaggedHeapDestroy(g_pEPU, "EPU");
  g_pEPU = program;
  for (const char* name : {"EpuLinks::director", "EpuLinks::busy", "EpuLinks::text", "EpuLinks::frameHook"})
    EXPECT_NE(std::find(missing.begin(), missing.end(), name), missing.end()) << name;
}

// The start-up itself stops with a failure status and names the link.
TEST_F(ProgramModulesTest, AStartWithALinkLeftOutStopsAndNamesIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GetDirectorLinks().roomViewReset = nullptr;
  EXPECT_EXIT(drq_Entry(), ::testing::ExitedWithCode(EXIT_FAILURE),
              "Start-up failed: required link DirectorLinks::roomViewReset is not installed");
}

}  // namespace

// The director's room links as the program installs them: leaving a room
// fades both screens to black, then sets the rooms' full view without a
// level step; the view refresh of the stage-clear channel flip puts that
// level on the screen again (before it the screen stayed black).
TEST_F(ProgramModulesTest, TheViewRefreshBringsAFullViewBackOnScreen) {
  ASSERT_TRUE(CreateModules());
  ASSERT_TRUE(g_pPalette && g_pRoomSet1 && g_pRoomSet2);
  const DirectorLinks& links = GetDirectorLinks();
  ASSERT_TRUE(links.roomFullView && links.roomViewRefresh);
  for (int screen : {8, 9})
    for (int i = 0; i < 8; ++i) g_pPalette->SetLevel(screen, i, 0);
  g_pRoomSet1->ResetColor();
  g_pRoomSet2->ResetColor();

  links.roomFullView();
  EXPECT_EQ(g_pRoomSet1->GetLevel(), 32);
  EXPECT_EQ(g_pRoomSet2->GetLevel(), 32);
  EXPECT_EQ(g_pPalette->GetLevel(8, 0), 0) << "the full view alone is no step";
  links.roomViewRefresh();
  // Full, or half where the room view keeps slots dim.
  for (int screen : {8, 9}) {
    EXPECT_EQ(g_pPalette->GetLevel(screen, 0), 32) << screen;
    for (int i = 1; i < 8; ++i) EXPECT_GE(g_pPalette->GetLevel(screen, i), 16) << screen << " " << i;
  }
}
