// Direct3D 9 as the programs call it, on a headless device that shows no
// window: surfaces are memory (StretchRect and LockRect copy bytes) and
// indexed triangle lists drawn without shaders are rasterised into the
// render target; draws with shaders are recorded only.  Direct3DCreate9 answers null (no Direct3D 9 on this system)
// unless the stand-in is enabled: by the environment variable
// QD_D3D9_STANDIN (any value but "" and "0"), or by d3d9/standin.h.
#pragma once

#include <cstdint>

#include "win32/types.h"

using D3DCOLOR = DWORD;

constexpr UINT D3D_SDK_VERSION = 32;
constexpr UINT D3DADAPTER_DEFAULT = 0;

// Results.
constexpr HRESULT D3D_OK = 0;
// The base sets the top bit, so every code built here is negative as a signed HRESULT and fails a
// "less than zero" test. The code is ORed in, so it must fit in the low 16 bits: 2156 is 0x86C and
// gives 0x8876086C.
constexpr HRESULT MakeD3DError(unsigned code) {
  return static_cast<HRESULT>(0x88760000u | code);
}
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeD3DError(2072);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeD3DError(2087);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeD3DError(2154);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeD3DError(380);
// While this is returned the device cannot be reset yet; the caller waits and asks
// TestCooperativeLevel again. Once the answer becomes D3DERR_DEVICENOTRESET, Reset may be tried.
constexpr HRESULT D3DERR_DEVICELOST = MakeD3DError(2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeD3DError(2153);
constexpr HRESULT D3DERR_INVALIDCALL = MakeD3DError(2156);
constexpr HRESULT D3DERR_WASSTILLDRAWING = MakeD3DError(540);
constexpr HRESULT D3DERR_DEVICEREMOVED = MakeD3DError(2160);

// The first character lands in the lowest byte, so on a little-endian machine the four bytes read
// in order in memory: 'D','X','T','1' gives 0x31545844. Each char goes through uint8_t first; a
// negative char would otherwise be sign-extended and set all the bits above its own byte.
constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
  return DWORD(std::uint8_t(a)) | (DWORD(std::uint8_t(b)) << 8) | (DWORD(std::uint8_t(c)) << 16) |
         (DWORD(std::uint8_t(d)) << 24);
}

// Small numbers and four-character codes share this enum, so a value cannot serve as a table
// index. Channel names run from the highest bit down: an A8R8G8B8 pixel is stored as the bytes B,
// G, R, A in little-endian memory.
enum D3DFORMAT : DWORD {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A8 = 28,
  D3DFMT_D32 = 71,
  D3DFMT_D15S1 = 73,
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D24X4S4 = 79,
  D3DFMT_D16 = 80,
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
  D3DFMT_R16F = 111,
  D3DFMT_G16R16F = 112,
  D3DFMT_A16B16G16R16F = 113,
  D3DFMT_R32F = 114,
  D3DFMT_G32R32F = 115,
  D3DFMT_A32B32G32R32F = 116,
  D3DFMT_ATOC = MakeFourCC('A', 'T', 'O', 'C'),
  // The DXT formats store blocks of 4x4 pixels, 8 bytes a block for DXT1 and 16 for DXT3 and DXT5.
  // Size sums must count blocks: a DXT1 row of blocks 64 pixels wide holds 16 blocks, or 128
  // bytes, and covers four pixel rows.
  D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
  D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
  D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
};

enum D3DPOOL : DWORD { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };

struct D3DLOCKED_RECT {
  // Bytes from the start of one row to the next. It may exceed the width times the pixel size, so
  // step rows by Pitch, on a byte pointer made from pBits.
  int Pitch;
  void* pBits;
};

struct D3DMATRIX {
  // Indexed as row, then column. Direct3D multiplies row vectors from the left, so a translation
  // sits in m[3][0] to m[3][2].
  float m[4][4];
};

// Draw calls take a count of primitives, and the type decides how many vertices that means. Ten
// triangles need 30 vertices as a list, but 12 as a strip or a fan.
enum D3DPRIMITIVETYPE : DWORD {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

// Texture stages follow on from D3DTS_TEXTURE0, so the matrix of stage 2 is state 18.
enum D3DTRANSFORMSTATETYPE : DWORD { D3DTS_VIEW = 2, D3DTS_PROJECTION = 3, D3DTS_TEXTURE0 = 16, D3DTS_WORLD = 256 };

// The numbers are neither dense nor listed in order. A table indexed by state needs 193 entries to
// reach D3DRS_COLORWRITEENABLE3, and will have gaps.
enum D3DRENDERSTATETYPE : DWORD {
  D3DRS_ZENABLE = 7,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_SHADEMODE = 9,
  D3DRS_FOGENABLE = 28,
  D3DRS_FOGCOLOR = 34,
  D3DRS_FOGTABLEMODE = 35,
  // Fog start, end and density are floats passed as their raw bits in the DWORD, not converted to
  // integers: 1.0f is passed as 0x3F800000.
  D3DRS_FOGSTART = 36,
  D3DRS_FOGEND = 37,
  D3DRS_FOGDENSITY = 38,
  D3DRS_RANGEFOGENABLE = 48,
  D3DRS_FOGVERTEXMODE = 140,
  // A mask with one bit for each plane given to SetClipPlane: planes 0 and 2 together are 5.
  D3DRS_CLIPPLANEENABLE = 152,
  D3DRS_STENCILENABLE = 52,
  D3DRS_STENCILFAIL = 53,
  D3DRS_STENCILZFAIL = 54,
  D3DRS_STENCILPASS = 55,
  D3DRS_STENCILFUNC = 56,
  D3DRS_STENCILREF = 57,
  // ANDed with both the reference and the stored value before they are compared.
  // D3DRS_STENCILWRITEMASK is separate and limits which stored bits an operation may change.
  D3DRS_STENCILMASK = 58,
  D3DRS_STENCILWRITEMASK = 59,
  D3DRS_CLIPPING = 136,
  D3DRS_LIGHTING = 137,
  D3DRS_AMBIENT = 139,
  D3DRS_POINTSIZE = 154,
  D3DRS_MULTISAMPLEANTIALIAS = 161,
  D3DRS_BLENDOP = 171,
  D3DRS_ANTIALIASEDLINEENABLE = 176,
  D3DRS_ADAPTIVETESS_Y = 181,
  // A mask of channels: red 1, green 2, blue 4, alpha 8. The value 7 writes colour and leaves the
  // target's alpha as it was.
  D3DRS_COLORWRITEENABLE = 168,
  // Masks for render targets 1 to 3. They do not continue from the state for target 0, so the
  // state for target i, from 1 up, is 189 + i.
  D3DRS_COLORWRITEENABLE1 = 190,
  D3DRS_COLORWRITEENABLE2 = 191,
  D3DRS_COLORWRITEENABLE3 = 192,
};
enum D3DFOGMODE : DWORD { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };

// Floats where 1.0 is full intensity, red first; the packed D3DCOLOR has alpha in its top byte
// instead.
struct D3DCOLORVALUE {
  float r, g, b, a;
};
struct D3DVECTOR {
  float x, y, z;
};
enum D3DLIGHTTYPE : DWORD { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };
struct D3DLIGHT9 {
  D3DLIGHTTYPE Type;
  D3DCOLORVALUE Diffuse;
  D3DCOLORVALUE Specular;
  D3DCOLORVALUE Ambient;
  D3DVECTOR Position;
  D3DVECTOR Direction;
  float Range;
  float Falloff;
  // The three factors divide the light by A0 + A1*d + A2*d*d at distance d. With 1, 0 and 0.25, a
  // light two units away gives 1 / (1 + 1), half its strength. All three at zero would divide by
  // zero.
  float Attenuation0;
  float Attenuation1;
  float Attenuation2;
  // Angles of a spot light's inner and outer cone, in radians; Theta must not exceed Phi.
  float Theta;
  float Phi;
};

// The render state's name without its prefix ("ALPHABLENDENABLE"), or null.
const char* D3DRenderStateName(DWORD state);

// Each factor scales one side before D3DRS_BLENDOP joins them. With SRCALPHA and INVSRCALPHA, a
// source of 0.8 at alpha 0.25 over 0.4 gives 0.2 + 0.3 = 0.5.
enum D3DBLEND : DWORD {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6
};
// SUBTRACT takes the destination from the source; REVSUBTRACT takes the source from the
// destination.
enum D3DBLENDOP : DWORD { D3DBLENDOP_ADD = 1, D3DBLENDOP_SUBTRACT = 2, D3DBLENDOP_REVSUBTRACT = 3 };
// Names the winding that is thrown away, not the one kept. Culling is off at 1, not 0.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
// The incoming value stands on the left: LESS passes when the new depth is below the stored one. A
// value less one is a set of bits, less 1, equal 2, greater 4, so LESSEQUAL is 3 + 1 = 4.
enum D3DCMPFUNC : DWORD {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8
};
enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };
// The SAT forms stop at the ends of the range instead of wrapping: with 8 stencil bits, 255 stays
// 255 and 0 stays 0.
enum D3DSTENCILOP : DWORD {
  D3DSTENCILOP_KEEP = 1,
  D3DSTENCILOP_ZERO = 2,
  D3DSTENCILOP_REPLACE = 3,
  D3DSTENCILOP_INCRSAT = 4,
  D3DSTENCILOP_DECRSAT = 5
};
enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };

enum D3DSAMPLERSTATETYPE : DWORD {
  D3DSAMP_ADDRESSU = 1,
  D3DSAMP_ADDRESSV = 2,
  D3DSAMP_MAGFILTER = 5,
  D3DSAMP_MINFILTER = 6,
  D3DSAMP_MIPFILTER = 7,
  // A float passed as its raw bits, like the fog distances.
  D3DSAMP_MIPMAPLODBIAS = 8,
  D3DSAMP_MAXANISOTROPY = 10,
};
enum D3DTEXTUREADDRESS : DWORD {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
  D3DTADDRESS_MIRRORONCE = 5
};
enum D3DTEXTUREFILTERTYPE : DWORD { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2, D3DTEXF_ANISOTROPIC = 3 };

enum D3DTEXTURESTAGESTATETYPE : DWORD {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  D3DTSS_TEXTURETRANSFORMFLAGS = 24,
};
enum D3DTEXTURETRANSFORMFLAGS : DWORD { D3DTTFF_DISABLE = 0, D3DTTFF_COUNT2 = 2 };
// DISABLE as a stage's colour operation ends the chain there, so later stages have no effect
// either.
enum D3DTEXTUREOP : DWORD { D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_MODULATE = 4 };
constexpr DWORD D3DTA_DIFFUSE = 0;
constexpr DWORD D3DTA_TEXTURE = 2;

constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
// The number of texture coordinate sets is a count held from bit 8 up, not a flag for each set:
// TEX1 | TEX2 equals TEX3. Use just one of them. XYZ, NORMAL, DIFFUSE and TEX1 make 0x152 and a
// vertex of 12 + 12 + 4 + 8 = 36 bytes.
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;
constexpr DWORD D3DFVF_TEX3 = 0x300;
// Texture coordinate set `set` has three components.
constexpr DWORD D3DFVF_TEXCOORDSIZE3(unsigned set) { return 1u << (set * 2 + 16); }

// Each channel is cut to its low 8 bits, not clamped, so 256 becomes 0. The arguments 255, 255,
// 128, 0 give 0xFFFF8000.
constexpr D3DCOLOR D3DCOLOR_ARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
  return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2 };

// The fixed underlying type makes it valid to cast a plain sample count such as 4 to this enum,
// though it has no enumerator.
enum D3DMULTISAMPLE_TYPE : DWORD {
  D3DMULTISAMPLE_NONE = 0,
  D3DMULTISAMPLE_NONMASKABLE = 1,
  // 2 to 16: that many samples.
};

enum D3DSWAPEFFECT : DWORD { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };

constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr UINT D3DPRESENT_INTERVAL_ONE = 1;
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x02;
constexpr DWORD D3DCREATE_MULTITHREADED = 0x04;
// A device is created with exactly one of the three vertex processing flags; the other creation
// flags are ORed onto it.
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;
// Gives up the old contents of a dynamic resource, so the caller must write again everything that
// later draws will read.
constexpr DWORD D3DLOCK_DISCARD = 0x2000;

enum D3DRESOURCETYPE : DWORD { D3DRTYPE_SURFACE = 1, D3DRTYPE_TEXTURE = 3 };
enum D3DBACKBUFFER_TYPE : DWORD { D3DBACKBUFFER_TYPE_MONO = 0 };
enum D3DQUERYTYPE : DWORD { D3DQUERYTYPE_OCCLUSION = 9 };

// Capability bits the renderer reads.
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x20;
// Set together with the POW2 bit, it means that sizes other than powers of two work under
// restrictions, such as clamped addressing and no mipmaps. The POW2 bit alone rules them out.
constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
constexpr DWORD D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
constexpr DWORD D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000;
// Each bit is 1 shifted left by the D3DSTENCILOP value less one: INCRSAT is 4, so its bit is 0x8.
constexpr DWORD D3DSTENCILCAPS_KEEP = 0x1;
constexpr DWORD D3DSTENCILCAPS_INCRSAT = 0x8;
constexpr DWORD D3DSTENCILCAPS_DECRSAT = 0x10;
constexpr DWORD D3DPMISCCAPS_INDEPENDENTWRITEMASKS = 0x4000;
constexpr DWORD D3DPTADDRESSCAPS_INDEPENDENTUV = 0x10;
// Version 3.0 becomes 0xFFFE0300, so versions of one kind compare with plain < and >=. The minor
// number must stay below 256. Never compare with a D3DPS_VERSION value: its high word is larger,
// so it would win whatever the version.
constexpr DWORD D3DVS_VERSION(unsigned major, unsigned minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr DWORD D3DPS_VERSION(unsigned major, unsigned minor) { return 0xFFFF0000u | (major << 8) | minor; }

constexpr DWORD D3DCLEAR_TARGET = 1;
constexpr DWORD D3DCLEAR_ZBUFFER = 2;
constexpr DWORD D3DCLEAR_STENCIL = 4;

struct D3DDISPLAYMODE {
  UINT Width;
  UINT Height;
  UINT RefreshRate;
  D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  // Must be below the level count that CheckDeviceMultiSampleType reports for the format and
  // sample type: a count of 4 allows 0 to 3.
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  // Read only when EnableAutoDepthStencil is set.
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};

struct D3DVIEWPORT9 {
  DWORD X;
  DWORD Y;
  DWORD Width;
  DWORD Height;
  // Depth from 0 to 1 is mapped onto MinZ to MaxZ: with 0 and 0.5, a depth of 0.5 is stored as
  // 0.25.
  float MinZ;
  float MaxZ;
};

// The capabilities the renderer reads.
struct D3DCAPS9 {
  D3DDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  DWORD MaxTextureWidth;
  DWORD MaxTextureHeight;
  DWORD MaxAnisotropy;
  DWORD MaxSimultaneousTextures;
  DWORD VertexShaderVersion;
  DWORD PixelShaderVersion;
  // From here on the fields have defaults; those above have none, so a local D3DCAPS9 declared
  // without braces holds indeterminate values there until it is filled in.
  DWORD TextureCaps = 0;
  DWORD TextureFilterCaps = 0;
  DWORD TextureAddressCaps = 0;
  DWORD StencilCaps = 0;
  DWORD PrimitiveMiscCaps = 0;
  DWORD NumSimultaneousRTs = 1;
  DWORD MaxUserClipPlanes = 0;
  DWORD MaxActiveLights = 0;
  DWORD MaxPrimitiveCount = 0;
  DWORD MaxVertexIndex = 0;
};

// Describes the adapter.
struct D3DADAPTER_IDENTIFIER9 {
  char Driver[512];
  char Description[512];
  char DeviceName[32];
  DWORD DriverVersionHighPart;  // product << 16 | version
  DWORD DriverVersionLowPart;   // sub-version << 16 | build
  DWORD VendorId;
  DWORD DeviceId;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  UINT Width;
  UINT Height;
};

// One byte wide, to fit the Type field of D3DVERTEXELEMENT9. D3DCOLOR and UBYTE4 both take four
// bytes, but a shader sees the first scaled to 0 to 1 and the second as 0 to 255.
enum D3DDECLTYPE : std::uint8_t {
  D3DDECLTYPE_FLOAT2 = 1,
  D3DDECLTYPE_FLOAT3 = 2,
  D3DDECLTYPE_FLOAT4 = 3,
  D3DDECLTYPE_D3DCOLOR = 4,
  D3DDECLTYPE_UBYTE4 = 5,
  D3DDECLTYPE_UNUSED = 17
};
enum D3DDECLUSAGE : std::uint8_t {
  D3DDECLUSAGE_POSITION = 0,
  D3DDECLUSAGE_BLENDWEIGHT = 1,
  D3DDECLUSAGE_BLENDINDICES = 2,
  D3DDECLUSAGE_NORMAL = 3,
  D3DDECLUSAGE_TEXCOORD = 5,
  D3DDECLUSAGE_TANGENT = 6,
  D3DDECLUSAGE_BINORMAL = 7,
  D3DDECLUSAGE_COLOR = 10
};
constexpr std::uint8_t D3DDECLMETHOD_DEFAULT = 0;
// An array of these is passed without a count, so it must finish with D3DDECL_END or the reader
// runs past its end. Offset is in bytes from the start of the vertex in that stream.
struct D3DVERTEXELEMENT9 {
  std::uint16_t Stream;
  std::uint16_t Offset;
  std::uint8_t Type;
  std::uint8_t Method;
  std::uint8_t Usage;
  std::uint8_t UsageIndex;
};
// The element that ends a declaration.
constexpr D3DVERTEXELEMENT9 D3DDECL_END() { return D3DVERTEXELEMENT9{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}; }

struct D3DRECT {
  LONG x1;
  // The right and bottom edges, x2 and y2, lie outside the rectangle, so its width is x2 - x1.
  LONG y1;
  LONG x2;
  LONG y2;
};

// Declared but not defined, so callers can pass a pointer, commonly null, but cannot build one
// from this header.
struct RGNDATA;

class IDirect3DBaseTexture9 {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Protected, so deleting through the interface does not compile; a holder gives up its reference
  // with Release. The other interfaces follow the same rule.
  virtual ~IDirect3DBaseTexture9() = default;
};

// A surface: a render target, a depth-stencil buffer, the back buffer or a
// texture level.  It holds real memory; a texture level's surface shares the
// texture's memory and keeps the texture alive.
class IDirect3DSurface9 {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  // The pointer handed out is for use only until UnlockRect, so each successful lock needs its
  // unlock.
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;

 protected:
  virtual ~IDirect3DSurface9() = default;
};

// A texture of one level.
class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
 public:
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
};

// Objects the device makes that the caller only hands back.
class IDirect3DUnknown9 {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IDirect3DUnknown9() = default;
};
// Vertex and index buffers: memory the device draws from; a lock hands out
// `size` bytes from `offset`.
class IDirect3DBuffer9 {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;

 protected:
  virtual ~IDirect3DBuffer9() = default;
};
// This and the types below add no methods. They are distinct so that the compiler rejects, for
// example, an index buffer passed to SetStreamSource.
class IDirect3DVertexBuffer9 : public IDirect3DBuffer9 {};
class IDirect3DIndexBuffer9 : public IDirect3DBuffer9 {};
class IDirect3DVertexDeclaration9 : public IDirect3DUnknown9 {};
class IDirect3DVertexShader9 : public IDirect3DUnknown9 {};
class IDirect3DPixelShader9 : public IDirect3DUnknown9 {};
class IDirect3DQuery9 : public IDirect3DUnknown9 {};

class IDirect3DDevice9 {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Called before drawing resumes after a loss: D3DERR_DEVICELOST means wait,
  // D3DERR_DEVICENOTRESET means release default-pool objects and call Reset.
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
  virtual HRESULT Present(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // A count of zero with null rectangles clears the whole viewport, not the whole target, so set
  // the viewport first.
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                        DWORD stencil) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture9** texture, void** sharedHandle) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  // A vertex format and a vertex declaration replace each other; the one set last describes the
  // vertices.
  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices,
                                  UINT stride) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  // Fixed-function lights: what the device keeps of them.
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;

  // Surfaces and targets.
  virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                IDirect3DSurface9** surface) = 0;
  virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                     DWORD quality, BOOL lockable, IDirect3DSurface9** surface,
                                     void** sharedHandle) = 0;
  virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL discard,
                                            IDirect3DSurface9** surface, void** sharedHandle) = 0;
  // Getters that return an interface add a reference, so the caller must Release it, even when
  // only saving a target to restore it later.
  virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
  // Setting target 0 also resets the viewport to the full size of the new surface, so a custom
  // viewport must be set afterwards.
  virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
  virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
  // Copies pixels between surfaces of one format (null rectangles: whole).
  virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                              const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
  // Vertex declarations, shaders and their constant registers.
  virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                          IDirect3DVertexDeclaration9** declaration) = 0;
  virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
  // No length is passed: the code starts with a version word of the D3DVS_VERSION form and runs to
  // its end token.
  virtual HRESULT CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) = 0;
  virtual HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) = 0;
  virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
  virtual HRESULT GetVertexShader(IDirect3DVertexShader9** shader) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
  // Counts registers of four floats, not floats: a start of 4 with 2 vectors reads 8 floats into
  // registers 4 and 5. The B forms count single BOOLs instead.
  virtual HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT vectors) = 0;
  virtual HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT vectors) = 0;
  virtual HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
  virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT vectors) = 0;
  virtual HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT vectors) = 0;
  virtual HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
  // The index array must hold what the primitive count implies: 100 listed triangles read 300
  // indices, or 600 bytes as D3DFMT_INDEX16.
  virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices, UINT primitives,
                                         const void* indices, D3DFORMAT indexFormat, const void* vertexData,
                                         UINT stride) = 0;
  virtual HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) = 0;
  // Buffers (default-pool ones must be released before a Reset) and draws
  // from them: DrawIndexedPrimitive reads the indices from `startIndex` of
  // the bound index buffer, each plus `baseVertex`, into the vertices of
  // stream 0.
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, void** sharedHandle) = 0;
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, void** sharedHandle) = 0;
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
  // With a baseVertex of 100, an index of 7 fetches vertex 107, found at the stream's offset plus
  // 107 strides. minIndex and vertices describe the index range before baseVertex is added.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, UINT minIndex, UINT vertices,
                                       UINT startIndex, UINT primitives) = 0;
  // A surface of its own memory that no draw can target (system memory).
  virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DSurface9** surface, void** sharedHandle) = 0;
  // Copies what the screen shows into an A8R8G8B8 surface of the display
  // mode's size (windowed) or the back buffer's (full screen): the picture
  // last presented, in a window whose client area starts at the top left.
  virtual HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dest) = 0;
  // Four floats a, b, c, d; points where a*x + b*y + c*z + d is at least zero are kept. The plane
  // has no effect until its bit is set in D3DRS_CLIPPLANEENABLE.
  virtual HRESULT SetClipPlane(DWORD index, const float* plane) = 0;
  virtual UINT GetAvailableTextureMem() = 0;

 protected:
  virtual ~IDirect3DDevice9() = default;
};

class IDirect3D9 {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format,
                                             BOOL windowed, D3DMULTISAMPLE_TYPE samples,
                                             DWORD* qualityLevels) = 0;
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;
  virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resource, D3DFORMAT checkFormat) = 0;
  virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT targetFormat, D3DFORMAT depthFormat) = 0;

 protected:
  virtual ~IDirect3D9() = default;
};

using LPDIRECT3D9 = IDirect3D9*;
using LPDIRECT3DDEVICE9 = IDirect3DDevice9*;
using LPDIRECT3DTEXTURE9 = IDirect3DTexture9*;
using LPDIRECT3DSURFACE9 = IDirect3DSurface9*;

// Callers pass D3D_SDK_VERSION and must test the result for null before using it. A non-null
// result is a reference to give back with Release.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
