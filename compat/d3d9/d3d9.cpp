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
  HRESULT failCreateTexture = D3D_OK;
  HRESULT failLock = D3D_OK;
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

// Takes a one-shot injected result, leaving D3D_OK behind.
HRESULT TakeFault(HRESULT& slot) {
  const HRESULT r = slot;
  slot = D3D_OK;
  return r;
}

bool IsBlockFormat(D3DFORMAT f) { return f == D3DFMT_DXT1 || f == D3DFMT_DXT3 || f == D3DFMT_DXT5; }

class Texture final : public Counted<IDirect3DTexture9, &Stats::texturesAlive> {
 public:
  Texture(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool) {
    desc_.width = width;
    desc_.height = height;
    desc_.format = format;
    desc_.pool = pool;
    if (IsBlockFormat(format)) {
      desc_.pitch = static_cast<int>((width / 4) * (format == D3DFMT_DXT1 ? 8 : 16));
      desc_.bytes.assign(static_cast<size_t>(desc_.pitch) * (height / 4), 0);
    } else {
      // Rows padded to 64 bytes and one spare 64-byte run, as a driver may.
      desc_.pitch = static_cast<int>(((width * 4 + 63) / 64) * 64 + 64);
      desc_.bytes.assign(static_cast<size_t>(desc_.pitch) * height, 0);
    }
    Registry().push_back(this);
  }

  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (const HRESULT r = TakeFault(g_control.failLock)) return r;
    if (level != 0 || !locked || rect || locked_) return D3DERR_INVALIDCALL;
    locked_ = true;
    ++g_control.stats.locks;
    locked->Pitch = desc_.pitch;
    locked->pBits = desc_.bytes.data();
    return D3D_OK;
  }
  HRESULT UnlockRect(UINT level) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (level != 0 || !locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
  }

  const TextureDesc& desc() const { return desc_; }

  static std::vector<Texture*>& Registry() {
    static std::vector<Texture*> live;
    return live;
  }

 protected:
  ~Texture() override {
    auto& live = Registry();
    for (size_t i = 0; i < live.size(); ++i) {
      if (live[i] == this) {
        live.erase(live.begin() + static_cast<long>(i));
        break;
      }
    }
    if (g_control.stats.texture0 == this) g_control.stats.texture0 = nullptr;
  }

 private:
  TextureDesc desc_;
  bool locked_ = false;
};

size_t VertexBytes(DWORD fvf) {
  size_t n = 0;
  if (fvf & D3DFVF_XYZ) n += 12;
  if (fvf & D3DFVF_DIFFUSE) n += 4;
  if (fvf & D3DFVF_TEX1) n += 8;
  return n;
}

UINT VerticesOf(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_TRIANGLELIST:
      return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return primitives + 2;
  }
  return 0;
}

// Draws kept per scene; older ones are only counted.
constexpr size_t kMaxRecordedDraws = 4096;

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
    g_control.stats.draws.clear();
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
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, void**) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (const HRESULT r = TakeFault(g_control.failCreateTexture)) return r;
    if (width == 0 || height == 0 || width > 8192 || height > 8192 || levels != 1) return D3DERR_INVALIDCALL;
    if (format != D3DFMT_A8R8G8B8 && !IsBlockFormat(format)) return D3DERR_INVALIDCALL;
    if (IsBlockFormat(format) && (width % 4 != 0 || height % 4 != 0)) return D3DERR_INVALIDCALL;
    *texture = new Texture(width, height, format, pool);
    ++g_control.stats.texturesCreated;
    ++g_control.stats.texturesAlive;
    return D3D_OK;
  }
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (stage >= 8) return D3DERR_INVALIDCALL;
    if (stage == 0) g_control.stats.texture0 = texture;
    return D3D_OK;
  }
  HRESULT SetFVF(DWORD fvf) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_control.stats.fvf = fvf;
    return D3D_OK;
  }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Stats& st = g_control.stats;
    const UINT count = VerticesOf(type, primitives);
    if (!inScene_ || !vertices || primitives == 0 || count == 0 || stride != VertexBytes(st.fvf)) {
      return D3DERR_INVALIDCALL;
    }
    ++st.drawCalls;
    if (st.draws.size() < kMaxRecordedDraws) {
      const auto* b = static_cast<const std::uint8_t*>(vertices);
      st.draws.push_back(DrawCall{type, primitives, st.fvf, stride, std::vector<std::uint8_t>(b, b + count * stride),
                                  st.texture0});
    }
    return D3D_OK;
  }
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_control.stats.renderStates[state] = value;
    return D3D_OK;
  }
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_control.stats.samplerStates[{sampler, type}] = value;
    return D3D_OK;
  }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_control.stats.stageStates[{stage, type}] = value;
    return D3D_OK;
  }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!matrix) return D3DERR_INVALIDCALL;
    g_control.stats.transforms[state] = *matrix;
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
  g_control.stats.texturesAlive = old.texturesAlive;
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

void FailNextCreateTexture(HRESULT result) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_control.failCreateTexture = result;
}

void FailNextLockRect(HRESULT result) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_control.failLock = result;
}

bool DescribeTexture(IDirect3DBaseTexture9* texture, TextureDesc* out) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  for (Texture* t : Texture::Registry()) {
    if (static_cast<IDirect3DBaseTexture9*>(t) == texture) {
      if (out) *out = t->desc();
      return true;
    }
  }
  return false;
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
