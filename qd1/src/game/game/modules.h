// Module start-up and teardown.  drq_Entry builds the whole game on the game
// fiber: it creates every module through its factory into the tagged pool in
// one fixed order (each step logged as a "Start  ..." / "Finish ..." pair),
// initialises them and runs the game.  A restart (a saved game was read)
// throws GameRestart, which drq_Entry catches: it tears every module down
// and builds them again.
//
// Every module has an entry in one table: its factory and its destroyer.
// A module drq_Entry makes must have its whole entry: one left empty stops
// the start-up, naming it, before anything is made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/fiber/frame_wait.h"
#include "game/game/module_pointers.h"

// Every module, in creation order: its id, its class (for messages) and
// whether drq_Entry makes it (kMadeAtStart: the entry's factory, destroyer
// and existence test are required) or its owner makes and destroys it while
// it is shown (kMadeByOwner: the teardown destroys those that still exist).
#define MODULE_IDS(X)                                        \
  X(kModuleSprite, "CSprite", kMadeAtStart)                  \
  X(kModuleSpriteSub, "CSpriteSub", kMadeAtStart)            \
  X(kModulePalette, "CPalette", kMadeAtStart)                \
  X(kModulePad, "CPad", kMadeAtStart)                        \
  X(kModuleMovie, "CMovie", kMadeAtStart)                    \
  X(kModuleTextureManager, "CTextureManager", kMadeAtStart)  \
  X(kModuleFileManager, "CFileManager", kMadeAtStart)        \
  X(kModuleRender, "CRender", kMadeAtStart)                  \
  X(kModuleBG, "CBG", kMadeAtStart)                          \
  X(kModuleSpriteH, "CSpriteH", kMadeAtStart)                \
  X(kModuleSpriteManager1, "CSpriteManager 1", kMadeAtStart) \
  X(kModuleSpriteManager2, "CSpriteManager 2", kMadeAtStart) \
  X(kModuleGlobalString, "CGlobalString", kMadeAtStart)      \
  X(kModuleData, "CData", kMadeAtStart)                      \
  X(kModuleKanji1, "CKanji 1", kMadeAtStart)                 \
  X(kModuleKanji2, "CKanji 2", kMadeAtStart)                 \
  X(kModuleKanji3, "CKanji 3", kMadeAtStart)                 \
  X(kModuleKanji4, "CKanji 4", kMadeAtStart)                 \
  X(kModuleKanji5, "CKanji 5", kMadeAtStart)                 \
  X(kModuleKanji6, "CKanji 6", kMadeAtStart)                 \
  X(kModuleKanji7, "CKanji 7", kMadeAtStart)                 \
  X(kModuleSoundManager, "CSoundManager", kMadeAtStart)      \
  X(kModuleSound, "CSound", kMadeAtStart)                    \
  X(kModuleTextPool, "CTextPool", kMadeAtStart)              \
  X(kModuleClick, "CClick", kMadeAtStart)                    \
  X(kModuleMeta, "CMeta", kMadeAtStart)                      \
  X(kModuleEPU, "EPU", kMadeAtStart)                         \
  X(kModuleFlag, "CFlag", kMadeAtStart)                      \
  X(kModuleTotalItem, "CTotalItem", kMadeAtStart)            \
  X(kModuleTotalChara, "CTotalChara", kMadeAtStart)          \
  X(kModuleCarryItem, "CCarryItem", kMadeAtStart)            \
  X(kModuleGuide, "CGuide", kMadeAtStart)                    \
  X(kModuleQuestion, "CQuestion", kMadeAtStart)              \
  X(kModuleNovelView, "CNovelView", kMadeAtStart)            \
  X(kModuleAnime, "CAnime", kMadeAtStart)                    \
  X(kModuleScene, "CScene", kMadeAtStart)                    \
  X(kModuleRoomSet1, "CRoomSet 1", kMadeAtStart)             \
  X(kModuleRoomSet2, "CRoomSet 2", kMadeAtStart)             \
  X(kModuleRoomChara, "CRoomChara", kMadeAtStart)            \
  X(kModuleDebug, "CDebug", kMadeAtStart)                    \
  /* Made in the initialisation phase. */                    \
  X(kModuleSearch, "CSearch", kMadeAtStart)                  \
  /* The director. */                                        \
  X(kModuleGame, "CGame", kMadeAtStart)                      \
  X(kModuleEnding, "CEnding", kMadeByOwner)                  \
  X(kModuleTimeline, "CFlash", kMadeByOwner)                 \
  X(kModuleItemScreen, "CItemScreen", kMadeByOwner)          \
  X(kModuleMapScreen, "CMapScreen", kMadeByOwner)            \
  X(kModuleFileScreen, "CFileScreen", kMadeByOwner)          \
  X(kModuleFlowScreen, "CFlowScreen", kMadeByOwner)          \
  X(kModuleEscapeScreen, "CEscapeScreen", kMadeByOwner)      \
  X(kModuleSaveScreen, "CSaveScreen", kMadeByOwner)          \
  X(kModuleCalculatorScreen, "CCalcScreen", kMadeByOwner)    \
  X(kModuleTopViewScreen, "CTopViewScreen", kMadeByOwner)    \
  X(kModuleLogoScreen, "CLogoScreen", kMadeByOwner)          \
  X(kModuleStartScreen, "CStartScreen", kMadeByOwner)        \
  X(kModuleOptionScreen, "COptionScreen", kMadeByOwner)      \
  X(kModulePreviewScreen, "CPreviewScreen", kMadeByOwner)    \
  X(kModuleQuitScreen, "CQuitScreen", kMadeByOwner)          \
  X(kModuleDebugScreen, "CDebugScreen", kMadeByOwner)        \
  X(kModuleItemViewer, "CItem3DView", kMadeByOwner)          \
  X(kModuleBacklogView, "CHistoryView", kMadeByOwner)        \
  X(kModuleDocumentsTable, "CTotalFileItem", kMadeByOwner)

enum ModuleMaker : int { kMadeAtStart, kMadeByOwner };

#define MODULE_ID_ENUM(id, name, maker) id,
enum ModuleId : int { MODULE_IDS(MODULE_ID_ENUM) kModuleCount };
#undef MODULE_ID_ENUM

struct ModuleEntry {
  const char* name = "";              // the class, for messages
  bool (*create)() = nullptr;         // false when the pool had no room
  void (*destroy)() = nullptr;        // destroys the module when it exists
  bool (*exists)() = nullptr;         // whether its pointer is set
};

ModuleEntry& Module(ModuleId id);
// The class of a module (for messages) and who makes it.
const char* ModuleClass(ModuleId id);
ModuleMaker ModuleMadeBy(ModuleId id);
// The parts of the table the start-up needs that are empty now
// ("CRender::create", ...); empty when the table is whole.
std::vector<std::string> MissingModuleEntries();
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

// Creates the modules of drq_Entry in order with their log lines.  Answers
// false after printing a message naming the module when the table lacks a
// part (nothing is made then) or a factory fails (what exists stays for the
// teardown).
bool CreateModules();
// Destroys every module that exists, in the teardown order; every pointer
// is null afterwards.  Safe with any set of modules.
void ShutdownModules();
// The C library's character types for Shift-JIS text: a Shift-JIS locale
// where the system has one, else "C" (one byte a character, bytes above
// 0x7F of no class), never a UTF-8 locale that would read lead and trail
// bytes as broken sequences.  Answers the locale now in force.
const char* SetJapaneseCharacterTypes();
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
