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
#include <type_traits>
#include <utility>

#include "framework/system/log.h"
#include "framework/system/save_folder.h"
#include "dorvane/epu.h"
#include "framework/fiber/frame_services.h"
#include "framework/input/pad.h"
#include "game/chara/room_chara.h"
#include "game/game/director.h"
#include "game/render/frame_modules.h"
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

  // Every required field of every table, emptied in turn, is named alone
  // (a new field is checked without being listed anywhere).
  int fields = 0;
  const auto emptyEachField = [&fields](auto& table) {
    ForEachLink(table, [&](const char* field, LinkMark mark, auto& value) {
      if (mark != kLinkRequired) return;
      ++fields;
      const std::string name = std::string(LinkTableName(table)) + "::" + field;
      std::remove_reference_t<decltype(value)> kept{};
      std::swap(kept, value);
      EXPECT_EQ(MissingRequiredLinks(), std::vector<std::string>{name});
      EXPECT_FALSE(CheckRequiredLinks()) << name;
      std::swap(kept, value);
    });
  };
  // The interpreter keeps its links to itself; the test reaches in.
  emptyEachField(const_cast<EpuLinks&>(static_cast<EPU*>(g_pEPU)->Links()));
  emptyEachField(GetDirectorLinks());
  emptyEachField(GetRestoreSteps());
  emptyEachField(GetSearchLinks());
  emptyEachField(GetGameLinks());
  emptyEachField(GetFrameModules());
  emptyEachField(GetFrameServices());
  PadContext pad = GetPadContext();
  ForEachLink(pad, [&](const char* field, LinkMark mark, auto& value) {
    if (mark != kLinkRequired) return;
    auto kept = value;
    value = nullptr;
    SetPadContext(pad);
    EXPECT_EQ(MissingRequiredLinks(), std::vector<std::string>{std::string("PadContext::") + field});
    value = kept;
    SetPadContext(pad);
  });
  EXPECT_GT(fields, 0);
  EXPECT_EQ(MissingRequiredLinks(), std::vector<std::string>{});

  // A screen type the machine shows without its factory.
#define EMPTY_SCREEN(type, value, mark)                                                           \
  if (mark == kLinkRequired) {                                                                    \
    const ScreenFactory kept = ScreenFactoryFor(type);                                            \
    ScreenFactoryFor(type).create = nullptr;                                                      \
    EXPECT_EQ(MissingRequiredLinks(), std::vector<std::string>{"ScreenFactory " #type "::create"}); \
    ScreenFactoryFor(type) = kept;                                                                \
  }
  SCREEN_TYPES(EMPTY_SCREEN)
#undef EMPTY_SCREEN
  // The single hooks.
  {
    ITalkLinks* talk = g_pTalkLinks;
    g_pTalkLinks = nullptr;
    EXPECT_EQ(MissingRequiredLinks(), std::vector<std::string>{"g_pTalkLinks"});
    g_pTalkLinks = talk;
  }
  EXPECT_EQ(MissingRequiredLinks(), std::vector<std::string>{});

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

// A missing screen factory stops the start-up as well (before, the screen
// machine only logged "No screen of type %d" when a player asked for it).
TEST_F(ProgramModulesTest, AStartWithoutAScreenFactoryStopsAndNamesIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScreenFactoryFor(kTypeTopView) = ScreenFactory{};
  EXPECT_EXIT(drq_Entry(), ::testing::ExitedWithCode(EXIT_FAILURE),
              "Start-up failed: required link ScreenFactory kTypeTopView::create is not installed");
}

// Each part of each module entry drq_Entry makes, left empty, stops the
// start-up before anything is made (a null factory used to count as made).
TEST_F(ProgramModulesTest, EveryPartOfTheModuleTableIsRequired) {
  EXPECT_EQ(MissingModuleEntries(), std::vector<std::string>{});
  const size_t before = UsedBlocks();
  int parts = 0;
  for (int id = 0; id < kModuleCount; ++id) {
    const ModuleId module = static_cast<ModuleId>(id);
    if (ModuleMadeBy(module) != kMadeAtStart) continue;
    const ModuleEntry kept = Module(module);
    ModuleEntry& entry = Module(module);
    const std::string name = ModuleClass(module);
    for (int part = 0; part < 3; ++part) {
      ++parts;
      const char* label = part == 0 ? "::create" : part == 1 ? "::destroy" : "::exists";
      if (part == 0) entry.create = nullptr;
      if (part == 1) entry.destroy = nullptr;
      if (part == 2) entry.exists = nullptr;
      EXPECT_EQ(MissingModuleEntries(), std::vector<std::string>{name + label});
      EXPECT_FALSE(CreateModules()) << name << label;
      EXPECT_EQ(UsedBlocks(), before) << "nothing was made: " << name << label;
      entry = kept;
    }
  }
  EXPECT_GT(parts, 0);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Module(kModuleScene).create = nullptr;
  EXPECT_EXIT(drq_Entry(), ::testing::ExitedWithCode(EXIT_FAILURE),
              "Start-up failed: module entry CScene::create is not installed");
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
