// The platform layer around the game object: start-up (save folder, log,
// data archive, Steam, achievements, controller actions), the per-pass
// update, and the shutdown in a fixed order, each step logged.
#pragma once

#include <functional>

#include "steam/steam.h"
#include "win32/types.h"

namespace sys {
namespace steam {

// Steam glue object: follows the overlay notifications while Steam runs.
class SteamApi {
 public:
  SteamApi();
  bool IsOverlayActive() const { return OverlayActive; }

 private:
  void OnGameOverlayActivated(const compat::steam::GameOverlayActivated* notification);
  compat::steam::Callback<SteamApi, compat::steam::GameOverlayActivated> OverlayCallback;
  bool OverlayActive = false;
};

}  // namespace steam
}  // namespace sys

namespace Steam {

// The program's data archive path and key string.
extern const char* const kDataArchivePath;

// Platform start-up: false means the program must end (a data archive that
// cannot be opened has been reported in a message box).
bool Initialize(bool debugLog);
// With the game window, after the game object exists: the input devices and
// their binding tables, then the cursor images.  Both answer true.
bool InitializeInput(HWND window);
bool InitializeCursor(HWND window);
// Once per main-loop pass: Steam callbacks, then the input services' pass.
void Update();
// Releases cursor, input, achievements, the data archive and Steam.
void Finalize();
// Unregisters the overlay callback and shuts the Steam API down.
bool Shutdown();
// Whether the Steam overlay is shown (from the achievements object).
bool IsOverlayActive();

// The controller, pad and cursor services are a module of their own; they
// plug in here.  Empty functions are skipped.
struct InputServices {
  std::function<void()> initializeActions;  // fetch the controller action handles
  std::function<void(HWND)> initializeInput;   // devices, binding tables, pad state
  std::function<void(HWND)> initializeCursor;  // the cursor object and its images
  std::function<void()> update;             // cursor, device polling, actions, pad state
  std::function<void()> releaseCursor;
  std::function<void()> releaseInput;
};
void SetInputServices(InputServices services);

}  // namespace Steam
