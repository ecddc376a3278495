// The program's modules in the start-up table: their factories and
// destroyers, the initialisation phase and, until the game director exists,
// the run that follows it.
#include <cstdio>
#include <cstring>

#include "dorvane/epu.h"
#include "framework/display/display_settings.h"
#include "framework/fiber/frame_services.h"
#include "framework/input/pad.h"
#include "framework/movie/movie.h"
#include "framework/sound/SoundManager.h"
#include "framework/system/log.h"
#include "game/anime/anime.h"
#include "game/anime/sprite_manager.h"
#include "game/bg/bg.h"
#include "game/bg/file_manager.h"
#include "game/game/data.h"
#include "game/game/director.h"
#include "game/game/room_set.h"
#include "game/game/item.h"
#include "dorvane/builtins.h"
#include "dorvane/flash.h"
#include "game/game/search.h"
#include "game/game/flag.h"
#include "game/game/global_string.h"
#include "game/game/meta.h"
#include "game/game/module_links.h"
#include "game/game/modules.h"
#include "game/game/required_links.h"
#include "game/chara/room_chara.h"
#include "game/chara/talk_window.h"
#include "game/chara/total_chara.h"
#include "game/game/scene.h"
#include "game/novel/debug.h"
#include "game/novel/ending.h"
#include "game/novel/novel_links.h"
#include "game/novel/novel_view.h"
#include "game/novel/question.h"
#include "game/game/state_links.h"
#include "game/guide/guide.h"
#include "game/render/frame_modules.h"
#include "game/render/palette.h"
#include "game/render/render.h"
#include "game/render/sprite_pool.h"
#include "game/render/texture_manager.h"
#include "game/save/save_image.h"
#include "game/save/save_objects.h"
#include "game/save/save_slots.h"
#include "game/save/system_save.h"
#include "game/window/text_flow.h"
#include "game/screen/chart_screens.h"
#include "game/screen/escape_screen.h"
#include "game/screen/item_screen.h"
#include "game/screen/logo_screen.h"
#include "game/screen/option_screen.h"
#include "game/screen/preview_screen.h"
#include "game/screen/quit_screen.h"
#include "game/screen/save_screen.h"
#include "game/screen/screen_builtins.h"
#include "game/screen/sprite_part.h"
#include "game/screen/start_screen.h"
#include "game/sound/sound.h"
#include "game/text/text_pool.h"
#include "game/window/kanji.h"
#include "game/window/text_layout.h"
#include "game/window/text_rules.h"
#include "ruz/tagged_heap.h"

// Slot i belongs to module kModuleKanji1 + i and to row i of kFonts; the three must stay in step.
IKanji* g_pKanji[7] = {};
ISoundManager* g_pSoundManager = nullptr;

namespace {

// Lets a creation lambda assign a global pointer and test the result in one expression.
template <class T>
bool Made(T* p) {
  return p != nullptr;
}

// The frame services hold plain function pointers, so the manager is looked up at each call; with
// no manager the call does nothing.
void PauseVoices() {
  if (g_pSoundManager) g_pSoundManager->PauseAll();
}
void ResumeVoices() {
  if (g_pSoundManager) g_pSoundManager->ResumeAll();
}

struct Font {
  const char* face;
  int size;
  const char* name;
  // When set, the font is loaded only while g_TextLanguage is 0.
  bool englishOnly;
};
// Row order is slot order: row 3, "kanji_small" at size 20, is loaded into g_pKanji[3], which
// module kModuleKanji4 makes. With a non-zero g_TextLanguage the three rows marked true are
// skipped and the other four load.
const Font kFonts[7] = {
    {"ipagui-mona", 26, "kanji", false},       {"ipagui-mona", 26, "kanji_b", true},
    {"ipagui-mona", 26, "kanji_i", true},      {"ipagui-mona", 20, "kanji_small", false},
    {"cinecaption2.28", 42, "kanji_big", false}, {"ipagui-mona", 38, "kanji_menu", false},
    {"ipagui-mona", 36, "kanji_menu2", true},
};

// The "hint" launch option: pad glyphs on the screens' button icons (2: the
// PlayStation set) and in the message text's button codes.
void InstallPadGlyphs() {
  const DisplaySettings& d = g_DisplaySettings;
  // hintPS4 counts only together with hintGamepad: gamepad off gives 0 whatever hintPS4 says,
  // gamepad on gives 1, and both on give 2.
  GetPartDefaults().hint = d.hintGamepad ? (d.hintPS4 ? 2 : 1) : 0;
  // These lambdas read the settings whenever they are asked, while the hint number above is fixed
  // until this function runs again at the next start.
  SetButtonGlyphHints([] { return g_DisplaySettings.hintGamepad; }, [] { return g_DisplaySettings.hintPS4; });
}

// Loads the data the modules need, after CreateModules and before the director is made. Each step
// checks its module first, so a table with some modules left out still gets through. The order
// matters for the interpreter: the common script is loaded before the place is set to the start
// script.
void Initialise() {
  if (g_pRender) g_pRender->Init();
  for (int i = 0; i < 2; ++i)
    if (g_pSpriteManager[i]) g_pSpriteManager[i]->SetScreenIndex(i);
  if (g_pTextPool) g_pTextPool->Load(20, 1024, "etc/game_text.ini", 0);
  if (g_pData) g_pData->Load("etc/game_val.ini");
  for (int i = 0; i < 7; ++i) {
    // A skipped font keeps its module but gets no face, and its name is not registered here.
    if (!g_pKanji[i] || (kFonts[i].englishOnly && g_TextLanguage != 0)) continue;
    // The name is registered only after a successful load, so text drawn by font name is never
    // pointed at a font that failed to load here.
    if (g_pKanji[i]->Load(kFonts[i].face, kFonts[i].size, kFonts[i].name)) RegisterFont(kFonts[i].name, g_pKanji[i]);
  }
  if (g_pSound) g_pSound->LoadSE(":SE_SYS");
  if (g_pSpriteH) g_pSpriteH->SetMode(1);
  if (g_pEPU) g_pEPU->LoadScriptByName("~Common");
  // SetPlace belongs to CMeta and not to the IMeta interface, hence the cast.
  if (g_pMeta) static_cast<CMeta*>(g_pMeta)->SetPlace("~START");
  // The creation steps end at kModuleDebug, so the search is made here, once the texts, values,
  // common script and place are set.
  if (Module(kModuleSearch).create) Module(kModuleSearch).create();
  CopyTextBrackets();
  InitSlotTable();
}

// The director's endless loop (no director: frames, for a table a test
// trimmed).
void RunGame() {
  if (g_pRuredGame) g_pRuredGame->Main();
  // Main leaves by a thrown restart or by returning. If it returns, or there is no director,
  // frames keep being drawn so that the game fiber goes on yielding.
  for (;;) DrawFrame(0);
}

IMovieFrame* MovieFrameStep() {
  // The step object holds no state and looks up g_pMovie at each call. One static instance
  // therefore serves each rebuild of the movie player and outlives them all.
  static struct Step final : IMovieFrame {
    void FrameStep() override {
      if (g_pMovie) g_pMovie->Update();
    }
    void FrameEnd() override {
      if (g_pMovie) g_pMovie->FrameEnd();
    }
  } step;
  return &step;
}

IFrameStep* NovelTextBoxStep() {
  // As with the movie step, the instance is static and stateless, so the frame slot can be given
  // the same pointer after every restart.
  static struct Step final : IFrameStep {
    void FrameStep() override {
      if (g_pNovelView) g_pNovelView->DrawWindow();
    }
  } step;
  return &step;
}

void DrawWithRender() {
  // Without a renderer the frame must still be waited for; otherwise the endless loop in RunGame
  // would spin without ever giving up the fiber.
  if (g_pRender) g_pRender->Draw();
  else WaitFrame(nullptr, 0);
}

// Starts from the game-state links and then replaces the members set here. It runs when kModuleEPU
// is created, before the novel view, the room characters and the director exist, so what these
// links answer with has to look those modules up at call time, as GameBusyForInterpreter's object
// does.
IEPU* MakeInterpreter() {
  EpuLinks links = GameStateEpuLinks();
  links.frameHook = &DrawFrame;
  links.busy = GameBusyForInterpreter();
  links.director = DirectorForInterpreter();
  links.builtins = MemberDispatcher();
  links.timeline = FlashTimelineLink();
  links.text = NovelTextForInterpreter(&DrawFrame);
  return IEPU::Create(links);
}

// The guide bar: the renderer's two steps, the saved block, the director's
// links and the flag commit.
CGuide* Guide() { return static_cast<CGuide*>(g_pGuide); }

// Connects the guide bar, and the room views the director drives, to the rest of the game. Nothing
// is called here: the lambdas test their global pointer at each call, so they can be installed
// before the modules exist and remain valid across restarts.
void InstallGuideLinks() {
  // The comma expression drops the call's own result and answers true, so the answer means that
  // the object existed and was asked to save. With no guide bar the call is skipped and the answer
  // is false. The other saved objects in this file follow the same pattern.
  SavedObjects()[kSavedGuideBar].save = [] { return g_pGuide && (g_pGuide->Save(), true); };
  SavedObjects()[kSavedGuideBar].load = [] { return g_pGuide && (g_pGuide->Load(), true); };
  GetRestoreSteps().refreshGuide = [] {
    if (g_pGuide) g_pGuide->UpdateToggleName();
  };
  // Called when flags are committed, so that the guide bar's cached copy of them does not go
  // stale.
  g_FlagCommitHook = [] {
    if (g_pGuide) Guide()->RefreshFlagCache();
  };
  DirectorLinks& links = GetDirectorLinks();
  links.guideReset = [] {
    if (g_pGuide) g_pGuide->Reset();
  };
  links.guideRefresh = [] {
    if (g_pGuide) g_pGuide->UpdateToggleName();
  };
  // Copies the function pointer just assigned, so guideRefresh must be set first. Replacing
  // guideRefresh later would leave this one on the old function.
  links.guideRedisplay = links.guideRefresh;
  links.guideClearCaption = [] {
    if (g_pGuide) g_pGuide->SetMoveIconText(nullptr);
  };
  links.fileFeature = &GuideFileFeature;
  links.mapFeature = &GuideMapFeature;
  links.guideKeys = [](std::int32_t allowFlow) {
    // The comparison with 0 comes before the narrowing on purpose: 256 cast straight to a byte
    // would become 0 and read as not allowed, while here it gives 1.
    if (g_pGuide) g_pGuide->Menu(static_cast<std::uint8_t>(allowFlow != 0), 0);
  };
  // The room sets under the mode changes and around the escape rooms.
  links.roomViewRefresh = [] {
    // RefreshLevel is called on the concrete class, hence the cast. Either set may be missing, and
    // the other is still refreshed.
    for (IRoomSet* set : {g_pRoomSet1, g_pRoomSet2})
      if (set) static_cast<CRoomSet*>(set)->RefreshLevel();
  };
  links.recreateTalkWindow = [] {
    if (g_pRoomChara) static_cast<CRoomChara*>(g_pRoomChara)->RecreateWindows();
  };
  // The two sets use different calls: the first goes full by its kind, the second whatever its
  // kind. The restore step resetRoomView makes the same choice for one set at a time.
  links.roomFullView = [] {
    if (g_pRoomSet1) g_pRoomSet1->SetFull();
    if (g_pRoomSet2) g_pRoomSet2->SetFullAny();
  };
  // The view reset: both rooms' levels back to black (they come up again
  // with the next raise or full view).
  links.roomViewReset = [] {
    for (IRoomSet* set : {g_pRoomSet2, g_pRoomSet1})
      if (set) set->ResetColor();
  };
  links.guideSaveRoomTimers = [] {
    if (g_pGuide) g_pGuide->SaveRoomTimers();
  };
  links.guideRestoreRoomTimers = [] {
    if (g_pGuide) g_pGuide->RestoreRoomTimers();
  };
}

// Fills one entry with captureless lambdas, which convert to the plain function pointers of
// ModuleEntry. They cannot capture, so ptr must name a global. makeExpr is evaluated again at each
// creation, and destroyExpr must leave ptr null, or the existence test would go on answering true.
// An argument with a comma outside brackets needs parentheses of its own, as in FONT.
#define MODULE(id, Name, makeExpr, destroyExpr, ptr)                        \
  Module(id) = ModuleEntry{Name, [] { return Made(ptr = (makeExpr)); }, \
                           [] { destroyExpr; }, [] { return ptr != nullptr; }}

// Room set `Layer` (0 first, 1 second), reset for its layer and stepped by
// the renderer.
template <int Layer>
ModuleEntry RoomSetModule() {
  // These are references to the global pointers and not copies, so they follow later changes.
  // Being static, they can be used in the lambdas without a capture, which is also why the layer
  // is a template parameter and not an argument.
  static IRoomSet*& set = Layer == 0 ? g_pRoomSet1 : g_pRoomSet2;
  static IRoomSetFrame*& frame = Layer == 0 ? GetFrameModules().roomSet1 : GetFrameModules().roomSet2;
  return ModuleEntry{"CRoomSet",
                     [] {
                       // On failure the frame slot is left alone, so the renderer is not handed a
                       // null set.
                       if (!Made(set = IRoomSet::Create())) return false;
                       // The set is given its layer before it goes into the frame slot, so it is
                       // not stepped before its reset.
                       set->Reset(Layer);
                       frame = set;
                       // Only the first set is offered to the scene. kModuleScene is created
                       // before both room sets, so the scene already exists when this pointer is
                       // set and must not need it while being made.
                       if (Layer == 0) g_pSceneRoomSet1 = static_cast<CRoomSet*>(set)->ForScene();
                       return true;
                     },
                     [] {
                       // The frame slot is emptied before the set is destroyed, so that a frame
                       // drawn later in the teardown cannot step a dead object. The other modules
                       // with a frame slot keep the same order.
                       frame = nullptr;
                       IRoomSet::Destroy(set);
                     },
                     [] { return set != nullptr; }};
}

}  // namespace

// Fills the start-up table, the links between modules, the saved-object table and the start-up
// steps. No module is made here: drq_Entry calls the factories later, and again after each
// restart, while what is installed here stays. Entries can therefore be written in any order;
// creation follows kCreateSteps and teardown kTeardownOrder.
void InstallModules() {
  // The sprite classes have a Create but no Destroy of their own, so they go back to the tagged
  // heap under their class name.
  MODULE(kModuleSprite, "CSprite", CSprite::Create(), TaggedHeapDestroy(g_pSprite, "CSprite"), g_pSprite);
  MODULE(kModuleSpriteSub, "CSpriteSub", CSpriteSub::Create(), TaggedHeapDestroy(g_pSpriteSub, "CSpriteSub"),
         g_pSpriteSub);
  MODULE(kModulePalette, "CPalette", IPalette::Create(), IPalette::Destroy(g_pPalette), g_pPalette);
  // The renderer's Draw hands the pad's accumulated input to the game.
  Module(kModulePad) = ModuleEntry{"CPad",
                                   [] {
                                     g_pPad = IPad::Create();
                                     if (!g_pPad) return false;
                                     // The slot holds a function and not the pad itself, and the
                                     // pointer is tested at each frame.
                                     GetFrameModules().padFrameStep = [] {
                                       if (g_pPad) g_pPad->Consume();
                                     };
                                     return true;
                                   },
                                   [] {
                                     // The step is taken out of the frame before the pad is freed.
                                     GetFrameModules().padFrameStep = nullptr;
                                     TaggedHeapDestroy(g_pPad, "CPad");
                                   },
                                   [] { return g_pPad != nullptr; }};
  // The renderer's Draw steps the movie player first thing in a frame.
  Module(kModuleMovie) = ModuleEntry{"CMovie",
                                     [] {
                                       g_pMovie = IMovie::Create();
                                       if (!g_pMovie) return false;
                                       // The slot gets the static adapter from MovieFrameStep,
                                       // since the renderer expects an IMovieFrame and the player
                                       // offers Update and FrameEnd.
                                       GetFrameModules().movie = MovieFrameStep();
                                       return true;
                                     },
                                     [] {
                                       GetFrameModules().movie = nullptr;
                                       IMovie::Destroy(g_pMovie);
                                     },
                                     [] { return g_pMovie != nullptr; }};
  MODULE(kModuleTextureManager, "CTextureManager", ITextureManager::Create(),
         ITextureManager::Destroy(g_pTextureManager), g_pTextureManager);
  MODULE(kModuleFileManager, "CFileManager", IFileManager::Create(), IFileManager::Destroy(g_pFileManager),
         g_pFileManager);
  MODULE(kModuleRender, "CRender", IRender::Create(), IRender::Destroy(g_pRender), g_pRender);
  MODULE(kModuleBG, "CBG", IBG::Create(), IBG::Destroy(g_pBG), g_pBG);
  MODULE(kModuleSpriteH, "CSpriteH", CSpriteH::Create(), TaggedHeapDestroy(g_pSpriteH, "CSpriteH"), g_pSpriteH);
  MODULE(kModuleSpriteManager1, "CSpriteManager", ISpriteManager::Create(),
         ISpriteManager::Destroy(g_pSpriteManager[0]), g_pSpriteManager[0]);
  MODULE(kModuleSpriteManager2, "CSpriteManager", ISpriteManager::Create(),
         ISpriteManager::Destroy(g_pSpriteManager[1]), g_pSpriteManager[1]);
  MODULE(kModuleGlobalString, "CGlobalString", IGlobalString::Create(), IGlobalString::Destroy(g_pGlobalString),
         g_pGlobalString);
  MODULE(kModuleData, "CData", IData::Create(), IData::Destroy(g_pData), g_pData);
// Module names count from 1 and array slots from 0: FONT(4) fills kModuleKanji4 with g_pKanji[3].
// The index is a constant after expansion, so the lambdas need no capture. The destroyer sets the
// slot to null itself, and the parentheses keep its two expressions one macro argument.
#define FONT(i)                                                                                              \
  MODULE(kModuleKanji##i, "CKanji", IKanji::Create(), (IKanji::Destroy(g_pKanji[i - 1]), g_pKanji[i - 1] = nullptr), \
         g_pKanji[i - 1])
  FONT(1);
  FONT(2);
  FONT(3);
  FONT(4);
  FONT(5);
  FONT(6);
  FONT(7);
#undef FONT
  Module(kModuleSoundManager) = ModuleEntry{
      "CSoundManager",
      [] {
        g_pSoundManager = ISoundManager::Create();
        if (!g_pSoundManager) return false;
        // The pause and resume callbacks are installed once there is a manager to act on, and are
        // taken out again before it is destroyed.
        GetFrameServices().soundPauseAll = &PauseVoices;
        GetFrameServices().soundResumeAll = &ResumeVoices;
        return true;
      },
      [] {
        // With no manager, because start-up failed before this module or in it, there is nothing
        // to take back.
        if (!g_pSoundManager) return;
        GetFrameServices().soundPauseAll = nullptr;
        GetFrameServices().soundResumeAll = nullptr;
        ISoundManager::Destroy(g_pSoundManager);
      },
      [] { return g_pSoundManager != nullptr; }};
  Module(kModuleSound) = ModuleEntry{"CSound",
                                     [] {
                                       // The sound is built on the sound manager, so
                                       // kModuleSoundManager has to be created first;
                                       // kTeardownOrder removes the two in the opposite order. The
                                       // answer is only tested: g_pSound is not assigned here, so
                                       // Create has to set it.
                                       if (!g_pSoundManager || !ISound::Create(g_pSoundManager)) return false;
                                       // The text voice runs over the game sound. It is therefore
                                       // set only after the sound exists, and is cleared first in
                                       // the destroyer.
                                       g_pTextVoice = TextVoiceOnGameSound();
                                       return true;
                                     },
                                     [] {
                                       g_pTextVoice = nullptr;
                                       if (g_pSound) ISound::Destroy(g_pSound);
                                     },
                                     [] { return g_pSound != nullptr; }};
  MODULE(kModuleTextPool, "CTextPool", ITextPool::Create(), TaggedHeapDestroy(g_pTextPool, "CTextPool"), g_pTextPool);
  MODULE(kModuleMeta, "CMeta", IMeta::Create(), IMeta::Destroy(g_pMeta), g_pMeta);
  // The class name passed to the heap is the tag "EPU". The module comes right after kModuleMeta
  // in creation order and before the modules its links ask about.
  MODULE(kModuleEPU, "EPU", MakeInterpreter(), TaggedHeapDestroy(g_pEPU, "EPU"), g_pEPU);
  Module(kModuleFlag) = ModuleEntry{"CFlag",
                                    [] {
                                      g_pFlag = IFlag::Create();
                                      if (!g_pFlag) return false;
                                      // Flags are cleared at each creation, so a rebuild after a
                                      // restart starts from an empty flag store until something
                                      // loads or sets them.
                                      g_pFlag->ClearAll();
                                      // The frame slot takes the concrete class, hence the cast;
                                      // the other casts beside frame slots have the same reason.
                                      GetFrameModules().flagStore = static_cast<CFlag*>(g_pFlag);
                                      return true;
                                    },
                                    [] {
                                      GetFrameModules().flagStore = nullptr;
                                      IFlag::Destroy(g_pFlag);
                                    },
                                    [] { return g_pFlag != nullptr; }};
  MODULE(kModuleAnime, "CAnime", IAnime::Create(), IAnime::Destroy(g_pAnime), g_pAnime);
  MODULE(kModuleTotalChara, "CTotalChara", ITotalChara::Create(), ITotalChara::Destroy(g_pTotalChara),
         g_pTotalChara);
  // The renderer steps the novel view's text box once a frame.
  Module(kModuleNovelView) = ModuleEntry{"CNovelView",
                                         [] {
                                           if (!Made(g_pNovelView = INovelView::Create())) return false;
                                           // Reached only when the view was made, so a failed
                                           // creation leaves the slot as it was.
                                           GetFrameModules().novelTextBox = NovelTextBoxStep();
                                           return true;
                                         },
                                         [] {
                                           GetFrameModules().novelTextBox = nullptr;
                                           INovelView::Destroy(g_pNovelView);
                                         },
                                         [] { return g_pNovelView != nullptr; }};
  Module(kModuleRoomChara) = ModuleEntry{"CRoomChara",
                                        [] {
                                          // The result is only tested; the next line reads
                                          // g_pRoomChara, so Create must have set that pointer
                                          // itself.
                                          if (!IRoomChara::Create()) return false;
                                          GetFrameModules().roomCharacters = static_cast<CRoomChara*>(g_pRoomChara);
                                          // Gives code that knows only module_pointers.h a way to
                                          // clear the characters. The destroyer sets it back to
                                          // null, and callers have to expect null while no
                                          // characters exist.
                                          g_ClearRoomCharacters = [] {
                                            if (g_pRoomChara) g_pRoomChara->ClearAll();
                                          };
                                          return true;
                                        },
                                        [] {
                                          // If the characters were never made, neither the frame
                                          // slot nor the clear hook was set by this entry, so
                                          // there is nothing to undo.
                                          if (!g_pRoomChara) return;
                                          GetFrameModules().roomCharacters = nullptr;
                                          g_ClearRoomCharacters = nullptr;
                                          IRoomChara::Destroy(g_pRoomChara);
                                        },
                                        [] { return g_pRoomChara != nullptr; }};
  // The saved-object entries are installed outside the module entry, so they stay in place across
  // restarts and answer false while the characters do not exist.
  SavedObjects()[kSavedRoomCharacters].save = [] { return g_pRoomChara && (g_pRoomChara->Save(), true); };
  SavedObjects()[kSavedRoomCharacters].load = [] { return g_pRoomChara && (g_pRoomChara->Load(), true); };
  Module(kModuleGuide) = ModuleEntry{"CGuide",
                                     [] {
                                       if (!Made(IGuide::Create())) return false;
                                       // Guide() casts g_pGuide, so this line relies on
                                       // IGuide::Create having set the pointer.
                                       GetFrameModules().guideBar = Guide();
                                       return true;
                                     },
                                     [] {
                                       GetFrameModules().guideBar = nullptr;
                                       IGuide::Destroy(g_pGuide);
                                     },
                                     [] { return g_pGuide != nullptr; }};
  InstallGuideLinks();
  MODULE(kModuleQuestion, "CQuestion", IQuestion::Create(), IQuestion::Destroy(g_pQuestion), g_pQuestion);
  Module(kModuleDebug) = ModuleEntry{"CDebug",
                                     [] {
                                       g_pDebug = IDebug::Create();
                                       if (!g_pDebug) return false;
                                       GetFrameModules().debug = static_cast<CDebug*>(g_pDebug);
                                       return true;
                                     },
                                     [] {
                                       // The slot is emptied only when this entry has a module to
                                       // remove, and before the module is destroyed.
                                       if (g_pDebug) GetFrameModules().debug = nullptr;
                                       IDebug::Destroy(g_pDebug);
                                     },
                                     [] { return g_pDebug != nullptr; }};
  // The factory is empty because the owner makes this module. The start-up check passes over
  // kMadeByOwner entries and no creation step covers their ids, so the null is never called. The
  // destroyer still matters: it removes a timeline left running when a restart or failure tears
  // the game down.
  Module(kModuleTimeline) = ModuleEntry{"CFlash", nullptr, [] { IFlash::Destroy(g_pFlash); },
                                        [] { return g_pFlash != nullptr; }};
  // Like the timeline, the ending is made by its owner, and the table only has to destroy and
  // detect it.
  Module(kModuleEnding) = ModuleEntry{"CEnding", nullptr, [] { IEnding::Destroy(g_pEnding); },
                                      [] { return g_pEnding != nullptr; }};
  SavedObjects()[kSavedChoices].save = [] { return g_pQuestion && (g_pQuestion->Save(), true); };
  SavedObjects()[kSavedChoices].load = [] { return g_pQuestion && (g_pQuestion->Load(), true); };
  SavedObjects()[kSavedCharacterTable].save = [] { return g_pTotalChara && (g_pTotalChara->Save(), true); };
  SavedObjects()[kSavedCharacterTable].load = [] { return g_pTotalChara && (g_pTotalChara->Load(), true); };
  SavedObjects()[kSavedNovelView].save = [] { return g_pNovelView && (g_pNovelView->Save(), true); };
  SavedObjects()[kSavedNovelView].load = [] { return g_pNovelView && (g_pNovelView->Load(), true); };
  // Erasing a slot forgets the text read and the choices taken.
  g_NovelViewReset = [] {
    if (g_pNovelView) g_pNovelView->ClearReadMarks();
  };
  SavedObjects()[kSavedDebug].save = [] { return g_pDebug && (g_pDebug->Save(), true); };
  SavedObjects()[kSavedDebug].load = [] { return g_pDebug && (g_pDebug->Load(), true); };
  GetDirectorLinks().showNovelWindow = [](std::int32_t flag) {
    if (g_pNovelView) g_pNovelView->ShowWindow(static_cast<std::uint8_t>(flag));
  };
  // Around a modal screen the story's page and choices step aside and come back.
  GetDirectorLinks().screenWindowsAway = [](std::int32_t, std::int32_t) {
    if (g_pNovelView) {
      // The window is captured before it is reset, so the capture holds the page as it was before
      // the screen opened. Swapping the two calls would capture the reset window.
      g_pNovelView->SnapshotWindow(0);
      g_pNovelView->ResetWindow(true);
    }
    // Handled apart from the novel view, because either module may be missing without the other.
    if (g_pQuestion) g_pQuestion->HideMenu();
  };
  // The counterpart of screenWindowsAway: the page is rebuilt first, then the choice menu shown
  // again. Both links ignore their two arguments, which exist to fit the director's signature.
  GetDirectorLinks().screenWindowsBack = [](std::int32_t, std::int32_t) {
    if (g_pNovelView) g_pNovelView->RebuildPage();
    if (g_pQuestion) g_pQuestion->ShowMenu();
  };
  // The room characters' windows after them (the director picks by channel
  // and flag which of these run).
  GetDirectorLinks().charactersKeepState = [](std::int32_t mode) {
    if (g_pRoomChara) g_pRoomChara->KeepState(mode);
  };
  GetDirectorLinks().charactersHideWindows = [](std::int32_t keepLines, std::int32_t resetColour) {
    // The director passes integers; any non-zero value counts as true.
    if (g_pRoomChara) g_pRoomChara->HideWindows(keepLines != 0, resetColour != 0);
  };
  GetDirectorLinks().charactersShowWindows = [] {
    if (g_pRoomChara) g_pRoomChara->ShowWindows();
  };
  GetDirectorLinks().charactersWindowLevel = [](std::int32_t level) {
    if (g_pRoomChara) g_pRoomChara->SetWindowLevel(level);
  };
  // The talk window shows in the adventure mode only.
  GetDirectorLinks().charactersMode = [](bool adventure) {
    if (g_pRoomChara) g_pRoomChara->SetWindowVisible(adventure ? 1 : 0);
  };
  GetDirectorLinks().closeTalkWindow = [] {
    // The same call as charactersHideWindows with fixed answers: the lines are not kept and the
    // colour is reset.
    if (g_pRoomChara) g_pRoomChara->HideWindows(false, true);
  };
  // The menu shortcuts put the talk window away around the save or quit
  // screen: shown is its visibility, held whether it shows a text.
  GetDirectorLinks().charactersShown = [] { return g_pRoomChara && g_pRoomChara->IsWindowVisible(); };
  // With no characters both questions answer false, so a caller that puts the window away only
  // when it is shown does nothing.
  GetDirectorLinks().charactersHeld = [] { return g_pRoomChara && g_pRoomChara->IsWindowShown(); };
  GetDirectorLinks().setCharactersShown = [](bool shown) {
    if (g_pRoomChara) g_pRoomChara->SetWindowVisible(shown ? 1 : 0);
  };
  // Does the same as showNovelWindow with 0, for a caller that has no flag to pass.
  GetDirectorLinks().hideNovelView = [] {
    if (g_pNovelView) g_pNovelView->ShowWindow(0);
  };
  GetDirectorLinks().sceneReset = [] {
    if (g_pScene) g_pScene->Clear();
  };
  // The template argument is both the layer given to Reset and the choice between the first and
  // second set's pointers.
  Module(kModuleRoomSet1) = RoomSetModule<0>();
  Module(kModuleRoomSet2) = RoomSetModule<1>();
  SavedObjects()[kSavedRoomSet1].save = [] { return g_pRoomSet1 && (g_pRoomSet1->Save(), true); };
  SavedObjects()[kSavedRoomSet1].load = [] { return g_pRoomSet1 && (g_pRoomSet1->Load(), true); };
  SavedObjects()[kSavedRoomSet2].save = [] { return g_pRoomSet2 && (g_pRoomSet2->Save(), true); };
  SavedObjects()[kSavedRoomSet2].load = [] { return g_pRoomSet2 && (g_pRoomSet2->Load(), true); };
  MODULE(kModuleScene, "CScene", IScene::Create(), IScene::Destroy(g_pScene), g_pScene);
  // This class has no factory function of its own, so it is made directly in the tagged heap. The
  // name given when creating and when destroying is the same tag and must stay so.
  MODULE(kModuleTotalItem, "CTotalItem", TaggedHeapCreate<CTotalItem>("CTotalItem"),
         TaggedHeapDestroy(g_pTotalItem, "CTotalItem"), g_pTotalItem);
  // The renderer steps the bar once per frame.
  Module(kModuleCarryItem) = ModuleEntry{"CCarryItem",
                                         [] {
                                           // The pointer is assigned inside the test, so a full
                                           // pool leaves it null and the bar gets no frame slot.
                                           if (!Made(g_pCarryItem = TaggedHeapCreate<CCarryItem>("CCarryItem")))
                                             return false;
                                           GetFrameModules().carriedItems = g_pCarryItem;
                                           // This link is installed when the bar is made, and the
                                           // destroyer does not take it out. The null test inside
                                           // covers the time after a teardown.
                                           GetDirectorLinks().itemBarSetEnabled = [](std::int32_t on) {
                                             // Any non-zero value switches the bar on as 1.
                                             if (g_pCarryItem) g_pCarryItem->SetEnabled(on ? 1 : 0);
                                           };
                                           return true;
                                         },
                                         [] {
                                           GetFrameModules().carriedItems = nullptr;
                                           TaggedHeapDestroy(g_pCarryItem, "CCarryItem");
                                         },
                                         [] { return g_pCarryItem != nullptr; }};
  // Listed like the others, but called from Initialise and not from a creation step. Until then
  // g_pSearch is null and the two saved-object entries below answer false.
  MODULE(kModuleSearch, "CSearch", TaggedHeapCreate<CSearch>("CSearch"), TaggedHeapDestroy(g_pSearch, "CSearch"),
         g_pSearch);
  SavedObjects()[kSavedSearch].save = [] { return g_pSearch && (g_pSearch->Save(), true); };
  SavedObjects()[kSavedSearch].load = [] { return g_pSearch && (g_pSearch->Load(), true); };
  {
    SearchLinks& search = GetSearchLinks();
    // The search reaches the novel view, the characters and the debug module only through these
    // links, so it works without any of them.
    search.clearLineRing = [] {
      if (g_pNovelView) g_pNovelView->ClearLineRing();
    };
    search.closeNovelText = [] {
      // The flag is false here, unlike the true that screenWindowsAway passes, and no snapshot is
      // taken first: this page is not meant to come back.
      if (g_pNovelView) g_pNovelView->ResetWindow(false);
    };
    search.clearNovelPage = [] {
      if (g_pNovelView) g_pNovelView->ClearPage();
    };
    search.charactersClearAll = [] {
      if (g_pRoomChara) g_pRoomChara->ClearAll();
    };
    search.charactersOut = [] {
      if (!g_pRoomChara) return;
      // The characters are sent out first and their windows hidden afterwards, with the lines
      // dropped and the colour reset as in closeTalkWindow.
      g_pRoomChara->OutAll(0);
      g_pRoomChara->HideWindows(false, true);
    };
    search.autoPlay = [] { return g_pDebug && g_pDebug->IsAutoPlay(); };
    // The debug module has one switch: while the game plays itself, the
    // room keeps no click count and opens no file or top-view screen.
    search.debugMode = [] { return g_pDebug && g_pDebug->IsAutoPlay(); };
    // Sets the byte that the message box's flow answers as its message mode, so the change takes
    // effect the next time the flow asks.
    search.normalReadMode = [] { g_ReadMode = 0; };
  }
  {
    // What a restored slot means for the rooms: the director's section
    // tests, the objects of each room set's view again from the scene, and
    // a layer record of the room view shown.
    RestoreSteps& restore = GetRestoreSteps();
    // Without a director both section tests answer false, so a restore treats neither section as
    // active.
    restore.isStoryActive = [](int kind) { return g_pRuredGame && g_pRuredGame->IsStoryActive(kind); };
    restore.isEscapeActive = [](int kind) { return g_pRuredGame && g_pRuredGame->IsEscapeActive(kind); };
    restore.rebuildRoomSet = [](int set) {
      // Set 0 is the first room set, and any other number means the second.
      if (IRoomSet* room = set == 0 ? g_pRoomSet1 : g_pRoomSet2) room->RefreshObjects();
    };
    restore.showRoomView = [](int set) {
      if (IRoomSet* room = set == 0 ? g_pRoomSet1 : g_pRoomSet2) room->ShowRoom();
    };
    // The view reset of a restored room set: its level state back to the
    // full view (the first set by its kind, the second whatever its kind),
    // which the view refresh below then puts on the screen.
    restore.resetRoomView = [](int set) {
      // Unlike the neighbouring steps, this one tests for 1 as well, so a number other than 0 or 1
      // changes nothing.
      if (set == 0 && g_pRoomSet1) g_pRoomSet1->SetFull();
      if (set == 1 && g_pRoomSet2) g_pRoomSet2->SetFullAny();
    };
    // The view refresh puts the set's level on the screen again; unless
    // `always`, not while the place data holds room redraws.
    restore.refreshRoomView = [](int set, bool always) {
      IRoomSet* room = set == 0 ? g_pRoomSet1 : g_pRoomSet2;
      if (!room) return;
      // search[3] is the redraw hold byte. With it at 1, a call with always false returns here and
      // one with always true goes on. When there is no place data nothing can hold the redraw, so
      // the level is refreshed.
      if (!always && g_pMeta && static_cast<CMeta*>(g_pMeta)->search[3]) return;
      static_cast<CRoomSet*>(room)->RefreshLevel();
    };
    restore.rebuildItems = [] {
      // The item table is rebuilt from what it holds after loading, so this step belongs after
      // that table's own load.
      if (g_pTotalItem) g_pTotalItem->Rebuild();
    };
  }
  SavedObjects()[kSavedItemTable].save = [] { return g_pTotalItem && (g_pTotalItem->Save(), true); };
  SavedObjects()[kSavedItemTable].load = [] { return g_pTotalItem && (g_pTotalItem->Load(), true); };
  SavedObjects()[kSavedCarriedItems].save = [] { return g_pCarryItem && (g_pCarryItem->Save(), true); };
  SavedObjects()[kSavedCarriedItems].load = [] { return g_pCarryItem && (g_pCarryItem->Load(), true); };
  MODULE(kModuleClick, "CClick", IClick::Create(), IClick::Destroy(g_pClick), g_pClick);
  Module(kModuleGame) = ModuleEntry{"CGame",
                                    [] {
                                      // Create has to set g_pRuredGame itself, since the next line
                                      // uses it.
                                      if (!IRuredGame::Create()) return false;
                                      // The director is initialised as part of its creation.
                                      // drq_Entry makes it after the initialise step, so the
                                      // renderer, the texts, the start place and the search have
                                      // been prepared by then.
                                      g_pRuredGame->Initialize();
                                      return true;
                                    },
                                    [] { IRuredGame::Destroy(g_pRuredGame); }, [] { return g_pRuredGame != nullptr; }};
  SavedObjects()[kSavedDirector].save = [] { return g_pRuredGame && (g_pRuredGame->Save(), true); };
  SavedObjects()[kSavedDirector].load = [] { return g_pRuredGame && (g_pRuredGame->Load(), true); };
  // These seven assignments fill the screen table, not the module table: a screen is looked up by
  // its type, made when it is to be shown and destroyed when it closes. One still open at a
  // restart is removed by the beforeTeardown step below.
  ScreenFactoryFor(kTypeLogo) = ScreenFactory{"CLogoScreen", &CLogoScreen::Create, &CLogoScreen::Destroy};
  ScreenFactoryFor(kTypeQuit) = ScreenFactory{"CQuitScreen", &CQuitScreen::Create, &CQuitScreen::Destroy};
  ScreenFactoryFor(kTypeStartMenu) = ScreenFactory{"CStartScreen", &CStartScreen::Create, &CStartScreen::Destroy};
  ScreenFactoryFor(kTypeOption) = ScreenFactory{"COptionScreen", &COptionScreen::Create, &COptionScreen::Destroy};
  ScreenFactoryFor(kTypeSaveLoad) = ScreenFactory{"CSaveScreen", &CSaveScreen::Create, &CSaveScreen::Destroy};
  ScreenFactoryFor(kTypePreviewView) =
      ScreenFactory{"CPreviewScreen", &CPreviewScreen::Create, &CPreviewScreen::Destroy};
  ScreenFactoryFor(kTypeEscapeMenu) = ScreenFactory{"CEscapeScreen", &CEscapeScreen::Create, &CEscapeScreen::Destroy};
  // Asks the same question as the search's autoPlay link, and answers false without a debug
  // module.
  g_DebugAutoMode = [] { return g_pDebug && g_pDebug->IsAutoPlay(); };
  InstallChartScreens();
  InstallItemScreen();
  // "?Item" "Get" while the item screen is open asks it to show the new item.
  g_RefreshItemScreen = [] {
    // With no item screen open there is nothing to refresh, and the request is dropped.
    if (CItemScreen* screen = OpenItemScreen()) screen->RequestDetail();
  };

  // These steps stay installed for the whole process, and drq_Entry calls them on each pass,
  // restarts included.
  StartUpSteps& steps = GetStartUpSteps();
  // Before anything is made: the guide bar names its button glyphs when it
  // is made, so the pad glyphs are chosen first.
  steps.clearSpare = [] {
    g_ValidSaveSpare = 0;
    // Running here on each pass means that a hint setting changed during play is picked up at the
    // next restart.
    InstallPadGlyphs();
  };
  steps.initialise = &Initialise;
  steps.run = &RunGame;
  steps.beforeTeardown = [] {
    // The open screen goes first and the channel sprites after it, both while the renderer, the
    // sprites and the director still exist. ShutdownModules calls this before its first destroyer.
    DestroyScreenOnShow();
    // After a failed start-up the director may not exist yet, so it is tested.
    if (g_pRuredGame) g_pRuredGame->ReleaseChannelSprites();
  };
  // DrawFrame calls this for each frame, so the interpreter, the text and the main loop all reach
  // the renderer through the same function.
  steps.drawFrame = &DrawWithRender;
  // Runs after the director is made and before the run step. If it answers false, drq_Entry tears
  // the modules down and ends the process with a failure code.
  steps.checkLinks = &CheckRequiredLinks;
  // The argument order is the order of the StepHook values: sprite, second sprite, global strings.
  // CreateModules runs each at its own step, so the strings are loaded right after the
  // CGlobalString module is made and before the CData module that follows it.
  SetStartUpHooks([] { if (g_pSprite) g_pSprite->Init(); }, [] { if (g_pSpriteSub) g_pSpriteSub->Init(); },
                  [] { if (g_pGlobalString) g_pGlobalString->Load("etc/global.ini"); });
  InstallSavedObjects();
  // Puts the game's movie host over the program's own one. It remembers the underlying host on the
  // first call only, so calling it again would not make the host wrap itself.
  InstallModuleLinks();
}
