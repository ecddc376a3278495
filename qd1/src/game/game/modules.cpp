#include "game/game/modules.h"

#include <cstdio>
#include <cstdlib>

#include "framework/app/options.h"
#include "framework/system/log.h"
#include "game/game_restart.h"

char g_TextOpen[64] = {};
char g_TextClose[64] = {};

namespace {

ModuleEntry g_modules[kModuleCount];

// One logged step of the creation: the modules first..last, then `after`.
struct CreateStep {
  const char* log;  // null: no log lines
  int first;
  int last;  // -1: no module
  void (*after)();
};

void InitSpritePool();
void InitSpriteSubPool();
void LoadGlobalStrings();

// What the hooks of the table call (filled by InstallModules).
struct StepHooks {
  void (*initSprite)() = nullptr;
  void (*initSpriteSub)() = nullptr;
  void (*loadGlobalStrings)() = nullptr;
};
StepHooks g_hooks;

void InitSpritePool() {
  if (g_hooks.initSprite) g_hooks.initSprite();
}
void InitSpriteSubPool() {
  if (g_hooks.initSpriteSub) g_hooks.initSpriteSub();
}
void LoadGlobalStrings() {
  if (g_hooks.loadGlobalStrings) g_hooks.loadGlobalStrings();
}

const CreateStep kCreateSteps[] = {
    {nullptr, kModuleSprite, kModuleSpriteSub, nullptr},
    {"IPalette::Create()", kModulePalette, kModulePalette, nullptr},
    {"IPad::Create()", kModulePad, kModulePad, nullptr},
    {"IMovie::Create()", kModuleMovie, kModuleMovie, nullptr},
    {"g_pSprite->Init()", 0, -1, InitSpritePool},
    {"g_pSpriteSub->Init()", 0, -1, InitSpriteSubPool},
    {"ITextureManager::Create()", kModuleTextureManager, kModuleTextureManager, nullptr},
    {"IFileManager::Create()", kModuleFileManager, kModuleFileManager, nullptr},
    {"IRender::Create()", kModuleRender, kModuleRender, nullptr},
    {"IBG::Create()", kModuleBG, kModuleBG, nullptr},
    {"ISpriteH::Create()", kModuleSpriteH, kModuleSpriteH, nullptr},
    {"ISpriteManager::Create()", kModuleSpriteManager1, kModuleSpriteManager2, nullptr},
    {"IGlobalString::Create()", kModuleGlobalString, kModuleGlobalString, nullptr},
    {"g_pGlobalString->Initialize()", 0, -1, LoadGlobalStrings},
    {"IData::Create())", kModuleData, kModuleData, nullptr},
    {"IKanji::Create()", kModuleKanji1, kModuleKanji7, nullptr},
    {"ISoundManager::Create()", kModuleSoundManager, kModuleSoundManager, nullptr},
    {"ISound::Create()", kModuleSound, kModuleSound, nullptr},
    {"ITextPool::Create()", kModuleTextPool, kModuleTextPool, nullptr},
    {"IClick::Create()", kModuleClick, kModuleClick, nullptr},
    {"IMeta::Create() and Create Else Modules", kModuleMeta, kModuleDebug, nullptr},
};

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
static_assert(sizeof kTeardownOrder / sizeof kTeardownOrder[0] == kModuleCount, "every module is torn down");

// Creates one module; false when its factory failed.
bool CreateOne(int id) {
  const ModuleEntry& m = g_modules[id];
  if (!m.create) return true;
  if (m.create()) return true;
  LogFile("\tCould not create %s: the pool has no room\n", m.name);
  LogPrint("Start-up failed: %s could not be created (the pool has no room).\n", m.name);
  return false;
}

StartUpSteps g_steps;

}  // namespace

ModuleEntry& Module(ModuleId id) { return g_modules[id]; }

StartUpSteps& GetStartUpSteps() { return g_steps; }

void SetStartUpHooks(void (*initSprite)(), void (*initSpriteSub)(), void (*loadGlobalStrings)()) {
  g_hooks.initSprite = initSprite;
  g_hooks.initSpriteSub = initSpriteSub;
  g_hooks.loadGlobalStrings = loadGlobalStrings;
}

bool CreateModules() {
  for (const CreateStep& s : kCreateSteps) {
    if (s.log) LogFile("Start  %s\n", s.log);
    for (int id = s.first; id <= s.last; ++id)
      if (!CreateOne(id)) return false;
    if (s.after) s.after();
    if (s.log) LogFile("Finish %s\n", s.log);
  }
  return true;
}

void ShutdownModules() {
  if (g_steps.beforeTeardown) g_steps.beforeTeardown();
  for (ModuleId id : kTeardownOrder)
    if (g_modules[id].destroy) g_modules[id].destroy();
}

std::int32_t DrawFrame(std::int32_t argument) {
  if (g_steps.drawFrame) {
    g_steps.drawFrame();
    return 0;
  }
  return WaitFrame(nullptr, argument);
}

void drq_Entry() {
  for (bool restarted = false;; restarted = true) {
    try {
      if (restarted) ShutdownModules();
      g_TextLanguage = 0;
      for (std::uint8_t& b : g_FlowChartBytes) b = 0;
      if (g_steps.clearSpare) g_steps.clearSpare();
      g_GameFrameHook = &DrawFrame;
      if (!CreateModules()) {
        ShutdownModules();
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
      }
      LogFile("Start  Initialize drq_Entry() Modules\n");
      if (g_steps.initialise) g_steps.initialise();
      LogFile("Finish Initialize drq_Entry() Modules\n");
      LogFile("Start  g_pRuredGame Create and Initialize\n");
      if (g_modules[kModuleGame].create && !CreateOne(kModuleGame)) {
        ShutdownModules();
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
      }
      LogFile("Finish g_pRuredGame Create and Initialize\n");
      LogFile("Start  g_pRuredGame->Main()\n");
      if (g_steps.run) g_steps.run();
      LogFile("Finish g_pRuredGame->Main()\n");
      return;
    } catch (const GameRestart&) {
      LogFile("Restart\n");
    }
  }
}
