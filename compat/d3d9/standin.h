// Control of the headless Direct3D 9 device: enabling it, its simulated
// adapter, injected faults and what the program did with it.
#pragma once

#include "d3d9/d3d9.h"

namespace d3d9standin {

struct Adapter {
  D3DDISPLAYMODE desktop{1920, 1080, 60, D3DFMT_X8R8G8B8};
  int maxSamples = 8;  // multisample counts 2..maxSamples are supported
  DWORD qualityLevels = 1;
};

// What the program has done so far (since the last Configure).
struct Stats {
  int objectsCreated = 0;
  int objectsAlive = 0;
  int devicesCreated = 0;
  int devicesAlive = 0;
  int clears = 0;
  int beginScenes = 0;
  int endScenes = 0;
  int presents = 0;
  int failedPresents = 0;
  int resets = 0;
  int cooperativeTests = 0;
  D3DCOLOR lastClearColor = 0;
  DWORD lastClearFlags = 0;
  D3DVIEWPORT9 viewport{};
  D3DPRESENT_PARAMETERS parameters{};  // of the last creation or successful reset
  HWND focusWindow = nullptr;
  DWORD createFlags = 0;
};

// Enables (or disables) the stand-in whatever the environment says, and
// resets the adapter, the faults and the counts.
void Configure(bool enabled, const Adapter& adapter = Adapter{});
bool Enabled();
// Follows QD_D3D9_STANDIN again (read now) instead of Configure.
void UseEnvironment();

// Faults.
// The next Direct3DCreate9 answers null.
void FailNextObjectCreation();
// The next CreateDevice answers `result`.
void FailNextDeviceCreation(HRESULT result);
// Loses the device now: Present and TestCooperativeLevel answer
// D3DERR_DEVICELOST for `lostTests` cooperative-level tests, then
// D3DERR_DEVICENOTRESET until a Reset succeeds.
void LoseDevice(int lostTests);
// The next Present answers `result` (without presenting).
void FailNextPresent(HRESULT result);

Stats GetStats();

}  // namespace d3d9standin
