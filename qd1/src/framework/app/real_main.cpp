#include "framework/app/real_main.h"

#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "framework/app/blank_game.h"
#include "framework/file/file_reader.h"
#include "game/game/modules.h"
#include "framework/app/fatal.h"
#include "framework/app/options.h"
#include "framework/app/program_resources.h"
#include "framework/app/system_link.h"
#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/display/window.h"
#include "framework/display/window_rect.h"
#include "framework/fiber/game.h"
#include "framework/system/log.h"
#include "ruz/tagged_heap.h"
#include "win32/cursor.h"
#include "win32/locale.h"
#include "win32/window.h"

const GameWindowName kGameWindows[4] = {
    {"SDL_app", "Vexmoor: Ostrevan"},
    {"CIrrDeviceWin32", "Vexmoor: Calderine"},
    {"SDL_app", "Vexmoor: Kestrowan"},
    {"CIrrDeviceWin32", "Vexmoor: Miravelde"},
};

namespace {

constexpr int kStartUpFailed = 1;

void LogLocale() {
  char text[16];
  int country = 0, language = 0;
  if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, text, sizeof text)) country = std::atoi(text);
  if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ILANGUAGE, text, sizeof text)) language = std::atoi(text);
  LogPrint("LOCALE_ICOUNTRY : %d\n", country);
  LogPrint("LOCALE_ILANGUAGE : %d\n", language);
}

// Window mode 0: the window centred on the screen with the requested outer
// size (limited to the screen).
void CentreFramedWindow(SDL_Window* window) {
  const DisplaySettings& d = g_DisplaySettings;
  const int sw = GetSystemMetrics(SM_CXSCREEN);
  const int sh = GetSystemMetrics(SM_CYSCREEN);
  const int x = std::max(0, (sw - d.requestedWidth) / 2);
  const int y = std::max(0, (sh - d.requestedHeight) / 2);
  const int outerW = std::min(d.requestedWidth, sw);
  const int outerH = std::min(d.requestedHeight, sh);
  SDL_ShowWindow(window);
  // The frame the window really has once shown: the window manager's, or
  // none (no window manager, a video driver without frames), so that the
  // client then takes the whole outer size.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  SDL_SetWindowSize(window, outerW - (left + right), outerH - (top + bottom));
  SDL_SetWindowPosition(window, x, y);
}

// Ends the run: the host (and with it the game), the device and window,
// then the platform services.
void TearDown(IGame* game) {
  delete game;
  DestroyWindowAndDevice();
  SDL_Quit();
  StopPlatformServices();
}

}  // namespace

bool AnotherGameIsRunning() {
  for (const GameWindowName& name : kGameWindows) {
    if (HWND other = FindWindowA(name.windowClass, name.title)) {
      SetForegroundWindow(other);
      return true;
    }
  }
  return false;
}

namespace {
IGame* g_runningGame = nullptr;
}  // namespace

int RealMain(int argc, const char* const* argv) {
  const int started = StartProgram(argc, argv);
  if (started != kProgramRunning) return started;
  while (ProgramFrame()) {
  }
  return EndProgram();
}

int StartProgram(int argc, const char* const* argv) {
  RegisterProgramResources();  // what the executable carries
  ApplyLanguageArgument(argc, argv);
  ParseCommandLine(argc, argv);
  DeriveDisplaySettings();
  if (AnotherGameIsRunning()) return 0;
  SetConsoleTitleA("DRQ console");

  if (!StartPlatformServices(g_Options[kOptionDebug] != 0)) {
    LogFile("Failed Steam Initialize()\n");
    return kStartUpFailed;
  }
  LogFile("\n---- qd1 start ----------------------------------\n");
  LogTimeStamp();

  LogFile("Start  IGame::Create()\n");
  if (!GetGameProgram().entry) {
    // Data without the game's tables gets the blank frames.
    if (FileExists("etc/global.ini")) {
      InstallModules();
      SetGameProgram(GameProgram{TaggedHeapStartUp, drq_Entry, ShutdownModules});
    } else {
      SetGameProgram(GameProgram{TaggedHeapStartUp, RunBlankFrames, ShutdownBlankFrames});
    }
  }
  IGame* game = IGame::Create();
  LogFile("Finish IGame::Create()\n");
  if (!game) {
    LogPrint("The game fiber could not be made.\n");
    StopPlatformServices();
    return kStartUpFailed;
  }

  LogFile("Start  SDL_Init()\n");
  // Ctrl+C in the terminal, or SIGTERM, asks the program to quit: SDL turns
  // both into its quit event, but only where the signal is at its default.
  // A program started in the background of a script inherits SIGINT
  // ignored, so it is taken back first.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
    LogPrint("SDL_Init : %s\n", SDL_GetError());
    TearDown(game);
    return kStartUpFailed;
  }
  LogFile("Finish SDL_Init()\n");
  LogLocale();

  DisplaySettings& d = g_DisplaySettings;
  if (d.direct3d && !Direct3DAvailable()) {
    LogPrint("Direct3D 9 is not available; drawing with OpenGL.\n");
    d.direct3d = 0;
  }

  LogFile("Start  Iniitalize Window\n");
  Uint32 flags = 0;
  switch (d.windowMode) {
    case 0:
      ComputeWindowRect(&d.windowWidth, &d.windowHeight, d.requestedWidth, d.requestedHeight, true);
      break;
    case 1:
      d.windowWidth = d.requestedWidth;
      d.windowHeight = d.requestedHeight;
      flags = SDL_WINDOW_FULLSCREEN;
      break;
    default:
      ComputeWindowRect(&d.windowWidth, &d.windowHeight, d.requestedWidth, d.requestedHeight, false);
      flags = SDL_WINDOW_BORDERLESS;
      break;
  }
  if (!CreateWindowAndDevice(kGameTitle, d.windowWidth, d.windowHeight, flags)) {
    TearDown(game);
    return kStartUpFailed;
  }
  LogFile("Finish Iniitalize Window\n");

  LogFile("Start  Move Window\n");
  if (d.window) {
    d.nativeWindow = GetNativeWindowHandle(d.window);
    if (d.windowMode == 0) CentreFramedWindow(d.window);
    // The program's icon (resource 101) as the window class's icon: loaded
    // once and shared, so never destroyed.
    static HICON icon = nullptr;
    if (!icon) {
      icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kWindowIconResource),
                                           IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
    }
    if (icon) SetClassLongPtrA(d.nativeWindow, GCL_HICON, reinterpret_cast<uintptr_t>(icon));
  }
  LogFile("Finish Move Window\n");

  LogFile("Enter  Main Loop\n");
  g_runningGame = game;
  return kProgramRunning;
}

bool ProgramFrame() {
  if (!g_runningGame) return false;
  PlatformFrame();
  if (g_QuitFlag) return false;
  return g_runningGame->Frame();
}

int EndProgram() {
  if (!g_runningGame) return 0;
  LogFile("Exit   Main Loop\n");
  TearDown(g_runningGame);
  g_runningGame = nullptr;
  return 0;
}
