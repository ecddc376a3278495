/*
 * Runs the game on a fiber of its own beside the window loop. Each Frame drains the SDL events,
 * checks the foreground, resumes the game fiber until it yields, then runs the frame hook, sleeps
 * and presents. The two fibers share the variables below, and only one of them runs at a time. The
 * host must exist before a yield has any effect, and the game program must be set before the game
 * fiber first runs.
 */
#include "framework/fiber/game.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "fiber/fiber.h"
#include "framework/app/fatal.h"
#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/display/window_rect.h"
#include "framework/fiber/frame_services.h"
#include "framework/system/log.h"
#include "win32/crash.h"
#include "win32/window.h"

namespace {

GameSpace::CGame* g_host = nullptr;
GameProgram g_program;
bool g_gameFiberStarted = false;
bool g_gameFinished = false;
void (*g_frameHook)() = nullptr;
std::int32_t g_frameCounter = 0;
std::int32_t g_lastHandledFrame = 0;

void RealSleep(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void (*g_sleep)(std::uint32_t) = RealSleep;

void GameFiberMain(void*) {
  _set_se_translator(WriteCrashDump);
  // No exception may leave a fiber's entry function, as nothing above it on this stack could catch
  // it.
  try {
    g_gameFiberStarted = true;
    LogFile("Start  GameStartUp()\n");
    GameStartUp();
    LogFile("Finish GameStartUp()\n");
    LogFile("Start  GameMain()\n");
    GameMain();
    LogFile("Finish GameMain()\n");
  } catch (...) {
    FatalErrorBox();
  }
  // The game has ended: the window loop stops at the end of this frame.
  g_gameFinished = true;
  // The entry function must not return; looping lets a further resume simply come back.
  for (;;) YieldToMainFiber();
}

}  // namespace

IGame* IGame::Create() {
  auto* game = new (std::nothrow) GameSpace::CGame;
  if (!game) return nullptr;
  if (!game->Init()) {
    delete game;
    return nullptr;
  }
  g_host = game;
  return game;
}

namespace GameSpace {

bool CGame::Init() {
  mainFiber_ = ConvertThreadToFiber(nullptr);
  if (mainFiber_) {
    // Only a conversion made here is undone in the destructor; a thread that already was a fiber
    // stays one.
    ownsThreadFiber_ = true;
  } else {
    mainFiber_ = GetCurrentFiber();  // the thread is a fiber already
  }
  if (!mainFiber_) return false;
  LogFile("Start  CreateFiber(Main)\n");
  gameFiber_ = CreateFiber(0, GameFiberMain, nullptr);
  LogFile("Finish CreateFiber(Main)\n");
  // CreateFiber does not run the fiber yet, so clearing what an earlier host left behind is still
  // in time.
  g_gameFiberStarted = false;
  g_gameFinished = false;
  g_frameCounter = 0;
  g_lastHandledFrame = 0;
  suspended_ = 0;
  return gameFiber_ != nullptr;
}

CGame::~CGame() {
  // Modules shut down while the game fiber's stack still exists, and only if that fiber ever ran.
  if (g_gameFiberStarted && g_program.shutdownModules) g_program.shutdownModules();
  // The game fiber is never resumed again; its stack goes without unwinding.
  if (gameFiber_) DeleteFiber(gameFiber_);
  if (ownsThreadFiber_) ConvertFiberToThread();
  if (g_host == this) g_host = nullptr;
  g_gameFiberStarted = false;
}

bool CGame::Frame() {
  SDL_Event e;
  // Waiting events are handled before the resume, so the game fiber already sees a new window size
  // in this frame.
  while (SDL_PollEvent(&e)) {
    int width = 0, height = 0;
    if (e.type == SDL_QUIT) return false;
    if (compat::win32::ReadDisplayChange(e, &width, &height)) {
      OnDisplayChange(width, height);
    } else if (e.type == SDL_WINDOWEVENT) {
      if (e.window.event == SDL_WINDOWEVENT_RESIZED) LogPrint("SDL_WINDOWEVENT_RESIZED\n");
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        LogPrint("SDL_WINDOWEVENT_SIZE_CHANGED\n");
        OnSizeChanged();
      }
    } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT) &&
               !e.key.repeat) {
      // A held key repeats; only the press itself toggles.
      if (IsDeviceReady() || !g_DisplaySettings.direct3d) ToggleFullScreen();
    }
  }
  UpdateForeground();
  // While suspended the game stands still, but the hook below is still called, so g_frameCounter
  // keeps rising once TickCallback is installed.
  if (!suspended_) SwitchToFiber(gameFiber_);
  if (g_gameFinished) return false;
  if (g_frameHook) g_frameHook();
  g_sleep(13);
  if (g_DisplaySettings.direct3d) {
    PresentDirect3D();
  } else {
    PresentOpenGL();
  }
  return true;
}

void CGame::Yield() { SwitchToFiber(mainFiber_); }

// The services are called only when the state flips, with suspended_ remembering the last one. It
// starts at 0, so a window not in front at the first frame is suspended before the game fiber has
// run at all.
void CGame::UpdateForeground() {
  const bool foreground = GetForegroundWindow() == g_DisplaySettings.nativeWindow;
  const FrameServices& s = GetFrameServices();
  if (foreground && suspended_) {
    LogPrint("Resume\n");
    if (s.endingResume) s.endingResume();
    if (s.movieResume) s.movieResume();
    if (s.soundResumeAll) s.soundResumeAll();
    suspended_ = 0;
  } else if (!foreground && !suspended_) {
    LogPrint("Suspend\n");
    if (s.endingSuspend) s.endingSuspend();
    if (s.movieSuspend) s.movieSuspend();
    if (s.soundPauseAll) s.soundPauseAll();
    suspended_ = 1;
  }
}

void CGame::OnDisplayChange(int width, int height) {
  LogPrint("WM_DISPLAYCHANGE %d x %d\n", width, height);
  DisplaySettings& d = g_DisplaySettings;
  if (d.windowMode != 0 && d.windowMode != 2) return;
  // Starting from the requested size, not the current one, lets a window reduced for a small
  // screen grow back on a larger one.
  ComputeWindowRect(&d.windowWidth, &d.windowHeight, d.requestedWidth, d.requestedHeight, d.windowMode == 0);
  if (d.window) SDL_SetWindowSize(d.window, d.windowWidth, d.windowHeight);
  if (d.direct3d) ChangeStyle(false, d.windowWidth, d.windowHeight);
}

void CGame::OnSizeChanged() {
  // The window's client size is whatever it became (the player, the window
  // manager, the display change or the full-screen toggle): the picture is
  // placed for it from the next frame on, and the pointer mapped through it.
  // The size is read from the window, so that the older events of a burst
  // change nothing.
  DisplaySettings& d = g_DisplaySettings;
  if (!d.window) return;
  int width = 0, height = 0;
  SDL_GetWindowSize(d.window, &width, &height);
  // The other methods store a new size before its event is read, so when the window took that size
  // the event ends here and the device is not changed twice.
  if (width <= 0 || height <= 0 || (width == d.windowWidth && height == d.windowHeight)) return;
  d.windowWidth = width;
  d.windowHeight = height;
  if (d.direct3d) ChangeStyle(d.fullScreen, width, height);
}

void CGame::ToggleFullScreen() {
  DisplaySettings& d = g_DisplaySettings;
  std::printf("alt+enter\n");
  d.fullScreen = !d.fullScreen;
  int x = 0, y = 0;
  if (d.fullScreen) {
    std::printf("フルスクリーン化\n");
    if (d.windowMode == 1) {
      SDL_SetWindowFullscreen(d.window, SDL_WINDOW_FULLSCREEN);
      d.windowWidth = d.requestedWidth;
      d.windowHeight = d.requestedHeight;
    } else {
      SDL_SetWindowBordered(d.window, SDL_FALSE);
      ComputeWindowRect(&d.windowWidth, &d.windowHeight, d.requestedWidth, d.requestedHeight, false);
      // Must be read before the move to 0, 0 below; only window mode 0 returns to this position.
      SDL_GetWindowPosition(d.window, &d.savedX, &d.savedY);
      std::printf("位置保存 %d, %d\n", d.savedX, d.savedY);
    }
    SDL_SetWindowSize(d.window, d.windowWidth, d.windowHeight);
    SDL_SetWindowPosition(d.window, 0, 0);
  } else {
    std::printf("ウィンドウ化\n");
    SDL_SetWindowFullscreen(d.window, 0);
    SDL_SetWindowBordered(d.window, SDL_TRUE);
    if (d.windowMode == 0) {
      ComputeWindowRect(&d.windowWidth, &d.windowHeight, d.requestedWidth, d.requestedHeight, true);
      x = d.savedX;
      y = d.savedY;
    } else {
      ComputeWindowRect(&d.windowWidth, &d.windowHeight, 960, 544, true);
      // On a 1920 x 1080 screen the 960 x 544 client area goes to x = (1920 - 960) / 2 = 480 and y
      // = (1080 - 544) / 2 = 268.
      x = (GetSystemMetrics(SM_CXSCREEN) - d.windowWidth) / 2;
      y = (GetSystemMetrics(SM_CYSCREEN) - d.windowHeight) / 2;
    }
    SDL_SetWindowSize(d.window, d.windowWidth, d.windowHeight);
    SDL_SetWindowPosition(d.window, x, y);
  }
  std::printf("解像度 %d x %d\n", d.windowWidth, d.windowHeight);
  std::fflush(stdout);
  if (d.direct3d) ChangeStyle(d.fullScreen, d.windowWidth, d.windowHeight);
  // Holds up the whole window loop: no event is read and the game does not advance until it ends.
  g_sleep(1000);
}

}  // namespace GameSpace

void SetGameProgram(const GameProgram& program) { g_program = program; }
const GameProgram& GetGameProgram() { return g_program; }

IGame* GameHost() { return g_host; }

void YieldToMainFiber() {
  if (g_host) g_host->Yield();
}

void YieldToMainFiber2() {
  if (g_host) g_host->Yield();
}

void SetFrameHook(void (*hook)()) { g_frameHook = hook; }

void TickCallback() {
  ++g_frameCounter;
  if (auto pad = GetFrameServices().padUpdate) pad();
}

void FrameTick() {
  // With 10 last handled, a counter of 11 is normal; 13 prints a drop of 3, the whole distance
  // including the current frame.
  if (g_lastHandledFrame + 1 < g_frameCounter) LogPrint("drop %d\n", g_frameCounter - g_lastHandledFrame);
  g_lastHandledFrame = g_frameCounter;
  const FrameServices& s = GetFrameServices();
  if (s.padUpdate) s.padUpdate();
  if (s.soundUpdate) s.soundUpdate();
}

void GameStartUp() {
  if (g_program.startUp) g_program.startUp();
}

void GameMain() {
  // Installed only here, so frames yielded during start-up are not counted.
  SetFrameHook(TickCallback);
  std::srand(0);
  if (g_program.entry) g_program.entry();
}

std::int32_t FrameCounter() { return g_frameCounter; }
std::int32_t LastHandledFrame() { return g_lastHandledFrame; }

void SetFrameSleep(void (*sleep)(std::uint32_t ms)) { g_sleep = sleep ? sleep : RealSleep; }
