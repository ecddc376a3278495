// Control of the headless Direct3D 9 device: enabling it, its simulated
// adapter, injected faults and what the program did with it.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "d3d9/d3d9.h"

namespace d3d9standin {

struct Adapter {
  D3DDISPLAYMODE desktop{1920, 1080, 60, D3DFMT_X8R8G8B8};
  int maxSamples = 8;  // multisample counts 2..maxSamples are supported
  DWORD qualityLevels = 1;
};

// One DrawPrimitiveUP call with the state it drew with.
struct DrawCall {
  D3DPRIMITIVETYPE type;
  UINT primitives;
  DWORD fvf;
  UINT stride;
  std::vector<std::uint8_t> vertices;
  IDirect3DBaseTexture9* texture;  // at stage 0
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
  int texturesCreated = 0;
  int texturesAlive = 0;
  int locks = 0;
  int drawCalls = 0;
  // The state last set on the device.
  DWORD fvf = 0;
  IDirect3DBaseTexture9* texture0 = nullptr;
  std::map<DWORD, DWORD> renderStates;
  std::map<std::pair<DWORD, DWORD>, DWORD> samplerStates;  // (sampler, type)
  std::map<std::pair<DWORD, DWORD>, DWORD> stageStates;    // (stage, type)
  std::map<DWORD, D3DMATRIX> transforms;
  // The draws since the last BeginScene.
  std::vector<DrawCall> draws;
};

// A texture's description and its memory (level 0): rows of `pitch` bytes,
// rows of 4 x 4 blocks for the DXT formats.  A8R8G8B8 rows are padded beyond
// width x 4 bytes.
struct TextureDesc {
  UINT width = 0;
  UINT height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  int pitch = 0;
  std::vector<std::uint8_t> bytes;
};
// False when `texture` is not a live stand-in texture.
bool DescribeTexture(IDirect3DBaseTexture9* texture, TextureDesc* out);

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

// The next CreateTexture answers `result` (and makes no texture).
void FailNextCreateTexture(HRESULT result);
// The next LockRect answers `result` (and locks nothing).
void FailNextLockRect(HRESULT result);

Stats GetStats();

}  // namespace d3d9standin
