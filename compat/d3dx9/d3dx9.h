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
