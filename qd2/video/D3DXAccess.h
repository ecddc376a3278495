// The D3DX shader functions, reached at run time: the first call loads
// "d3dx9_43.dll" and takes the entry point; a missing library or entry point
// logs "Could not load shader function ... from dll, shaders disabled" once
// per function, and that function then answers 0 without writing its
// outputs.  Main thread only.
#pragma once

#include "d3d9/d3d9.h"
#include "d3dx9/d3dx9.h"

namespace qd2video {

HRESULT CallD3DXCompileShader(const char* source, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                              const char* entryPoint, const char* profile, DWORD flags, ID3DXBuffer** shader,
                              ID3DXBuffer** errors, ID3DXConstantTable** constants);
HRESULT CallD3DXAssembleShader(const char* source, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                               DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors);

// Forgets the loaded entry points and the failures (a test's fresh start).
void ResetD3DXAccess();

}  // namespace qd2video
