// Turns a Direct3D 9 assembly program (vs.1.1 or ps.2.0 text, as
// D3DXAssembleShader takes it) into a GLSL 330 stage, so the replay can run
// the driver's assembly renderers for real.  Only what the driver's programs
// use is known: the declarations (dcl_<usage> vN, dcl tN, dcl_2d sN), def,
// mov, add, mul, mad, dp3, dp4, m4x4, m4x3, nrm and texld, write masks,
// swizzles, negated sources and the _sat modifier; registers v, r, c, t, s,
// oPos, oTn, oDn and oCn.  Anything else (relative addressing, other
// instructions or modifiers) is refused with the line it is on.
//
// The stages meet by name: the vertex stage writes qd_tN (oTn) and qd_dN
// (oDn), which the pixel stage reads as tN and vN.  Constant registers are
// one uniform array `c` (256 in the vertex stage, 32 in the pixel stage),
// fed from the register file; def registers become literals.  Samplers are
// uniforms sN, to be bound to texture unit N.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qdtest {

struct D3D9AssemblyStage {
  bool vertex = false;
  std::string glsl;
  // Vertex stage: input location N is (usage, usage index) of a
  // D3DDECLUSAGE, from its dcl_ lines.
  std::vector<std::pair<int, int>> inputs;
  std::vector<int> samplers;  // pixel stage: sampler registers declared
};

// False with `error` naming the line when the text uses anything unknown.
bool TranslateD3D9Assembly(const std::string& source, D3D9AssemblyStage* out, std::string* error);

}  // namespace qdtest
