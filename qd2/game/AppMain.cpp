#include "AppMain.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Achievement.h"
#include "CGame.h"
#include "GameHooks.h"
#include "InputServices.h"
#include "LaunchSettings.h"
#include "ScriptCall.h"
#include "build_id/build_id.h"
#include "qd2/platform/memory/SysMemory.h"
#include "steam/Log.h"
#include "steam/SteamPlatform.h"
#include "steam/steam.h"
#include "win32/crash_box.h"
#include "win32/display_watch.h"
#include "win32/message_box.h"
#include "win32/window.h"

const GameWindowName kGameWindowNames[4] = {
    {"SDL_app", "Vexmoor: Kestrowan"},
    {"SDL_app", "Vexmoor: Ostrevan"},
    {"CIrrDeviceWin32", "Vexmoor: Miravelde"},
    {"CIrrDeviceWin32", "Vexmoor: Calderine"},
};

namespace {

constexpr char kFatalText[] = "An application error occurred!\nVexmoor: Calderine\" was termed.";
constexpr char kFatalCaption[] = "Error";

long g_buildId = 0;
char g_dumpComment[128];
// The thread that runs main: only there may a fatal error run the process
// clean-up, which deletes the game object that thread is using.
std::thread::id g_mainThread;

[[noreturn]] void CrashErrorBox() {
  compat::win32::ShowCrashBox();
  g_QuitFlag = 1;
  std::_Exit(-1);
}

// No display, no game: one line, and the process ends at once (the threads
// that hold locks are not waited for; the single-instance rendezvous dies
// with the process).
[[noreturn]] void OnDisplayLost() {
  constexpr char kLine[] = "The display connection was lost; the program ends.\n";
  Steam::LogPrintf(kLine);
  std::fputs(kLine, stdout);
  std::fflush(stdout);
  std::_Exit(compat::win32::kDisplayLostExit);
}

}  // namespace

void ShowFatalError() {
  MessageBoxA(nullptr, kFatalText, kFatalCaption, MB_OK | MB_ICONERROR);
  g_QuitFlag = 1;
  std::fflush(stdout);
  std::fflush(stderr);
  // On the main thread the C runtime's exit runs the clean-up, whose static
  // holder deletes the game.  A worker thread (achievements, the movie
  // reader) ends the process without it: the main thread may be inside the
  // game at that moment, and deleting it under its feet would crash.
  if (std::this_thread::get_id() == g_mainThread) {
    DeleteGameFirstAtExit();
    std::exit(-1);
  }
  std::_Exit(-1);
}

void InstallCrashHandlers() {
  g_mainThread = std::this_thread::get_id();
  g_buildId = BuildIdFromDate(__DATE__);
  std::snprintf(g_dumpComment, sizeof g_dumpComment, "Minidump comment: qd2.exe buildID=%ld\n", g_buildId);
  compat::steam::PrepareMiniDumps();
  compat::win32::PrepareCrashBox(kFatalText, kFatalCaption);
  _set_se_translator(WriteCrashDump);
  compat::win32::SetCrashCatchAll(CrashErrorBox);
}

void WriteCrashDump(unsigned int code, EXCEPTION_POINTERS* pointers) {
  compat::steam::SetMiniDumpComment(g_dumpComment);
  compat::steam::WriteMiniDump(code, pointers, static_cast<std::uint32_t>(g_buildId));
}

int AppMain(int argc, char** argv) {
  SysAllocatorLockInit();
  std::setlocale(LC_ALL, "Japanese_Japan.932");

  for (const GameWindowName& name : kGameWindowNames) {
    if (HWND other = FindWindowA(name.windowClass, name.title)) {
      SetForegroundWindow(other);
      return 0;
    }
  }

  ReadLaunchOptions(argc, argv, &g_LaunchSettings, stdout);
  const LaunchSettings& s = g_LaunchSettings;

  Achievement::SetWorkerHooks(Achievement::WorkerHooks{[] { _set_se_translator(WriteCrashDump); },
                                                      [] { return g_QuitFlag != 0; }, [] { ShowFatalError(); }});
  InstallInputServices();
  // No data archive (or no platform): the reason is already shown; the
  // status tells whoever started the program that it did not run.
  if (!Steam::Initialize(s.debug == 1)) return 1;

  // Before the window exists, so that no window is ever without it.
  compat::win32::WatchDisplayConnection(&OnDisplayLost);
  Steam::LogPrintf("Create Game\n");
  CGame* game = new CGame(s);
  if (!game->IsValid()) {
    std::fprintf(stderr, "The game window could not be made.\n");
    Steam::LogPrintf("The game window could not be made.\n");
    delete game;
    Steam::Finalize();
    return 1;
  }
  Steam::InitializeInput(GetGameWindow());
  Steam::InitializeCursor(GetGameWindow());
  Steam::LogPrintf("PackageType : EN_US\n");
  Steam::LogPrintf(
      "LauncherInfo : render = %d, window = %d, msaa = %d, vSync = %d, filtering = %d, width = %d, height = %d, "
      "hint = %d\n",
      s.render, s.window, s.msaa, s.vsync, s.filtering, s.width, s.height, s.hint);

  Steam::LogPrintf("Begin Game\n");
  game->Run();
  Steam::LogPrintf("End Game\n");
  // A script error ended the run, or the run never started (its main script
  // could not be opened, compiled or run) and stayed black until closed.
  const bool scriptFailed = ScriptEndRequested() || g_ScriptErrorMode;

  Steam::LogPrintf("Delete Game\n");
  delete game;

  Steam::LogPrintf("Reset Locate\n");
  std::setlocale(LC_ALL, "");

  Steam::Finalize();
  Steam::LogPrintf("Finish Application.\n");
  return scriptFailed ? 1 : 0;
}
