// Control of the headless Direct3D 9 device: enabling it, its simulated
// adapter, injected faults and what the program did with it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "d3d9/d3d9.h"

namespace d3d9standin {

struct Adapter {
  D3DDISPLAYMODE desktop{1920, 1080, 60, D3DFMT_X8R8G8B8};
  int maxSamples = 8;  // multisample counts 2..maxSamples are supported
  bool nonMaskable = true;  // the non-maskable type (1)
  DWORD qualityLevels = 1;
  // Identifier.
  DWORD vendorId = 0x10DE;
  std::string description = "Headless Direct3D 9 adapter";
  std::string driver = "headless.dll";
  DWORD driverVersion[4] = {9, 18, 13, 697};  // product, version, sub-version, build
  // Texture formats CreateTexture and CheckDeviceFormat accept (besides
  // R8G8B8 with r8g8b8Textures).
  std::vector<D3DFORMAT> textureFormats{D3DFMT_A8R8G8B8, D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5};
  bool r8g8b8Textures = false;
  bool atoc = false;  // the ATOC surface format
  std::vector<D3DFORMAT> depthFormats{D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16};
  bool depthStencilMatch = true;
  // Device caps.
  bool nonPowerOfTwo = true;  // textures of any size (else powers of two)
  bool squareOnly = false;
  DWORD maxAnisotropy = 16;
  DWORD maxTextureSize = 8192;
  DWORD vertexShaderVersion = D3DVS_VERSION(3, 0);
  DWORD pixelShaderVersion = D3DPS_VERSION(3, 0);
  bool stencilOps = true;          // keep, increment- and decrement-saturate
  bool independentWriteMasks = true;
  DWORD simultaneousTargets = 4;
  DWORD availableTextureMemory = 512u << 20;
  // The vertex-processing kinds CreateDevice accepts (D3DCREATE_*_VERTEXPROCESSING bits).
  DWORD vertexProcessing = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING |
                           D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  // Client size of a window the back buffer takes when none is given and the
  // window has none.
  UINT windowWidth = 800;
  UINT windowHeight = 600;
};

// Constant registers of one shader stage.
struct ShaderRegisters {
  std::vector<std::array<float, 4>> f = std::vector<std::array<float, 4>>(256, std::array<float, 4>{});
  std::vector<std::array<int, 4>> i = std::vector<std::array<int, 4>>(16, std::array<int, 4>{});
  std::vector<BOOL> b = std::vector<BOOL>(16, FALSE);
};

// One element of a vertex declaration.
struct DeclarationElement {
  std::uint8_t usage = 0;
  std::uint8_t usageIndex = 0;
  std::uint8_t type = 0;
  std::uint16_t offset = 0;
};

// One DrawIndexedPrimitiveUP or DrawIndexedPrimitive call with the state it drew with: enough to
// draw it again elsewhere (the vertices, the indices, the declaration, the
// textures of every stage, the render and sampler states, the viewport and both
// register files as they were at the call).
struct IndexedDraw {
  D3DPRIMITIVETYPE type;
  UINT primitives;
  UINT vertices;
  UINT stride;
  IDirect3DVertexDeclaration9* declaration;
  IDirect3DVertexShader9* vertexShader;
  IDirect3DPixelShader9* pixelShader;
  IDirect3DBaseTexture9* texture;  // at stage 0
  IDirect3DSurface9* target;       // render target 0
  std::vector<std::uint8_t> vertexBytes;
  std::vector<std::uint32_t> indices;
  std::vector<DeclarationElement> elements;
  std::array<IDirect3DBaseTexture9*, 8> textures{};
  std::map<DWORD, DWORD> renderStates;
  std::map<std::pair<DWORD, DWORD>, DWORD> samplerStates;  // (sampler, type)
  D3DVIEWPORT9 viewport{};
  ShaderRegisters vertexRegisters;
  ShaderRegisters pixelRegisters;
  // The code the shaders were created from, up to and with the end token
  // (empty without a shader).
  std::vector<DWORD> vertexCode;
  std::vector<DWORD> pixelCode;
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
  int buffersCreated = 0;  // vertex and index buffers
  int buffersAlive = 0;
  int bufferDraws = 0;     // DrawIndexedPrimitive calls
  // The state last set on the device.
  DWORD fvf = 0;
  IDirect3DBaseTexture9* texture0 = nullptr;
  std::map<DWORD, DWORD> renderStates;
  std::map<std::pair<DWORD, DWORD>, DWORD> samplerStates;  // (sampler, type)
  std::map<std::pair<DWORD, DWORD>, DWORD> stageStates;    // (stage, type)
  std::map<DWORD, D3DMATRIX> transforms;
  // Lights as set, whether each is enabled, and the user clip planes.
  std::map<DWORD, D3DLIGHT9> lights;
  std::map<DWORD, bool> lightsEnabled;
  std::map<DWORD, std::array<float, 4>> clipPlanes;
  // The draws since the last BeginScene.
  std::vector<DrawCall> draws;
  // Every call on the device since the last Configure or ClearCallLog, as
  // "Name arguments" ("SetRenderState ALPHABLENDENABLE 1").
  std::vector<std::string> calls;
  // Every live stand-in object of any kind.
  int comAlive = 0;
  int surfacesAlive = 0;
  int resetFailures = 0;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;
  IDirect3DSurface9* renderTargets[4] = {nullptr, nullptr, nullptr, nullptr};
  IDirect3DSurface9* depthStencil = nullptr;
  ShaderRegisters vertexRegisters;
  ShaderRegisters pixelRegisters;
  std::vector<IndexedDraw> indexedDraws;  // since the last BeginScene
};

// The render state of that name ("ALPHABLENDENABLE") last set, or `missing`.
DWORD RenderState(const Stats& stats, const char* name, DWORD missing = 0xFFFFFFFFu);
// Calls in the log that begin with `prefix`.
std::vector<std::string> CallsStartingWith(const Stats& stats, const std::string& prefix);
void ClearCallLog();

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
// A surface's description and memory (a texture level's: the texture's).
struct SurfaceInfo {
  D3DSURFACE_DESC desc{};
  int pitch = 0;
  std::vector<std::uint8_t> bytes;
};
bool DescribeSurface(IDirect3DSurface9* surface, SurfaceInfo* out);
// Writes pixels into a surface (rows of `pitch` bytes from `bytes`).
bool FillSurface(IDirect3DSurface9* surface, const std::vector<std::uint8_t>& bytes, int pitch);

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
// The next Reset answers `result` (and resets nothing).
void FailNextReset(HRESULT result);
// The next `count` CreateDepthStencilSurface calls answer `result`.
void FailDepthStencilCreation(HRESULT result, int count = 1);

Stats GetStats();

}  // namespace d3d9standin
