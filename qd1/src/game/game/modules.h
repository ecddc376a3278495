// Module start-up and teardown.  drq_Entry builds the whole game on the game
// fiber: it creates every module through its factory into the tagged pool in
// one fixed order (each step logged as a "Start  ..." / "Finish ..." pair),
// initialises them and runs the game.  A restart (a saved game was read)
// throws GameRestart, which drq_Entry catches: it tears every module down
// and builds them again.
//
// Every module has an entry in one table: its factory and its destroyer.
// An entry whose factory is null belongs to a module not built yet; its
// pointer stays null and callers skip it.  Later modules fill their entries
// without touching the order here.
#pragma once

#include <cstdint>

#include "framework/fiber/frame_wait.h"
#include "game/game/module_pointers.h"

enum ModuleId : int {
  // Created by drq_Entry, in creation order.
  kModuleSprite,
  kModuleSpriteSub,
  kModulePalette,
  kModulePad,
  kModuleMovie,
  kModuleTextureManager,
  kModuleFileManager,
  kModuleRender,
  kModuleBG,
  kModuleSpriteH,
  kModuleSpriteManager1,
  kModuleSpriteManager2,
  kModuleGlobalString,
  kModuleData,
  kModuleKanji1,
  kModuleKanji2,
  kModuleKanji3,
  kModuleKanji4,
  kModuleKanji5,
  kModuleKanji6,
  kModuleKanji7,
  kModuleSoundManager,
  kModuleSound,
  kModuleTextPool,
  kModuleClick,
  kModuleMeta,
  kModuleEPU,
  kModuleFlag,
  kModuleTotalItem,
  kModuleTotalChara,
  kModuleCarryItem,
  kModuleGuide,
  kModuleQuestion,
  kModuleNovelView,
  kModuleAnime,
  kModuleScene,
  kModuleRoomSet1,
  kModuleRoomSet2,
  kModuleRoomChara,
  kModuleDebug,
  kModuleSearch,  // made in the initialisation phase
  kModuleGame,    // the director
  // Made and destroyed by their owners while shown; the teardown destroys
  // those that still exist.
  kModuleEnding,
  kModuleTimeline,
  kModuleItemScreen,
  kModuleMapScreen,
  kModuleFileScreen,
  kModuleFlowScreen,
  kModuleEscapeScreen,
  kModuleSaveScreen,
  kModuleCalculatorScreen,
  kModuleTopViewScreen,
  kModuleLogoScreen,
  kModuleStartScreen,
  kModuleOptionScreen,
  kModulePreviewScreen,
  kModuleQuitScreen,
  kModuleDebugScreen,
  kModuleItemViewer,
  kModuleBacklogView,
  kModuleDocumentsTable,
  kModuleCount
};

struct ModuleEntry {
  const char* name = "";              // the class, for messages
  bool (*create)() = nullptr;         // false when the pool had no room
  void (*destroy)() = nullptr;        // destroys the module when it exists
  bool (*exists)() = nullptr;         // whether its pointer is set
};

ModuleEntry& Module(ModuleId id);
// Fills the entries of every module this program has (done once, before
// the first start-up; tests may then replace entries).
void InstallModules();

// The steps between creation and the game's run, and the run itself; a null
// step is skipped.  The director's start-up and main loop go here.
struct StartUpSteps {
  void (*clearSpare)() = nullptr;      // clears the byte after the valid-save flag
  void (*initialise)() = nullptr;      // "Initialize drq_Entry() Modules"
  void (*run)() = nullptr;             // what runs once everything exists
  void (*beforeTeardown)() = nullptr;  // the director releases its channel sprites
  void (*drawFrame)() = nullptr;       // the render object's Draw
  // Once every module exists: false (after naming what is missing) stops
  // the start-up with a non-zero exit.
  bool (*checkLinks)() = nullptr;
};
// The steps of the creation that are not factories.
void SetStartUpHooks(void (*initSprite)(), void (*initSpriteSub)(), void (*loadGlobalStrings)());
StartUpSteps& GetStartUpSteps();

// Creates the modules of drq_Entry in order with their log lines; on a
// factory's failure logs and prints a message naming the module and answers
// false (what exists stays for the teardown).
bool CreateModules();
// Destroys every module that exists, in the teardown order; every pointer
// is null afterwards.  Safe with any set of modules.
void ShutdownModules();
// The game fiber's entry: builds, runs, and rebuilds after a restart.  A
// start-up failure ends the process with a non-zero code.
void drq_Entry();

// The frame hook: one call of the render object's Draw (a plain frame wait
// without it).
std::int32_t DrawFrame(std::int32_t argument);


// Modules without a global of their own elsewhere.
class IMovie;
class IKanji;
class ISoundManager;
extern IMovie* g_pMovie;
extern IKanji* g_pKanji[7];
extern ISoundManager* g_pSoundManager;
