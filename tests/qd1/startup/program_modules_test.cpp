// The program's own module table over the sample data: creation in order,
// a teardown that leaves the pool as it was and every module gone, and the
// sample scripts' names all in the interned-string table.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "framework/system/log.h"
#include "framework/system/save_folder.h"
#include "game/game/director.h"
#include "game/game/global_string.h"
#include "game/game/modules.h"
#include "game/game/room_set.h"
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
