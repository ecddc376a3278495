// The D3DX 9 calls the programs make, on the headless Direct3D 9 stand-in:
// matrices, and effects that are parsed only far enough to find their
// techniques.  d3dx9/standin.h records what was done with the effects.
#pragma once

#include <cstddef>

#include "d3d9/d3d9.h"

constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

struct D3DXMATRIX : D3DMATRIX {
  float& operator()(int row, int column) { return m[row][column]; }
  float operator()(int row, int column) const { return m[row][column]; }
};

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
// Right-handed orthographic projections (z from zn to zf mapped to 0..1).
D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* out, float left, float right, float bottom, float top, float zn,
                                       float zf);
D3DXMATRIX* D3DXMatrixOrthoRH(D3DXMATRIX* out, float width, float height, float zn, float zf);

using D3DXHANDLE = const char*;

class ID3DXBuffer {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;

 protected:
  virtual ~ID3DXBuffer() = default;
};

class ID3DXEffect {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // The technique of that index, or null.
  virtual D3DXHANDLE GetTechnique(UINT index) = 0;
  virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
  // Begin ... BeginPass ... EndPass ... End must nest; otherwise
  // D3DERR_INVALIDCALL.
  virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
  virtual HRESULT BeginPass(UINT pass) = 0;
  virtual HRESULT EndPass() = 0;
  virtual HRESULT End() = 0;
  virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;

 protected:
  virtual ~ID3DXEffect() = default;
};

struct D3DXMACRO;
class ID3DXInclude;
class ID3DXEffectPool;

constexpr DWORD D3DXSHADER_DEBUG = 1;

// An effect from its text: every "technique NAME" in the text becomes a
// technique, each with one pass.  Text without a technique answers
// D3DXERR_INVALIDDATA with a compiler message in `errors`.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT length, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors);

// ---- Shader compilation and constant tables ----
//
// D3DXCompileShader does not translate HLSL: it checks the profile and that
// the entry point is defined, fails on a "#error" line with its text, and
// scans the file-scope declarations (float, floatN, floatNxM, bool, int,
// intN, samplers, arrays and structs of those) into a constant table with
// registers given one after the other within each register set.  The code
// it returns is the shader version token and the end token, which the
// headless device accepts.  D3DXAssembleShader checks the version line.
// Both are exported by the stand-in "d3dx9_43.dll" (d3dx9/standin.h).

constexpr DWORD D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY = 1u << 12;

enum D3DXREGISTER_SET : DWORD { D3DXRS_BOOL = 0, D3DXRS_INT4 = 1, D3DXRS_FLOAT4 = 2, D3DXRS_SAMPLER = 3 };
enum D3DXPARAMETER_CLASS : DWORD {
  D3DXPC_SCALAR = 0,
  D3DXPC_VECTOR = 1,
  D3DXPC_MATRIX_ROWS = 2,
  D3DXPC_MATRIX_COLUMNS = 3,
  D3DXPC_OBJECT = 4,
  D3DXPC_STRUCT = 5
};
enum D3DXPARAMETER_TYPE : DWORD {
  D3DXPT_VOID = 0,
  D3DXPT_BOOL = 1,
  D3DXPT_INT = 2,
  D3DXPT_FLOAT = 3,
  D3DXPT_SAMPLER = 10,
  D3DXPT_SAMPLER2D = 12
};

struct D3DXCONSTANT_DESC {
  const char* Name;
  D3DXREGISTER_SET RegisterSet;
  UINT RegisterIndex;
  UINT RegisterCount;
  D3DXPARAMETER_CLASS Class;
  D3DXPARAMETER_TYPE Type;
  UINT Rows;
  UINT Columns;
  UINT Elements;
  UINT StructMembers;
  UINT Bytes;
  const void* DefaultValue;
};

struct D3DXCONSTANTTABLE_DESC {
  const char* Creator;
  DWORD Version;
  UINT Constants;
};

class ID3DXConstantTable {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) = 0;
  // `count` in: room in `desc` (1 here); out: descriptions written.
  virtual HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, UINT* count) = 0;
  // The `index`th top-level constant (parent null) or member/element.
  virtual D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) = 0;
  // By name ("light", "light.colour", "bones[3]"); null when absent.
  virtual D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char* name) = 0;
  // Writes every constant's initial value (declared "= ...") to the device.
  virtual HRESULT SetDefaults(IDirect3DDevice9* device) = 0;
  virtual HRESULT SetBoolArray(IDirect3DDevice9* device, D3DXHANDLE constant, const BOOL* values, UINT count) = 0;
  virtual HRESULT SetIntArray(IDirect3DDevice9* device, D3DXHANDLE constant, const int* values, UINT count) = 0;
  virtual HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE constant, const float* values,
                                UINT count) = 0;

 protected:
  virtual ~ID3DXConstantTable() = default;
};

HRESULT D3DXCompileShader(const char* source, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                          const char* entryPoint, const char* profile, DWORD flags, ID3DXBuffer** shader,
                          ID3DXBuffer** errors, ID3DXConstantTable** constants);
HRESULT D3DXAssembleShader(const char* source, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                           DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors);
HRESULT D3DXCompileShaderFromFileA(const char* file, const D3DXMACRO* defines, ID3DXInclude* include,
                                   const char* entryPoint, const char* profile, DWORD flags, ID3DXBuffer** shader,
                                   ID3DXBuffer** errors, ID3DXConstantTable** constants);
HRESULT D3DXAssembleShaderFromFileA(const char* file, const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                                    ID3DXBuffer** shader, ID3DXBuffer** errors);
