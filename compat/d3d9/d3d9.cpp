#include "d3d9/d3d9.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "d3d9/standin.h"

namespace d3d9standin {
namespace {

enum class DeviceState { Ok, Lost, NotReset };

struct Control {
  bool configured = false;
  bool enabled = false;
  Adapter adapter;
  bool failObject = false;
  HRESULT failDevice = D3D_OK;
  HRESULT failPresent = D3D_OK;
  DeviceState state = DeviceState::Ok;
  int lostTests = 0;
  Stats stats;
};

std::recursive_mutex g_mutex;
Control g_control;

bool EnabledByEnvironment() {
  const char* v = std::getenv("QD_D3D9_STANDIN");
  return v && *v && std::strcmp(v, "0") != 0;
}

bool SamplesSupported(D3DMULTISAMPLE_TYPE samples) {
  const DWORD n = samples;
  if (n <= 1) return true;  // none, and the non-maskable type
  return n <= 16 && static_cast<int>(n) <= g_control.adapter.maxSamples;
}

bool ValidParameters(const D3DPRESENT_PARAMETERS& p) {
  if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) return false;
  if (p.BackBufferCount > 3) return false;
  if (!SamplesSupported(p.MultiSampleType)) return false;
  if (p.MultiSampleType != D3DMULTISAMPLE_NONE && p.MultiSampleQuality >= g_control.adapter.qualityLevels) {
    return false;
  }
  if (p.MultiSampleType != D3DMULTISAMPLE_NONE && p.SwapEffect != D3DSWAPEFFECT_DISCARD) return false;
  if (!p.Windowed && p.BackBufferFormat == D3DFMT_UNKNOWN) return false;
  return true;
}

// The COM reference count both stand-in objects share: created with one
// reference; the last Release deletes the object and lowers its live count.
template <class Interface, int Stats::*Alive>
class Counted : public Interface {
 public:
  ULONG AddRef() override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return ++refs_;
  }
  ULONG Release() override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const ULONG left = --refs_;
    if (left == 0) {
      --(g_control.stats.*Alive);
      delete this;
    }
    return left;
  }

 protected:
  virtual ~Counted() = default;

 private:
  ULONG refs_ = 1;
};

class Device final : public Counted<IDirect3DDevice9, &Stats::devicesAlive> {
 public:
  explicit Device(const D3DPRESENT_PARAMETERS& p) : parameters_(p) {}

  HRESULT TestCooperativeLevel() override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ++g_control.stats.cooperativeTests;
    switch (g_control.state) {
      case DeviceState::Ok:
        return D3D_OK;
      case DeviceState::Lost:
        if (--g_control.lostTests <= 0) g_control.state = DeviceState::NotReset;
        return D3DERR_DEVICELOST;
      case DeviceState::NotReset:
        return D3DERR_DEVICENOTRESET;
    }
    return D3D_OK;
  }
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = D3DCAPS9{D3DDEVTYPE_HAL, 0, 8192, 8192, 16, 8, 0xFFFE0300u, 0xFFFF0300u};
    return D3D_OK;
  }
  HRESULT Reset(D3DPRESENT_PARAMETERS* p) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!p) return D3DERR_INVALIDCALL;
    if (g_control.state == DeviceState::Lost) return D3DERR_DEVICELOST;
    if (!ValidParameters(*p)) return D3DERR_INVALIDCALL;
    parameters_ = *p;
    inScene_ = false;
    g_control.state = DeviceState::Ok;
    ++g_control.stats.resets;
    g_control.stats.parameters = *p;
    return D3D_OK;
  }
  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    HRESULT r = D3D_OK;
    if (g_control.failPresent != D3D_OK) {
      r = g_control.failPresent;
      g_control.failPresent = D3D_OK;
    } else if (g_control.state != DeviceState::Ok) {
      r = D3DERR_DEVICELOST;
    } else if (inScene_) {
      r = D3DERR_INVALIDCALL;
    }
    if (r == D3D_OK) {
      ++g_control.stats.presents;
    } else {
      ++g_control.stats.failedPresents;
    }
    return r;
  }
  HRESULT BeginScene() override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    ++g_control.stats.beginScenes;
    return D3D_OK;
  }
  HRESULT EndScene() override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    ++g_control.stats.endScenes;
    return D3D_OK;
  }
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float, DWORD) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if ((count > 0) != (rects != nullptr)) return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !parameters_.EnableAutoDepthStencil) {
      return D3DERR_INVALIDCALL;
    }
    ++g_control.stats.clears;
    g_control.stats.lastClearColor = color;
    g_control.stats.lastClearFlags = flags;
    return D3D_OK;
  }
  HRESULT SetViewport(const D3DVIEWPORT9* v) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!v || v->X + v->Width > parameters_.BackBufferWidth ||
        v->Y + v->Height > parameters_.BackBufferHeight) {
      return D3DERR_INVALIDCALL;
    }
    viewport_ = *v;
    g_control.stats.viewport = *v;
    return D3D_OK;
  }
  HRESULT GetViewport(D3DVIEWPORT9* v) override {
    if (!v) return D3DERR_INVALIDCALL;
    *v = viewport_;
    return D3D_OK;
  }

 private:
  D3DPRESENT_PARAMETERS parameters_;
  D3DVIEWPORT9 viewport_{};
  bool inScene_ = false;
};

class Object final : public Counted<IDirect3D9, &Stats::objectsAlive> {
 public:
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    *mode = g_control.adapter.desktop;
    return D3D_OK;
  }
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT, BOOL,
                                     D3DMULTISAMPLE_TYPE samples, DWORD* quality) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (!SamplesSupported(samples)) return D3DERR_NOTAVAILABLE;
    if (quality) *quality = g_control.adapter.qualityLevels;
    return D3D_OK;
  }
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE, HWND focusWindow, DWORD flags,
                       D3DPRESENT_PARAMETERS* p, IDirect3DDevice9** device) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (g_control.failDevice != D3D_OK) {
      const HRESULT r = g_control.failDevice;
      g_control.failDevice = D3D_OK;
      return r;
    }
    if (adapter != 0 || !p || !ValidParameters(*p)) return D3DERR_INVALIDCALL;
    if (!focusWindow && !p->hDeviceWindow) return D3DERR_INVALIDCALL;
    *device = new Device(*p);
    g_control.state = DeviceState::Ok;
    ++g_control.stats.devicesCreated;
    ++g_control.stats.devicesAlive;
    g_control.stats.parameters = *p;
    g_control.stats.focusWindow = focusWindow;
    g_control.stats.createFlags = flags;
    return D3D_OK;
  }
};

void ConfigureFromEnvironmentOnce() {
  if (g_control.configured) return;
  g_control.configured = true;
  g_control.enabled = EnabledByEnvironment();
}

}  // namespace

void Configure(bool enabled, const Adapter& adapter) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  const Stats old = g_control.stats;
  g_control = Control{};
  g_control.configured = true;
  g_control.enabled = enabled;
  g_control.adapter = adapter;
  // Objects still alive stay counted.
  g_control.stats.objectsAlive = old.objectsAlive;
  g_control.stats.devicesAlive = old.devicesAlive;
}

void UseEnvironment() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_control.configured = true;
  g_control.enabled = EnabledByEnvironment();
}

bool Enabled() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  ConfigureFromEnvironmentOnce();
  return g_control.enabled;
}

void FailNextObjectCreation() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_control.failObject = true;
}

void FailNextDeviceCreation(HRESULT result) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_control.failDevice = result;
}

void LoseDevice(int lostTests) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_control.lostTests = lostTests;
  g_control.state = lostTests > 0 ? DeviceState::Lost : DeviceState::NotReset;
}

void FailNextPresent(HRESULT result) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_control.failPresent = result;
}

Stats GetStats() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return g_control.stats;
}

}  // namespace d3d9standin

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  using namespace d3d9standin;
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  ConfigureFromEnvironmentOnce();
  if (!g_control.enabled || sdkVersion != D3D_SDK_VERSION) return nullptr;
  if (g_control.failObject) {
    g_control.failObject = false;
    return nullptr;
  }
  ++g_control.stats.objectsCreated;
  ++g_control.stats.objectsAlive;
  return new Object;
}
