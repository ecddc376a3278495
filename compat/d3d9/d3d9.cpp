/*
 * Implements the Direct3D 9 interfaces in memory, so a program can create a device, fill
 * resources, draw and present without a graphics card. Direct3DCreate9 hands out an Object, whose
 * CreateDevice makes a Device, which in turn makes textures, surfaces, buffers, shaders and
 * declarations. One global Control, guarded by a recursive mutex, holds the adapter's abilities,
 * the device state, the failures to inject and the statistics that the calls leave behind. The
 * free functions near the end set it up and read it back. Triangle lists drawn from memory without
 * shaders are also rasterised into render target 0.
 */
#include "d3d9/d3d9.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "d3d9/standin.h"

namespace d3d9standin {
namespace {

// Lost refuses Reset until TestCooperativeLevel has been asked often enough and moves on to
// NotReset. A successful Reset, or a new device, leads back to Ok. The state lives in Control and
// not in the Device, so it applies to whichever device is asked.
enum class DeviceState { Ok, Lost, NotReset };

// Everything remembered between calls. Configure replaces the whole of it, so a field added here
// returns to its default then unless Configure copies it over.
struct Control {
  // False until Configure, UseEnvironment, or the first Enabled or Direct3DCreate9 call has
  // settled `enabled`; after that the environment is not consulted again unless UseEnvironment
  // asks for it.
  bool configured = false;
  bool enabled = false;
  Adapter adapter;
  bool failObject = false;
  // Each of these holds the result a coming call shall return, with D3D_OK meaning that no fault
  // waits. They are used up by one call, except failDepth, which lasts for failDepthCount calls.
  HRESULT failDevice = D3D_OK;
  HRESULT failPresent = D3D_OK;
  HRESULT failCreateTexture = D3D_OK;
  HRESULT failLock = D3D_OK;
  HRESULT failReset = D3D_OK;
  HRESULT failDepth = D3D_OK;
  int failDepthCount = 0;
  DeviceState state = DeviceState::Ok;
  // TestCooperativeLevel calls still to be answered with D3DERR_DEVICELOST, counting the one that
  // moves the state to NotReset.
  int lostTests = 0;
  Stats stats;
};

// Recursive because methods holding it call others that take it again: Reset reaches
// SetRenderTarget, and the last Release of a Device or a texture level releases further objects
// from its destructor.
std::recursive_mutex g_mutex;
Control g_control;

// Unset, empty and exactly "0" mean off; any other text, even "00", means on.
bool EnabledByEnvironment() {
  const char* v = std::getenv("QD_D3D9_STANDIN");
  return v && *v && std::strcmp(v, "0") != 0;
}

// The caller holds g_mutex. At 100000 lines the log stops growing and later lines are dropped, so
// a long run cannot eat up memory; ClearCallLog makes room again.
void Log(const std::string& line) {
  auto& calls = g_control.stats.calls;
  if (calls.size() < 100000) calls.push_back(line);
}

std::string Num(DWORD v) { return std::to_string(v); }

// The type's value is its sample count, apart from 0 (none, which is accepted on any adapter) and
// 1 (the non-maskable type, which has its own switch). With maxSamples at 4, the values 2 to 4
// pass and 8 does not.
bool SamplesSupported(D3DMULTISAMPLE_TYPE samples) {
  const DWORD n = samples;
  if (n == 0) return true;
  if (n == 1) return g_control.adapter.nonMaskable;
  return n <= 16 && static_cast<int>(n) <= g_control.adapter.maxSamples;
}

// A windowed back buffer of size 0 takes the window's client size.
void FillWindowSize(D3DPRESENT_PARAMETERS& p, HWND focus) {
  // Must run before ValidParameters, which refuses a size of zero. The result is written into the
  // caller's own structure, so the caller sees the size that was chosen.
  if (!p.Windowed || p.BackBufferWidth || p.BackBufferHeight) return;
  // The headless adapter's window size stands for the client area.
  (void)focus;
  if (!p.BackBufferWidth) p.BackBufferWidth = g_control.adapter.windowWidth;
  if (!p.BackBufferHeight) p.BackBufferHeight = g_control.adapter.windowHeight;
}

// Shared by CreateDevice and Reset, so both accept the same parameters. Sizes must have been
// filled in already.
bool ValidParameters(const D3DPRESENT_PARAMETERS& p) {
  if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) return false;
  if (p.BackBufferCount > 3) return false;
  if (!SamplesSupported(p.MultiSampleType)) return false;
  // Qualities count from 0: an adapter with one level accepts only quality 0.
  if (p.MultiSampleType != D3DMULTISAMPLE_NONE && p.MultiSampleQuality >= g_control.adapter.qualityLevels) {
    return false;
  }
  // Direct3D allows multisampling only with the discard swap effect.
  if (p.MultiSampleType != D3DMULTISAMPLE_NONE && p.SwapEffect != D3DSWAPEFFECT_DISCARD) return false;
  // In a window an unknown format means that of the desktop, which makeImplicitSurfaces puts in;
  // full screen has to name one.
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
  // The lock is on the global mutex, not on a member, so it can still be released after the object
  // has deleted itself. `left` is a local for the same reason: refs_ is gone by the time it is
  // returned.
  ULONG Release() override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const ULONG left = --refs_;
    if (left == 0) {
      // Pairs with an increment made outside this class, in the derived constructor or in the
      // method that created the object. A new kind of object has to raise its counter in exactly
      // one of these places, or the live count drifts.
      --(g_control.stats.*Alive);
      --g_control.stats.comAlive;
      delete this;
    }
    return left;
  }

 protected:
  // Raises only the common count; the counter named by Alive is left to the derived class or its
  // creator.
  Counted() { ++g_control.stats.comAlive; }
  virtual ~Counted() = default;

 private:
  ULONG refs_ = 1;
};

// Takes a one-shot injected result, leaving D3D_OK behind.
HRESULT TakeFault(HRESULT& slot) {
  // Clearing the slot while reading it is what makes a fault strike once: the next call finds
  // D3D_OK and goes its normal way.
  const HRESULT r = slot;
  slot = D3D_OK;
  return r;
}

bool IsBlockFormat(D3DFORMAT f) { return f == D3DFMT_DXT1 || f == D3DFMT_DXT3 || f == D3DFMT_DXT5; }

// Bytes of one pixel; 0 for formats without pixels here.
int PixelBytes(D3DFORMAT f) {
  // Block formats give 0 too, as they have no size per pixel. StretchRect, CreateRenderTarget and
  // CreateOffscreenPlainSurface take 0 as a reason to refuse.
  switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_D32: case D3DFMT_D24S8:
    case D3DFMT_D24X8: case D3DFMT_D24X4S4: case D3DFMT_G16R16F: case D3DFMT_R32F:
      return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5: case D3DFMT_A1R5G5B5: case D3DFMT_D16: case D3DFMT_D15S1: case D3DFMT_R16F:
      return 2;
    case D3DFMT_A8: return 1;
    case D3DFMT_A16B16G16R16F: case D3DFMT_G32R32F: return 8;
    case D3DFMT_A32B32G32R32F: return 16;
    default: return 0;
  }
}

bool TextureFormatAccepted(D3DFORMAT f) {
  // The 24-bit format is ruled by its own switch alone; listing it among textureFormats has no
  // effect.
  if (f == D3DFMT_R8G8B8) return g_control.adapter.r8g8b8Textures;
  for (D3DFORMAT a : g_control.adapter.textureFormats)
    if (a == f) return true;
  return false;
}

// Keeps colour and depth apart: CreateDepthStencilSurface demands one of these formats, while
// render targets and plain surfaces refuse them.
bool IsDepthFormat(D3DFORMAT f) {
  return f == D3DFMT_D32 || f == D3DFMT_D24S8 || f == D3DFMT_D24X8 || f == D3DFMT_D24X4S4 || f == D3DFMT_D16 ||
         f == D3DFMT_D15S1;
}

// Lays out the memory of a surface or texture level.
void LayOut(TextureDesc& d) {
  // Blocks cover 4 x 4 pixels, so the pitch is that of a row of blocks and there are a quarter as
  // many rows. A 16 x 16 DXT1 level has 4 blocks of 8 bytes in a row, a pitch of 32, and 4 rows:
  // 128 bytes.
  if (IsBlockFormat(d.format)) {
    d.pitch = static_cast<int>(((d.width + 3) / 4) * (d.format == D3DFMT_DXT1 ? 8 : 16));
    d.bytes.assign(static_cast<size_t>(d.pitch) * ((d.height + 3) / 4), 0);
  } else {
    // Rows padded to 64 bytes and one spare 64-byte run, as a driver may.
    const int bpp = PixelBytes(d.format) ? PixelBytes(d.format) : 4;
    // A row of 100 pixels of 4 bytes takes 400 bytes, rounded up to 448, plus 64: a pitch of 512.
    // The pitch is thus always larger than the pixels of a row, and code that walks the memory
    // must step by the pitch and not by the width.
    d.pitch = static_cast<int>(((d.width * bpp + 63) / 64) * 64 + 64);
    d.bytes.assign(static_cast<size_t>(d.pitch) * d.height, 0);
  }
}


// A texture of one level whose memory is ordinary bytes. The methods accept level 0 alone. Its
// surfaces are views on the same bytes, made by GetSurfaceLevel.
class Texture final : public Counted<IDirect3DTexture9, &Stats::texturesAlive> {
 public:
  Texture(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage) : usage_(usage) {
    desc_.width = width;
    desc_.height = height;
    desc_.format = format;
    desc_.pool = pool;
    LayOut(desc_);
    // The list holds plain pointers and no references, so it does not keep a texture alive; the
    // destructor takes the entry out again.
    Registry().push_back(this);
  }

  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* out) override {
    if (level != 0 || !out) return D3DERR_INVALIDCALL;
    *out = D3DSURFACE_DESC{desc_.format, D3DRTYPE_TEXTURE, usage_, desc_.pool, D3DMULTISAMPLE_NONE, 0,
                           desc_.width, desc_.height};
    return D3D_OK;
  }
  TextureDesc& memory() { return desc_; }
  DWORD usage() const { return usage_; }
  const void* owner = nullptr;  // the device that made it

  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // The fault is taken before the arguments are looked at, so even a lock that would have been
    // refused uses it up. Surfaces take from the same slot: whichever is locked first gets the
    // failure.
    if (const HRESULT r = TakeFault(g_control.failLock)) return r;
    // Only the whole level can be locked, hence a rectangle is refused, and a second lock needs an
    // UnlockRect before it.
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

  // Textures alive at the moment, from all devices. Reset searches it for leftovers, Rasterise for
  // the bound texture and DescribeTexture for the one it is asked about. A function static exists
  // before its first use whatever the order of start-up.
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
    // Keeps the statistics from naming a texture that no longer exists.
    if (g_control.stats.texture0 == this) g_control.stats.texture0 = nullptr;
  }
  friend class Surface;

 private:
  TextureDesc desc_;
  DWORD usage_ = 0;
  bool locked_ = false;
};

// A surface with its own memory, or a view of a texture's level 0 that
// keeps the texture alive.
class Surface final : public Counted<IDirect3DSurface9, &Stats::surfacesAlive> {
 public:
  // Samples and quality are only remembered: LayOut reserves one value per pixel whatever the
  // sample count. The owner is set by the device method that creates the surface, and stays null
  // for the device's own back buffer and automatic depth surface.
  Surface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage, D3DMULTISAMPLE_TYPE samples,
          DWORD quality)
      : usage_(usage), samples_(samples), quality_(quality) {
    own_.width = width;
    own_.height = height;
    own_.format = format;
    own_.pool = pool;
    LayOut(own_);
    // Counted in both constructors, since surfaces are made in several places: by the device, by a
    // texture and for the back buffer.
    ++g_control.stats.surfacesAlive;
    Registry().push_back(this);
  }
  // The reference taken here is given back in the destructor, so a level surface may outlive the
  // caller's last reference to its texture.
  explicit Surface(Texture* parent) : parent_(parent), usage_(parent->usage()) {
    parent_->AddRef();
    ++g_control.stats.surfacesAlive;
    Registry().push_back(this);
  }

  HRESULT GetDesc(D3DSURFACE_DESC* out) override {
    if (!out) return D3DERR_INVALIDCALL;
    const TextureDesc& d = memory();
    *out = D3DSURFACE_DESC{d.format, D3DRTYPE_SURFACE, usage_, d.pool, samples_, quality_, d.width, d.height};
    return D3D_OK;
  }
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (const HRESULT r = TakeFault(g_control.failLock)) return r;
    // A multisampled surface cannot be locked; its contents reach the program through a
    // StretchRect to a plain one.
    if (!locked || locked_ || samples_ > 1) return D3DERR_INVALIDCALL;
    TextureDesc& d = memory();
    size_t offset = 0;
    if (rect) {
      // An empty or reversed rectangle is refused as well as one that leaves the surface; right
      // and bottom are exclusive, so they may equal the size.
      if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(d.width) ||
          rect->bottom > static_cast<LONG>(d.height) || rect->left >= rect->right || rect->top >= rect->bottom) {
        return D3DERR_INVALIDCALL;
      }
      // In a surface of 4-byte pixels with a pitch of 512, a rectangle starting at column 10 of
      // row 5 begins at byte 5 x 512 + 40 = 2600. The caller still steps by the full pitch.
      offset = static_cast<size_t>(rect->top) * d.pitch + static_cast<size_t>(rect->left) * PixelBytes(d.format);
    }
    locked_ = true;
    ++g_control.stats.locks;
    locked->Pitch = d.pitch;
    locked->pBits = d.bytes.data() + offset;
    return D3D_OK;
  }
  HRESULT UnlockRect() override {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
  }

  // The one way to the pixels: for a view it leads to the texture's memory, so writing through
  // either is seen by the other, and own_ stays unused.
  TextureDesc& memory() { return parent_ ? parent_->memory() : own_; }
  D3DMULTISAMPLE_TYPE samples() const { return samples_; }
  DWORD quality() const { return quality_; }
  DWORD usage() const { return usage_; }
  bool isLevel() const { return parent_ != nullptr; }
  // The device that made it (null for texture levels).
  const void* owner = nullptr;

  static std::vector<Surface*>& Registry() {
    static std::vector<Surface*> live;
    return live;
  }

 protected:
  ~Surface() override {
    auto& live = Registry();
    for (size_t i = 0; i < live.size(); ++i) {
      if (live[i] == this) {
        live.erase(live.begin() + static_cast<long>(i));
        break;
      }
    }
    // May delete the texture, when this view held the last reference.
    if (parent_) parent_->Release();
  }

 private:
  Texture* parent_ = nullptr;
  TextureDesc own_;
  DWORD usage_ = 0;
  D3DMULTISAMPLE_TYPE samples_ = D3DMULTISAMPLE_NONE;
  DWORD quality_ = 0;
  bool locked_ = false;
};

// Each call makes a new view, so two calls give different pointers to the same pixels, and the
// caller must release each of them. Defined down here because it needs the complete Surface class.
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (level != 0 || !surface) return D3DERR_INVALIDCALL;
  *surface = new Surface(this);
  return D3D_OK;
}

// Compares addresses with the live list and never follows the given pointer, so null, a foreign or
// an already deleted surface simply yields null. Callers rely on it to check what they are given
// before using it as a Surface.
Surface* FindSurface(IDirect3DSurface9* s) {
  for (Surface* x : Surface::Registry())
    if (static_cast<IDirect3DSurface9*>(x) == s) return x;
  return nullptr;
}

// A vertex or index buffer: plain bytes.
template <class Interface>
class Buffer final : public Counted<Interface, &Stats::buffersAlive> {
 public:
  // Every creation counts here, in both the live and the total count, so the device methods must
  // not count again.
  Buffer(UINT length, D3DPOOL pool, D3DFORMAT format) : bytes_(length), pool_(pool), format_(format) {
    ++g_control.stats.buffersAlive;
    ++g_control.stats.buffersCreated;
    Registry().push_back(this);
  }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // The offset is tested first so that the subtraction cannot wrap below zero. In a buffer of
    // 100 bytes, offset 60 allows sizes up to 40. A size of 0 passes too and, like any other,
    // gives the pointer at the offset.
    if (!data || locked_ || offset > bytes_.size() || size > bytes_.size() - offset) return D3DERR_INVALIDCALL;
    locked_ = true;
    ++g_control.stats.locks;
    *data = bytes_.data() + offset;
    return D3D_OK;
  }
  HRESULT Unlock() override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  D3DPOOL pool() const { return pool_; }
  D3DFORMAT format() const { return format_; }
  const void* owner = nullptr;

  // The template makes one list per interface, so vertex and index buffers are kept apart and
  // Reset has to search both.
  static std::vector<Buffer*>& Registry() {
    static std::vector<Buffer*> live;
    return live;
  }

 protected:
  ~Buffer() override {
    auto& live = Registry();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
  }

 private:
  std::vector<std::uint8_t> bytes_;
  D3DPOOL pool_;
  D3DFORMAT format_;
  bool locked_ = false;
};
using VertexBuffer = Buffer<IDirect3DVertexBuffer9>;
using IndexBuffer = Buffer<IDirect3DIndexBuffer9>;

// Objects the caller only hands back.
template <class Interface>
class Handle final : public Counted<Interface, &Stats::comAlive> {
 public:
  // Alive is comAlive itself for this class, so the last Release lowers that count twice. This
  // increment, on top of the one in Counted, balances it.
  explicit Handle(std::vector<DWORD> data = {}) : data_(std::move(data)) { ++g_control.stats.comAlive; }
  const std::vector<DWORD>& data() const { return data_; }

 private:
  // Fixed at creation: the tokens for a shader, the packed elements for a declaration, and nothing
  // for a query.
  std::vector<DWORD> data_;
};


// Position, colour and one texture coordinate pair give 12 + 4 + 8 = 24 bytes. Other bits add
// nothing, so DrawPrimitiveUP refuses a vertex layout that has more in it.
size_t VertexBytes(DWORD fvf) {
  size_t n = 0;
  if (fvf & D3DFVF_XYZ) n += 12;
  if (fvf & D3DFVF_DIFFUSE) n += 4;
  if (fvf & D3DFVF_TEX1) n += 8;
  return n;
}

// Two triangles take 6 vertices as a list and 4 as a strip or fan. A type not listed gives 0,
// which DrawPrimitiveUP takes as a reason to refuse.
UINT VerticesOf(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_TRIANGLELIST:
      return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return primitives + 2;
    default:
      return 0;
  }
}

// Indices a draw reads (lists and strips of lines and triangles, points).
UINT IndicesOf(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    default: return VerticesOf(type, primitives);
  }
}

// Draws kept per scene; older ones are only counted.
constexpr size_t kMaxRecordedDraws = 4096;
// Longest shader code kept (tokens).
constexpr size_t kMaxShaderTokens = 1u << 16;

// The device: it checks its calls, keeps the bound objects and writes what was set into the shared
// statistics. Target, depth surface, stream, indices and shaders are held with a reference each,
// which the setters swap and the destructor gives back.
class Device final : public Counted<IDirect3DDevice9, &Stats::devicesAlive> {
 public:
  // The implicit surfaces are bound through the device's own setters, so a new device already has
  // a render target 0 and a viewport covering it, and the call log shows those bindings.
  explicit Device(const D3DPRESENT_PARAMETERS& p) : parameters_(p) { makeImplicitSurfaces(); }

  HRESULT TestCooperativeLevel() override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ++g_control.stats.cooperativeTests;
    switch (g_control.state) {
      case DeviceState::Ok:
        return D3D_OK;
      case DeviceState::Lost:
        // The state changes one call before the caller hears of it. After LoseDevice(2) the first
        // two calls return D3DERR_DEVICELOST, the second of them setting NotReset, and the third
        // returns D3DERR_DEVICENOTRESET.
        if (--g_control.lostTests <= 0) g_control.state = DeviceState::NotReset;
        return D3DERR_DEVICELOST;
      case DeviceState::NotReset:
        return D3DERR_DEVICENOTRESET;
    }
    return D3D_OK;
  }
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
    if (!caps) return D3DERR_INVALIDCALL;
    const Adapter& a = g_control.adapter;
    *caps = D3DCAPS9{D3DDEVTYPE_HAL, 0, a.maxTextureSize, a.maxTextureSize, a.maxAnisotropy, 8,
                     a.vertexShaderVersion, a.pixelShaderVersion};
    // The two texture bits are limits, not abilities: they are set when the adapter demands powers
    // of two or square sizes.
    caps->TextureCaps = (a.nonPowerOfTwo ? 0 : D3DPTEXTURECAPS_POW2) | (a.squareOnly ? D3DPTEXTURECAPS_SQUAREONLY : 0);
    caps->TextureFilterCaps = a.maxAnisotropy > 1 ? (D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC) : 0;
    caps->TextureAddressCaps = D3DPTADDRESSCAPS_INDEPENDENTUV;
    caps->StencilCaps = a.stencilOps ? (D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_INCRSAT | D3DSTENCILCAPS_DECRSAT) : 0;
    caps->PrimitiveMiscCaps = a.independentWriteMasks ? D3DPMISCCAPS_INDEPENDENTWRITEMASKS : 0;
    // SetRenderTarget refuses indices from this number on, so what is promised here and what is
    // accepted agree.
    caps->NumSimultaneousRTs = a.simultaneousTargets;
    caps->MaxUserClipPlanes = 6;
    caps->MaxActiveLights = 8;
    caps->MaxPrimitiveCount = 0xFFFFF;
    caps->MaxVertexIndex = 0xFFFFFF;
    return D3D_OK;
  }
  // Every check comes before the first change, so a refused Reset leaves the surfaces and the
  // device state as they were. Only the caller's parameters may have had the window size filled in
  // by then.
  HRESULT Reset(D3DPRESENT_PARAMETERS* p) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log("Reset");
    if (!p) return D3DERR_INVALIDCALL;
    // Counts injected failures only; the refusals below do not raise resetFailures.
    if (const HRESULT r = TakeFault(g_control.failReset)) {
      ++g_control.stats.resetFailures;
      return r;
    }
    if (g_control.state == DeviceState::Lost) return D3DERR_DEVICELOST;
    FillWindowSize(*p, parameters_.hDeviceWindow);
    if (!ValidParameters(*p)) return D3DERR_INVALIDCALL;
    // Resources of the default pool must be gone first.
    for (Surface* s : Surface::Registry())
      if (s->owner == this && s->memory().pool == D3DPOOL_DEFAULT && !isImplicit(s)) return D3DERR_INVALIDCALL;
    // Managed textures and buffers may stay across a Reset, and so may anything made by another
    // device, as only entries owned by this one are compared.
    for (Texture* t : Texture::Registry())
      if (t->owner == this && t->desc().pool == D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    for (VertexBuffer* b : VertexBuffer::Registry())
      if (b->owner == this && b->pool() == D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    for (IndexBuffer* b : IndexBuffer::Registry())
      if (b->owner == this && b->pool() == D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    parameters_ = *p;
    // Drops the device's own references. The old back buffer lives on as render target 0 until
    // makeImplicitSurfaces, which reads the new parameters_, binds its successor.
    releaseImplicitSurfaces();
    makeImplicitSurfaces();
    // A scene left open by the loss is forgotten, so the next BeginScene succeeds.
    inScene_ = false;
    g_control.state = DeviceState::Ok;
    ++g_control.stats.resets;
    g_control.stats.parameters = *p;
    return D3D_OK;
  }
  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log("Present");
    HRESULT r = D3D_OK;
    // An injected failure wins over a lost device, and that over a scene still open. The injected
    // one is used up even if the call would have failed anyway.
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
      // A full copy, so drawing the next frame does not alter what GetFrontBufferData reads. A
      // failed present leaves the earlier picture in place.
      if (backBuffer_) front_ = backBuffer_->memory();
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
    // Recorded draws belong to one scene: they stay readable after EndScene and Present until the
    // next BeginScene.
    g_control.stats.draws.clear();
    g_control.stats.indexedDraws.clear();
    Log("BeginScene");
    return D3D_OK;
  }
  HRESULT EndScene() override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    ++g_control.stats.endScenes;
    Log("EndScene");
    return D3D_OK;
  }
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // A count without rectangles, or rectangles without a count, is refused.
    if ((count > 0) != (rects != nullptr)) return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_) return D3DERR_INVALIDCALL;
    ++g_control.stats.clears;
    Log("Clear " + Num(flags) + " " + Num(color));
    if ((flags & D3DCLEAR_TARGET) && targets_[0]) FillColour(targets_[0]->memory(), color);
    if ((flags & D3DCLEAR_ZBUFFER) && depth_) {
      // Depth is kept as the bits of a float, which is how Rasterise reads it back. Clearing to
      // 1.0 therefore stores 0x3F800000 in every pixel.
      DWORD bits;
      std::memcpy(&bits, &z, 4);
      FillColour(depth_->memory(), bits);
    }
    g_control.stats.lastClearColor = color;
    g_control.stats.lastClearFlags = flags;
    return D3D_OK;
  }
  HRESULT SetViewport(const D3DVIEWPORT9* v) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const TextureDesc* t = targets_[0] ? &targets_[0]->memory() : nullptr;
    // The viewport must lie within render target 0. In a target 640 wide, X = 100 allows a width
    // up to 540.
    if (!v || !t || v->X + v->Width > t->width || v->Y + v->Height > t->height) {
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
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, void**) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // The output is already null by now, so a failed call never leaves an old pointer with the
    // caller.
    if (const HRESULT r = TakeFault(g_control.failCreateTexture)) return r;
    const Adapter& a = g_control.adapter;
    if (width == 0 || height == 0 || width > a.maxTextureSize || height > a.maxTextureSize || levels != 1) {
      return D3DERR_INVALIDCALL;
    }
    // A render target may have any format with a known pixel size, even one the adapter does not
    // list for textures.
    if (!TextureFormatAccepted(format) && !((usage & D3DUSAGE_RENDERTARGET) && PixelBytes(format))) {
      return D3DERR_INVALIDCALL;
    }
    // Compressed textures come in whole 4 x 4 blocks: 8 x 12 is accepted, 10 x 12 is not.
    if (IsBlockFormat(format) && (width % 4 != 0 || height % 4 != 0)) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    Texture* made = new Texture(width, height, format, pool, usage);
    made->owner = this;
    *texture = made;
    Log("CreateTexture " + Num(width) + " " + Num(height) + " " + Num(format));
    ++g_control.stats.texturesCreated;
    // Raised here and not in the constructor, as it is for surfaces and buffers; Release lowers it
    // once.
    ++g_control.stats.texturesAlive;
    return D3D_OK;
  }
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (stage >= 8) return D3DERR_INVALIDCALL;
    // The first stage is also kept in the statistics, where Rasterise and the recorded draws look
    // for it.
    if (stage == 0) g_control.stats.texture0 = texture;
    textures_[stage] = texture;
    Log("SetTexture " + Num(stage) + (texture ? " texture" : " null"));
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
    // The stride must match the layout set by SetFVF exactly: a layout of position and colour
    // needs 16. The count is 0 for a type that VerticesOf does not know.
    if (!inScene_ || !vertices || primitives == 0 || count == 0 || stride != VertexBytes(st.fvf)) {
      return D3DERR_INVALIDCALL;
    }
    ++st.drawCalls;
    // The vertices are copied because the caller may reuse its memory as soon as the call returns.
    // Past the limit a draw raises drawCalls but leaves no record.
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
    // States without an entry in the name table are logged by number.
    const char* name = D3DRenderStateName(state);
    Log("SetRenderState " + (name ? std::string(name) : Num(state)) + " " + Num(value));
    return D3D_OK;
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!value) return D3DERR_INVALIDCALL;
    auto it = g_control.stats.renderStates.find(state);
    // A state never set reads 0 (the defaults of the states the drivers read).
    *value = it == g_control.stats.renderStates.end() ? 0 : it->second;
    return D3D_OK;
  }
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!light) return D3DERR_INVALIDCALL;
    // Keyed by index, so setting a light again replaces it; enabling is kept apart, and either may
    // come first.
    g_control.stats.lights[index] = *light;
    Log("SetLight " + Num(index) + " " + Num(light->Type));
    return D3D_OK;
  }
  HRESULT LightEnable(DWORD index, BOOL enable) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_control.stats.lightsEnabled[index] = enable != FALSE;
    Log("LightEnable " + Num(index) + " " + Num(enable ? 1 : 0));
    return D3D_OK;
  }
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_control.stats.samplerStates[{sampler, type}] = value;
    Log("SetSamplerState " + Num(sampler) + " " + Num(type) + " " + Num(value));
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
    Log("SetTransform " + Num(state));
    return D3D_OK;
  }

  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!surface || swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
    // The caller gets a reference of its own and has to release it.
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
  }
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                             DWORD quality, BOOL, IDirect3DSurface9** surface, void**) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log("CreateRenderTarget " + Num(width) + " " + Num(height) + " " + Num(format) + " " + Num(samples));
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The quality is looked at only with more than one sample; without multisampling any value
    // passes.
    if (!width || !height || !PixelBytes(format) || IsDepthFormat(format) || !SamplesSupported(samples) ||
        (samples > 1 && quality >= g_control.adapter.qualityLevels)) {
      return D3DERR_INVALIDCALL;
    }
    Surface* made = new Surface(width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, samples, quality);
    made->owner = this;
    *surface = made;
    return D3D_OK;
  }
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                    DWORD quality, BOOL, IDirect3DSurface9** surface, void**) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log("CreateDepthStencilSurface " + Num(width) + " " + Num(height) + " " + Num(format) + " " + Num(samples));
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Unlike the one-shot faults this one repeats, so a caller that tries several formats can be
    // made to fail a chosen number of times before one succeeds.
    if (g_control.failDepthCount > 0) {
      --g_control.failDepthCount;
      return g_control.failDepth;
    }
    if (!width || !height || !IsDepthFormat(format) || !SamplesSupported(samples)) return D3DERR_INVALIDCALL;
    Surface* made = new Surface(width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, samples, quality);
    made->owner = this;
    *surface = made;
    return D3D_OK;
  }
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!surface || index >= 4) return D3DERR_INVALIDCALL;
    *surface = targets_[index];
    // An empty slot is reported as not available, with null already stored for the caller.
    if (!*surface) return D3DERR_NOTAVAILABLE;
    targets_[index]->AddRef();
    return D3D_OK;
  }
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log("SetRenderTarget " + Num(index) + (surface ? " surface" : " null"));
    // Target 0 can be replaced but not removed.
    if (index >= g_control.adapter.simultaneousTargets || (index == 0 && !surface)) return D3DERR_INVALIDCALL;
    Surface* s = surface ? FindSurface(surface) : nullptr;
    // The surface must be alive and made as a render target; a level of a texture counts when its
    // texture was created with that usage.
    if (surface && (!s || !(s->usage() & D3DUSAGE_RENDERTARGET))) return D3DERR_INVALIDCALL;
    // The new surface gains its reference before the old one loses its own, so binding the same
    // surface again cannot delete it in between.
    if (s) s->AddRef();
    if (targets_[index]) targets_[index]->Release();
    targets_[index] = s;
    g_control.stats.renderTargets[index] = s;
    if (index == 0) {
      // Changing target 0 resets the viewport to the whole of it, so a caller wanting a smaller
      // one must call SetViewport afterwards. `s` is not null here, since index 0 without a
      // surface was refused above.
      viewport_ = D3DVIEWPORT9{0, 0, s->memory().width, s->memory().height, 0.f, 1.f};
      g_control.stats.viewport = viewport_;
    }
    return D3D_OK;
  }
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = depth_;
    if (!depth_) return D3DERR_NOTAVAILABLE;
    depth_->AddRef();
    return D3D_OK;
  }
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log(std::string("SetDepthStencilSurface ") + (surface ? "surface" : "null"));
    Surface* s = surface ? FindSurface(surface) : nullptr;
    // Null is accepted and unbinds the depth surface; Clear then refuses the depth and stencil
    // flags, and Rasterise draws without a depth test.
    if (surface && (!s || !(s->usage() & D3DUSAGE_DEPTHSTENCIL))) return D3DERR_INVALIDCALL;
    if (s) s->AddRef();
    if (depth_) depth_->Release();
    depth_ = s;
    g_control.stats.depthStencil = s;
    return D3D_OK;
  }
  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                      const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log("StretchRect " + Num(filter));
    Surface* s = FindSurface(source);
    Surface* d = FindSurface(dest);
    // Copying a surface onto itself is refused, so source and destination pixels never overlap
    // within one surface.
    if (!s || !d || s == d) return D3DERR_INVALIDCALL;
    TextureDesc& sm = s->memory();
    TextureDesc& dm = d->memory();
    const RECT sr = sourceRect ? *sourceRect : RECT{0, 0, static_cast<LONG>(sm.width), static_cast<LONG>(sm.height)};
    const RECT dr = destRect ? *destRect : RECT{0, 0, static_cast<LONG>(dm.width), static_cast<LONG>(dm.height)};
    auto inside = [](const RECT& r, const TextureDesc& m) {
      return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
             r.right <= static_cast<LONG>(m.width) && r.bottom <= static_cast<LONG>(m.height);
    };
    // Pixels are copied as raw bytes without conversion, so both formats must have the same size
    // per pixel; the block formats have none and are refused.
    const int bpp = PixelBytes(sm.format);
    if (!inside(sr, sm) || !inside(dr, dm) || !bpp || PixelBytes(dm.format) != bpp) return D3DERR_INVALIDCALL;
    if (d->samples() > 1 && !(d->usage() & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    const LONG sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const LONG dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    for (LONG y = 0; y < dh; ++y) {
      // Takes the nearest source pixel whatever filter was asked for. Shrinking 4 columns to 2
      // reads columns 0 and 2; growing 2 to 4 reads 0, 0, 1, 1. As y stays below dh, the row read
      // stays within the source rectangle.
      const LONG sy = sr.top + y * sh / dh;
      for (LONG x = 0; x < dw; ++x) {
        const LONG sx = sr.left + x * sw / dw;
        std::memcpy(&dm.bytes[static_cast<size_t>(dr.top + y) * dm.pitch + static_cast<size_t>(dr.left + x) * bpp],
                    &sm.bytes[static_cast<size_t>(sy) * sm.pitch + static_cast<size_t>(sx) * bpp], bpp);
      }
    }
    return D3D_OK;
  }
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!elements || !declaration) return D3DERR_INVALIDCALL;
    // Bytes per element type, indexed by the type's value: one to four floats, then the packed
    // colour and the four bytes. The test against D3DDECLTYPE_UBYTE4 below keeps the index inside
    // the table.
    static const DWORD kSizes[] = {4, 8, 12, 16, 4, 4};
    // data: the stride, then per element (usage << 8 | index, type << 16 | offset).
    std::vector<DWORD> data(1, 0);
    int n = 0;
    for (; elements[n].Stream != 0xFF; ++n) {
      // Ends the walk over an array that lacks its closing element, which is known by stream 0xFF.
      if (n > 64 || elements[n].Type > D3DDECLTYPE_UBYTE4) return D3DERR_INVALIDCALL;
      // The stride is the furthest end of any element. A position at 0, a colour at 12 and a
      // texture coordinate pair at 16 end at 12, 16 and 24, so it is 24, in whatever order they
      // are listed.
      data[0] = std::max<DWORD>(data[0], elements[n].Offset + kSizes[elements[n].Type]);
      // The second texture coordinate set (usage 5, index 1) as two floats (type 1) at offset 16
      // is stored as 0x0501 and 0x00010010. Element and Record unpack these pairs, so the three
      // must change together.
      data.push_back(DWORD(elements[n].Usage) << 8 | elements[n].UsageIndex);
      data.push_back(DWORD(elements[n].Type) << 16 | elements[n].Offset);
    }
    const DWORD stride = data[0];
    *declaration = new Handle<IDirect3DVertexDeclaration9>(std::move(data));
    Log("CreateVertexDeclaration " + Num(stride));
    return D3D_OK;
  }
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!declaration) return D3DERR_INVALIDCALL;
    g_control.stats.declaration = declaration;
    // The cast relies on declarations being made by CreateVertexDeclaration alone; the first word
    // is the stride.
    Log("SetVertexDeclaration " + Num(static_cast<Handle<IDirect3DVertexDeclaration9>*>(declaration)->data()[0]));
    return D3D_OK;
  }
  // The second argument is the upper half that the first token must have, which tells vertex from
  // pixel shader code.
  HRESULT CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) override {
    return CreateShader(code, 0xFFFE0000u, shader);
  }
  HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) override {
    return CreateShader(code, 0xFFFF0000u, shader);
  }
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log(std::string("SetVertexShader ") + (shader ? "shader" : "null"));
    // As with the targets, the reference is taken before the old one is released; null unbinds the
    // shader.
    if (shader) shader->AddRef();
    if (vertexShader_) vertexShader_->Release();
    vertexShader_ = shader;
    g_control.stats.vertexShader = shader;
    return D3D_OK;
  }
  HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!shader) return D3DERR_INVALIDCALL;
    // With no shader set the call succeeds and stores null; otherwise the caller receives a
    // reference to release.
    if (vertexShader_) vertexShader_->AddRef();
    *shader = vertexShader_;
    return D3D_OK;
  }
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log(std::string("SetPixelShader ") + (shader ? "shader" : "null"));
    if (shader) shader->AddRef();
    if (pixelShader_) pixelShader_->Release();
    pixelShader_ = shader;
    g_control.stats.pixelShader = shader;
    return D3D_OK;
  }
  // The constant setters share their helpers; what differs is the register set, vertex or pixel,
  // and the name in the log.
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT n) override {
    return SetF(g_control.stats.vertexRegisters, "SetVertexShaderConstantF", start, data, n);
  }
  HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT n) override {
    return SetI(g_control.stats.vertexRegisters, "SetVertexShaderConstantI", start, data, n);
  }
  HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT n) override {
    return SetB(g_control.stats.vertexRegisters, "SetVertexShaderConstantB", start, data, n);
  }
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT n) override {
    return SetF(g_control.stats.pixelRegisters, "SetPixelShaderConstantF", start, data, n);
  }
  HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT n) override {
    return SetI(g_control.stats.pixelRegisters, "SetPixelShaderConstantI", start, data, n);
  }
  HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT n) override {
    return SetB(g_control.stats.pixelRegisters, "SetPixelShaderConstantB", start, data, n);
  }
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT, UINT vertices, UINT primitives, const void* indices,
                                 D3DFORMAT indexFormat, const void* vertexData, UINT stride) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Stats& st = g_control.stats;
    Log("DrawIndexedPrimitiveUP " + Num(type) + " " + Num(primitives) + " " + Num(stride));
    if (!inScene_ || !indices || !vertexData || !primitives || !stride ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32)) {
      return D3DERR_INVALIDCALL;
    }
    ++st.drawCalls;
    // Only triangle lists without any shader are turned into pixels, since Rasterise imitates the
    // fixed pipeline and needs a declaration to find the vertex elements. Other draws are counted
    // and recorded all the same.
    if (!vertexShader_ && !pixelShader_ && type == D3DPT_TRIANGLELIST && st.declaration)
      Rasterise(indices, indexFormat, vertices, primitives, static_cast<const std::uint8_t*>(vertexData), stride);
    if (st.indexedDraws.size() < kMaxRecordedDraws) {
      IndexedDraw d{type, primitives, vertices, stride, st.declaration, vertexShader_, pixelShader_, st.texture0,
                    targets_[0]};
      Record(&d, indices, indexFormat, static_cast<const std::uint8_t*>(vertexData));
      st.indexedDraws.push_back(std::move(d));
    }
    return D3D_OK;
  }
  HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (type != D3DQUERYTYPE_OCCLUSION) return D3DERR_NOTAVAILABLE;
    // A null pointer asks merely whether such queries exist, and creates nothing.
    if (query) *query = new Handle<IDirect3DQuery9>();
    return D3D_OK;
  }
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, void**) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log("CreateOffscreenPlainSurface " + Num(width) + " " + Num(height) + " " + Num(format));
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Depth formats have a pixel size too, so they need a refusal of their own.
    if (!width || !height || !PixelBytes(format) || IsDepthFormat(format)) return D3DERR_INVALIDCALL;
    Surface* made = new Surface(width, height, format, pool, 0, D3DMULTISAMPLE_NONE, 0);
    made->owner = this;
    *surface = made;
    return D3D_OK;
  }
  HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dest) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log("GetFrontBufferData");
    Surface* d = FindSurface(dest);
    if (swapChain != 0 || !d) return D3DERR_INVALIDCALL;
    TextureDesc& dm = d->memory();
    // In a window the front buffer is the whole desktop, so the destination must have the
    // desktop's size and not that of the back buffer.
    const UINT w = parameters_.Windowed ? g_control.adapter.desktop.Width : parameters_.BackBufferWidth;
    const UINT h = parameters_.Windowed ? g_control.adapter.desktop.Height : parameters_.BackBufferHeight;
    if (dm.format != D3DFMT_A8R8G8B8 || dm.width != w || dm.height != h) return D3DERR_INVALIDCALL;
    // The desktop around the window is black.
    const D3DCOLOR black = 0xFF000000u;
    FillColour(dm, black);
    if (PixelBytes(front_.format) != 4) return D3D_OK;
    // The picture is placed at the top left corner and cut to what fits: a 640 x 480 back buffer
    // on a 1024 x 768 desktop fills the first 640 columns of 480 rows. Rows are copied one by one,
    // as the two pitches can differ.
    const UINT cw = std::min(front_.width, w), ch = std::min(front_.height, h);
    for (UINT y = 0; y < ch; ++y)
      std::memcpy(&dm.bytes[static_cast<size_t>(y) * dm.pitch], &front_.bytes[static_cast<size_t>(y) * front_.pitch],
                  static_cast<size_t>(cw) * 4);
    return D3D_OK;
  }
  HRESULT CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                             void**) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log("CreateVertexBuffer " + Num(length));
    if (!buffer || !length) return D3DERR_INVALIDCALL;
    VertexBuffer* made = new VertexBuffer(length, pool, D3DFMT_UNKNOWN);
    made->owner = this;
    *buffer = made;
    return D3D_OK;
  }
  HRESULT CreateIndexBuffer(UINT length, DWORD, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                            void**) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log("CreateIndexBuffer " + Num(length) + " " + Num(format));
    // Direct3D has indices of 16 and 32 bits only, and the draw derives the size of an index from
    // this format.
    if (!buffer || !length || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    IndexBuffer* made = new IndexBuffer(length, pool, format);
    made->owner = this;
    *buffer = made;
    return D3D_OK;
  }
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log(std::string("SetStreamSource ") + Num(stream) + (buffer ? " buffer " : " null ") + Num(stride));
    if (stream != 0) return D3DERR_INVALIDCALL;
    if (buffer) buffer->AddRef();
    if (stream_) stream_->Release();
    // The cast holds because CreateVertexBuffer makes no other class. Offset and stride are merely
    // stored; whether they fit the buffer is tested at the draw.
    stream_ = static_cast<VertexBuffer*>(buffer);
    streamOffset_ = offset;
    streamStride_ = stride;
    return D3D_OK;
  }
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log(std::string("SetIndices ") + (buffer ? "buffer" : "null"));
    if (buffer) buffer->AddRef();
    if (indices_) indices_->Release();
    indices_ = static_cast<IndexBuffer*>(buffer);
    return D3D_OK;
  }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, UINT, UINT vertices, UINT startIndex,
                               UINT primitives) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Stats& st = g_control.stats;
    Log("DrawIndexedPrimitive " + Num(type) + " " + Num(primitives) + " " + Num(streamStride_));
    // A stride of 0 is refused here, before it is used as a divisor below.
    if (!inScene_ || !stream_ || !indices_ || !primitives || !streamStride_) return D3DERR_INVALIDCALL;
    const size_t indexBytes = indices_->format() == D3DFMT_INDEX32 ? 4 : 2;
    const UINT count = IndicesOf(type, primitives);
    // With 2-byte indices, starting at 6 and reading 6 more needs 24 bytes. The sum is made in
    // size_t, so a large start cannot wrap around in 32 bits.
    if ((static_cast<size_t>(startIndex) + count) * indexBytes > indices_->bytes().size()) return D3DERR_INVALIDCALL;
    // The draw as an in-memory one: its indices with the base added, and
    // the stream's vertices from its offset.
    std::vector<std::uint32_t> read(count);
    const std::uint8_t* at = indices_->bytes().data() + static_cast<size_t>(startIndex) * indexBytes;
    for (UINT k = 0; k < count; ++k) {
      std::uint32_t i = 0;
      if (indexBytes == 4) {
        std::memcpy(&i, at + 4 * k, 4);
      } else {
        std::uint16_t h;
        std::memcpy(&h, at + 2 * k, 2);
        i = h;
      }
      // Signed 64-bit arithmetic, as the base may be negative: index 2 with base -3 gives -1 and
      // is refused, where unsigned numbers would wrap to a huge index.
      const std::int64_t moved = static_cast<std::int64_t>(i) + baseVertex;
      if (moved < 0) return D3DERR_INVALIDCALL;
      read[k] = static_cast<std::uint32_t>(moved);
    }
    const std::vector<std::uint8_t>& vb = stream_->bytes();
    // Comes before the subtraction, which would wrap if the offset lay beyond the end.
    if (streamOffset_ > vb.size()) return D3DERR_INVALIDCALL;
    // Whole vertices after the offset: 100 bytes with offset 4 and stride 24 leave 4, so indices 0
    // to 3 are allowed.
    const UINT available = static_cast<UINT>((vb.size() - streamOffset_) / streamStride_);
    for (std::uint32_t i : read)
      if (i >= available) return D3DERR_INVALIDCALL;
    (void)vertices;
    ++st.drawCalls;
    ++st.bufferDraws;
    if (st.indexedDraws.size() < kMaxRecordedDraws) {
      IndexedDraw d{type, primitives, available, streamStride_, st.declaration, vertexShader_, pixelShader_,
                    st.texture0, targets_[0]};
      // The indices are 32 bits wide by now, whatever the buffer holds, and already include the
      // base. The record therefore keeps all vertices from the offset on.
      Record(&d, read.data(), D3DFMT_INDEX32, vb.data() + streamOffset_);
      st.indexedDraws.push_back(std::move(d));
    }
    return D3D_OK;
  }
  UINT GetAvailableTextureMem() override { return g_control.adapter.availableTextureMemory; }
  HRESULT SetClipPlane(DWORD index, const float* plane) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Six planes, the number that GetDeviceCaps reports.
    if (index >= 6 || !plane) return D3DERR_INVALIDCALL;
    g_control.stats.clipPlanes[index] = {plane[0], plane[1], plane[2], plane[3]};
    Log("SetClipPlane " + Num(index));
    return D3D_OK;
  }

 protected:
  // Gives back every reference the setters took. The back buffer has two, one as render target and
  // one as implicit surface, so both must go; it survives only if a caller still holds it.
  ~Device() override {
    for (auto*& t : targets_) {
      if (t) t->Release();
      t = nullptr;
    }
    if (depth_) depth_->Release();
    if (stream_) stream_->Release();
    if (indices_) indices_->Release();
    if (vertexShader_) vertexShader_->Release();
    if (pixelShader_) pixelShader_->Release();
    releaseImplicitSurfaces();
    g_control.stats.renderTargets[0] = nullptr;
    g_control.stats.depthStencil = nullptr;
  }

 private:
  template <class Shader>
  HRESULT CreateShader(const DWORD* code, DWORD kind, Shader** shader) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!code || !shader || (code[0] & 0xFFFF0000u) != kind) return D3DERR_INVALIDCALL;
    // The code is kept whole (comment tokens skipped by their length) up to
    // and with the end token, so a recorded draw names what it ran.
    std::vector<DWORD> kept{code[0]};
    // Stops at the end token 0x0000FFFF or when kMaxShaderTokens are kept, so code that never ends
    // is not read on without limit.
    for (size_t k = 1; kept.size() < kMaxShaderTokens; ++k) {
      kept.push_back(code[k]);
      if (code[k] == 0x0000FFFFu) break;
      // A comment may contain any value, even that of the end token, so its contents are copied
      // without being looked at. 0x0002FFFE announces two such tokens: both are appended and k
      // moves onto the second, from where the loop steps to the next instruction.
      if ((code[k] & 0xFFFFu) == 0xFFFEu) {
        const DWORD length = (code[k] >> 16) & 0x7FFFu;
        if (kept.size() + length >= kMaxShaderTokens) return D3DERR_INVALIDCALL;
        kept.insert(kept.end(), code + k + 1, code + k + 1 + length);
        k += length;
      }
    }
    // Catches the loop having run into the limit without an end token.
    if (kept.back() != 0x0000FFFFu) return D3DERR_INVALIDCALL;
    *shader = new Handle<Shader>(std::move(kept));
    Log(std::string(kind == 0xFFFE0000u ? "CreateVertexShader" : "CreatePixelShader"));
    return D3D_OK;
  }
  HRESULT SetF(ShaderRegisters& r, const char* what, UINT start, const float* data, UINT n) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // The range is checked as a whole, so a call that reaches past the last register changes none.
    // Data holds four values per register: register start + 1 takes values 4 to 7.
    if (!data || start + n > r.f.size()) return D3DERR_INVALIDCALL;
    for (UINT k = 0; k < n; ++k)
      for (int c = 0; c < 4; ++c) r.f[start + k][c] = data[4 * k + c];
    Log(std::string(what) + " " + Num(start) + " " + Num(n));
    return D3D_OK;
  }
  HRESULT SetI(ShaderRegisters& r, const char* what, UINT start, const int* data, UINT n) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!data || start + n > r.i.size()) return D3DERR_INVALIDCALL;
    for (UINT k = 0; k < n; ++k)
      for (int c = 0; c < 4; ++c) r.i[start + k][c] = data[4 * k + c];
    Log(std::string(what) + " " + Num(start) + " " + Num(n));
    return D3D_OK;
  }
  HRESULT SetB(ShaderRegisters& r, const char* what, UINT start, const BOOL* data, UINT n) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!data || start + n > r.b.size()) return D3DERR_INVALIDCALL;
    // Boolean registers hold a single value each, unlike the groups of four above.
    for (UINT k = 0; k < n; ++k) r.b[start + k] = data[k];
    Log(std::string(what) + " " + Num(start) + " " + Num(n));
    return D3D_OK;
  }
  // Copies what a draw needs to be drawn again: the vertices, the indices,
  // the declaration's elements and the state.
  void Record(IndexedDraw* d, const void* indices, D3DFORMAT indexFormat, const std::uint8_t* vertexData) {
    const Stats& st = g_control.stats;
    // The number of indices follows from the primitive type, so the caller's array must hold that
    // many.
    const UINT count = IndicesOf(d->type, d->primitives);
    for (UINT k = 0; k < count; ++k)
      d->indices.push_back(indexFormat == D3DFMT_INDEX16 ? static_cast<const std::uint16_t*>(indices)[k]
                                                         : static_cast<const std::uint32_t*>(indices)[k]);
    d->vertexBytes.assign(vertexData, vertexData + static_cast<size_t>(d->vertices) * d->stride);
    // The code is copied along, so a record still tells what ran after the shader has been
    // released.
    if (d->vertexShader) d->vertexCode = static_cast<Handle<IDirect3DVertexShader9>*>(d->vertexShader)->data();
    if (d->pixelShader) d->pixelCode = static_cast<Handle<IDirect3DPixelShader9>*>(d->pixelShader)->data();
    if (const auto* decl = static_cast<Handle<IDirect3DVertexDeclaration9>*>(st.declaration)) {
      const std::vector<DWORD>& v = decl->data();
      // Skips the stride in the first word and undoes the packing of CreateVertexDeclaration, two
      // words per element.
      for (size_t k = 1; k + 1 < v.size(); k += 2)
        d->elements.push_back(DeclarationElement{std::uint8_t(v[k] >> 8), std::uint8_t(v[k] & 0xFF), std::uint8_t(v[k + 1] >> 16),
                                                 std::uint16_t(v[k + 1] & 0xFFFF)});
    }
    std::copy(std::begin(textures_), std::end(textures_), d->textures.begin());
    // Copies of the state at this moment; later calls do not change a draw already recorded.
    d->renderStates = st.renderStates;
    d->samplerStates = st.samplerStates;
    d->viewport = viewport_;
    d->vertexRegisters = st.vertexRegisters;
    d->pixelRegisters = st.pixelRegisters;
  }
  // The fixed-function pipeline, drawn into render target 0: positions by
  // world, view and projection (row vectors), the vertex colour modulated by
  // texture 0 (point sampled, wrapped), alpha test, depth test and write
  // (depth kept as floats), culling and blending as the render states say.
  static DWORD RS(D3DRENDERSTATETYPE s, DWORD missing) {
    // The caller names the value for a state never set, which lets Rasterise use the pipeline's
    // defaults, where GetRenderState answers 0.
    auto it = g_control.stats.renderStates.find(s);
    return it == g_control.stats.renderStates.end() ? missing : it->second;
  }
  // A vertex after transformation: x and y in pixels of the target, z in the viewport's depth
  // range.
  struct Vert {
    float x, y, z, w;
    float c[4];  // a, r, g, b in 0..1
    float u, v;
  };
  // Finds the element of a usage with usage index 0, so second texture coordinates are passed
  // over. The outputs are written only on success, and a declaration must be set before the call.
  bool Element(DWORD usage, DWORD* type, DWORD* offset) const {
    const auto* decl = static_cast<Handle<IDirect3DVertexDeclaration9>*>(g_control.stats.declaration);
    const std::vector<DWORD>& d = decl->data();
    for (size_t k = 1; k + 1 < d.size(); k += 2)
      if ((d[k] >> 8) == usage && (d[k] & 0xFF) == 0) {
        *type = d[k + 1] >> 16;
        *offset = d[k + 1] & 0xFFFF;
        return true;
      }
    return false;
  }
  void Rasterise(const void* indices, D3DFORMAT indexFormat, UINT vertexCount, UINT primitives,
                 const std::uint8_t* data, UINT stride) {
    Surface* target = targets_[0];
    // Colours are read and written as 4 bytes each, so targets of other pixel sizes stay
    // untouched.
    if (!target || PixelBytes(target->memory().format) != 4 || !vertexCount) return;
    DWORD posType, posOffset, colType = 0, colOffset = 0, texType = 0, texOffset = 0;
    // Without a position of three floats nothing can be placed. Colour and texture coordinates are
    // optional: a missing colour counts as opaque white, and a missing coordinate as 0.
    if (!Element(D3DDECLUSAGE_POSITION, &posType, &posOffset) || posType != D3DDECLTYPE_FLOAT3) return;
    const bool hasColour = Element(D3DDECLUSAGE_COLOR, &colType, &colOffset) && colType == D3DDECLTYPE_D3DCOLOR;
    const bool hasTex = Element(D3DDECLUSAGE_TEXCOORD, &texType, &texOffset) && texType == D3DDECLTYPE_FLOAT2;
    const Stats& st = g_control.stats;
    // Used for each matrix that was never set, which leaves positions as they are.
    D3DMATRIX ident{};
    for (int i = 0; i < 4; ++i) ident.m[i][i] = 1.f;
    auto matrix = [&](D3DTRANSFORMSTATETYPE t) {
      auto it = st.transforms.find(t);
      return it == st.transforms.end() ? ident : it->second;
    };
    const D3DMATRIX w = matrix(D3DTS_WORLD), v = matrix(D3DTS_VIEW), p = matrix(D3DTS_PROJECTION);
    auto apply = [](const float in[4], const D3DMATRIX& m, float out[4]) {
      for (int j = 0; j < 4; ++j) out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
    };
    Texture* tex = nullptr;
    // Searching the live list turns the bound pointer into a Texture only if it really is one.
    // Without a match, or with pixels that are not 4 bytes wide, the vertex colour is used alone.
    for (Texture* t : Texture::Registry())
      if (static_cast<IDirect3DBaseTexture9*>(t) == st.texture0 && PixelBytes(t->desc().format) == 4) tex = t;
    auto vertex = [&](UINT index, Vert* out) {
      // An index outside the vertices rejects its whole triangle, and so does a failure further
      // down.
      if (index >= vertexCount) return false;
      const std::uint8_t* at = data + static_cast<size_t>(index) * stride;
      float pos[4] = {0, 0, 0, 1}, a[4], b[4];
      std::memcpy(pos, at + posOffset, 12);
      apply(pos, w, a);
      apply(a, v, b);
      apply(b, p, a);
      // The division below needs a positive w; a triangle with a corner at or behind the eye is
      // left out as a whole.
      if (a[3] <= 1e-6f) return false;
      const D3DVIEWPORT9& vp = viewport_;
      // Maps -1..1 to the viewport: in one 640 wide starting at 0, the middle 0 lands at 320. The
      // y axis is turned over, as it points up before and down in the picture, so 1 becomes the
      // top row.
      out->x = vp.X + (a[0] / a[3] + 1.f) * 0.5f * vp.Width;
      out->y = vp.Y + (1.f - a[1] / a[3]) * 0.5f * vp.Height;
      out->z = vp.MinZ + a[2] / a[3] * (vp.MaxZ - vp.MinZ);
      out->w = a[3];
      D3DCOLOR c = 0xFFFFFFFFu;
      if (hasColour) std::memcpy(&c, at + colOffset, 4);
      // Component 0 is the alpha, in the top byte, and 3 the blue, in the lowest. 0x80FF0000
      // becomes about 0.5, 1, 0, 0. The texel, the old pixel and the result below use the same
      // order.
      for (int k = 0; k < 4; ++k) out->c[k] = ((c >> (24 - 8 * k)) & 0xFF) / 255.f;
      out->u = out->v = 0.f;
      if (hasTex) {
        std::memcpy(&out->u, at + texOffset, 4);
        std::memcpy(&out->v, at + texOffset + 4, 4);
      }
      return true;
    };
    TextureDesc& rt = target->memory();
    TextureDesc* depth = depth_ ? &depth_->memory() : nullptr;
    const bool zTest = depth && RS(D3DRS_ZENABLE, D3DZB_TRUE) != D3DZB_FALSE;
    const bool zWrite = depth && RS(D3DRS_ZWRITEENABLE, TRUE);
    const DWORD zFunc = RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    const DWORD cull = RS(D3DRS_CULLMODE, D3DCULL_CCW);
    const bool blend = RS(D3DRS_ALPHABLENDENABLE, FALSE) != FALSE;
    const DWORD src = RS(D3DRS_SRCBLEND, D3DBLEND_ONE), dst = RS(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    const DWORD op = RS(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    const bool alphaTest = RS(D3DRS_ALPHATESTENABLE, FALSE) != FALSE;
    const DWORD alphaFunc = RS(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS), alphaRef = RS(D3DRS_ALPHAREF, 0);
    // The first value is the new one: with D3DCMP_LESSEQUAL a pixel passes when its depth is no
    // greater than the stored one. The alpha test uses the same function.
    auto compare = [](DWORD f, float a, float b) {
      switch (f) {
        case D3DCMP_NEVER: return false;
        case D3DCMP_LESS: return a < b;
        case D3DCMP_EQUAL: return a == b;
        case D3DCMP_LESSEQUAL: return a <= b;
        case D3DCMP_GREATER: return a > b;
        case D3DCMP_NOTEQUAL: return a != b;
        case D3DCMP_GREATEREQUAL: return a >= b;
        default: return true;
      }
    };
    // Both factors are computed from the source colour s; k picks the component for the two colour
    // factors, while the alpha factors are the same for all four.
    auto factor = [](DWORD f, const float s[4], int k) {
      switch (f) {
        case D3DBLEND_ZERO: return 0.f;
        case D3DBLEND_ONE: return 1.f;
        case D3DBLEND_SRCCOLOR: return s[k];
        case D3DBLEND_INVSRCCOLOR: return 1.f - s[k];
        case D3DBLEND_SRCALPHA: return s[0];
        case D3DBLEND_INVSRCALPHA: return 1.f - s[0];
        default: return 1.f;
      }
    };
    for (UINT t = 0; t < primitives; ++t) {
      Vert tri[3];
      bool ok = true;
      for (int k = 0; k < 3 && ok; ++k) {
        // Three indices per triangle, as only lists come here.
        const UINT i = indexFormat == D3DFMT_INDEX32 ? static_cast<const std::uint32_t*>(indices)[t * 3 + k]
                                                     : static_cast<const std::uint16_t*>(indices)[t * 3 + k];
        ok = vertex(i, &tri[k]);
      }
      if (!ok) continue;
      // Twice the signed area. With y pointing down, corners (0,0), (1,0), (0,1) run clockwise on
      // the screen and give +1, so a positive area means clockwise.
      const float area = (tri[1].x - tri[0].x) * (tri[2].y - tri[0].y) - (tri[2].x - tri[0].x) * (tri[1].y - tri[0].y);
      // A flat triangle covers nothing, and its area would be a divisor of zero below.
      if (area == 0.f) continue;
      if ((cull == D3DCULL_CW && area > 0.f) || (cull == D3DCULL_CCW && area < 0.f)) continue;
      // Only the box around the triangle is visited, cut to the target's size; the cut also keeps
      // the writes below inside the target's memory.
      const int x0 = std::max(0, static_cast<int>(std::floor(std::min({tri[0].x, tri[1].x, tri[2].x}))));
      const int x1 = std::min(static_cast<int>(rt.width) - 1,
                              static_cast<int>(std::ceil(std::max({tri[0].x, tri[1].x, tri[2].x}))));
      const int y0 = std::max(0, static_cast<int>(std::floor(std::min({tri[0].y, tri[1].y, tri[2].y}))));
      const int y1 = std::min(static_cast<int>(rt.height) - 1,
                              static_cast<int>(std::ceil(std::max({tri[0].y, tri[1].y, tri[2].y}))));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          // Pixels are tested at their centre, so pixel 0 stands for position 0.5.
          const float px = x + 0.5f, py = y + 0.5f;
          float b[3];
          for (int k = 0; k < 3; ++k) {
            const Vert& a = tri[(k + 1) % 3];
            const Vert& c = tri[(k + 2) % 3];
            // The weight of corner k is the area spanned by the point and the other two corners,
            // divided by the whole. At corner k itself it is 1, and the three add up to 1.
            // Dividing by the signed area makes weights inside positive for both windings.
            b[k] = ((c.x - a.x) * (py - a.y) - (px - a.x) * (c.y - a.y)) / area;
          }
          if (b[0] < 0.f || b[1] < 0.f || b[2] < 0.f) continue;
          const float z = b[0] * tri[0].z + b[1] * tri[1].z + b[2] * tri[2].z;
          float* zAt = nullptr;
          // A depth surface may be smaller than the target; pixels outside it get neither a depth
          // test nor a depth write.
          if (depth && x < static_cast<int>(depth->width) && y < static_cast<int>(depth->height))
            zAt = reinterpret_cast<float*>(&depth->bytes[static_cast<size_t>(y) * depth->pitch + x * 4]);
          if (zTest && zAt && !compare(zFunc, z, *zAt)) continue;
          float s[4];
          for (int k = 0; k < 4; ++k) s[k] = b[0] * tri[0].c[k] + b[1] * tri[1].c[k] + b[2] * tri[2].c[k];
          if (tex) {
            const TextureDesc& td = tex->desc();
            const float u = b[0] * tri[0].u + b[1] * tri[1].u + b[2] * tri[2].u;
            const float vv = b[0] * tri[0].v + b[1] * tri[1].v + b[2] * tri[2].v;
            // Wraps by keeping the fraction: in a texture 64 wide, u = 1.25 reads column 16 and u
            // = -0.25 column 48. The fraction of a tiny negative u can round up to 1, which would
            // give column 64; the remainder brings that back to 0.
            const int tx = static_cast<int>(std::floor((u - std::floor(u)) * td.width)) % static_cast<int>(td.width);
            const int ty = static_cast<int>(std::floor((vv - std::floor(vv)) * td.height)) % static_cast<int>(td.height);
            D3DCOLOR texel;
            std::memcpy(&texel, &td.bytes[static_cast<size_t>(ty) * td.pitch + tx * 4], 4);
            // The top byte of this format carries no alpha, so the texel is made opaque before it
            // multiplies the vertex alpha.
            if (td.format == D3DFMT_X8R8G8B8) texel |= 0xFF000000u;
            for (int k = 0; k < 4; ++k) s[k] *= ((texel >> (24 - 8 * k)) & 0xFF) / 255.f;
          }
          // Comes before the depth write, so a pixel rejected here leaves both colour and depth as
          // they were. The alpha is scaled to 0..255 to match the reference value.
          if (alphaTest && !compare(alphaFunc, s[0] * 255.f, static_cast<float>(alphaRef))) continue;
          std::uint8_t* out = &rt.bytes[static_cast<size_t>(y) * rt.pitch + x * 4];
          D3DCOLOR old;
          std::memcpy(&old, out, 4);
          float d[4];
          for (int k = 0; k < 4; ++k) d[k] = ((old >> (24 - 8 * k)) & 0xFF) / 255.f;
          float r[4];
          for (int k = 0; k < 4; ++k) {
            if (!blend) {
              r[k] = s[k];
              continue;
            }
            // With source alpha 0.25 and the usual pair of source alpha and its inverse, white
            // over black gives 1 x 0.25 + 0 x 0.75 = 0.25, which is stored as 64. The alpha
            // component is blended by the same rule.
            const float a = s[k] * factor(src, s, k), c = d[k] * factor(dst, s, k);
            r[k] = op == D3DBLENDOP_REVSUBTRACT ? c - a : op == D3DBLENDOP_SUBTRACT ? a - c : a + c;
          }
          D3DCOLOR result = 0;
          // Sums can leave 0..1, so they are clamped before scaling; otherwise a component above
          // 255 would spill into its neighbour's bits.
          for (int k = 0; k < 4; ++k)
            result |= static_cast<D3DCOLOR>(std::lround(std::min(1.f, std::max(0.f, r[k])) * 255.f)) << (24 - 8 * k);
          std::memcpy(out, &result, 4);
          if (zWrite && zAt) *zAt = z;
        }
    }
  }

  // Fills every pixel with the same four bytes, whatever they mean: Clear uses it for depth as
  // well as for colour. Memory with another pixel size is left alone.
  static void FillColour(TextureDesc& m, D3DCOLOR colour) {
    const int bpp = PixelBytes(m.format);
    if (bpp != 4) return;
    for (UINT y = 0; y < m.height; ++y)
      for (UINT x = 0; x < m.width; ++x) std::memcpy(&m.bytes[y * m.pitch + x * 4], &colour, 4);
  }
  bool isImplicit(const Surface* s) const { return s == backBuffer_ || s == autoDepth_; }
  // Called for a new device and after each Reset, when both implicit pointers are null. A surface
  // is created with one reference, which stays with backBuffer_ or autoDepth_; binding it adds a
  // second.
  void makeImplicitSurfaces() {
    const D3DFORMAT f = parameters_.BackBufferFormat == D3DFMT_UNKNOWN ? g_control.adapter.desktop.Format
                                                                      : parameters_.BackBufferFormat;
    backBuffer_ = new Surface(parameters_.BackBufferWidth, parameters_.BackBufferHeight, f, D3DPOOL_DEFAULT,
                              D3DUSAGE_RENDERTARGET, parameters_.MultiSampleType, parameters_.MultiSampleQuality);
    SetRenderTarget(0, backBuffer_);
    // The additional targets start out empty; what was bound before a Reset is released here.
    for (DWORD i = 1; i < 4; ++i) {
      if (targets_[i]) targets_[i]->Release();
      targets_[i] = nullptr;
      g_control.stats.renderTargets[i] = nullptr;
    }
    if (parameters_.EnableAutoDepthStencil) {
      autoDepth_ = new Surface(parameters_.BackBufferWidth, parameters_.BackBufferHeight,
                               parameters_.AutoDepthStencilFormat, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL,
                               parameters_.MultiSampleType, parameters_.MultiSampleQuality);
    }
    // Without an automatic depth surface this passes null, which also releases the depth surface
    // bound earlier.
    SetDepthStencilSurface(autoDepth_);
  }
  // Setting the pointers to null prevents a second release and lets makeImplicitSurfaces leave
  // autoDepth_ null when no depth is wanted. A surface that is still bound lives on by its other
  // reference.
  void releaseImplicitSurfaces() {
    if (backBuffer_) backBuffer_->Release();
    if (autoDepth_) autoDepth_->Release();
    backBuffer_ = nullptr;
    autoDepth_ = nullptr;
  }

  D3DPRESENT_PARAMETERS parameters_;
  VertexBuffer* stream_ = nullptr;
  UINT streamOffset_ = 0;
  UINT streamStride_ = 0;
  IndexBuffer* indices_ = nullptr;
  TextureDesc front_;  // what the last present showed
  Surface* backBuffer_ = nullptr;
  Surface* autoDepth_ = nullptr;
  Surface* targets_[4] = {nullptr, nullptr, nullptr, nullptr};
  Surface* depth_ = nullptr;
  IDirect3DVertexShader9* vertexShader_ = nullptr;
  IDirect3DPixelShader9* pixelShader_ = nullptr;
  D3DVIEWPORT9 viewport_{};
  IDirect3DBaseTexture9* textures_[8] = {};
  bool inScene_ = false;
};

// The entry object: it answers questions about the single adapter, number 0, from the configured
// Adapter and creates devices. It has no state of its own.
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
    // Uses the same test as ValidParameters, so a sample type reported here is also accepted for a
    // device.
    if (!SamplesSupported(samples)) return D3DERR_NOTAVAILABLE;
    if (quality) *quality = g_control.adapter.qualityLevels;
    return D3D_OK;
  }
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
    const Adapter& a = g_control.adapter;
    *id = D3DADAPTER_IDENTIFIER9{};
    std::snprintf(id->Driver, sizeof id->Driver, "%s", a.driver.c_str());
    std::snprintf(id->Description, sizeof id->Description, "%s", a.description.c_str());
    std::snprintf(id->DeviceName, sizeof id->DeviceName, "%s", "\\\\.\\DISPLAY1");
    // Two 16-bit parts share each word: version 6.14.10.1234 gives 0x0006000E and 0x000A04D2.
    id->DriverVersionHighPart = (a.driverVersion[0] << 16) | (a.driverVersion[1] & 0xFFFF);
    id->DriverVersionLowPart = (a.driverVersion[2] << 16) | (a.driverVersion[3] & 0xFFFF);
    id->VendorId = a.vendorId;
    return D3D_OK;
  }
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE resource,
                            D3DFORMAT format) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (adapter != 0) return D3DERR_INVALIDCALL;
    const Adapter& a = g_control.adapter;
    // Asked first, because this code is a probe for an ability and not a real pixel format; the
    // later checks would not know it.
    if (format == D3DFMT_ATOC) return a.atoc ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
      for (D3DFORMAT f : a.depthFormats)
        if (f == format) return D3D_OK;
      return D3DERR_NOTAVAILABLE;
    }
    // The same function decides in CreateTexture, so an ordinary texture format confirmed here is
    // not refused there for its format.
    if (resource == D3DRTYPE_TEXTURE) return TextureFormatAccepted(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    return PixelBytes(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (adapter != 0) return D3DERR_INVALIDCALL;
    return g_control.adapter.depthStencilMatch ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE, HWND focusWindow, DWORD flags,
                       D3DPRESENT_PARAMETERS* p, IDirect3DDevice9** device) override {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Log("CreateDevice " + Num(flags));
    if (!device) return D3DERR_INVALIDCALL;
    const DWORD kind = flags & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING |
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    // The kind of vertex processing must be one the adapter offers; flags that name none are let
    // through.
    if (kind && !(kind & g_control.adapter.vertexProcessing)) {
      *device = nullptr;
      return D3DERR_NOTAVAILABLE;
    }
    *device = nullptr;
    // Taken before the parameters are checked, but after the processing flags, so a call refused
    // for its flags leaves the fault waiting.
    if (g_control.failDevice != D3D_OK) {
      const HRESULT r = g_control.failDevice;
      g_control.failDevice = D3D_OK;
      return r;
    }
    if (adapter != 0 || !p) return D3DERR_INVALIDCALL;
    // One of the two windows is enough.
    if (!focusWindow && !p->hDeviceWindow) return D3DERR_INVALIDCALL;
    FillWindowSize(*p, focusWindow);
    if (!ValidParameters(*p)) return D3DERR_INVALIDCALL;
    *device = new Device(*p);
    // A new device starts out working even if an earlier one was lost, since the state is shared.
    g_control.state = DeviceState::Ok;
    ++g_control.stats.devicesCreated;
    ++g_control.stats.devicesAlive;
    g_control.stats.parameters = *p;
    g_control.stats.focusWindow = focusWindow;
    g_control.stats.createFlags = flags;
    return D3D_OK;
  }
};

// Lets Enabled and Direct3DCreate9 work without any set-up call, while an explicit Configure made
// earlier is not overruled. The caller holds g_mutex.
void ConfigureFromEnvironmentOnce() {
  if (g_control.configured) return;
  g_control.configured = true;
  g_control.enabled = EnabledByEnvironment();
}

}  // namespace

void Configure(bool enabled, const Adapter& adapter) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  // The counts put back below are lowered by later Releases of objects that exist already; from
  // zero those would turn negative. Waiting faults, recorded states and the call log are dropped.
  const Stats old = g_control.stats;
  g_control = Control{};
  g_control.configured = true;
  g_control.enabled = enabled;
  g_control.adapter = adapter;
  // Objects still alive stay counted.
  g_control.stats.objectsAlive = old.objectsAlive;
  g_control.stats.devicesAlive = old.devicesAlive;
  g_control.stats.texturesAlive = old.texturesAlive;
  g_control.stats.surfacesAlive = old.surfacesAlive;
  g_control.stats.comAlive = old.comAlive;
}

// Reads the variable anew each time, even after Configure, and keeps the adapter and the
// statistics.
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

// Zero or less skips the lost phase, so the next TestCooperativeLevel already asks for a Reset.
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

void FailNextReset(HRESULT result) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_control.failReset = result;
}

// The count is that of calls in a row to fail; 0 or less turns the fault off.
void FailDepthStencilCreation(HRESULT result, int count) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_control.failDepth = result;
  g_control.failDepthCount = count;
}

bool DescribeSurface(IDirect3DSurface9* surface, SurfaceInfo* out) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  Surface* s = FindSurface(surface);
  if (!s) return false;
  // A null `out` only asks whether the surface is alive. The bytes are a copy with the row padding
  // included, so a reader has to step by `pitch`.
  if (out) {
    s->GetDesc(&out->desc);
    out->pitch = s->memory().pitch;
    out->bytes = s->memory().bytes;
  }
  return true;
}

bool FillSurface(IDirect3DSurface9* surface, const std::vector<std::uint8_t>& bytes, int pitch) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  Surface* s = FindSurface(surface);
  if (!s || pitch <= 0) return false;
  TextureDesc& m = s->memory();
  // The shorter of the two pitches, so neither a source row nor a row of the surface is overrun.
  const size_t row = std::min<size_t>(static_cast<size_t>(pitch), static_cast<size_t>(m.pitch));
  // Ends at the first row the given bytes do not hold in full. With a pitch and row of 256 and 600
  // bytes, rows 0 and 1 are copied; the remaining rows keep their contents, and the call still
  // returns true.
  for (UINT y = 0; y < m.height && static_cast<size_t>(y) * pitch + row <= bytes.size(); ++y)
    std::memcpy(&m.bytes[static_cast<size_t>(y) * m.pitch], &bytes[static_cast<size_t>(y) * pitch], row);
  return true;
}

// Looks up by name without the D3DRS_ prefix, as in "ZFUNC". The given value is returned for a
// state never set and for a name the table does not know.
DWORD RenderState(const Stats& stats, const char* name, DWORD missing) {
  for (const auto& kv : stats.renderStates) {
    const char* n = D3DRenderStateName(kv.first);
    if (n && std::strcmp(n, name) == 0) return kv.second;
  }
  return missing;
}

// A plain prefix match: "SetVertexShader" also finds the constant setters, while "SetVertexShader
// " with a space finds the shader changes alone. An empty prefix returns the whole log.
std::vector<std::string> CallsStartingWith(const Stats& stats, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : stats.calls)
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  return out;
}

// Empties only the log; counters and recorded states stay, so a caller can look at the calls of
// one step by itself.
void ClearCallLog() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_control.stats.calls.clear();
}

void FailNextLockRect(HRESULT result) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_control.failLock = result;
}

bool DescribeTexture(IDirect3DBaseTexture9* texture, TextureDesc* out) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  for (Texture* t : Texture::Registry()) {
    // Compared by address within the live list, so a deleted or foreign pointer returns false
    // without being followed.
    if (static_cast<IDirect3DBaseTexture9*>(t) == texture) {
      if (out) *out = t->desc();
      return true;
    }
  }
  return false;
}

// Returns a copy taken under the lock, which later calls do not change.
Stats GetStats() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return g_control.stats;
}

}  // namespace d3d9standin

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  using namespace d3d9standin;
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  ConfigureFromEnvironmentOnce();
  // Checked before the fault, so a call refused for being switched off or for its version leaves a
  // waiting failure in place.
  if (!g_control.enabled || sdkVersion != D3D_SDK_VERSION) return nullptr;
  if (g_control.failObject) {
    g_control.failObject = false;
    return nullptr;
  }
  // Counted here, as the Object's constructor raises only comAlive; Release lowers objectsAlive
  // again.
  ++g_control.stats.objectsCreated;
  ++g_control.stats.objectsAlive;
  return new Object;
}

const char* D3DRenderStateName(DWORD state) {
  switch (state) {
// Each entry becomes a case that returns its own spelling: QD_NAME(ZFUNC) turns into D3DRS_ZFUNC
// returning "ZFUNC". Listing a state twice does not compile.
#define QD_NAME(x) \
  case D3DRS_##x:  \
    return #x;
    QD_NAME(ZENABLE) QD_NAME(ZWRITEENABLE) QD_NAME(ALPHATESTENABLE) QD_NAME(SRCBLEND) QD_NAME(DESTBLEND)
    QD_NAME(CULLMODE) QD_NAME(ZFUNC) QD_NAME(ALPHAREF) QD_NAME(ALPHAFUNC) QD_NAME(ALPHABLENDENABLE)
    QD_NAME(STENCILENABLE) QD_NAME(CLIPPING) QD_NAME(LIGHTING) QD_NAME(AMBIENT) QD_NAME(POINTSIZE)
    QD_NAME(MULTISAMPLEANTIALIAS) QD_NAME(BLENDOP) QD_NAME(ANTIALIASEDLINEENABLE) QD_NAME(ADAPTIVETESS_Y)
    QD_NAME(COLORWRITEENABLE) QD_NAME(COLORWRITEENABLE1) QD_NAME(COLORWRITEENABLE2) QD_NAME(COLORWRITEENABLE3)
    QD_NAME(SHADEMODE) QD_NAME(FOGENABLE) QD_NAME(STENCILFAIL) QD_NAME(STENCILZFAIL) QD_NAME(STENCILPASS)
    QD_NAME(STENCILFUNC) QD_NAME(STENCILREF) QD_NAME(STENCILMASK) QD_NAME(STENCILWRITEMASK)
    QD_NAME(FOGCOLOR) QD_NAME(FOGTABLEMODE) QD_NAME(FOGSTART) QD_NAME(FOGEND) QD_NAME(FOGDENSITY)
    QD_NAME(RANGEFOGENABLE) QD_NAME(FOGVERTEXMODE) QD_NAME(CLIPPLANEENABLE)
#undef QD_NAME
    default:
      // Null tells SetRenderState to log the number instead, and RenderState to pass over the
      // entry.
      return nullptr;
  }
}
