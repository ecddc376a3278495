/*
 * Owns the Direct3D 9 object, the device and the presentation parameters it was made with. Setup
 * fills the parameters from g_DisplaySettings, then each frame runs from Direct3DBeginFrame to
 * PresentDirect3D. A lost device and a change of window style both lead to a Reset with the kept
 * parameters, with the renderer's hooks called before and after it. The frame and style calls do
 * nothing while there is no device.
 */
#include <algorithm>

#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/system/log.h"
#include "win32/message_box.h"
#include "win32/window.h"

namespace {

IDirect3D9* g_d3d = nullptr;
IDirect3DDevice9* g_device = nullptr;
D3DPRESENT_PARAMETERS g_parameters{};
D3DCAPS9 g_caps{};
// Lowered before a reset and on release, raised by Setup and by PresentDirect3D; after a reset it
// therefore stays false until the next present.
bool g_deviceReady = false;
// Both hooks may be null, and the matching step of a reset is then skipped.
void (*g_releaseResources)() = nullptr;
void (*g_restoreResources)() = nullptr;

void ReleaseResources() {
  if (g_releaseResources) g_releaseResources();
}
void RestoreResources() {
  if (g_restoreResources) g_restoreResources();
}

}  // namespace

bool DirectX::Setup() {
  LogFile("Start  DirectX::Setup()\n");
  g_deviceReady = true;
  g_d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!g_d3d) {
    MessageBoxA(GetActiveWindow(), "Could not create Direct3D Object", "D3D_OBJ ERR", MB_OK);
    return false;
  }
  D3DDISPLAYMODE desktop{};
  g_d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);

  const DisplaySettings& s = g_DisplaySettings;
  const bool windowed = s.windowMode != 1;
  g_parameters = D3DPRESENT_PARAMETERS{};
  g_parameters.BackBufferWidth = static_cast<UINT>(s.windowWidth);
  g_parameters.BackBufferHeight = static_cast<UINT>(s.windowHeight);
  // A windowed back buffer takes the desktop's format; exclusive full screen sets its own.
  g_parameters.BackBufferFormat = windowed ? desktop.Format : D3DFMT_X8R8G8B8;
  g_parameters.BackBufferCount = 1;
  g_parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
  g_parameters.MultiSampleQuality = 0;
  g_parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  g_parameters.hDeviceWindow = GetActiveWindow();
  g_parameters.Windowed = windowed ? TRUE : FALSE;
  g_parameters.EnableAutoDepthStencil = TRUE;
  g_parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
  g_parameters.Flags = 0;
  g_parameters.FullScreen_RefreshRateInHz = 0;
  g_parameters.PresentationInterval = s.vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

  if (s.multiSample > 0) {
    // Takes the highest count, from the request (at most 16) downwards, that the adapter supports
    // for this format and window mode. A request of 8 tries 8, 7, 6 and so on; when none passes,
    // D3DMULTISAMPLE_NONE from above stays.
    for (int n = std::min(s.multiSample, 16); n >= 1; --n) {
      DWORD quality = 0;
      const auto type = static_cast<D3DMULTISAMPLE_TYPE>(n);
      if (g_d3d->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, g_parameters.BackBufferFormat,
                                            g_parameters.Windowed, type, &quality) == D3D_OK) {
        g_parameters.MultiSampleType = type;
        // The check returns the number of quality levels and the valid ones start at 0, so 4
        // levels give quality 3.
        g_parameters.MultiSampleQuality = quality > 0 ? quality - 1 : 0;
        break;
      }
    }
  }

  const HRESULT r = g_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, GetActiveWindow(),
                                        D3DCREATE_HARDWARE_VERTEXPROCESSING, &g_parameters, &g_device);
  if (r == D3D_OK && g_device) {
    g_device->GetDeviceCaps(&g_caps);
    LogFile("Finish DirectX::Setup()\n");
    return true;
  }
  // Keeps the null tests in the other calls valid. The Direct3D object stays until
  // ReleaseDirect3D, which the caller runs after a failure.
  g_device = nullptr;
  if (r == D3DERR_OUTOFVIDEOMEMORY) LogPrint("CreateDevice : D3DERR_OUTOFVIDEOMEMORY\n");
  if (r == D3DERR_NOTAVAILABLE) LogPrint("CreateDevice : D3DERR_NOTAVAILABLE\n");
  if (r == D3DERR_INVALIDCALL) LogPrint("CreateDevice : D3DERR_INVALIDCALL\n");
  MessageBoxA(GetActiveWindow(), "Could not create Direct3D Device", "D3D_DEV ERR", MB_OK);
  return false;
}

void Direct3DBeginFrame() {
  if (!g_device) return;
  const D3DVIEWPORT9 viewport{0, 0, static_cast<DWORD>(g_DisplaySettings.windowWidth),
                              static_cast<DWORD>(g_DisplaySettings.windowHeight), 0.0f, 1.0f};
  // Clear is limited to the viewport, so the full window is set first.
  g_device->SetViewport(&viewport);
  g_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
  g_device->BeginScene();
}

void PresentDirect3D() {
  if (!g_device) return;
  g_deviceReady = true;
  const HRESULT r = g_device->Present(nullptr, nullptr, nullptr, nullptr);
  if (r == D3DERR_DRIVERINTERNALERROR) {
    LogFile("Present:D3DERR_DRIVERINTERNALERROR\n");
    LogPrint("Present:D3DERR_DRIVERINTERNALERROR\n");
    return;
  }
  if (r == D3DERR_INVALIDCALL) {
    LogFile("Present:D3DERR_INVALIDCALL()\n");
    LogPrint("Present:D3DERR_INVALIDCALL\n");
    return;
  }
  // Only a lost device goes on to the recovery below. While it still reports lost it cannot be
  // reset, so the function returns and the next present tries again; once it reports "not reset",
  // the reset is done here.
  if (r != D3DERR_DEVICELOST) return;
  LogFile("Present:D3DERR_DEVICELOST\n");
  LogPrint("Present:D3DERR_DEVICELOST\n");
  const HRESULT level = g_device->TestCooperativeLevel();
  if (level == D3DERR_DEVICELOST) {
    LogFile("Present:TestCooperativeLevel:D3DERR_DEVICELOST\n");
    LogPrint("TestCooperativeLevel:D3DERR_DEVICELOST\n");
    return;
  }
  if (level == D3DERR_DEVICENOTRESET) {
    LogFile("Present:TestCooperativeLevel:D3DERR_DEVICENOTRESET\n");
    LogPrint("TestCooperativeLevel:D3DERR_DEVICENOTRESET\n");
    LogFile("Start  Swap : Restore()\n");
    g_deviceReady = false;
    // Reset fails while resources of the default pool or extra device state objects are alive, so
    // they are dropped first and rebuilt after it.
    ReleaseResources();
    g_device->Reset(&g_parameters);
    RestoreResources();
    LogFile("Finish Swap : Restore()\n");
  }
}

// Changes only size, format and window mode in the kept parameters; multisampling, depth format
// and present interval stay as Setup chose them.
void ChangeStyle(bool fullScreen, int width, int height) {
  if (!g_device || !g_d3d) return;
  g_deviceReady = false;
  D3DDISPLAYMODE desktop{};
  g_d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);
  g_parameters.BackBufferWidth = static_cast<UINT>(width);
  g_parameters.BackBufferHeight = static_cast<UINT>(height);
  if (fullScreen) {
    // In the other window modes a full-screen request changes only the back buffer's size and
    // keeps the device windowed.
    if (g_DisplaySettings.windowMode == 1) {
      g_parameters.Windowed = FALSE;
      g_parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
      g_parameters.FullScreen_RefreshRateInHz = 0;
    }
  } else {
    g_parameters.BackBufferFormat = desktop.Format;
    g_parameters.Windowed = TRUE;
    g_parameters.FullScreen_RefreshRateInHz = 0;
  }
  LogFile("Start  ChangeStyle()\n");
  ReleaseResources();
  g_device->Reset(&g_parameters);
  RestoreResources();
  LogFile("Finish ChangeStyle()\n");
}

// Releases the device before the object that made it. The cleared pointers make a repeated call,
// or one in an OpenGL run, do nothing.
void ReleaseDirect3D() {
  if (g_device) g_device->Release();
  g_device = nullptr;
  if (g_d3d) g_d3d->Release();
  g_d3d = nullptr;
  g_deviceReady = false;
}

bool IsDeviceReady() { return g_deviceReady; }

void SetDeviceResourceHooks(void (*release)(), void (*restore)()) {
  g_releaseResources = release;
  g_restoreResources = restore;
}

IDirect3D9* Direct3DObject() { return g_d3d; }
IDirect3DDevice9* Direct3DDevice() { return g_device; }
const D3DCAPS9& Direct3DCaps() { return g_caps; }
const D3DPRESENT_PARAMETERS& Direct3DPresentParameters() { return g_parameters; }
