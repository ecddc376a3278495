/*
 * Runs the Direct3D 9 side of the Irrlicht video driver: device creation and recovery, frames,
 * render targets, shader constants, fog, lights and clip planes. createDirectX9Driver builds the
 * object and initDriver makes the device; after that each frame runs from beginScene to endScene.
 * A failed Present marks the device lost, and a later beginScene then goes through reset, which
 * gives up the device-bound surfaces and rebuilds them. DepthBuffers[0] stands for the main depth
 * buffer throughout, and a zero CurrentRendertargetSize means that drawing goes to the frame
 * buffer. Fog, lights and clip planes are also kept on the CPU side, for restoring them or packing
 * them for shaders.
 */
#include "CD3D9Driver.h"

#include <chrono>
#include <cstring>
#include <cstdio>
#include <thread>

#include "CD3D9MaterialRenderers.h"
#include "CD3D9Shaders.h"
#include "CVideoEx.h"
#include "GameHooks.h"
#include "ShaderMode.h"
#include "os.h"
#include "qd2/platform/hooks/SysHooks.h"

namespace irr {
namespace video {

namespace {

// The vertex declarations of the four vertex types.
const D3DVERTEXELEMENT9 kStandard[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                       {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                       {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                       D3DDECL_END()};
// Offsets are bytes into one vertex and must match the C++ vertex layout exactly. The second
// coordinate pair starts at 36, right after the first (28 + 8), which makes the vertex 44 bytes
// long.
const D3DVERTEXELEMENT9 kTwoCoords[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                        {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                        {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                        {0, 36, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                        D3DDECL_END()};
// Tangent and binormal follow the single texture coordinate as three floats each, at 36 and 48, so
// this vertex takes 60 bytes.
const D3DVERTEXELEMENT9 kTangents[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                       {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                       {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                       {0, 36, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
                                       {0, 48, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0},
                                       D3DDECL_END()};
// The four bone indices are packed into 4 bytes at offset 36 and the four float weights follow at
// 40, so a skinned vertex takes 56 bytes.
const D3DVERTEXELEMENT9 kSkinning[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                       {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                       {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                       {0, 36, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0},
                                       {0, 40, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
                                       D3DDECL_END()};
// The position in this table is the vertex type number: initDriver creates VertexDeclarations in
// the same order, and LastVertexType 0 goes with entry 0, the standard layout. Reordering the
// entries would bind the wrong layout to a type.
const D3DVERTEXELEMENT9* const kDeclarations[4] = {kStandard, kTwoCoords, kTangents, kSkinning};

// Maps a PCI vendor id to a readable name. An id outside the list is appended as a signed decimal
// number, so 0x1234 gives "Unknown VendorId: 4660".
core::stringc VendorNameOf(u32 id) {
  switch (id) {
    case 0x1002: return "ATI Technologies Inc.";
    case 0x102B: return "Matrox Electronic Systems Ltd.";
    case 0x10DE: return "NVIDIA Corporation";
    case 0x121A: return "3dfx Interactive Inc";
    case 0x5333: return "S3 Graphics Co., Ltd.";
    case 0x8086: return "Intel Corporation";
    default: {
      core::stringc s = "Unknown VendorId: ";
      s += (s32)id;
      return s;
    }
  }
}

// Gives the smallest power of two that is not below v: 800 gives 1024, 1024 stays 1024 and 0 gives
// 1. The second loop condition stops at 0x80000000; without it a larger v would shift p to 0 and
// the loop would never end.
u32 NextPowerOfTwo(u32 v) {
  u32 p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

}  // namespace

// Sets up only CPU-side state, so the object can exist without a device until initDriver runs.
// Methods that may be called in between test Device first.
CD3D9Driver::CD3D9Driver(const SIrrlichtCreationParameters& params, io::IFileSystem* io)
    : CNullDriver(io, params.WindowSize), Params(params) {
  // beginScene waits through this callable when it finds the device still lost.
  SleepMs = [](u32 ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  std::memset(&Present, 0, sizeof Present);
  Caps = D3DCAPS9{};
  for (u32 i = 0; i < ETS_COUNT; ++i) Matrices[i].makeIdentity();
  // The material for 2D drawing: no lighting and no depth use, so flat images go down in call
  // order, with clamped, unfiltered texture access so that edge texels don't mix with the opposite
  // side of the image.
  Material2D.Lighting = false;
  Material2D.ZWriteEnable = false;
  Material2D.ZBuffer = ECFN_NEVER;
  Material2D.AntiAliasing = EAAM_OFF;
  Material2D.TextureLayer[0].TextureWrapU = ETC_CLAMP_TO_EDGE;
  Material2D.TextureLayer[0].TextureWrapV = ETC_CLAMP_TO_EDGE;
  Material2D.TextureLayer[0].BilinearFilter = false;
  Material2D.ColorMaterial = ECM_NONE;
}

// Releases in dependency order: renderers, textures, hardware buffers, depth surfaces and vertex
// declarations all belong to the device, so they go before it, and the D3D object that made the
// device goes last. Each pointer is tested, because createDirectX9Driver also drops a driver whose
// initDriver stopped half way.
CD3D9Driver::~CD3D9Driver() {
  deleteMaterialRenders();
  if (FixedPipeline) FixedPipeline->drop();
  if (Renderer2D) Renderer2D->drop();
  FixedPipeline = 0;
  Renderer2D = 0;
  removeAllTextures();
  removeAllHardwareBuffers();
  for (u32 i = 0; i < DepthBuffers.size(); ++i) DepthBuffers[i]->drop();
  DepthBuffers.clear();
  for (IDirect3DVertexDeclaration9*& d : VertexDeclarations) {
    if (d) d->Release();
    d = 0;
  }
  if (PrevRenderTarget) PrevRenderTarget->Release();
  if (Device) Device->Release();
  if (D3D) D3D->Release();
}

// Picks a presentation setup the adapter accepts, creates the device and then reads its
// capabilities. Params is corrected on the way (AntiAlias, Stencilbuffer), so after this call it
// holds what was obtained and not what was asked for. On false the driver is to be dropped; the
// destructor copes with the partly filled members.
bool CD3D9Driver::initDriver(HWND window) {
  if (!D3D) D3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (!D3D) {
    os::Printer::log("Error initializing D3D.", ELL_ERROR);
    return false;
  }
  D3DADAPTER_IDENTIFIER9 id;
  // A failed query is not fatal: the vendor id then keeps its earlier value, and the
  // vendor-specific alpha-to-coverage test further down works from that.
  if (D3D->GetAdapterIdentifier(Params.DisplayAdapter, 0, &id) >= 0) {
    char text[1200];
    // The driver version comes as two 32-bit halves holding two 16-bit numbers each, so a high
    // part of 0x00090012 prints as 9.18.
    std::snprintf(text, sizeof text, "%s %s %d.%d.%d.%d", id.Description, id.Driver,
                  (int)(id.DriverVersionHighPart >> 16), (int)(id.DriverVersionHighPart & 0xFFFF),
                  (int)(id.DriverVersionLowPart >> 16), (int)(id.DriverVersionLowPart & 0xFFFF));
    os::Printer::log(text, ELL_INFORMATION);
    VendorID = id.VendorId;
    VendorName = VendorNameOf(VendorID);
  }
  D3DDISPLAYMODE mode;
  if (D3D->GetAdapterDisplayMode(Params.DisplayAdapter, &mode) < 0) {
    os::Printer::log("Error: Could not get Adapter Display mode.", ELL_ERROR);
    return false;
  }

  // The zeroed structure matters for the windowed case, which leaves the back buffer size at 0:
  // Direct3D then takes the size of the window's client area. Present stays a member because reset
  // passes it to the device again.
  std::memset(&Present, 0, sizeof Present);
  Present.BackBufferCount = 1;
  Present.EnableAutoDepthStencil = TRUE;
  Present.PresentationInterval = Params.Vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
  if (Params.Fullscreen) {
    Present.BackBufferWidth = Params.WindowSize.Width;
    Present.BackBufferHeight = Params.WindowSize.Height;
    Present.BackBufferFormat = Params.Bits == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    Present.SwapEffect = D3DSWAPEFFECT_FLIP;
    Present.Windowed = FALSE;
    Present.FullScreen_RefreshRateInHz = 0;
  } else {
    Present.BackBufferFormat = mode.Format;
    Present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    Present.Windowed = TRUE;
  }
  Present.hDeviceWindow = window;

  if (Params.AntiAlias > 0) {
    if (Params.AntiAlias > 32) Params.AntiAlias = 32;
    DWORD quality = 0;
    // Looks for the highest sample count the adapter supports, going down from the request: asked
    // for 6 where only 4 and 2 work, it tries 6, 5 and then stops at 4. Reaching 0 means no
    // multisampling, and MultiSampleType keeps its zero value.
    while (Params.AntiAlias > 0) {
      if (D3D->CheckDeviceMultiSampleType(Params.DisplayAdapter, D3DDEVTYPE_HAL, Present.BackBufferFormat,
                                          !Params.Fullscreen, (D3DMULTISAMPLE_TYPE)Params.AntiAlias,
                                          &quality) >= 0) {
        Present.MultiSampleType = (D3DMULTISAMPLE_TYPE)Params.AntiAlias;
        // The check returns the number of quality levels, while the valid values run from 0 to
        // that number minus one.
        Present.MultiSampleQuality = quality - 1;
        // Direct3D 9 accepts multisampling only with the discard swap effect, so this replaces the
        // flip effect chosen above for fullscreen.
        Present.SwapEffect = D3DSWAPEFFECT_DISCARD;
        break;
      }
      --Params.AntiAlias;
    }
    if (Params.AntiAlias == 0)
      os::Printer::log("Anti aliasing disabled because hardware/driver lacks necessary caps.", ELL_WARNING);
  }

  auto depthOk = [&](D3DFORMAT f) {
    return D3D->CheckDeviceFormat(Params.DisplayAdapter, D3DDEVTYPE_HAL, Present.BackBufferFormat,
                                  D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, f) >= 0;
  };
  // Tries stencil formats from 24-bit to 15-bit depth and stops at the first one the adapter
  // takes. The match test against the back buffer format is made for D24S8 alone. When nothing
  // fits, the stencil request is withdrawn and the block below picks a depth-only format instead.
  if (Params.Stencilbuffer) {
    Present.AutoDepthStencilFormat = D3DFMT_D24S8;
    if (!depthOk(D3DFMT_D24S8)) {
      Present.AutoDepthStencilFormat = D3DFMT_D24X4S4;
      if (!depthOk(D3DFMT_D24X4S4)) {
        Present.AutoDepthStencilFormat = D3DFMT_D15S1;
        if (!depthOk(D3DFMT_D15S1)) {
          os::Printer::log("Device does not support stencilbuffer, disabling stencil buffer.", ELL_WARNING);
          Params.Stencilbuffer = false;
        }
      }
    } else if (D3D->CheckDepthStencilMatch(Params.DisplayAdapter, D3DDEVTYPE_HAL, Present.BackBufferFormat,
                                           Present.BackBufferFormat, D3DFMT_D24S8) < 0) {
      os::Printer::log("Depth-stencil format is not compatible with display format, disabling stencil buffer.",
                       ELL_WARNING);
      Params.Stencilbuffer = false;
    }
  }
  // Runs when no stencil was asked for and also when it was just withdrawn, so it overwrites
  // whatever format the stencil search left behind. An adapter without even a 16-bit depth format
  // ends the initialisation.
  if (!Params.Stencilbuffer) {
    Present.AutoDepthStencilFormat = D3DFMT_D32;
    if (!depthOk(D3DFMT_D32)) {
      Present.AutoDepthStencilFormat = D3DFMT_D24X8;
      if (!depthOk(D3DFMT_D24X8)) {
        Present.AutoDepthStencilFormat = D3DFMT_D16;
        if (!depthOk(D3DFMT_D16)) {
          os::Printer::log("Device does not support required depth buffer.", ELL_WARNING);
          return false;
        }
      }
    }
  }

  DWORD flags = 0;
  if (Params.DriverMultithreaded) flags |= D3DCREATE_MULTITHREADED;
  if (Params.HighPrecisionFPU) flags |= D3DCREATE_FPU_PRESERVE;
  // Tries hardware, then mixed, then software vertex processing; each later call is made only if
  // the one before failed. The multithreading and FPU flags are kept in all three attempts.
  HRESULT hr = D3D->CreateDevice(Params.DisplayAdapter, D3DDEVTYPE_HAL, window,
                                 flags | D3DCREATE_HARDWARE_VERTEXPROCESSING, &Present, &Device);
  if (hr < 0)
    hr = D3D->CreateDevice(Params.DisplayAdapter, D3DDEVTYPE_HAL, window,
                           flags | D3DCREATE_MIXED_VERTEXPROCESSING, &Present, &Device);
  if (hr < 0)
    hr = D3D->CreateDevice(Params.DisplayAdapter, D3DDEVTYPE_HAL, window,
                           flags | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &Present, &Device);
  if (hr < 0) {
    Device = 0;
    os::Printer::log("Was not able to create Direct3D9 device.", ELL_ERROR);
  }
  if (!Device) {
    os::Printer::log("Was not able to create DIRECT3D9 device.", ELL_ERROR);
    return false;
  }

  Device->GetDeviceCaps(&Caps);
  os::Printer::log("Currently available Video Memory (kB)",
                   core::stringc((u32)(Device->GetAvailableTextureMem() / 1024)).c_str(), ELL_INFORMATION);
  // The shadow-style counting needs decrement, increment and keep together. Clearing the flag here
  // doesn't change the surface format, which was fixed with the device; it stops beginScene from
  // clearing the stencil and makes queryFeature deny it.
  if (Params.Stencilbuffer && (!(Caps.StencilCaps & D3DSTENCILCAPS_DECRSAT) ||
                               !(Caps.StencilCaps & D3DSTENCILCAPS_INCRSAT) ||
                               !(Caps.StencilCaps & D3DSTENCILCAPS_KEEP))) {
    os::Printer::log("Device not able to use stencil buffer, disabling stencil buffer.", ELL_WARNING);
    Params.Stencilbuffer = false;
  }

  // A declaration that can't be created leaves a null slot and the start-up goes on; the uses of
  // slot 0 in this code test for null before setting it.
  for (u32 i = 0; i < 4; ++i)
    if (Device->CreateVertexDeclaration(kDeclarations[i], &VertexDeclarations[i]) < 0) {
      VertexDeclarations[i] = 0;
      os::Printer::log("Was not able to create Vertex declaration.", ELL_ERROR);
    }
  if (LastVertexType != 0) {
    if (!VertexDeclarations[0] || Device->SetVertexDeclaration(VertexDeclarations[0]) < 0)
      os::Printer::log("Could not set vertex Shader.", ELL_ERROR);
    LastVertexType = 0;
  }

  // Sends the stored fog values to the device. setFog returns early while there is no device, so
  // values set before this point have so far reached only the base class.
  setFog(FogColor, FogType, FogStart, FogEnd, FogDensity, PixelFog, RangeFog);
  ExposedData.D3D9.D3D9 = D3D;
  ExposedData.D3D9.D3DDev9 = Device;
  ExposedData.D3D9.HWnd = window;
  WindowId = window;
  ResetRenderStates = true;
  createMaterialRenderers();

  MaxTextureUnits = core::min_((u32)Caps.MaxSimultaneousTextures, 1u);
  MaxUserClipPlanes = Caps.MaxUserClipPlanes;
  NumSimultaneousRTs = Caps.NumSimultaneousRTs;
  // The query object is created just to learn whether occlusion queries work and is released at
  // once.
  IDirect3DQuery9* query = 0;
  OcclusionQuerySupport = Device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query) >= 0;
  if (query) query->Release();
  // Alpha to coverage has no capability bit in Direct3D 9. For vendor 0x10DE the support shows as
  // a special surface format that can be asked for; for 0x1002 it is taken as given, and for other
  // vendors the flag keeps its earlier value.
  if (VendorID == 0x10DE) {
    AlphaToCoverageSupport = D3D->CheckDeviceFormat(Params.DisplayAdapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                    D3DRTYPE_SURFACE, D3DFMT_ATOC) >= 0;
  } else if (VendorID == 0x1002) {
    AlphaToCoverageSupport = true;
  }
  R8G8B8TextureSupport = D3D->CheckDeviceFormat(Params.DisplayAdapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                D3DRTYPE_TEXTURE, D3DFMT_R8G8B8) >= 0;

  setRenderStates3DStates();

  // Wraps the automatically created depth surface as the first list entry. reset, checkDepthBuffer
  // and setRenderTarget all rely on index 0 being the main buffer, so nothing may be pushed before
  // it. GetDepthStencilSurface adds a reference, which the wrapper holds from here on.
  SDepthSurface* depth = new SDepthSurface;
  if (Device->GetDepthStencilSurface(&depth->Surface) < 0 || !depth->Surface) {
    depth->Surface = 0;
    depth->drop();
    os::Printer::log("Was not able to get main depth buffer.", ELL_ERROR);
    return false;
  }
  D3DSURFACE_DESC desc;
  depth->Surface->GetDesc(&desc);
  depth->Size.set(desc.Width, desc.Height);
  DepthBuffers.push_back(depth);

  IDirect3DSurface9* back = 0;
  if (Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) >= 0) {
    back->GetDesc(&desc);
    // The X8 format has the same bit layout as A8R8G8B8 with an unused top byte, so both are
    // recorded as the format with alpha.
    D3DColorFormat = desc.Format == D3DFMT_X8R8G8B8 ? D3DFMT_A8R8G8B8 : desc.Format;
    back->Release();
  }
  ColorFormat = getColorFormatFromD3DFormat(D3DColorFormat);
  return true;
}

// Fills the renderer list in the order of the material type numbers, because rendererFor uses the
// type as a plain index. Counting the calls gives solid 0, two-layer solid 1, lightmaps 2 to 8,
// detail map 9, sphere map 10, reflection 11, add-colour 12, the alpha-channel trio 13 to 15,
// vertex alpha 16 and transparent reflection 17. Inserting a renderer in the middle shifts every
// later type.
void CD3D9Driver::createMaterialRenderers() {
  s32 unused = -1;
  FixedPipeline = new CD3D9FixedPipelineShader(Device, this, FileSystem, unused);
  Renderer2D = new CD3D9Renderer2D(Device, this, FileSystem);
  // The list takes its own reference in addMaterialRenderer, so the creating reference is dropped
  // and the list becomes the owner.
  auto add = [this](IMaterialRenderer* r) {
    addMaterialRenderer(r);
    r->drop();
  };
  add(new CD3D9MaterialRenderer_SOLID(Device, this));
  add(new CD3D9MaterialRenderer_SOLID_2_LAYER(Device, this));
  CD3D9MaterialRenderer_LIGHTMAP* lightmap = new CD3D9MaterialRenderer_LIGHTMAP(Device, this);
  // The seven lightmap types share one object, registered seven times so that each type number has
  // its slot. The single drop afterwards gives back only the creating reference.
  for (int i = 0; i < 7; ++i) addMaterialRenderer(lightmap);
  lightmap->drop();
  add(new CD3D9MaterialRenderer_DETAIL_MAP(Device, this));
  add(new CD3D9MaterialRenderer_SPHERE_MAP(Device, this));
  add(new CD3D9MaterialRenderer_REFLECTION_2_LAYER(Device, this));
  add(new CD3D9MaterialRenderer_TRANSPARENT_ADD_COLOR(Device, this));
  add(new CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL(Device, this));
  add(new CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_ADD(Device, this));
  add(new CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF(Device, this));
  add(new CD3D9MaterialRenderer_TRANSPARENT_VERTEX_ALPHA(Device, this));
  add(new CD3D9MaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER(Device, this));
  // Normal maps then parallax maps over solid, add-colour and vertex-alpha.
  const s32 bases[3] = {0, 12, 16};
  for (int parallax = 0; parallax < 2; ++parallax)
    for (s32 base : bases) {
      s32 type = -1;
      CD3D9NormalMapRenderer* r =
          new CD3D9NormalMapRenderer(Device, this, type, MaterialRenderers[base].Renderer, parallax != 0);
      r->drop();
    }
  add(new CD3D9MaterialRenderer_ONETEXTURE_BLEND(Device, this));
}

// Turns a material type into its renderer. An unknown type is drawn with renderer 0 and logged
// once per slot: types 0 to 62 have their own slot, while negative ones and those from 63 up share
// slot 63, so after a warning for -1 a type 70 stays silent. The result is null only when no
// renderer is registered at all.
IMaterialRenderer* CD3D9Driver::rendererFor(s32 type) {
  if (type >= 0 && (u32)type < MaterialRenderers.size()) return MaterialRenderers[type].Renderer;
  const s32 slot = (type >= 0 && type < 63) ? type : 63;
  if (!WarnedMaterialType[slot]) {
    WarnedMaterialType[slot] = true;
    os::Printer::log("No Direct3D 9 renderer for material type, drawn as solid", core::stringc(type).c_str(),
                     ELL_WARNING);
  }
  return MaterialRenderers.size() ? MaterialRenderers[0].Renderer : 0;
}

// Called at the start of a scene, after each target change, after a size override and after a
// depth clear, so that shader modes chosen before such a point are not taken as still valid.
void CD3D9Driver::forgetShaderModes() { qd2video::ResetShaderModes(); }

// Starts a frame: per-frame state, recovery of a lost device, clear, then BeginScene. On false no
// scene is open on the device, so the caller should skip drawing for this frame. sourceRect is
// kept as a pointer and read in endScene, so it has to stay alive until then.
bool CD3D9Driver::beginScene(bool backBuffer, bool zBuffer, SColor color, const SExposedVideoData& videoData,
                             core::rect<s32>* sourceRect) {
  qd2video::VideoEx().g_ShaderAlphaBlend = 1;
  forgetShaderModes();
  CNullDriver::beginScene(backBuffer, zBuffer, color, videoData, sourceRect);
  WindowId = (HWND)videoData.D3D9.HWnd;
  SceneSourceRect = sourceRect;
  if (!Device) return false;
  // A lost device can't be reset until the system allows it. While it is still lost, one short
  // wait and a second test are made before the frame is given up, which also keeps the caller's
  // loop from spinning. Once the answer is "not reset", reset rebuilds everything, and DeviceLost
  // is cleared there.
  if (DeviceLost) {
    HRESULT hr = Device->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST) {
      SleepMs(100);
      hr = Device->TestCooperativeLevel();
      if (hr == D3DERR_DEVICELOST) return false;
    }
    if (hr == D3DERR_DEVICENOTRESET && !reset()) return false;
  }
  // The stencil is cleared whenever one is in use, even if the caller asked for neither colour nor
  // depth. Depth goes to 1.0, the far end of the range, and stencil to 0.
  DWORD flags = 0;
  if (backBuffer) flags |= D3DCLEAR_TARGET;
  if (zBuffer) flags |= D3DCLEAR_ZBUFFER;
  if (Params.Stencilbuffer) flags |= D3DCLEAR_STENCIL;
  if (flags && Device->Clear(0, 0, flags, color.color, 1.0f, 0) < 0)
    os::Printer::log("DIRECT3D9 clear failed.", ELL_WARNING);
  if (Device->BeginScene() < 0) {
    os::Printer::log("DIRECT3D9 begin scene failed.", ELL_WARNING);
    return false;
  }
  return true;
}

// Closes the scene and shows the back buffer. A lost device is noticed here, through the result of
// Present; the flag set then sends the next beginScene into its recovery branch. The other
// failures are logged and leave the flag alone.
bool CD3D9Driver::endScene() {
  CNullDriver::endScene();
  if (!Device) return false;
  // DriverWasReset is set in reset and lasts until the end of the frame, so code drawing in
  // between can see that device contents were lost.
  DriverWasReset = false;
  if (Device->EndScene() < 0) {
    os::Printer::log("DIRECT3D9 end scene failed.", ELL_WARNING);
    return false;
  }
  RECT* source = 0;
  RECT rect;
  if (SceneSourceRect) {
    rect = RECT{SceneSourceRect->UpperLeftCorner.X, SceneSourceRect->UpperLeftCorner.Y,
                SceneSourceRect->LowerRightCorner.X, SceneSourceRect->LowerRightCorner.Y};
    source = &rect;
  }
  // A null source shows the whole back buffer. WindowId comes from the beginScene data; with a
  // null handle Direct3D uses the device window given in Present.
  const HRESULT hr = Device->Present(source, 0, WindowId, 0);
  if (hr >= 0) return true;
  if (hr == D3DERR_DEVICELOST) {
    DeviceLost = true;
    os::Printer::log("Present failed", "DIRECT3D9 device lost.", ELL_WARNING);
  } else if (hr == D3DERR_DEVICEREMOVED) {
    os::Printer::log("Present failed", "Device removed.", ELL_WARNING);
  } else if (hr == D3DERR_INVALIDCALL) {
    os::Printer::log("Present failed", "Invalid Call", ELL_WARNING);
  } else {
    os::Printer::log("DIRECT3D9 present failed.", ELL_WARNING);
  }
  return false;
}

// Resets the device with the current Present values. Direct3D 9 refuses a reset while anything in
// the default memory pool is still held, so render targets, the saved back buffer, depth surfaces
// and hardware buffers are released first, and rebuilt after success. Any new default-pool
// resource must join the release part, or the reset fails with an invalid call.
bool CD3D9Driver::reset() {
  if (!Device) return false;
  os::Printer::log("Resetting D3D9 device.", ELL_INFORMATION);
  for (u32 i = 0; i < Textures.size(); ++i) {
    if (!Textures[i].Surface->isRenderTarget()) continue;
    static_cast<CD3D9Texture*>(Textures[i].Surface)->releaseRenderTarget();
  }
  if (BoundTarget) BoundTarget = 0;
  // This is a reference to the old back buffer, taken when a texture target was bound; holding it
  // would make the reset fail.
  if (PrevRenderTarget) PrevRenderTarget->Release();
  PrevRenderTarget = 0;
  // Only the surfaces are released. The wrapper objects stay in the list, because textures point
  // at them and find the new surface there after the rebuild.
  for (u32 i = 0; i < DepthBuffers.size(); ++i) {
    if (DepthBuffers[i]->Surface) DepthBuffers[i]->Surface->Release();
    DepthBuffers[i]->Surface = 0;
  }
  removeAllHardwareBuffers();

  DriverWasReset = true;
  const HRESULT hr = Device->Reset(&Present);

  // The render targets, also after a failed reset (their next reset
  // rebuilds them again).
  for (u32 i = 0; i < Textures.size(); ++i) {
    if (!Textures[i].Surface->isRenderTarget()) continue;
    CD3D9Texture* t = static_cast<CD3D9Texture*>(Textures[i].Surface);
    // New surfaces are made only when the reset worked. After a failure the textures stay without
    // theirs until a later reset succeeds.
    if (hr >= 0) {
      t->createRenderTarget();
      DebugTrace("createRenderTarget(%s)...ok\n", t->getName().getPath().c_str());
    }
  }
  if (hr >= 0) {
    SDepthSurface* main = DepthBuffers.size() ? DepthBuffers[0] : 0;
    D3DSURFACE_DESC desc;
    D3DFORMAT depthFormat = Present.AutoDepthStencilFormat;
    // Direct3D has created a new automatic depth surface during the reset, so entry 0 just fetches
    // it. Its real format is then used for the other depth buffers.
    if (main && Device->GetDepthStencilSurface(&main->Surface) >= 0 && main->Surface) {
      main->Surface->GetDesc(&desc);
      main->Size.set(desc.Width, desc.Height);
      depthFormat = desc.Format;
    }
    // Rebuilds the extra depth buffers from index 1 on. Each one looks for a render target texture
    // that still points to it and takes size and multisampling from that texture, since colour and
    // depth surfaces must agree in their sample settings. The index moves on only when an entry is
    // kept, because erase shifts the next entry into the same place.
    for (u32 i = 1; i < DepthBuffers.size();) {
      SDepthSurface* d = DepthBuffers[i];
      CD3D9Texture* user = 0;
      for (u32 j = 0; j < Textures.size() && !user; ++j) {
        CD3D9Texture* t = static_cast<CD3D9Texture*>(Textures[j].Surface);
        if (t->isRenderTarget() && t->DepthSurface == d) user = t;
      }
      if (!user) {
        // No target uses it any more: gone, not rebuilt.
        DepthBuffers.erase(i);
        d->drop();
        continue;
      }
      d->Size = user->getSize();
      D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE;
      DWORD quality = 0;
      if (IDirect3DSurface9* s = user->getRenderTargetSurface()) {
        s->GetDesc(&desc);
        samples = desc.MultiSampleType;
        quality = desc.MultiSampleQuality;
      }
      if (Device->CreateDepthStencilSurface(d->Size.Width, d->Size.Height, depthFormat, samples, quality, TRUE,
                                            &d->Surface, 0) >= 0) {
        DebugTrace("depthSurface created.(%d x %d)\n", d->Size.Width, d->Size.Height);
      } else {
        d->Surface = 0;
      }
      ++i;
    }
  }

  // Every failure returns false after the release part has run, so no extra surfaces exist at that
  // point. Only the device-lost answer sets DeviceLost here; in the other cases the flag keeps the
  // value it had.
  if (hr < 0) {
    if (hr == D3DERR_DEVICELOST) {
      DeviceLost = true;
      os::Printer::log("Resetting failed due to device lost.", ELL_WARNING);
    } else if (hr == D3DERR_DEVICEREMOVED) {
      os::Printer::log("Resetting failed due to device removed.", ELL_WARNING);
    } else if (hr == D3DERR_DRIVERINTERNALERROR) {
      os::Printer::log("Resetting failed due to internal error.", ELL_WARNING);
    } else if (hr == D3DERR_OUTOFVIDEOMEMORY) {
      os::Printer::log("Resetting failed due to out of memory.", ELL_WARNING);
    } else if (hr == D3DERR_DEVICENOTRESET) {
      os::Printer::log("Resetting failed due to not reset.", ELL_WARNING);
    } else if (hr == D3DERR_INVALIDCALL) {
      os::Printer::log("Resetting failed due to invalid call", "You need to release some more surfaces.",
                       ELL_WARNING);
    } else {
      os::Printer::log("Resetting failed due to unknown reason.", core::stringc((s32)hr).c_str(), ELL_WARNING);
    }
    return false;
  }

  // A reset puts all device state back to its defaults, so what this side remembers no longer
  // holds. The standard declaration, render states, fog and ambient light are sent again, the
  // cached texture is forgotten, and the zero target size makes getCurrentRenderTargetSize report
  // the screen size.
  LastVertexType = -1;
  if (!VertexDeclarations[0] || Device->SetVertexDeclaration(VertexDeclarations[0]) < 0)
    os::Printer::log("Could not set vertex Shader.", ELL_ERROR);
  LastVertexType = 0;
  DeviceLost = false;
  ResetRenderStates = true;
  CurrentTexture = 0;
  CurrentTarget = ERT_FRAME_BUFFER;
  CurrentRendertargetSize = core::dimension2du(0, 0);
  setRenderStates3DStates();
  setFog(FogColor, FogType, FogStart, FogEnd, FogDensity, PixelFog, RangeFog);
  setAmbientLight(AmbientLight);
  return true;
}

// The new size must be in Present before reset is called, because the device reads the back buffer
// size from there. Without a device the call does nothing, and the base class isn't told either.
void CD3D9Driver::OnResize(const core::dimension2d<u32>& size) {
  if (!Device) return;
  CNullDriver::OnResize(size);
  Present.BackBufferWidth = size.Width;
  Present.BackBufferHeight = size.Height;
  DebugTrace("OnResize start\n");
  reset();
  DebugTrace("OnResize end\n");
}

// Switches between window and fullscreen by changing Present and resetting. Multisampling rules
// out the flip effect, so fullscreen uses flip only when MultiSampleType is 0.
bool CD3D9Driver::setDisplayMode(bool fullScreen, u32 width, u32 height) {
  Present.BackBufferWidth = width;
  Present.BackBufferHeight = height;
  Present.FullScreen_RefreshRateInHz = 0;
  if (fullScreen) {
    Present.Windowed = FALSE;
    Present.SwapEffect = Present.MultiSampleType ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_FLIP;
    DebugTrace("window -> fullscreen\n");
  } else {
    Present.Windowed = TRUE;
    Present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    DebugTrace("fullscreen -> window\n");
  }
  ScreenSize.set(width, height);
  // A failed reset is logged and leaves the device lost or waiting for the
  // next frame's reset; the mode change itself is done either way.
  reset();
  DebugTrace("change WindowStyle\n");
  return true;
}

// Copies the visible picture into a new image, which belongs to the caller. Only the frame buffer
// in 32-bit colour with alpha, or in no stated format, is served; other requests and each failing
// step give null.
IImage* CD3D9Driver::createScreenShot(ECOLOR_FORMAT format, E_RENDER_TARGET target) {
  if (!Device || target != ERT_FRAME_BUFFER || (format != ECF_UNKNOWN && format != ECF_A8R8G8B8)) return 0;
  // The front buffer comes as the whole desktop (windowed) or the whole
  // screen; the window's client area starts at its top left.
  D3DDISPLAYMODE mode;
  // The display mode is fetched for a windowed device only, so every later read of it sits behind
  // the same Windowed test.
  if (Present.Windowed && D3D->GetAdapterDisplayMode(Params.DisplayAdapter, &mode) < 0) return 0;
  const u32 fw = Present.Windowed ? mode.Width : Present.BackBufferWidth;
  const u32 fh = Present.Windowed ? mode.Height : Present.BackBufferHeight;
  IDirect3DSurface9* front = 0;
  if (Device->CreateOffscreenPlainSurface(fw, fh, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front, 0) < 0) return 0;
  IImage* image = 0;
  D3DLOCKED_RECT locked;
  if (Device->GetFrontBufferData(0, front) >= 0 && front->LockRect(&locked, 0, 0) >= 0) {
    // Cuts the copy to what both sides have: a window of 800 x 600 on a 1920 x 1080 desktop gives
    // an 800 x 600 image. A zero width or height gives no image.
    const u32 w = core::min_(ScreenSize.Width, fw), h = core::min_(ScreenSize.Height, fh);
    if (w && h) image = createImage(ECF_A8R8G8B8, core::dimension2du(w, h));
    if (image) {
      const bool opaque = Present.BackBufferFormat == D3DFMT_X8R8G8B8 ||
                          (Present.Windowed && mode.Format == D3DFMT_X8R8G8B8);
      u8* out = static_cast<u8*>(image->lock());
      for (u32 y = 0; y < h; ++y) {
        u32* row = reinterpret_cast<u32*>(out + y * image->getPitch());
        // Copies row by row because the locked surface and the image may pad their rows
        // differently; for 800 pixels, 3200 bytes move and each side then advances by its own
        // pitch.
        std::memcpy(row, static_cast<const u8*>(locked.pBits) + y * locked.Pitch, w * 4);
        // The top byte has no meaning in an X8 format, so it is set to full alpha: 0x00336699
        // becomes 0xFF336699. Otherwise the picture could look transparent to code that reads
        // alpha.
        if (opaque)
          for (u32 x = 0; x < w; ++x) row[x] |= 0xFF000000u;
      }
      image->unlock();
    }
    front->UnlockRect();
  }
  front->Release();
  return image;
}

// A feature switched off in FeatureEnabled is denied whatever the hardware can do. The rest is
// answered from the capabilities and probe results of initDriver, so the answers have meaning only
// after that has run.
bool CD3D9Driver::queryFeature(E_VIDEO_DRIVER_FEATURE feature) const {
  if (!FeatureEnabled[feature]) return false;
  switch (feature) {
    case EVDF_RENDER_TO_TARGET:
    case EVDF_HARDWARE_TL:
    case EVDF_TEXTURE_NSQUARE:
    case EVDF_BILINEAR_FILTER:
    case EVDF_COLOR_MASK:
    case EVDF_BLEND_OPERATIONS:
    case EVDF_TEXTURE_MATRIX:
      return true;
    case EVDF_TEXTURE_NPOT:
      // The capability bit states a restriction to power-of-two sizes, hence the negation.
      return !(Caps.TextureCaps & D3DPTEXTURECAPS_POW2);
    case EVDF_MULTITEXTURE:
      return MaxTextureUnits > 1;
    case EVDF_STENCIL_BUFFER:
      return Params.Stencilbuffer && Caps.StencilCaps;
    case EVDF_VERTEX_SHADER_1_1:
      // The version macros put the major number above the minor one, so a plain comparison orders
      // them: a 3.0 device passes the tests for 1.1 and 2.0 too.
      return Caps.VertexShaderVersion >= D3DVS_VERSION(1, 1);
    case EVDF_VERTEX_SHADER_2_0:
      return Caps.VertexShaderVersion >= D3DVS_VERSION(2, 0);
    case EVDF_VERTEX_SHADER_3_0:
      return Caps.VertexShaderVersion >= D3DVS_VERSION(3, 0);
    case EVDF_PIXEL_SHADER_1_1:
    case EVDF_PIXEL_SHADER_1_2:
    case EVDF_PIXEL_SHADER_1_3:
      return Caps.PixelShaderVersion >= D3DPS_VERSION(1, 1);
    case EVDF_PIXEL_SHADER_1_4:
      return Caps.PixelShaderVersion >= D3DPS_VERSION(1, 4);
    case EVDF_PIXEL_SHADER_2_0:
      return Caps.PixelShaderVersion >= D3DPS_VERSION(2, 0);
    case EVDF_PIXEL_SHADER_3_0:
      return Caps.PixelShaderVersion >= D3DPS_VERSION(3, 0);
    case EVDF_HLSL:
      return Caps.VertexShaderVersion >= D3DVS_VERSION(1, 1);
    case EVDF_MULTIPLE_RENDER_TARGETS:
      return NumSimultaneousRTs > 1;
    case EVDF_MRT_COLOR_MASK:
      return (Caps.PrimitiveMiscCaps & D3DPMISCCAPS_INDEPENDENTWRITEMASKS) != 0;
    case EVDF_OCCLUSION_QUERY:
      return OcclusionQuerySupport;
    case EVDF_ALPHA_TO_COVERAGE:
      return AlphaToCoverageSupport;
    default:
      return false;
  }
}

core::dimension2du CD3D9Driver::getMaxTextureSize() const {
  return core::dimension2du(Caps.MaxTextureWidth, Caps.MaxTextureHeight);
}

// Width 0 is the mark for the frame buffer, set when setRenderTarget goes back to it and in reset.
// The result refers to a member, so what it shows follows later target or size changes.
const core::dimension2d<u32>& CD3D9Driver::getCurrentRenderTargetSize() const {
  if (CurrentRendertargetSize.Width == 0) return ScreenSize;
  return CurrentRendertargetSize;
}

// Clips the area to the current target before it goes to the device: on an 800 x 600 target, (100,
// 50) to (900, 700) becomes (100, 50) to (800, 600), a 700 x 550 viewport. ViewPort is updated
// only after the device accepts it, so it keeps the last working area.
void CD3D9Driver::setViewPort(const core::rect<s32>& area) {
  core::rect<s32> vp = area;
  const core::dimension2du& size = getCurrentRenderTargetSize();
  vp.clipAgainst(core::rect<s32>(0, 0, (s32)size.Width, (s32)size.Height));
  // An area wholly outside the target can come out inverted. Pulling the lower right corner back
  // gives size 0; a negative width would turn into a huge number in the unsigned conversion below.
  if (vp.LowerRightCorner.X < vp.UpperLeftCorner.X) vp.LowerRightCorner.X = vp.UpperLeftCorner.X;
  if (vp.LowerRightCorner.Y < vp.UpperLeftCorner.Y) vp.LowerRightCorner.Y = vp.UpperLeftCorner.Y;
  D3DVIEWPORT9 v = {(DWORD)vp.UpperLeftCorner.X, (DWORD)vp.UpperLeftCorner.Y, (DWORD)vp.getWidth(),
                    (DWORD)vp.getHeight(), 0.f, 1.f};
  if (Device->SetViewport(&v) < 0) {
    os::Printer::log("Failed setting the viewport.", ELL_WARNING);
    return;
  }
  ViewPort = vp;
}

D3DFORMAT CD3D9Driver::getD3DFormatFromColorFormat(ECOLOR_FORMAT format) const {
  switch (format) {
    case ECF_A1R5G5B5: return D3DFMT_A1R5G5B5;
    case ECF_R5G6B5: return D3DFMT_R5G6B5;
    // Many adapters have no 24-bit textures; the 32-bit format without alpha takes their place. A
    // texture made this way no longer has 3 bytes per pixel.
    case ECF_R8G8B8: return R8G8B8TextureSupport ? D3DFMT_R8G8B8 : D3DFMT_X8R8G8B8;
    case ECF_A8R8G8B8: return D3DFMT_A8R8G8B8;
    case ECF_R16F: return D3DFMT_R16F;
    case ECF_G16R16F: return D3DFMT_G16R16F;
    case ECF_A16B16G16R16F: return D3DFMT_A16B16G16R16F;
    case ECF_R32F: return D3DFMT_R32F;
    case ECF_G32R32F: return D3DFMT_G32R32F;
    case ECF_A32B32G32R32F: return D3DFMT_A32B32G32R32F;
    case ECF_A8: return D3DFMT_A8;
    case ECF_DXT1: return D3DFMT_DXT1;
    case ECF_DXT3: return D3DFMT_DXT3;
    case ECF_DXT5: return D3DFMT_DXT5;
    default: return D3DFMT_UNKNOWN;
  }
}

// Not an exact inverse of the function above: X8R8G8B8 and A8R8G8B8 both come back as
// ECF_A8R8G8B8, so a 24-bit request that fell back to X8 reads as a format with alpha.
ECOLOR_FORMAT CD3D9Driver::getColorFormatFromD3DFormat(D3DFORMAT format) const {
  switch (format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8: return ECF_A8R8G8B8;
    case D3DFMT_R8G8B8: return ECF_R8G8B8;
    case D3DFMT_A1R5G5B5: return ECF_A1R5G5B5;
    case D3DFMT_R5G6B5: return ECF_R5G6B5;
    case D3DFMT_R16F: return ECF_R16F;
    case D3DFMT_G16R16F: return ECF_G16R16F;
    case D3DFMT_A16B16G16R16F: return ECF_A16B16G16R16F;
    case D3DFMT_R32F: return ECF_R32F;
    case D3DFMT_G32R32F: return ECF_G32R32F;
    case D3DFMT_A32B32G32R32F: return ECF_A32B32G32R32F;
    case D3DFMT_A8: return ECF_A8;
    case D3DFMT_DXT1: return ECF_DXT1;
    case D3DFMT_DXT3: return ECF_DXT3;
    case D3DFMT_DXT5: return ECF_DXT5;
    default: return ECF_UNKNOWN;
  }
}

ITexture* CD3D9Driver::createDeviceDependentTexture(IImage* surface, const io::path& name, void*) {
  CD3D9Texture* t = new CD3D9Texture(surface, this, TextureCreationFlags, name);
  // The constructor can't report failure, so a null device texture is the sign of it; the
  // half-made object is dropped and the caller gets null.
  if (!t->getDX9Texture()) {
    t->drop();
    return 0;
  }
  return t;
}

// ---- Render targets ----

ITexture* CD3D9Driver::addRenderTargetTexture(const core::dimension2d<u32>& size, const io::path& name,
                                              const ECOLOR_FORMAT format) {
  SysEndUpdate();
  CD3D9Texture* t = new CD3D9Texture(this, size, name, format);
  if (!t->getDX9Texture()) {
    t->drop();
    return 0;
  }
  // The name decides about depth: just "rt" and "rt3" get a depth buffer of their own here. A
  // target whose DepthSurface is null is bound by setRenderTarget without any depth surface.
  if (name == "rt" || name == "rt3") checkDepthBuffer(t);
  // The texture list takes its own reference, so after the drop the list owns the texture. The
  // returned pointer is borrowed and must not be dropped by the caller.
  addTexture(t);
  t->drop();
  return t;
}

// Creates a new depth buffer for the given target texture and attaches it; existing entries are
// not searched for a fitting one. If the creation fails, the error is logged and the texture is
// left as it was.
void CD3D9Driver::checkDepthBuffer(CD3D9Texture* texture) {
  core::dimension2du size = texture->getSize();
  // Follows the device's texture size limits: 800 x 500 becomes 1024 x 512 under the power-of-two
  // rule and 1024 x 1024 if textures must also be square.
  if (Caps.TextureCaps & D3DPTEXTURECAPS_POW2) size.set(NextPowerOfTwo(size.Width), NextPowerOfTwo(size.Height));
  if (Caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) size.Width = size.Height = core::max_(size.Width, size.Height);
  D3DSURFACE_DESC desc;
  D3DFORMAT format = Present.AutoDepthStencilFormat;
  if (DepthBuffers.size() && DepthBuffers[0]->Surface && DepthBuffers[0]->Surface->GetDesc(&desc) >= 0)
    format = desc.Format;
  D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE;
  DWORD quality = 0;
  // The sample settings are copied from the colour surface, because Direct3D 9 requires a render
  // target and its depth surface to match in them.
  if (IDirect3DSurface9* s = texture->getRenderTargetSurface()) {
    if (s->GetDesc(&desc) >= 0) {
      samples = desc.MultiSampleType;
      quality = desc.MultiSampleQuality;
    }
  }
  SDepthSurface* depth = new SDepthSurface;
  const HRESULT hr = Device->CreateDepthStencilSurface(size.Width, size.Height, format, samples, quality, TRUE,
                                                       &depth->Surface, 0);
  if (hr < 0 || !depth->Surface) {
    depth->Surface = 0;
    if (hr == D3DERR_OUTOFVIDEOMEMORY) {
      os::Printer::log("Could not create DepthBuffer", "out of video memory", ELL_ERROR);
    } else if (hr == E_OUTOFMEMORY) {
      os::Printer::log("Could not create DepthBuffer", "out of memory", ELL_ERROR);
    } else {
      char text[64];
      std::snprintf(text, sizeof text, "Could not create DepthBuffer of %ix%i", (int)size.Width, (int)size.Height);
      os::Printer::log(text, ELL_ERROR);
    }
    depth->drop();
    return;
  }
  depth->Surface->GetDesc(&desc);
  depth->Size.set(desc.Width, desc.Height);
  DebugTrace("checkDepthBuffer : createDepthBuffer (%d x %d)\n", depth->Size.Width, depth->Size.Height);
  // One reference for the driver's list, one for the texture.
  DepthBuffers.push_back(depth);
  depth->grab();
  texture->DepthSurface = depth;
}

// Binds a texture as target, or with null goes back to the frame buffer. Bad textures are refused
// before any device state changes. Later errors set the result to false but the remaining steps
// still run, so the bookkeeping follows the requested target even then. The clear comes last so
// that it hits the newly bound surfaces.
bool CD3D9Driver::setRenderTarget(video::ITexture* texture, bool clearBackBuffer, bool clearZBuffer, SColor color) {
  if (texture && texture->getDriverType() != EDT_DIRECT3D9) {
    os::Printer::log("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
    return false;
  }
  if (texture && !texture->isRenderTarget()) {
    os::Printer::log("Fatal Error: Tried to set a non render target texture as render target.", ELL_ERROR);
    return false;
  }
  // Extra targets from a multi-target call are unbound first; slot 0 is skipped, since Direct3D 9
  // doesn't allow it to be empty.
  for (u32 i = 1; i < MRTargets; ++i) Device->SetRenderTarget(i, 0);
  MRTargets = 0;
  CD3D9Texture* tex = static_cast<CD3D9Texture*>(texture);
  bool ok = true;
  bool clearDepth = clearZBuffer;
  if (tex) {
    CurrentTarget = ERT_RENDER_TEXTURE;
    // The original target is saved only on the first switch away from it. Going from one texture
    // to the next keeps the saved one, so the way back still leads to the frame buffer.
    // GetRenderTarget adds a reference, which is released on the way back or in reset.
    if (!PrevRenderTarget && Device->GetRenderTarget(0, &PrevRenderTarget) < 0) {
      PrevRenderTarget = 0;
      os::Printer::log("Could not get previous render target.", ELL_ERROR);
      return false;
    }
    BoundTarget = tex;
    if (Device->SetRenderTarget(0, tex->getRenderTargetSurface()) < 0) {
      os::Printer::log("Error: Could not set render target.", ELL_ERROR);
      ok = false;
    }
    CurrentRendertargetSize = tex->getSize();
    IDirect3DSurface9* depth = tex->DepthSurface ? tex->DepthSurface->Surface : 0;
    if (Device->SetDepthStencilSurface(depth) < 0) {
      os::Printer::log("Error: Could not set new depth buffer.", ELL_ERROR);
      ok = false;
    }
    // Asking Direct3D to clear a depth buffer when none is bound makes the whole Clear call fail,
    // colour included, so the flag is dropped for a target without one.
    clearDepth = clearZBuffer && depth;
  } else {
    CurrentTarget = ERT_FRAME_BUFFER;
    if (PrevRenderTarget) {
      if (Device->SetRenderTarget(0, PrevRenderTarget) < 0) {
        os::Printer::log("Error: Could not set back to previous render target.", ELL_ERROR);
        ok = false;
      }
      PrevRenderTarget->Release();
      PrevRenderTarget = 0;
    }
    IDirect3DSurface9* main = DepthBuffers.size() ? DepthBuffers[0]->Surface : 0;
    if (Device->SetDepthStencilSurface(main) < 0) {
      os::Printer::log("Error: Could not set main depth buffer.", ELL_ERROR);
      ok = false;
    }
    CurrentRendertargetSize = core::dimension2du(0, 0);
    // The finished texture is resolved after the device has stopped drawing into it.
    if (BoundTarget) BoundTarget->resolve();
    BoundTarget = 0;
  }
  Transformation3DChanged = true;
  DWORD flags = 0;
  if (clearBackBuffer) flags |= D3DCLEAR_TARGET;
  if (clearDepth) flags |= D3DCLEAR_ZBUFFER;
  if (flags) Device->Clear(0, 0, flags, color.color, 1.0f, 0);
  CurrentRenderMode = 0;
  forgetShaderModes();
  return ok;
}

// Selects a target by kind. If the kind differs from the current one, the frame buffer is restored
// first, without clearing; this happens before the checks below, so a refused request for a render
// texture may already have left the previous texture.
bool CD3D9Driver::setRenderTarget(video::E_RENDER_TARGET target, bool clearTarget, bool clearZBuffer,
                                  SColor color) {
  if (target != CurrentTarget) setRenderTarget((ITexture*)0, false, false);
  if (target == ERT_RENDER_TEXTURE) {
    os::Printer::log("For render textures call setRenderTarget with the actual texture as first parameter.",
                     ELL_ERROR);
    return false;
  }
  if (target == ERT_MULTI_RENDER_TEXTURES) {
    os::Printer::log("For multiple render textures call setRenderTarget with the texture array as first parameter.",
                     ELL_ERROR);
    return false;
  }
  Device->Clear(0, 0, D3DCLEAR_TARGET | (clearZBuffer ? D3DCLEAR_ZBUFFER : 0), color.color, 1.0f, 0);
  CurrentTarget = target;
  CurrentRenderMode = 0;
  forgetShaderModes();
  return true;
}

// Binds several textures at once. The list is used up to the first entry that fails a check or to
// the device's limit: with four targets and a wrong size in the third, the first two are bound. An
// empty list means the frame buffer, and a bad first entry fails the call.
bool CD3D9Driver::setRenderTarget(const core::array<video::IRenderTarget>& targets, bool clearBackBuffer,
                                  bool clearZBuffer, SColor color) {
  if (targets.size() == 0) return setRenderTarget((ITexture*)0, clearBackBuffer, clearZBuffer, color);
  u32 used = 0;
  for (u32 i = 0; i < targets.size() && i < NumSimultaneousRTs; ++i) {
    ITexture* t = targets[i].RenderTexture;
    if (!t) {
      os::Printer::log("Missing texture for MRT.", ELL_WARNING);
      break;
    }
    if (t->getDriverType() != EDT_DIRECT3D9) {
      os::Printer::log("Tried to set a texture not owned by this driver.", ELL_WARNING);
      break;
    }
    if (!t->isRenderTarget()) {
      os::Printer::log("Tried to set a non render target texture as render target.", ELL_WARNING);
      break;
    }
    if (i && t->getSize() != targets[0].RenderTexture->getSize()) {
      os::Printer::log("Render target texture has wrong size.", ELL_WARNING);
      break;
    }
    ++used;
  }
  if (!used) {
    os::Printer::log("Fatal Error: No valid MRT found.", ELL_ERROR);
    return false;
  }
  // The first texture goes through the single-texture overload, which handles saving, depth and
  // clearing. That call unbinds the extra slots and sets MRTargets to 0, so the others must be
  // bound after it. The clear therefore reaches the first texture only.
  if (!setRenderTarget(targets[0].RenderTexture, clearBackBuffer, clearZBuffer, color)) return false;
  for (u32 i = 1; i < used; ++i)
    Device->SetRenderTarget(i, static_cast<CD3D9Texture*>(targets[i].RenderTexture)->getRenderTargetSurface());
  MRTargets = used;
  if (used > 1) CurrentTarget = ERT_MULTI_RENDER_TEXTURES;
  static const D3DRENDERSTATETYPE masks[4] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1,
                                              D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3};
  // Translates each colour mask to the device's bits, red 1, green 2, blue 4 and alpha 8, so red
  // with alpha gives 9. Without independent write masks just the first one is set. The state table
  // has four entries, which bounds the loop.
  for (u32 i = 0; i < used && i < 4; ++i) {
    if (i && !(Caps.PrimitiveMiscCaps & D3DPMISCCAPS_INDEPENDENTWRITEMASKS)) break;
    const u8 m = targets[i].ColorMask;
    Device->SetRenderState(masks[i], ((m & ECP_RED) ? 1 : 0) | ((m & ECP_GREEN) ? 2 : 0) | ((m & ECP_BLUE) ? 4 : 0) |
                                         ((m & ECP_ALPHA) ? 8 : 0));
  }
  return true;
}

// Overrides the recorded size only; no surface is bound or resized. setViewPort clips against this
// size from then on, and a width of 0 brings back the screen size.
bool CD3D9Driver::setRenderTargetSize(u32 width, u32 height) {
  CurrentRendertargetSize.set(width, height);
  CurrentRenderMode = 0;
  forgetShaderModes();
  return true;
}

void CD3D9Driver::clearZBuffer() {
  if (Device->Clear(0, 0, D3DCLEAR_ZBUFFER, 0, 1.0f, 0) < 0)
    os::Printer::log("CD3D9Driver clearZBuffer() failed.", ELL_WARNING);
  forgetShaderModes();
}

void CD3D9Driver::copyBackBufferToTexture(ITexture* texture, s32 dstX, s32 dstY, s32 srcX, s32 srcY, s32 width,
                                          s32 height) {
  if (!texture || texture->getDriverType() != EDT_DIRECT3D9) return;
  static_cast<CD3D9Texture*>(texture)->copyBackBuffer(dstX, dstY, srcX, srcY, width, height);
}

// ---- Shader materials ----

s32 CD3D9Driver::addShaderMaterial(const c8* vertexShaderProgram, const c8* pixelShaderProgram,
                                   IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial,
                                   s32 userData) {
  s32 type = -1;
  CD3D9ShaderMaterialRenderer* r =
      new CD3D9ShaderMaterialRenderer(Device, this, type, vertexShaderProgram, pixelShaderProgram, callback,
                                      getMaterialRenderer(baseMaterial), userData);
  r->drop();
  return type;
}

s32 CD3D9Driver::addHighLevelShaderMaterial(const c8* vertexShaderProgram, const c8* vertexShaderEntryPointName,
                                            E_VERTEX_SHADER_TYPE vsCompileTarget, const c8* pixelShaderProgram,
                                            const c8* pixelShaderEntryPointName,
                                            E_PIXEL_SHADER_TYPE psCompileTarget, const c8*, const c8*,
                                            E_GEOMETRY_SHADER_TYPE, scene::E_PRIMITIVE_TYPE,
                                            scene::E_PRIMITIVE_TYPE, u32, IShaderConstantSetCallBack* callback,
                                            E_MATERIAL_TYPE baseMaterial, s32 userData, E_GPU_SHADING_LANGUAGE) {
  // The geometry shader arguments are unnamed and ignored, as Direct3D 9 has no such stage. The
  // result works as in addShaderMaterial, with -1 if no number was assigned.
  s32 type = -1;
  CD3D9HLSLMaterialRenderer* r = new CD3D9HLSLMaterialRenderer(
      Device, this, type, vertexShaderProgram, vertexShaderEntryPointName, vsCompileTarget, pixelShaderProgram,
      pixelShaderEntryPointName, psCompileTarget, callback, getMaterialRenderer(baseMaterial), userData);
  r->drop();
  return type;
}

// The name-based setters go to the current material's renderer; renderers
// without typed setters (the normal and parallax maps) answer false.
bool CD3D9Driver::setVertexShaderConstant(const c8* name, const f32* floats, int count) {
  // The typed renderer is tried first, then the general one; floats are the only kind with this
  // second chance, while bools and ints answer false for anything but a high-level shader
  // material. The target follows Material, so the wanted material must be current when a constant
  // is set.
  if (CD3D9HLSLMaterialRenderer* r = dynamic_cast<CD3D9HLSLMaterialRenderer*>(rendererFor(Material.MaterialType)))
    return r->setVariable(true, name, floats, count);
  if (CD3D9MaterialRenderer* r = dynamic_cast<CD3D9MaterialRenderer*>(rendererFor(Material.MaterialType)))
    return r->setVariable(true, name, floats, count);
  return false;
}
bool CD3D9Driver::setVertexShaderConstant(const c8* name, const bool* bools, int count) {
  if (CD3D9HLSLMaterialRenderer* r = dynamic_cast<CD3D9HLSLMaterialRenderer*>(rendererFor(Material.MaterialType)))
    return r->setVariable(true, name, bools, count);
  return false;
}
bool CD3D9Driver::setVertexShaderConstant(const c8* name, const s32* ints, int count) {
  if (CD3D9HLSLMaterialRenderer* r = dynamic_cast<CD3D9HLSLMaterialRenderer*>(rendererFor(Material.MaterialType)))
    return r->setVariable(true, name, ints, count);
  return false;
}
// Same lookup as for vertex constants; the false passed to setVariable selects the pixel shader.
bool CD3D9Driver::setPixelShaderConstant(const c8* name, const f32* floats, int count) {
  if (CD3D9HLSLMaterialRenderer* r = dynamic_cast<CD3D9HLSLMaterialRenderer*>(rendererFor(Material.MaterialType)))
    return r->setVariable(false, name, floats, count);
  if (CD3D9MaterialRenderer* r = dynamic_cast<CD3D9MaterialRenderer*>(rendererFor(Material.MaterialType)))
    return r->setVariable(false, name, floats, count);
  return false;
}
bool CD3D9Driver::setPixelShaderConstant(const c8* name, const bool* bools, int count) {
  if (CD3D9HLSLMaterialRenderer* r = dynamic_cast<CD3D9HLSLMaterialRenderer*>(rendererFor(Material.MaterialType)))
    return r->setVariable(false, name, bools, count);
  return false;
}
bool CD3D9Driver::setPixelShaderConstant(const c8* name, const s32* ints, int count) {
  if (CD3D9HLSLMaterialRenderer* r = dynamic_cast<CD3D9HLSLMaterialRenderer*>(rendererFor(Material.MaterialType)))
    return r->setVariable(false, name, ints, count);
  return false;
}
// Writes straight to registers, whatever the material. The amount counts registers of four floats,
// so an amount of 2 reads 8 floats from data. A null pointer is ignored, but the device must
// exist.
void CD3D9Driver::setVertexShaderConstant(const f32* data, s32 startRegister, s32 constantAmount) {
  if (data) Device->SetVertexShaderConstantF((UINT)startRegister, data, (UINT)constantAmount);
}
void CD3D9Driver::setPixelShaderConstant(const f32* data, s32 startRegister, s32 constantAmount) {
  if (data) Device->SetPixelShaderConstantF((UINT)startRegister, data, (UINT)constantAmount);
}

// Returns a ready driver that the caller owns, or null. After a failed initDriver the drop runs
// the destructor, which releases whatever had been created up to then.
IVideoDriver* createDirectX9Driver(const SIrrlichtCreationParameters& params, io::IFileSystem* io, HWND window) {
  CD3D9Driver* driver = new CD3D9Driver(params, io);
  if (!driver->initDriver(window)) {
    driver->drop();
    return 0;
  }
  return driver;
}

}  // namespace video
}  // namespace irr

namespace irr {
namespace video {

// Stores the fog in the base class first, so that initDriver and reset can send it again, and then
// passes it to the device. SceneStateSerial goes up even without a device, since the stored values
// have changed. Linear fog uses start and end; the two exponential kinds use density.
void CD3D9Driver::setFog(SColor color, E_FOG_TYPE fogType, f32 start, f32 end, f32 density, bool pixelFog,
                         bool rangeFog) {
  CNullDriver::setFog(color, fogType, start, end, density, pixelFog, rangeFog);
  ++SceneStateSerial;
  if (!Device) return;
  Device->SetRenderState(D3DRS_FOGCOLOR, color.color);
  Device->SetRenderState(pixelFog ? D3DRS_FOGTABLEMODE : D3DRS_FOGVERTEXMODE,
                         fogType == EFT_FOG_LINEAR ? D3DFOG_LINEAR
                         : fogType == EFT_FOG_EXP  ? D3DFOG_EXP
                                                   : D3DFOG_EXP2);
  DWORD bits;
  if (fogType == EFT_FOG_LINEAR) {
    // SetRenderState takes a DWORD but expects the bit pattern of the float, so the bytes are
    // copied: 1.0f arrives as 0x3F800000, where a cast would give 1.
    std::memcpy(&bits, &start, 4);
    Device->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    Device->SetRenderState(D3DRS_FOGEND, bits);
  } else {
    std::memcpy(&bits, &density, 4);
    Device->SetRenderState(D3DRS_FOGDENSITY, bits);
  }
  if (!pixelFog) Device->SetRenderState(D3DRS_RANGEFOGENABLE, rangeFog ? TRUE : FALSE);
}

// Adds the light to the base list, to LightOn and to the device under the next index. LightOn gets
// its entry before the device is asked, and LastSetLight advances even on failure, so the lists
// keep the same numbering. A light the device refuses stays off and the call returns -1.
s32 CD3D9Driver::addDynamicLight(const SLight& dl) {
  CNullDriver::addDynamicLight(dl);
  ++SceneStateSerial;
  LightOn.push_back(false);
  D3DLIGHT9 light;
  switch (dl.Type) {
    case ELT_SPOT: light.Type = D3DLIGHT_SPOT; break;
    case ELT_DIRECTIONAL: light.Type = D3DLIGHT_DIRECTIONAL; break;
    default: light.Type = D3DLIGHT_POINT; break;
  }
  light.Position = {dl.Position.X, dl.Position.Y, dl.Position.Z};
  light.Direction = {dl.Direction.X, dl.Direction.Y, dl.Direction.Z};
  // The range is capped at MaxLightDistance, since a radius beyond what the device takes would
  // make SetLight fail.
  light.Range = core::min_(dl.Radius, MaxLightDistance);
  light.Falloff = dl.Falloff;
  light.Diffuse = {dl.DiffuseColor.r, dl.DiffuseColor.g, dl.DiffuseColor.b, dl.DiffuseColor.a};
  light.Specular = {dl.SpecularColor.r, dl.SpecularColor.g, dl.SpecularColor.b, dl.SpecularColor.a};
  light.Ambient = {dl.AmbientColor.r, dl.AmbientColor.g, dl.AmbientColor.b, dl.AmbientColor.a};
  light.Attenuation0 = dl.Attenuation.X;
  light.Attenuation1 = dl.Attenuation.Y;
  light.Attenuation2 = dl.Attenuation.Z;
  // The cone values are half angles in degrees, while Direct3D wants the full angle in radians: an
  // outer cone of 20 becomes 40 degrees, about 0.698.
  light.Theta = dl.InnerCone * 2.0f * core::DEGTORAD;
  light.Phi = dl.OuterCone * 2.0f * core::DEGTORAD;
  ++LastSetLight;
  if (Device && Device->SetLight((DWORD)LastSetLight, &light) == D3D_OK) {
    Device->LightEnable((DWORD)LastSetLight, TRUE);
    LightOn.getLast() = true;
    return LastSetLight;
  }
  return -1;
}

// Indices outside 0 to LastSetLight are ignored. LightOn is changed along with the device, so that
// packShaderLights and the fixed pipeline agree on which lights burn.
void CD3D9Driver::turnLightOn(s32 lightIndex, bool turnOn) {
  if (lightIndex < 0 || lightIndex > LastSetLight || !Device) return;
  ++SceneStateSerial;
  if ((u32)lightIndex < LightOn.size()) LightOn[(u32)lightIndex] = turnOn;
  Device->LightEnable((DWORD)lightIndex, turnOn ? TRUE : FALSE);
}

// The device lights are switched off first, while LastSetLight still tells how many there are;
// setting it to -1 makes the next light start at index 0 again.
void CD3D9Driver::deleteAllDynamicLights() {
  if (Device)
    for (s32 i = 0; i <= LastSetLight; ++i) Device->LightEnable((DWORD)i, FALSE);
  ++SceneStateSerial;
  LightOn.clear();
  LastSetLight = -1;
  CNullDriver::deleteAllDynamicLights();
}

u32 CD3D9Driver::getMaximalDynamicLightAmount() const { return Caps.MaxActiveLights; }

// Keeps a copy of the first six planes for packShaderClipPlanes besides setting the device. The
// enable state is touched only after the device has taken the equation. False means a bad index or
// no device.
bool CD3D9Driver::setClipPlane(u32 index, const core::plane3df& plane, bool enable) {
  if (index >= MaxUserClipPlanes || !Device) return false;
  const f32 equation[4] = {plane.Normal.X, plane.Normal.Y, plane.Normal.Z, plane.D};
  if (index < 6) ClipPlanes[index] = plane;
  ++SceneStateSerial;
  if (Device->SetClipPlane(index, equation) == D3D_OK) enableClipPlane(index, enable);
  return true;
}

// Changes one bit and leaves the other planes as they are: enabling plane 2 turns a state of 1
// into 5. ClipPlaneMask repeats this for the first six planes, so shaders can be given the same
// set without asking the device.
void CD3D9Driver::enableClipPlane(u32 index, bool enable) {
  if (index >= MaxUserClipPlanes || !Device) return;
  ++SceneStateSerial;
  if (index < 6) ClipPlaneMask = enable ? ClipPlaneMask | (1u << index) : ClipPlaneMask & ~(1u << index);
  DWORD state;
  if (Device->GetRenderState(D3DRS_CLIPPLANEENABLE, &state) == D3D_OK) {
    if (enable)
      state |= (1u << index);
    else
      state &= ~(1u << index);
    Device->SetRenderState(D3DRS_CLIPPLANEENABLE, state);
  }
}

}  // namespace video
}  // namespace irr

namespace irr {
namespace video {

// Collects the lights that are switched on, in list order. Count is set to 0 first, so old
// contents of out don't matter. The loop ends at the shorter of the two lists, which keeps both
// index uses in range.
void CD3D9Driver::packShaderLights(qd2video::PackedLights* out) const {
  out->Count = 0;
  for (u32 i = 0; i < Lights.size() && i < LightOn.size(); ++i)
    if (LightOn[i]) qd2video::PackLight(Lights[i], out);
}

// Passes the enabled planes on in index order and returns the count: a mask of 5 appends planes 0
// and 2. Up to six planes can be enabled, so the caller should provide six rows.
u32 CD3D9Driver::packShaderClipPlanes(f32 planes[][4]) const {
  u32 count = 0;
  for (u32 i = 0; i < 6; ++i)
    if (ClipPlaneMask & (1u << i)) qd2video::AppendClipPlane(ClipPlanes[i], planes, &count);
  return count;
}

}  // namespace video
}  // namespace irr
