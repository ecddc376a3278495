/*
 * Runs the game from its first script run to its end. Run starts a Lua run with InitializeGame,
 * repeats RunFrame until something ends or restarts that run, and tears it down with FinalizeGame
 * before the next one. A frame calls the script's main_thread, serves save requests, updates both
 * display trees and draws the upper one. Save strings and language settings outlive a run in
 * members, which InitializeGame publishes again as script globals. g_ScriptErrorMode is the shared
 * switch: while it is set, frames only clear the window, until a restart resets it.
 */
#include "CGame.h"

#include <luabind/luabind.hpp>

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <lauxlib.h>
}

#include "CReleasePool.h"
#include "CurrentMovie.h"
#include "MovieManager.h"
#include "CScript.h"
#include "FrameCounter.h"
#include "Letterbox.h"
#include "MotionAnimators.h"
#include "SaveFlags.h"
#include "ScriptCall.h"
#include "ScriptLimits.h"
#include "hooks/SysHooks.h"
#include "qd2/video/CVideoEx.h"
#include "steam/Log.h"
#include "steam/SteamPlatform.h"

IMovieOwner* current_movie = nullptr;

void PauseCurrentMovie(bool pause) {
  movie::IMovieManager* manager = current_movie ? current_movie->GetMovieManager() : nullptr;
  // A manager in state 2 is left alone, whether the call pauses or resumes.
  if (manager && manager->GetState() != 2) manager->Pause(pause);
}

std::uint8_t g_GameExitRequest = 0;
// 1 from the first loop pass without window focus to the first with it, so that Run does its pause
// and resume steps once per change.
std::uint8_t g_FocusPause = 0;
FrameDelta g_FrameDelta;
volatile std::uint8_t g_QuitFlag = 0;
// Owns one reference while not null: Start2 grabs it, and the next Start2 or FinalizeGame drops
// it.
sound::IVoice* g_MessageVoice = nullptr;

// Registers the game's classes, then the engine interface (ScriptRegisterGame.cpp).
void ScriptRegisterGame(lua_State* L);
// The display-object roots: null for nil or anything that is not a display object.
CDisplayObject* ReadDisplayRoot(const char* name);

namespace {

CGame* g_game = nullptr;

// Owns the game for the process: whatever is still alive at exit is deleted.
struct GameHolder {
  ~GameHolder() { DeleteGame(); }
  // May run twice, as an exit handler and from the holder's destructor. The pointer is null after
  // the first time, and deleting null does nothing.
  static void DeleteGame() {
    delete g_game;
    g_game = nullptr;
  }
} g_gameHolder;

CKinsokuRule* KinsokuRule() { return &CKinsokuRule::Global(); }

// The static inside a function is built on first use, so a setter works even during another file's
// static initialisation. An empty function makes the constructor use sound::CreateSoundManager.
std::function<sound::ISoundManager*()>& SoundFactory() {
  static std::function<sound::ISoundManager*()> factory;
  return factory;
}

std::function<void()>& FrameSeam() {
  static std::function<void()> seam;
  return seam;
}

const irr::video::SColor kOpaqueBlack(0xFF000000);

irr::core::rect<irr::s32> LetterboxRect() {
  return irr::core::rect<irr::s32>(g_Letterbox.left, g_Letterbox.top, g_Letterbox.right, g_Letterbox.bottom);
}

}  // namespace

void SetSoundManagerFactory(std::function<sound::ISoundManager*()> factory) { SoundFactory() = std::move(factory); }
void SetFrameSeam(std::function<void()> seam) { FrameSeam() = std::move(seam); }

CGame* CGame::Instance() { return g_game; }

// Exit handlers and static destructors run in reverse order of registration, so the handler runs
// before the destructors of statics that already exist at this call.
void DeleteGameFirstAtExit() { std::atexit(&GameHolder::DeleteGame); }

CGame::CGame(const LaunchSettings& settings) {
  // The old game must be gone before the new device is made: its CGraphics destructor sets the
  // global engine pointers to null, which would wipe out those of the new device.
  if (g_game && g_game != this) delete g_game;
  g_game = this;
  CKinsokuRule::ResetGlobal();
  Input = std::make_unique<CInput>();
  Graphics = std::make_unique<CGraphics>(settings);
  if (Graphics->IsValid()) Graphics->GetDevice()->setEventReceiver(Input.get());
  SoundManager = irr_ptr<sound::ISoundManager>(SoundFactory() ? SoundFactory()() : sound::CreateSoundManager());
  CReleasePool::Install(new CReleasePool());
  SteamHintType = settings.hint == 0 ? 0 : 1;
  // A hint of 0 gives hint type 0 and pad type -1, 1 gives 1 and 0, and any other value gives 1
  // and 1.
  SteamPadType = settings.hint == 0 ? -1 : (settings.hint == 1 ? 0 : 1);
  CScript::SetRegistration(ScriptRegisterGame);
}

CGame::~CGame() {
  // The run is ended first, while the sound manager, the pool and the driver it cleans up still
  // exist.
  FinalizeGame();
  MemoPages.clear();
  SoundManager.reset();
  // The device holds a plain pointer to Input, so it is detached before Input is destroyed.
  if (Graphics && Graphics->IsValid()) Graphics->GetDevice()->setEventReceiver(nullptr);
  Input.reset();
  // The pool still holds textures and buffers of the driver: they go back
  // while the driver lives.
  CReleasePool::Install(nullptr);
  Graphics.reset();
  if (g_game == this) g_game = nullptr;
}

// Keeps the id and not the pointer: if the object is destroyed while captured, PostEvent's lookup
// yields null instead of a dangling pointer. 0 means no capture.
void CGame::SetCapture(CDisplayObject* object) { CaptureTarget = object ? object->id : 0; }

void CGame::ReleaseCapture() { CaptureTarget = 0; }

CDisplayObject* CGame::FindDisplayObject(std::uint32_t id) {
  if (Upper)
    if (CDisplayObject* o = Upper->Find(id)) return o;
  if (Lower)
    if (CDisplayObject* o = Lower->Find(id)) return o;
  return nullptr;
}

void CGame::PostEvent(const SGameEvent& event) {
  // Events are dropped until the first tree update of a run, and again once FinalizeGame has begun
  // to take the run down.
  if (!TreesUpdated) return;
  if (CaptureTarget && event.type == GAME_EVENT_POINTER_RELEASE) {
    // Held: its "onMouseUp" may let go of it.
    irr_ptr<CDisplayObject> target = irr_ptr<CDisplayObject>::share(FindDisplayObject(CaptureTarget));
    // Cleared before the handler runs, so a capture set inside the handler survives. A captured
    // release goes to its target alone and is used up even if the target no longer exists.
    CaptureTarget = 0;
    if (target) target->OnEvent(event);
    return;
  }
  // Hold the roots: a handler may replace them.
  irr_ptr<CDisplayObject> upper = Upper, lower = Lower;
  // Both trees get the event, the upper one first, whatever its handlers did.
  if (upper) upper->DeliverEvent(event);
  if (lower) lower->DeliverEvent(event);
}

void CGame::UpdateLetterbox(std::uint32_t width, std::uint32_t height) {
  if (width == g_Letterbox.screenWidth && height == g_Letterbox.screenHeight) return;
  g_Letterbox = ComputeLetterbox(width, height);
  g_VideoDriver->set2DScreenSize(kLogicalWidth, kLogicalHeight);
  g_VideoDriver->setViewPort(LetterboxRect());
}

bool CGame::CallMainThread() {
  return ScriptCall([this] {
    // Looked up once per run and then kept. FinalizeGame empties MainThread, so the next run finds
    // its own function.
    if (!MainThread.is_valid()) CScript::GetGlobal("main_thread", MainThread);
    MainThread();
  });
}

// Fills only roots that are still null, so it tries again each frame until the script has set
// them. A root replaced later in the script is picked up by ResetScriptState, not here.
void CGame::TakeRoots() {
  ScriptCall([this] {
    if (!Upper) Upper = irr_ptr<CDisplayObject>::share(ReadDisplayRoot("ULCD"));
    if (!Lower) Lower = irr_ptr<CDisplayObject>::share(ReadDisplayRoot("LLCD"));
  });
}

void CGame::BeginDraw() {
  g_VideoDriver->beginScene(true, true, kOpaqueBlack);
}

void CGame::EndDraw() {
  g_VideoDriver->setRenderTarget(nullptr, false, false);
  g_VideoDriver->setViewPort(LetterboxRect());
  g_VideoDriver->endScene();
}

void CGame::RunFrame() {
  g_sysInUpdate = true;
  SysFrameBegin();
  if (CReleasePool* pool = CReleasePool::Instance()) pool->Update(g_VideoDriver);
  if (SoundManager) SoundManager->update();
  g_VideoDriver->setRenderTarget(nullptr, false, false);
  // The viewport covers the whole window when BeginDraw clears it. Direct3D clears only inside the
  // viewport, so with the letterbox set the bars around the picture would keep old pixels.
  g_VideoDriver->setViewPort(irr::core::rect<irr::s32>(0, 0, static_cast<irr::s32>(g_Letterbox.screenWidth),
                                                       static_cast<irr::s32>(g_Letterbox.screenHeight)));
  Input->Update();
  // The timer's game time stands still while Run has it stopped, so a focus pause does not come
  // out as one huge delta.
  g_FrameDelta = NextFrameDelta(g_Timer->getTime(), &LastFrameTime);
  g_MotionFrameSeconds = g_FrameDelta.seconds;

  if (!g_ScriptErrorMode) {
    ScriptCall([] { CScript::SetGlobal("GYRO", irr::core::vector3df(0, 0, 0)); });
    CallMainThread();
    while (need_save && !g_ScriptErrorMode) {
      // Cleared before Save, so that a request raised during Save or the following main_thread
      // call is not lost but served by another pass. The extra call lets the scripts go on with
      // the saved strings in the same frame.
      need_save = 0;
      Save();
      CallMainThread();
    }
  }
  // Tested again because the calls above may have run into a script error.
  if (!g_ScriptErrorMode) {
    TakeRoots();
    if (Upper) Upper->UpdateTree(g_FrameDelta.ms);
    if (Lower) Lower->UpdateTree(g_FrameDelta.ms);
    TreesUpdated = 1;
  }
  SysEndUpdate();

  BeginDraw();
  if (!g_ScriptErrorMode) {
    qd2video::VideoEx().solid_visible = 1;
    qd2video::VideoEx().transparent_visible = 1;
    g_VideoDriver->set2DScreenSize(kLogicalWidth, kLogicalHeight);
    g_VideoDriver->setViewPort(LetterboxRect());
    // The tree is drawn in the driver's 2D pass; one eye, so no offset.
    g_VideoDriver->beginPass2D(0.0f);
    // The lower tree is updated and receives events, but is not drawn.
    if (Upper) Upper->DrawTree(SDrawContext{});
    SysDrawEnd();
  }
  EndDraw();
  ++g_FrameCounter;
  SysFrameEnd();

  LimitFrameRate(
      FramesPerSecond, &LimiterBase, [] { return g_Timer->getRealTime(); }, [] { g_Device->sleep(1, false); });
  // Read after the frame is shown, so a resized window gets its new letterbox from the next frame
  // on.
  const irr::core::dimension2du size = g_VideoDriver->getScreenSize();
  UpdateLetterbox(size.Width, size.Height);
}

// Redraws the upper tree without calling main_thread, updating the trees or counting a frame. Run
// uses it when the focus is lost, after stopping the timer.
void CGame::DrawFrame() {
  g_VideoDriver->setRenderTarget(nullptr, false, false);
  g_VideoDriver->setViewPort(irr::core::rect<irr::s32>(0, 0, static_cast<irr::s32>(g_Letterbox.screenWidth),
                                                       static_cast<irr::s32>(g_Letterbox.screenHeight)));
  SysEndUpdate();
  BeginDraw();
  qd2video::VideoEx().solid_visible = 1;
  qd2video::VideoEx().transparent_visible = 1;
  g_VideoDriver->set2DScreenSize(kLogicalWidth, kLogicalHeight);
  g_VideoDriver->setViewPort(LetterboxRect());
  g_VideoDriver->beginPass2D(0.0f);
  if (Upper) Upper->DrawTree(SDrawContext{});
  SysDrawEnd();
  EndDraw();
}

// One pass of the outer loop is one script run, one pass of the inner loop one frame. Leaving the
// inner loop with restart still false ends the game; with restart true the run is torn down and a
// new one begins.
void CGame::Run() {
  irr::IrrlichtDevice* device = Graphics->GetDevice();
  for (;;) {
    if (!g_ScriptErrorMode) InitializeGame();
    bool restart = false;
    while (!restart) {
      if (FrameSeam()) FrameSeam()();
      if (g_GameExitRequest || ScriptEndRequested() || !device->run()) break;
      InMainLoop = 1;
      Steam::Update();
      // Returns at once, past the wait for a running save at the end.
      if (g_QuitFlag) return;
      if (!device->isWindowFocused()) {
        // Done only on the first pass without focus: the engine's timer counts its stops, so a
        // second stop would need a second start.
        if (!g_FocusPause) {
          g_Timer->stop();
          DrawFrame();
          if (SoundManager) SoundManager->pauseAll();
          PauseCurrentMovie(true);
          Input->ReleaseTouch();
          g_FocusPause = 1;
        }
        device->yield();
        continue;
      }
      if (g_FocusPause) {
        g_Timer->start();
        PauseCurrentMovie(false);
        if (SoundManager) SoundManager->resumeAll();
        Input->ReleaseAll();
        g_FocusPause = 0;
      }
      RunFrame();
      if (ScriptEndRequested()) break;
      const bool reboot = RebootValue != 0;
      // A script asks here for a change of flow: GAME.FLOW is copied, and save_dataF is called
      // only if the copy is not empty. A non-empty FlowString then causes the restart below.
      if (!g_ScriptErrorMode && need_savef_f == 1) {
        ScriptCall([this] {
          luabind::object game = CScript::Global(CScript::State(), "GAME");
          if (luabind::type(game) != LUA_TNIL) {
            luabind::object flow = game["FLOW"];
            if (luabind::type(flow) == LUA_TSTRING) FlowString = luabind::object_cast<std::string>(flow);
          }
          if (!FlowString.empty()) SaveF = luabind::call_function<std::string>(CScript::Global(CScript::State(), "save_dataF"));
        });
        need_savef_f = 0;
      }
      // A reboot or flow change starts without the three save strings, while SaveF and FlowString
      // pass to the next run. A load request restarts with the save strings kept.
      if (reboot || !FlowString.empty()) {
        SaveH.clear();
        Save0.clear();
        Save1.clear();
        restart = true;
      } else if (LoadRequest) {
        LoadRequest = 0;
        restart = true;
      }
    }
    if (!restart) break;
    // Must come before the error mode is reset: FinalizeGame reads script globals back only when
    // no script error has happened.
    FinalizeGame();
    g_ScriptErrorMode = false;
  }
  // The end of the game waits for a save the scripts are writing (never
  // after a script error: no more Lua then).
  if (InMainLoop && IsSaving() && !g_ScriptErrorMode) {
    // The limit keeps a save that never finishes from holding up the exit: by default the loop
    // gives up after 600 calls.
    for (std::uint32_t i = 0; i < SaveWaitLimit && IsSaving() && !g_ScriptErrorMode; ++i) {
      CallMainThread();
      SysSaveWaitStep();
    }
  }
}

// Keeps calling main_thread so that the scripts can finish their save. There is no limit on the
// calls here; a failed call or a script error ends the wait.
void CGame::WaitSaveDone() {
  while (IsSaving() && !g_ScriptErrorMode) {
    if (CReleasePool* pool = CReleasePool::Instance()) pool->Update(g_VideoDriver);
    if (!CallMainThread()) break;
  }
}

void CGame::InitializeGame() {
  Steam::LogPrintf("Start CGame::InitializeGame\n");
  TreesUpdated = 0;
  CDisplayObject::ResetIdCounter();
  Script = std::make_unique<CScript>();
  // These globals are set before ScriptStartMain, because main.lua may read them as soon as it
  // runs.
  ScriptCall([this] {
    CScript::SetGlobal("VIDEO", g_VideoDriver);
    CScript::SetGlobal("VIDEO_EX", &qd2video::VideoEx());
    CScript::SetGlobal("GAME", this);
    CScript::SetGlobal("SOUND", SoundManager);
    CScript::SetGlobal("FS", g_FileSystem);
    CScript::SetGlobal("TIMER", g_Timer);
    CScript::SetGlobal("INPUT", Input.get());
    CScript::SetGlobal("SAVE_DATAH", SaveH);
    CScript::SetGlobal("SAVE_DATA0", Save0);
    CScript::SetGlobal("SAVE_DATA1", Save1);
    CScript::SetGlobal("SAVE_DATAF", SaveF);
    // Handed over once, so a later restart does not pass the same string again.
    SaveF.clear();
    CScript::SetGlobal("OPTION", this);
    CScript::SetGlobal("SUPPORT_RESIZE", true);
    CScript::SetGlobal("LCD_SCALE", 1.0f);
    CScript::SetGlobalEnum("USE_SCREEN_WIDTH", 960);
    CScript::SetGlobalEnum("USE_SCREEN_HEIGHT", 544);
    // The size of the picture in window pixels: a scale of 2 gives 1920 by 1088.
    CScript::SetGlobal("CAPTURE_SCREEN_WIDTH", g_Letterbox.scale * 960.0f);
    CScript::SetGlobal("CAPTURE_SCREEN_HEIGHT", g_Letterbox.scale * 544.0f);
    CScript::SetGlobal("REBOOT", static_cast<int>(RebootValue));
    // Reset once published; otherwise Run would see a reboot after the first frame and restart
    // without end.
    RebootValue = 0;
    if (!FlowString.empty()) {
      luabind::object game = CScript::Global(CScript::State(), "GAME");
      // Needs the GAME global set above. FlowString is then emptied for the same reason as
      // RebootValue.
      game["FLOW"] = FlowString;
      FlowString.clear();
    }
    CScript::SetGlobal("REGION", Region);
    CScript::SetGlobal("ACTIVE_TEXT_LANG", static_cast<int>(ActiveTextLang));
    CScript::SetGlobal("ACTIVE_AUDIO_LANG", static_cast<int>(ActiveAudioLang));
    CScript::SetGlobal("SYSTEM_TEXT_LANG", static_cast<int>(SystemTextLang));
    CScript::SetGlobal("PLATFORM_STEAM", true);
    CScript::SetGlobal("STEAM_HINT_TYPE", static_cast<int>(SteamHintType));
    CScript::SetGlobal("STEAM_PAD_TYPE", static_cast<int>(SteamPadType));
    const irr::video::E_DRIVER_TYPE type = g_VideoDriver->getDriverType();
    CScript::SetGlobal("DRIVER_OPENGL", type == irr::video::EDT_OPENGL);
    CScript::SetGlobal("DRIVER_OGLES2", static_cast<int>(type) == 7);
    CScript::SetGlobal("DRIVER_DIRECT3D9", type == irr::video::EDT_DIRECT3D9);
    CScript::SetGlobal("PLATFORM_WIN32", true);
    CScript::SetGlobal("PLATFORM_VITA", true);
    CScript::SetGlobal("MINIGAME_IMG_SCALE", 2.3);
  });
  g_ScriptErrorMode = !ScriptStartMain();
  // Both clocks start after the scripts have loaded, so loading time does not count towards the
  // first frame.
  LimiterBase = g_Timer->getRealTime();
  LastFrameTime = g_Timer->getTime();
  Steam::LogPrintf("End CGame::InitializeGame\n");
}

bool ScriptStartMain() {
  // An error while the globals were being set already rules out running the main script.
  if (g_ScriptErrorMode) return false;
  lua_State* L = CScript::State();
  const char* user = std::getenv("USER");
  CScript::SetGlobal("USER", std::string(user ? user : ""));
  CScript::SetGlobal("USE_HIO", false);
  // A missing archive is no error: the main script is then looked up in
  // the data archive and on disk.
  if (g_FileSystem && g_FileSystem->existFile("script.zip"))
    g_FileSystem->addFileArchive("script.zip", false, false, irr::io::EFAT_ZIP, "");
  const char* kMain = "script/main.lua";
  bool ok = false;
  irr::io::IReadFile* file = g_FileSystem ? g_FileSystem->createAndOpenFile(kMain) : nullptr;
  if (!file) {
    // Pushed on the stack so that the report below finds it where Lua leaves its own error
    // messages.
    lua_pushfstring(L, "cannot open %s", kMain);
  } else {
    std::string text(static_cast<std::size_t>(file->getSize()), '\0');
    const irr::s32 got = text.empty() ? 0 : file->read(&text[0], static_cast<irr::u32>(text.size()));
    file->drop();
    // A short read cuts the text to the bytes that arrived, and a failed one leaves it empty.
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    // The leading @ makes Lua treat the chunk name as a file name in its messages.
    ok = luaL_loadbuffer(L, text.data(), text.size(), "@script/main.lua") == 0 && lua_pcall(L, 0, LUA_MULTRET, 0) == 0;
  }
  if (ok) return true;
  SysDebugPrintf("error = %s\n", lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no message)");
  lua_settop(L, 0);
  SysScriptError();
  return false;
}

// Also called by the destructor, even when no run was ever started, hence the tests for a Lua
// state, a pool and valid graphics.
void CGame::FinalizeGame() {
  Steam::LogPrintf("Start CGame::FinalizeGame\n");
  Steam::LogPrintf("\tRestore RegionInfo\n");
  if (CScript::State() && !g_ScriptErrorMode) {
    ScriptCall([this] {
      CScript::GetGlobal("REGION", Region);
      int v = 0;
      // A global that cannot be read leaves the member at its previous value, which the next run
      // then receives.
      if (CScript::GetGlobal("ACTIVE_TEXT_LANG", v)) ActiveTextLang = v;
      if (CScript::GetGlobal("ACTIVE_AUDIO_LANG", v)) ActiveAudioLang = v;
      if (CScript::GetGlobal("SYSTEM_TEXT_LANG", v)) SystemTextLang = v;
    });
  }
  Steam::LogPrintf("\tReset Script\n");
  TreesUpdated = 0;
  // luabind objects release their reference in the Lua state when they go, so this one and those
  // of the display objects must be let go before Script.
  MainThread = luabind::object();
  CDisplayObject::ReleaseAllScriptRefs();
  Script.reset();
  Steam::LogPrintf("\tCleanup Sound\n");
  // The voices die with the run: no message follows one of them any more.
  if (g_MessageVoice) g_MessageVoice->drop();
  g_MessageVoice = nullptr;
  if (SoundManager) SoundManager->releaseAll();
  Steam::LogPrintf("\tCleanup Resource\n");
  if (CReleasePool* pool = CReleasePool::Instance()) pool->Update(g_VideoDriver);
  Steam::LogPrintf("\tCleanup Graphic\n");
  if (Graphics && Graphics->IsValid()) {
    // Must come before ClearFonts, which empties the list this call works through.
    Graphics->ResetFontImages();
    Graphics->ReleaseKeptTextures();
    g_VideoDriver->removeAllTextures();
    Graphics->ClearFonts();
    g_SceneManager->getMeshCache()->clear();
    Steam::LogPrintf("\tCleanup Archive\n");
    // Runs from the last archive down because removing one shifts those after it: three archives
    // go as 2, 1, 0. The signed index lets the loop end at -1, which is also its start when there
    // are none.
    for (irr::s32 i = static_cast<irr::s32>(g_FileSystem->getFileArchiveCount()) - 1; i >= 0; --i)
      g_FileSystem->removeFileArchive(static_cast<irr::u32>(i));
  }
  Steam::LogPrintf("\tCleanup Display\n");
  // Empty roots make TakeRoots fetch those of the next run.
  Upper.reset();
  Lower.reset();
  InMainLoop = 0;
  Steam::LogPrintf("End CGame::FinalizeGame\n");
}

void CGame::Save() {
  ScriptCall([this] {
    lua_State* L = CScript::State();
    SaveH = luabind::call_function<std::string>(CScript::Global(L, "save_dataH"));
    Save0 = luabind::call_function<std::string>(CScript::Global(L, "save_data0"));
    Save1 = luabind::call_function<std::string>(CScript::Global(L, "save_data1"));
    // Published back so that the globals match the strings a restart would hand over.
    CScript::SetGlobal("SAVE_DATAH", SaveH);
    CScript::SetGlobal("SAVE_DATA0", Save0);
    CScript::SetGlobal("SAVE_DATA1", Save1);
  });
}

// Takes the strings from the script globals and only asks for the restart; Run carries it out
// after the current frame.
void CGame::Load() {
  ScriptCall([this] {
    CScript::GetGlobal("SAVE_DATAH", SaveH);
    CScript::GetGlobal("SAVE_DATA0", Save0);
    CScript::GetGlobal("SAVE_DATA1", Save1);
    LoadRequest = 1;
  });
}

void CGame::Start2() {
  sound::IVoice* voice = nullptr;
  if (!CScript::GetGlobal("VOICE", voice)) return;
  // Held until replaced or the run ends: the script may let go of it first.
  if (voice) voice->grab();
  if (g_MessageVoice) g_MessageVoice->drop();
  g_MessageVoice = voice;
}

void CGame::ResetScriptState() {
  ScriptCall([this] {
    // Unlike TakeRoots, this replaces roots that are already set.
    Upper = irr_ptr<CDisplayObject>::share(ReadDisplayRoot("ULCD"));
    Lower = irr_ptr<CDisplayObject>::share(ReadDisplayRoot("LLCD"));
    KinsokuRule()->Read();
    int pages = 0;
    if (!CScript::GetGlobal("MEMO_MAX_PAGE", pages)) return;
    if (pages < 0 || static_cast<std::uint32_t>(pages) > scriptlimits::kMaxMemoPages)
      return ScriptConversionFailed("MEMO_MAX_PAGE " + std::to_string(pages) + " is outside 0 to " +
                                    std::to_string(scriptlimits::kMaxMemoPages) + " pages");
    // The pages are made on the first call that asks for any and live until the game is deleted,
    // across restarts too. MEMO_SIZE is not read again after that.
    if (MemoPages.empty()) {
      int size = 0;
      if (!CScript::GetGlobal("MEMO_SIZE", size)) return;
      // Multiplied in 64 bits so that the product cannot wrap round and slip under the limit. A
      // negative size counts as 0.
      if (static_cast<std::uint64_t>(std::max(size, 0)) * static_cast<std::uint64_t>(pages) >
          scriptlimits::kMaxMemoBytes)
        return ScriptConversionFailed("MEMO_MAX_PAGE " + std::to_string(pages) + " pages of MEMO_SIZE " +
                                      std::to_string(size) + " bytes are more than " +
                                      std::to_string(scriptlimits::kMaxMemoBytes) + " bytes");
      for (int i = 0; i < pages; ++i)
        MemoPages.push_back(irr_ptr<CMemory>(new CMemory(static_cast<std::uint32_t>(size < 0 ? 0 : size))));
    }
    // More pages than the first call made are not handed out.
    const int n = std::min(pages, static_cast<int>(MemoPages.size()));
    lua_State* L = CScript::State();
    luabind::object memo = CScript::Global(L, "MEMO_MEM");
    if (luabind::type(memo) != LUA_TTABLE) {
      memo = luabind::newtable(L);
      CScript::SetGlobalObject(L, "MEMO_MEM", memo);
    }
    // Lua tables count from 1, so memo[1] is MemoPages[0].
    for (int i = 1; i <= n; ++i) memo[i] = MemoPages[static_cast<std::size_t>(i - 1)];
    luabind::object game = CScript::Global(L, "GAME");
    game["key_lock"] = false;
    luabind::object flag = CScript::Global(L, "flag");
    if (luabind::type(flag) == LUA_TTABLE) flag["RELEASE"] = true;
  });
}
