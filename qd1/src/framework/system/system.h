// Start-up and shutdown of the platform services in their fixed order (save
// folder, data archive, Steam, achievements, controller actions, log), the
// per-frame Steam work of the window loop, and the Steam controller queries
// of the pad.
#pragma once

#include <cstdint>
#include <string>

// The start sequence; false when the data archive or Steam cannot be
// started (a message box has said so).
bool SystemStartUp(bool debug);
void SystemShutDown();

// Callbacks, then the controller list (or the action handles while Steam
// has not delivered them).  Called once per window-loop pass.
void SteamFrame();

int SteamControllerCount();
// Whether that digital action is pressed on that controller; false for an
// index not below the count or without Steam controllers.
bool SteamDigitalAction(int controllerIndex, int actionIndex);
// The analog action's x and y (y positive up) while it is active on that
// controller, else (0, 0).
void SteamAnalogAction(int controllerIndex, int actionIndex, float* x, float* y);
bool IsOverlayActive();

// Digital actions, by the index the pad uses.
enum SteamDigital {
  kSteamDpadUp, kSteamDpadDown, kSteamDpadLeft, kSteamDpadRight, kSteamStart, kSteamSelect,
  kSteamButtonA, kSteamButtonB, kSteamButtonX, kSteamButtonY, kSteamL1, kSteamR1,
  kSteamDigitalCount
};
enum SteamAnalog { kSteamStickL, kSteamStickR, kSteamAnalogCount };

// The Steam identity of this program for the Steam stand-in.
constexpr uint32_t kQd1SteamAppId = 0x51D1;

// The data archive the start opens: "" (the default) for "qd1_data.bin" in
// the program's folder.  Tests point it elsewhere.
void SetDataArchivePath(const std::string& path);
std::string DataArchivePath();
