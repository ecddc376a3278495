/*
 * Builds, runs and rebuilds the whole game from one table of module entries. drq_Entry is a loop:
 * CreateModules walks kCreateSteps in order, the callbacks in g_steps initialise and run the game,
 * and a GameRestart thrown from inside leads back to the top, where ShutdownModules destroys the
 * modules before the next pass makes them again. The table, the creation hooks and g_steps must be
 * filled before the first pass; nothing here clears them, so a restart uses the same ones.
 */
#include "game/game/modules.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "framework/app/options.h"
#include "framework/system/log.h"
#include "game/game_restart.h"

namespace {

ModuleEntry g_modules[kModuleCount];

// The steps of the creation that are not factories.
enum StepHook { kNoHook = -1, kInitSprite, kInitSpriteSub, kLoadGlobalStrings, kStepHooks };
void (*g_hooks[kStepHooks])() = {};

// One logged step of the creation: the modules first..last, then a hook.
struct CreateStep {
  const char* log;  // null: no log lines
  int first;
  // The range is inclusive, so first 0 with last -1 runs the creation loop zero times and leaves
  // just the hook.
  int last;  // -1: no module
  StepHook hook;
};

// Ranges run over ModuleId values, so MODULE_IDS order decides what a step makes: kModuleKanji1 to
// kModuleKanji7 is seven modules under one log pair, kModuleMeta to kModuleDebug fifteen. An id
// inserted inside a range joins that step. kModuleSearch and kModuleGame lie past the last range
// and are made later, in the initialise step and in drq_Entry.
const CreateStep kCreateSteps[] = {
    {nullptr, kModuleSprite, kModuleSpriteSub, kNoHook},
    {"IPalette::Create()", kModulePalette, kModulePalette, kNoHook},
    {"IPad::Create()", kModulePad, kModulePad, kNoHook},
    {"IMovie::Create()", kModuleMovie, kModuleMovie, kNoHook},
    {"g_pSprite->Init()", 0, -1, kInitSprite},
    {"g_pSpriteSub->Init()", 0, -1, kInitSpriteSub},
    {"ITextureManager::Create()", kModuleTextureManager, kModuleTextureManager, kNoHook},
    {"IFileManager::Create()", kModuleFileManager, kModuleFileManager, kNoHook},
    {"IRender::Create()", kModuleRender, kModuleRender, kNoHook},
    {"IBG::Create()", kModuleBG, kModuleBG, kNoHook},
    {"ISpriteH::Create()", kModuleSpriteH, kModuleSpriteH, kNoHook},
    {"ISpriteManager::Create()", kModuleSpriteManager1, kModuleSpriteManager2, kNoHook},
    {"IGlobalString::Create()", kModuleGlobalString, kModuleGlobalString, kNoHook},
    {"g_pGlobalString->Initialize()", 0, -1, kLoadGlobalStrings},
    {"IData::Create())", kModuleData, kModuleData, kNoHook},
    {"IKanji::Create()", kModuleKanji1, kModuleKanji7, kNoHook},
    {"ISoundManager::Create()", kModuleSoundManager, kModuleSoundManager, kNoHook},
    {"ISound::Create()", kModuleSound, kModuleSound, kNoHook},
    {"ITextPool::Create()", kModuleTextPool, kModuleTextPool, kNoHook},
    {"IClick::Create()", kModuleClick, kModuleClick, kNoHook},
    {"IMeta::Create() and Create Else Modules", kModuleMeta, kModuleDebug, kNoHook},
};

// This is not simply creation order reversed: the texture manager, for one, goes between the two
// sprite managers. Screens and other owner-made modules come first, while the modules created at
// start still exist.
const ModuleId kTeardownOrder[] = {
    kModuleEnding,        kModuleTimeline,       kModuleItemScreen,      kModuleMapScreen,
    kModuleFileScreen,    kModuleFlowScreen,     kModuleEscapeScreen,    kModuleSaveScreen,
    kModuleCalculatorScreen, kModuleTopViewScreen, kModuleLogoScreen,    kModuleStartScreen,
    kModuleOptionScreen,  kModulePreviewScreen,  kModuleQuitScreen,      kModuleDebugScreen,
    kModuleItemViewer,    kModuleRoomChara,      kModuleScene,           kModuleRoomSet1,
    kModuleRoomSet2,      kModuleBacklogView,    kModuleDebug,           kModuleAnime,
    kModuleNovelView,     kModuleQuestion,       kModuleGuide,           kModuleCarryItem,
    kModuleTotalChara,    kModuleDocumentsTable, kModuleTotalItem,       kModuleFlag,
    kModuleEPU,           kModuleMeta,           kModuleClick,           kModuleTextPool,
    kModuleSound,         kModuleSoundManager,   kModuleKanji1,          kModuleKanji2,
    kModuleKanji3,        kModuleKanji4,         kModuleKanji5,          kModuleKanji6,
    kModuleKanji7,        kModuleData,           kModuleGlobalString,    kModuleSpriteManager2,
    kModuleTextureManager, kModuleSpriteManager1, kModuleSpriteH,        kModuleBG,
    kModuleFileManager,   kModuleSearch,         kModuleGame,            kModuleMovie,
    kModuleRender,        kModulePad,            kModulePalette,         kModuleSprite,
    kModuleSpriteSub,
};
// This compares the counts, so a module added to MODULE_IDS must also be listed here, once.
static_assert(sizeof kTeardownOrder / sizeof kTeardownOrder[0] == kModuleCount, "every module is torn down");

// Creates one module; false when its factory failed.
bool CreateOne(int id) {
  const ModuleEntry& m = g_modules[id];
  if (m.create()) return true;
  LogFile("\tCould not create %s: the pool has no room\n", m.name);
  LogPrint("Start-up failed: %s could not be created (the pool has no room).\n", m.name);
  return false;
}

StartUpSteps g_steps;

}  // namespace

ModuleEntry& Module(ModuleId id) { return g_modules[id]; }

namespace {
struct ModuleDeclaration {
  const char* name;
  ModuleMaker maker;
};
// The table expands from the same list as the ModuleId enum, so an id indexes its own declaration.
#define MODULE_DECLARATION(id, name, maker) {name, maker},
const ModuleDeclaration kModuleDeclarations[kModuleCount] = {MODULE_IDS(MODULE_DECLARATION)};
#undef MODULE_DECLARATION
}  // namespace

const char* ModuleClass(ModuleId id) { return kModuleDeclarations[id].name; }
ModuleMaker ModuleMadeBy(ModuleId id) { return kModuleDeclarations[id].maker; }

std::vector<std::string> MissingModuleEntries() {
  std::vector<std::string> missing;
  for (int id = 0; id < kModuleCount; ++id) {
    const ModuleDeclaration& d = kModuleDeclarations[id];
    // Owner-made modules may leave create empty, as the CFlash entry does, so they are not
    // checked.
    if (d.maker != kMadeAtStart) continue;
    const ModuleEntry& m = g_modules[id];
    const std::string name = d.name;
    if (!m.create) missing.push_back(name + "::create");
    if (!m.destroy) missing.push_back(name + "::destroy");
    if (!m.exists) missing.push_back(name + "::exists");
  }
  return missing;
}

StartUpSteps& GetStartUpSteps() { return g_steps; }

void SetStartUpHooks(void (*initSprite)(), void (*initSpriteSub)(), void (*loadGlobalStrings)()) {
  g_hooks[kInitSprite] = initSprite;
  g_hooks[kInitSpriteSub] = initSpriteSub;
  g_hooks[kLoadGlobalStrings] = loadGlobalStrings;
}

bool CreateModules() {
  const std::vector<std::string> missing = MissingModuleEntries();
  // All the gaps are reported before giving up, so one run names every entry still to be
  // installed.
  for (const std::string& name : missing) {
    LogFile("Start-up failed: module entry %s is not installed\n", name.c_str());
    std::fprintf(stderr, "Start-up failed: module entry %s is not installed\n", name.c_str());
  }
  if (!missing.empty()) return false;
  for (const CreateStep& s : kCreateSteps) {
    if (s.log) LogFile("Start  %s\n", s.log);
    for (int id = s.first; id <= s.last; ++id)
      if (!CreateOne(id)) return false;
    // Hooks run after the step's modules and are skipped when null. The sprite hooks have steps of
    // their own because their Init comes after the palette, pad and movie are made.
    if (s.hook != kNoHook && g_hooks[s.hook]) g_hooks[s.hook]();
    if (s.log) LogFile("Finish %s\n", s.log);
  }
  return true;
}

void ShutdownModules() {
  LogFile("Start  ShutdownModules()\n");
  // This runs while the modules still exist, so the callback can use them to let go of what it
  // holds.
  if (g_steps.beforeTeardown) g_steps.beforeTeardown();
  // Destroyers run whether or not their module was made, since a failed start-up also comes here.
  // Each must therefore cope with a null pointer.
  for (ModuleId id : kTeardownOrder)
    if (g_modules[id].destroy) g_modules[id].destroy();
  LogFile("Finish ShutdownModules()\n");
}

std::int32_t DrawFrame(std::int32_t argument) {
  if (g_steps.drawFrame) {
    g_steps.drawFrame();
    return 0;
  }
  // Without a draw step the frame still has to be waited for, and this is the one path that uses
  // the argument.
  return WaitFrame(nullptr, argument);
}

const char* SetJapaneseCharacterTypes() {
  // Debian ships no Shift-JIS locale by default (glibc builds one only on
  // request, since the encoding is not ASCII-safe); the names it takes when
  // built come first.
  for (const char* name : {"ja_JP.SJIS", "ja_JP.sjis", "ja_JP.SHIFT_JIS", "ja_JP.shiftjis"}) {
    // setlocale answers null for a locale the system lacks, so the first installed name wins.
    // Setting LC_CTYPE alone leaves number formatting as it was.
    if (const char* set = std::setlocale(LC_CTYPE, name)) return set;
  }
  const char* set = std::setlocale(LC_CTYPE, "C");
  return set ? set : "C";
}

void drq_Entry() {
  for (bool restarted = false;; restarted = true) {
    try {
      // The teardown waits for the next pass instead of running in the catch block: by then the
      // stack of the interrupted run has unwound and the handler is finished.
      if (restarted) ShutdownModules();
      SetJapaneseCharacterTypes();
      g_TextLanguage = 0;
      // A restart at a chart node keeps its jump request for the title flow.
      const std::uint8_t jump = restarted ? g_FlowChartBytes[0] : 0;
      // The jump byte was copied out above because this loop wipes it too. After a restart, bytes
      // {1, 1, 5} become {1, 0, 0}; on the first pass all three end as 0.
      for (std::uint8_t& b : g_FlowChartBytes) b = 0;
      g_FlowChartBytes[0] = jump;
      // This must come before CreateModules, because the callback also chooses the pad glyphs that
      // the guide bar reads while it is made.
      if (g_steps.clearSpare) g_steps.clearSpare();
      g_GameFrameHook = &DrawFrame;
      if (!CreateModules()) {
        ShutdownModules();
        // _Exit neither flushes stdio nor runs exit handlers, so the failure messages are flushed
        // by hand.
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
      }
      LogFile("Start  Initialize drq_Entry() Modules\n");
      if (g_steps.initialise) g_steps.initialise();
      LogFile("Finish Initialize drq_Entry() Modules\n");
      LogFile("Start  g_pRuredGame Create and Initialize\n");
      // The director comes after the initialise step, so its own Initialize finds scripts, values
      // and fonts already loaded.
      if (g_modules[kModuleGame].create && !CreateOne(kModuleGame)) {
        ShutdownModules();
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
      }
      LogFile("Finish g_pRuredGame Create and Initialize\n");
      if (g_steps.checkLinks && !g_steps.checkLinks()) {
        ShutdownModules();
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
      }
      LogFile("Start  g_pRuredGame->Main()\n");
      if (g_steps.run) g_steps.run();
      LogFile("Finish g_pRuredGame->Main()\n");
      // This is reached only when the run step is empty or returns. RunGame loops for ever, so
      // with it installed the way out of the try is an exception.
      return;
    } catch (const GameRestart&) {
      LogFile("Restart\n");
    }
  }
}
