/*
 * Brings the platform layer up and down in a fixed order and runs its per-pass update, handing
 * input work to the plugged-in services. In Initialize a failed archive or Steam start ends the
 * sequence early, while a failed controller does not. SetInputServices has to come before
 * Initialize, or the action set-up step is skipped. Finalize releases the services first and Steam
 * last.
 */
#include "SteamPlatform.h"

#include <memory>

#include "Achievement.h"
#include "common/archive/ArchiveKeys.h"
#include "hooks/SysHooks.h"
#include "qd2/platform/archive/Archive.h"
#include "steam/Log.h"
#include "steam/SavePath.h"
#include "win32/message_box.h"

namespace sys {
namespace steam {

SteamApi::SteamApi() : OverlayCallback(this, &SteamApi::OnGameOverlayActivated) {}

void SteamApi::OnGameOverlayActivated(const compat::steam::GameOverlayActivated* notification) {
  OverlayActive = notification->active != 0;
}

}  // namespace steam
}  // namespace sys

namespace Steam {

const char* const kDataArchivePath = "./qd2_data_en_us.bin";

namespace {

std::unique_ptr<sys::steam::SteamApi> g_steamApi;
InputServices g_input;

// Calling an empty std::function throws std::bad_function_call, so unset services are filtered out
// here.
void Run(const std::function<void()>& step) {
  if (step) step();
}

void PassWarningToDebugger(int, const char* text) { SysOutputDebugString(text); }

}  // namespace

void SetInputServices(InputServices services) { g_input = std::move(services); }

bool Initialize(bool debugLog) {
  // The log path is built from the save root, so this comes before OpenLog.
  InitializeSaveFolder();
  OpenLog(debugLog);
  LogPrintf("=================================== qd2.exe Log ===================================\n");
  LogTime();
  LogPrintf("Start Steam::Initialize\n");
  LogPrintf("\tInitArchive\n");
  if (!ArchiveInit(kDataArchivePath, kQd2ArchiveKeyString)) {
    MessageBoxA(nullptr, "Data file open error.\n", "Fatal Error", MB_OK);
    return false;
  }

  LogPrintf("\tStart InitSteam\n");
  if (!compat::steam::Init()) return false;
  if (compat::steam::Utils* utils = compat::steam::SteamUtils()) {
    utils->SetWarningMessageHook(PassWarningToDebugger);
    utils->SetOverlayNotificationPosition(compat::steam::NotificationPosition::kTopRight);
  }
  // Made only after Init has succeeded; its presence is what lets Update run the Steam callbacks.
  if (!g_steamApi) g_steamApi = std::make_unique<sys::steam::SteamApi>();

  Achievement::Initialize();
  Run(g_input.initializeActions);
  compat::steam::Controller* controller = compat::steam::SteamController();
  // Only reported to the debugger: start-up goes on without a controller.
  if (!controller || !controller->Init()) SysOutputDebugString("SteamController()->Init failed.\n");

  LogPrintf("End Steam::Initialize\n");
  return true;
}

bool InitializeInput(HWND window) {
  LogPrintf("Start Steam::InitializeInput\n");
  if (g_input.initializeInput) g_input.initializeInput(window);
  LogPrintf("End Steam::InitializeInput\n");
  return true;
}

bool InitializeCursor(HWND window) {
  LogPrintf("Start Steam::InitializeCursor\n");
  if (g_input.initializeCursor) g_input.initializeCursor(window);
  LogPrintf("End Steam::InitializeCursor\n");
  return true;
}

void Update() {
  // Without the glue object Steam has not been started here or is already shut down, so no
  // callbacks are run.
  if (g_steamApi) compat::steam::RunCallbacks();
  Run(g_input.update);
}

void Finalize() {
  LogPrintf("Start Steam::Finalize\n");
  LogPrintf("\tRelease Cursor\n");
  // The cursor and input services are released while Steam is still up.
  Run(g_input.releaseCursor);
  LogPrintf("\tRelease Input\n");
  Run(g_input.releaseInput);
  LogPrintf("\tRelease Archivement\n");
  Achievement::Finalize();
  LogPrintf("\tRelease Archive\n");
  ArchiveTerm();
  LogPrintf("\tRelease Steam\n");
  Shutdown();
  LogPrintf("End Steam::Finalize\n");
}

bool Shutdown() {
  g_steamApi.reset();  // its callback unregisters with it
  compat::steam::Shutdown();
  return true;
}

bool IsOverlayActive() { return Achievement::IsOverlayActive(); }

}  // namespace Steam
