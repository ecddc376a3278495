// Draws what the Direct3D 9 driver drew on the headless stand-in again, for
// real, on the current OpenGL context: each recorded draw runs the GLSL that
// the build translated from the driver's own .fx entry points, with every
// uniform fed from the register file the stand-in recorded at that draw
// through the constant table the D3DX stand-in built (so a wrong register
// mapping or a value never written shows in the pixels), the draw's
// vertices by their declaration, its textures by sampler register, its
// blend, cull and depth states and its viewport with Direct3D 9's pixel
// centres.  The target starts as the stand-in's target memory (its clear).
// Draws of the driver's assembly programs (whose code carries their text)
// run the programs translated to GLSL by d3d9_asm_glsl.h, with the register
// files fed whole.
#pragma once

#include <string>
#include <vector>

#include "d3d9/standin.h"
#include "d3dx9/d3dx9.h"
#include "support/video/gl_readback.h"

namespace qdtest {

// One shader pair of the driver: the draws made with `vertexShader` use it.
struct D3D9ReplayProgram {
  IDirect3DVertexShader9* vertexShader = nullptr;
  ID3DXConstantTable* vertexTable = nullptr;
  ID3DXConstantTable* pixelTable = nullptr;
  std::string fxPath;     // the HLSL source (for the input semantics)
  std::string vertexEntry = "VS_pass1";
  std::string pixelEntry = "PS_pass1";
  std::string glslDir;    // the build's translations: <fx name>.<entry>.glsl
};

// Replays `draws` into a frame buffer the size of their target and reads it
// back (row 0 at the top).  Draws whose vertex shader has no program and
// carries no assembly text are an error; so is a program that does not compile or link (`error` says which).
Picture ReplayD3D9Draws(const std::vector<d3d9standin::IndexedDraw>& draws,
                        const std::vector<D3D9ReplayProgram>& programs, std::string* error);

}  // namespace qdtest
