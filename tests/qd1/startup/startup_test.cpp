// The start-up order and the teardown, with every factory replaced by one
// that takes a block of the pool (so a chosen factory can find it full).
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dorvane/builtins.h"
#include "dorvane/epu.h"
#include "fiber/fiber.h"
#include "framework/app/options.h"
#include "framework/system/log.h"
#include "framework/system/save_folder.h"
#include "fsb/fsb_assembler.h"
#include "game/game/modules.h"
#include "game/game/module_pointers.h"
#include "game/game/state_links.h"
#include "game/game_restart.h"
#include "game/save/save_slots.h"
#include "game/save/system_options.h"
#include "ruz/tagged_heap.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"

namespace {

void* g_blocks[kModuleCount] = {};
int g_failAt = -1;
int g_scans = 0;

template <int Id>
ModuleEntry FakeEntry() {
  ModuleEntry e;
  e.name = "CFake";
  e.create = [] {
    // The chosen module asks for more than the whole pool.
    g_blocks[Id] = TaggedHeapNew(Id == g_failAt ? size_t{kTaggedHeapUnits} * kTaggedHeapUnit : 64, "fake");
    return g_blocks[Id] != nullptr;
  };
  e.destroy = [] {
    if (g_blocks[Id]) TaggedHeapDelete(g_blocks[Id], "fake");
    g_blocks[Id] = nullptr;
  };
  e.exists = [] { return g_blocks[Id] != nullptr; };
  return e;
}

template <int... Ids>
void InstallFakes(std::integer_sequence<int, Ids...>) {
  ((Module(static_cast<ModuleId>(Ids)) = FakeEntry<Ids>()), ...);
}

size_t UsedBlocks() {
  size_t used = 0;
  for (const TaggedHeapBlockInfo& b : TaggedHeapBlocks())
    if (b.used) ++used;
  return used;
}

// The interpreter module over the game state with the given member table;
// g_epusMade counts the interpreters made.
IEpuBuiltins* g_epuBuiltins = nullptr;
int g_epusMade = 0;
ModuleEntry EpuModule(IEpuBuiltins* builtins) {
  g_epuBuiltins = builtins;
  g_epusMade = 0;
  return ModuleEntry{"EPU",
                     [] {
                       EpuLinks links = GameStateEpuLinks();
                       links.builtins = g_epuBuiltins;
                       g_pEPU = IEPU::Create(links);
                       g_epusMade += g_pEPU != nullptr;
                       return g_pEPU != nullptr;
                     },
                     [] {
                       if (g_pEPU) TaggedHeapDestroy(g_pEPU, "EPU");
                     },
                     [] { return g_pEPU != nullptr; }};
}

// Runs drq_Entry on a game fiber of its own, as the program does; true when
// it returned.
bool RunEntryOnGameFiber() {
  static void* mainFiber = nullptr;
  static bool returned = false;
  returned = false;
  mainFiber = ConvertThreadToFiber(nullptr);
  if (!mainFiber) return false;
  void* game = CreateFiber(
      256 * 1024,
      [](void*) {
        drq_Entry();
        returned = true;
        SwitchToFiber(mainFiber);
      },
      nullptr);
  if (game) {
    SwitchToFiber(game);
    DeleteFiber(game);
  }
  ConvertFiberToThread();
  return returned;
}

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TaggedHeapStartUp();
    docs_ = qdtest::MakeTempDir("startup_docs");
    env_.Set("XDG_DOCUMENTS_DIR", docs_);
    env_.Set("HOME", docs_);
    ASSERT_TRUE(SaveFolderInit());
    StartLogFile(true);
    InstallFakes(std::make_integer_sequence<int, kModuleCount>{});
    g_failAt = -1;
    g_scans = 0;
    StartUpSteps& steps = GetStartUpSteps();
    steps = StartUpSteps{};
    steps.initialise = [] { ++g_scans; };
  }
  void TearDown() override {
    ShutdownModules();
    GetStartUpSteps() = StartUpSteps{};
    g_failAt = -1;
    for (int id = 0; id < kModuleCount; ++id) Module(static_cast<ModuleId>(id)) = ModuleEntry{};
    StopLogFile();
    SaveFolderClear();
  }
  std::vector<std::string> LogLines() {
    std::ifstream in(LogFilePath());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("Start  ", 0) == 0 || line.rfind("Finish ", 0) == 0 || line.rfind("\t", 0) == 0)
        lines.push_back(line);
    return lines;
  }
  static std::vector<std::string> CreationLog() {
    std::vector<std::string> out;
    for (const char* step :
         {"IPalette::Create()", "IPad::Create()", "IMovie::Create()", "g_pSprite->Init()", "g_pSpriteSub->Init()",
          "ITextureManager::Create()", "IFileManager::Create()", "IRender::Create()", "IBG::Create()",
          "ISpriteH::Create()", "ISpriteManager::Create()", "IGlobalString::Create()",
          "g_pGlobalString->Initialize()", "IData::Create())", "IKanji::Create()", "ISoundManager::Create()",
          "ISound::Create()", "ITextPool::Create()", "IClick::Create()",
          "IMeta::Create() and Create Else Modules"}) {
      out.push_back(std::string("Start  ") + step);
      out.push_back(std::string("Finish ") + step);
    }
    return out;
  }

  qdtest::ScopedEnv env_;
  std::string docs_;
};

TEST_F(StartUpTest, TheLogFollowsTheCreationOrder) {
  ASSERT_TRUE(CreateModules());
  EXPECT_EQ(LogLines(), CreationLog());
  for (int id = 0; id <= kModuleDebug; ++id) EXPECT_NE(g_blocks[id], nullptr) << id;
  EXPECT_EQ(g_blocks[kModuleSearch], nullptr) << "the search is made in the initialisation phase";
}

TEST_F(StartUpTest, EntryRestartsWithTheTeardownAndTheSameCreation) {
  static int runs = 0;
  runs = 0;
  GetStartUpSteps().run = [] {
    if (++runs == 1) RestartGame();
  };
  drq_Entry();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(g_RestartAfterLoad, 1);
  g_RestartAfterLoad = 0;
  std::vector<std::string> once = CreationLog();
  once.push_back("Start  Initialize drq_Entry() Modules");
  once.push_back("Finish Initialize drq_Entry() Modules");
  once.push_back("Start  g_pRuredGame Create and Initialize");
  once.push_back("Finish g_pRuredGame Create and Initialize");
  once.push_back("Start  g_pRuredGame->Main()");
  std::vector<std::string> expected = once;
  expected.push_back("Start  ShutdownModules()");
  expected.push_back("Finish ShutdownModules()");
  expected.insert(expected.end(), once.begin(), once.end());
  expected.push_back("Finish g_pRuredGame->Main()");
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(StartUpTest, AChartRestartKeepsOnlyItsJumpByteAndNoLoadFlag) {
  static std::vector<std::vector<int>> seen;
  seen.clear();
  for (std::uint8_t& b : g_FlowChartBytes) b = 1;  // left from an earlier run of the process
  GetStartUpSteps().run = [] {
    seen.push_back({g_FlowChartBytes[0], g_FlowChartBytes[1], g_FlowChartBytes[2], g_RestartAfterLoad});
    if (seen.size() == 1) {
      g_FlowChartBytes[0] = g_FlowChartBytes[1] = g_FlowChartBytes[2] = 1;
      RestartFromChart();
    }
  };
  drq_Entry();
  EXPECT_EQ(seen, (std::vector<std::vector<int>>{{0, 0, 0, 0}, {1, 0, 0, 0}}))
      << "a start clears every byte; a chart restart keeps the jump byte";
  g_FlowChartBytes[0] = 0;
}

// Each start sets the character types for Shift-JIS text: a Shift-JIS
// locale, or "C" where the system has none, but never the UTF-8 one the
// process came with (its multibyte reading would split the text's pairs).
TEST_F(StartUpTest, EachStartSetsTheCharacterTypesForShiftJis) {
  static std::vector<std::string> seen;
  seen.clear();
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  GetStartUpSteps().run = [] {
    seen.push_back(std::setlocale(LC_CTYPE, nullptr));
    EXPECT_LE(MB_CUR_MAX, 2u) << seen.back();
    if (seen.size() == 1) {
      std::setlocale(LC_CTYPE, "C.UTF-8");
      RestartGame();
    }
  };
  drq_Entry();
  g_RestartAfterLoad = 0;
  std::setlocale(LC_CTYPE, before.c_str());
  ASSERT_EQ(seen.size(), 2u) << "a restart sets them again";
  for (const std::string& name : seen) EXPECT_TRUE(name == "C" || name.rfind("ja_JP", 0) == 0) << name;
}

TEST_F(StartUpTest, SlotTableScanRunsOncePerProcess) {
  ResetSaveSlotsForTest();
  GetStartUpSteps().initialise = [] { InitSlotTable(); };
  static int runs = 0;
  runs = 0;
  GetStartUpSteps().run = [] {
    if (++runs == 1) {
      SaveSlots().current = 17;  // a scan would reset it
      RestartGame();
    }
  };
  drq_Entry();
  EXPECT_EQ(GetCurrentSlot(), 17);
  g_RestartAfterLoad = 0;
}

TEST_F(StartUpTest, AFullPoolStopsStartUpAndTheTeardownFreesWhatExists) {
  const size_t before = UsedBlocks();
  for (int failAt : {kModuleSprite, kModuleRender, kModuleKanji4, kModuleFlag, kModuleDebug}) {
    g_failAt = failAt;
    EXPECT_FALSE(CreateModules()) << failAt;
    for (int id = 0; id < kModuleCount; ++id) EXPECT_EQ(g_blocks[id] != nullptr, id < failAt) << failAt << " " << id;
    ShutdownModules();
    for (int id = 0; id < kModuleCount; ++id) EXPECT_EQ(g_blocks[id], nullptr);
    EXPECT_EQ(UsedBlocks(), before) << "the pool is as empty as before";
  }
}

// A load as the game fiber meets it: a built-in called by a running script
// reads a slot and restarts; the throw leaves the interpreter's frames and
// drq_Entry, on the same fiber, tears down (the interpreter with it) and
// builds again.  Run under the address sanitizer by the sanitized build.
TEST_F(StartUpTest, ARestartThrownInsideAScriptCallOnTheGameFiberUnwinds) {
  struct RestartingBuiltins final : IEpuBuiltins {
    void Dispatch(const EpuCall&) override { RestartGame(); }
  };
  static RestartingBuiltins builtins;
  static int runs = 0;
  runs = 0;
  Module(kModuleEPU) = EpuModule(&builtins);
  GetStartUpSteps().run = [] {
    if (++runs > 1) return;
    const std::string script =
        fsbtool::AssembleScript("label ~S.main\n  frame\n  call ?Test Out, 1.0\n  pop\n  ret\n", "~S");
    ASSERT_TRUE(static_cast<EPU*>(g_pEPU)->LoadImageBytes(script.data(), script.size(), false));
    g_pEPU->Run("~S.main", 0, 0, nullptr);
    ADD_FAILURE() << "the restart came back";
  };

  EXPECT_TRUE(RunEntryOnGameFiber());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(g_epusMade, 2) << "the interpreter was made again after the teardown";
  EXPECT_NE(g_pEPU, nullptr);
  EXPECT_EQ(g_RestartAfterLoad, 1);
  g_RestartAfterLoad = 0;
  ShutdownModules();
  EXPECT_EQ(g_pEPU, nullptr);
}

// "SwitchLanguage" from a running script through the game's own member
// table: the game is built again from the restart point, the voice language
// keeps the switch and the text starts in English again; a language restart
// restores no saved game.
TEST_F(StartUpTest, SwitchLanguageRebuildsTheModulesFromTheRestartPoint) {
  static int runs = 0;
  static std::uint8_t textAtRun[2] = {};
  runs = 0;
  const SystemOptions saved = LiveOptions();
  LiveOptions().voiceLanguage = 1;
  Module(kModuleEPU) = EpuModule(MemberDispatcher());
  GetStartUpSteps().run = [] {
    textAtRun[runs] = g_TextLanguage;
    if (++runs > 1) return;
    const std::string script =
        fsbtool::AssembleScript("label ~S.main\n  frame\n  call ?System SwitchLanguage\n  pop\n  ret\n", "~S");
    ASSERT_TRUE(static_cast<EPU*>(g_pEPU)->LoadImageBytes(script.data(), script.size(), false));
    g_pEPU->Run("~S.main", 0, 0, nullptr);
    ADD_FAILURE() << "the restart came back";
  };
  EXPECT_TRUE(RunEntryOnGameFiber());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(g_epusMade, 2) << "the modules were built again";
  EXPECT_EQ(textAtRun[0], 0);
  EXPECT_EQ(textAtRun[1], 0) << "the start-up sets the text to English again";
  EXPECT_EQ(LiveOptions().voiceLanguage, 0) << "the switch to Japanese text set the voice language 0 and it stays";
  EXPECT_EQ(g_RestartAfterLoad, 0) << "no saved game to restore";
  const std::vector<std::string> lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Start  ShutdownModules()"), lines.end());
  LiveOptions() = saved;
}

}  // namespace
