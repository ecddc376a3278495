/*
 * Brings the platform services up and down and answers the pad's controller queries. Start-up
 * opens the archive, then Steam, and a failure of either ends it; a controller failure is only
 * reported. SteamFrame then runs once per pass and maintains two shared tables, the action handles
 * and the connected controllers. The queries index both tables, so they answer neutral values
 * until SteamFrame has found a controller.
 */
#include "framework/system/system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/achievement/achievement.h"
#include "framework/system/log.h"
#include "framework/system/save_folder.h"
#include "paths/paths.h"
#include "qd1/src/framework/archive/Archive.h"
#include "steam/steam.h"
#include "steam/steam_api.h"
#include "win32/message_box.h"

namespace steam = compat::steam;

namespace {

// The order must match the SteamDigital enum, since the pad's action index picks the name and its
// handle alike.
const char* const kDigitalNames[kSteamDigitalCount] = {
    "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT", "START", "SELECT",
    "BUTTON_A", "BUTTON_B", "BUTTON_X", "BUTTON_Y", "L1", "R1",
};
const char* const kAnalogNames[kSteamAnalogCount] = {"Stick_L", "Stick_R"};
constexpr char kActionSetName[] = "DefaultControls";

struct SteamInputHandles {
  steam::DigitalActionHandle digital[kSteamDigitalCount] = {};
  steam::AnalogActionHandle analog[kSteamAnalogCount] = {};
  steam::ActionSetHandle actionSet = 0;
};

// Zero means not yet delivered; SteamFrame relies on this to decide whether to fetch again.
SteamInputHandles g_handles;
// Every controller the interface can report, then a zero handle.
steam::ControllerHandle g_controllers[steam::kMaxControllers + 1] = {};
int g_controllerCount = 0;
std::unique_ptr<sys::steam::SteamApi> g_overlayWatcher;
std::string g_archivePathOverride;

void SteamWarning(int, const char* text) { DebugOutput(text); }

steam::AppDefinition Qd1SteamDefinition() {
  steam::AppDefinition def;
  def.appId = kQd1SteamAppId;
  def.storageName = "qd1";
  for (int i = 0; i < kAchievementNameCount; ++i) def.achievements.push_back(AchievementNameById(i));
  return def;
}

void FetchSteamInputHandles() {
  steam::Controller* input = steam::SteamController();
  if (!input) return;
  for (int i = 0; i < kSteamDigitalCount; ++i)
    g_handles.digital[i] = input->GetDigitalActionHandle(kDigitalNames[i]);
  for (int i = 0; i < kSteamAnalogCount; ++i)
    g_handles.analog[i] = input->GetAnalogActionHandle(kAnalogNames[i]);
  g_handles.actionSet = input->GetActionSetHandle(kActionSetName);
}

// Keeps the list while the same controllers are connected; any change of
// count or handles stores the new list.
void RefreshSteamControllers() {
  steam::Controller* input = steam::SteamController();
  if (!input) return;
  steam::ControllerHandle found[steam::kMaxControllers] = {};
  int n = input->GetConnectedControllers(found);
  if (n < 0) n = 0;
  if (n > steam::kMaxControllers) n = steam::kMaxControllers;
  // Order counts as well: the same controllers reported in another order are stored anew.
  if (n == g_controllerCount && std::equal(found, found + n, g_controllers)) return;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    // Zero handles are dropped and the rest close up: found {7, 0, 9} is stored as {7, 9} with a
    // count of 2.
    if (found[i] != 0) g_controllers[count++] = found[i];
  }
  // The array has one element more than the maximum, so this index fits even with a full list.
  g_controllers[count] = 0;
  g_controllerCount = count;
}

bool ControllerIndexValid(int index) { return index >= 0 && index < g_controllerCount; }

}  // namespace

void SetDataArchivePath(const std::string& path) { g_archivePathOverride = path; }

std::string DataArchivePath() {
  if (!g_archivePathOverride.empty()) return g_archivePathOverride;
  return compat::paths::ProgramFolder() + kArchiveFileName;
}

bool SystemStartUp(bool debug) {
  // The result is not checked: without a save root the game still starts, and files go below the
  // working directory.
  SaveFolderInit();

  if (!ArchiveOpen(DataArchivePath().c_str())) {
    MessageBoxA(nullptr, "Data file open error.\n", "Fatal Error", MB_OK);
    return false;
  }

  steam::SetAppDefinition(Qd1SteamDefinition());
  if (!steam::Init()) {
    // Without Steam the program cannot run either: say so, as for the archive.
    MessageBoxA(nullptr, "Steam could not be started.\n", "Fatal Error", MB_OK);
    // The archive is already open at this point, so it is closed before the start is given up.
    ArchiveClose();
    return false;
  }
  if (steam::Utils* utils = steam::SteamUtils()) {
    utils->SetWarningMessageHook(SteamWarning);
    utils->SetOverlayNotificationPosition(steam::NotificationPosition::kTopRight);
  }
  if (!g_overlayWatcher) g_overlayWatcher = std::make_unique<sys::steam::SteamApi>();

  AchievementsStart();
  FetchSteamInputHandles();
  steam::Controller* input = steam::SteamController();
  if (!input || !input->Init()) DebugOutput("SteamController()->Init failed.\n");

  // Comes after SaveFolderInit because the log's path is built from the save folder.
  StartLogFile(debug);
  return true;
}

void SystemShutDown() {
  AchievementsStop();
  ArchiveClose();
  // Dropping the watcher also stops SteamFrame from running callbacks once Steam is down.
  g_overlayWatcher.reset();
  steam::Shutdown();
  // Cleared so that a later start fetches fresh handles instead of using those of the ended
  // session.
  g_handles = SteamInputHandles{};
  g_controllerCount = 0;
  g_controllers[0] = 0;
  SaveFolderClear();
}

void SteamFrame() {
  // The watcher exists from a successful Steam start until shutdown, so it serves as the test that
  // Steam is up.
  if (g_overlayWatcher) steam::RunCallbacks();
  // The first digital handle stands for the whole set. While it is zero each pass asks for all
  // handles again and leaves the controller list alone.
  if (g_handles.digital[kSteamDpadUp] != 0) {
    RefreshSteamControllers();
  } else {
    FetchSteamInputHandles();
  }
}

int SteamControllerCount() { return g_controllerCount; }

bool SteamDigitalAction(int controllerIndex, int actionIndex) {
  steam::Controller* input = steam::SteamController();
  if (!input || !ControllerIndexValid(controllerIndex) || actionIndex < 0 ||
      actionIndex >= kSteamDigitalCount)
    return false;
  const auto data =
      input->GetDigitalActionData(g_controllers[controllerIndex], g_handles.digital[actionIndex]);
  // An action that is not active counts as released, whatever its state says.
  return data.active && data.state;
}

// Both outputs are zeroed first, so each early return leaves a centred stick; x and y must not be
// null.
void SteamAnalogAction(int controllerIndex, int actionIndex, float* x, float* y) {
  *x = 0;
  *y = 0;
  steam::Controller* input = steam::SteamController();
  if (!input || !ControllerIndexValid(controllerIndex) || actionIndex < 0 ||
      actionIndex >= kSteamAnalogCount)
    return;
  const auto data =
      input->GetAnalogActionData(g_controllers[controllerIndex], g_handles.analog[actionIndex]);
  if (!data.active) return;
  *x = data.x;
  *y = data.y;
}

bool IsOverlayActive() { return g_overlayWatcher && g_overlayWatcher->IsOverlayActive(); }
