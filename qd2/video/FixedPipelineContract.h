// The contract every back end's shader-emulated fixed pipeline keeps: the
// uniform and attribute names (in table order), the texture-slot state an
// applied material gives, the render-target correction matrices, colour
// conversion, the joint-palette repacking and the 2D projection.  Nothing here
// calls a graphics API; the OpenGL, Direct3D 9 and OpenGL ES 2 shader classes
// all build on it.
#pragma once

#include <string>
#include <vector>

#include "SColor.h"
#include "irrRenderGlobals.h"
#include "irrTypes.h"

namespace qd2video {

// The 44 fixed-pipeline uniform names; the index is the uniform's number.
enum { kFixedPipelineUniformCount = 44 };
extern const char* const kFixedPipelineUniformNames[kFixedPipelineUniformCount];

// Uniform numbers the shader classes write.
enum FixedPipelineUniform {
  kUVertexColor = 0, kUSkinMesh = 1, kUNoTransform = 2, kUMatrixPalette = 3,
  kUMvpMatrix = 6, kUWorldMatrix = 7, kUProjectionMatrix = 8, kUNormalize = 9,
  kULightDiffuse = 14, kUAmbientColor = 20, kULighting = 21, kUMaterialAmbient = 22,
  kUMaterialEmission = 23, kUMaterialDiffuse = 24, kUMaterialSpecular = 25,
  kUMaterialShininess = 26, kUColorMaterial = 27, kUUseTexture = 28, kUTextureMatrix = 29,
  kUTextureOffset = 30, kUUseTexMatrix = 31
};

// The 9 vertex attribute names, bound to locations 0..8 in this order.
enum { kVertexAttributeCount = 9 };
extern const char* const kVertexAttributeNames[kVertexAttributeCount];

// The 83 fragment-lighting ("dmp_") names of the fixed-pipeline shader and
// the 39 of the 2D renderers and high-level materials, in table order.
const std::vector<std::string>& FragmentLightingNames();
const std::vector<std::string>& FragmentCombinerNames();

// Numbers within those two tables that the programs write.
enum {
  kDmpLightingAmbient = 1,
  kDmpLightSourceEnabled0 = 29,  // to 32
  kDmpEnableAlphaTest = 80,
  kDmpAlphaRefValue = 82,
  kDmp2DEnableAlphaTest = 36,
  kDmp2DAlphaRefValue = 38
};

// The 11 uniform names of the 2D renderer.
enum { kRenderer2DUniformCount = 11 };
extern const char* const kRenderer2DUniformNames[kRenderer2DUniformCount];
enum Renderer2DUniform {
  kUOrthoMatrix = 0, kUTransformMatrix = 1, kUColor = 2, kUOffset = 3, kU2DUseTexture = 4,
  kUTextureUnit = 5, kUAlphaTest = 6, kUAlphaValue = 7, kUUseRenderTexture = 8, kURatio = 9,
  kUUseTextureColor = 10
};

// Render-target correction matrices (16 stored elements each).
extern const irr::f32 kGLRenderTargetCorrection[16];
extern const irr::f32 kD3DRenderTargetCorrection[16];

// Each diagonal element within 1e-6 of 1, every other within 1e-6 of 0.
bool IsIdentityMatrix(const irr::f32* m);

// Per-slot texture state that applying a material gives (four slots; the
// material has one texture layer, so only slot 0 can hold a texture).
struct TextureSlots {
  irr::s32 UseTexture[4] = {0, 0, 0, 0};
  irr::s32 UseTexMatrix[4] = {0, 0, 0, 0};
  irr::f32 Matrix[4][16];
  TextureSlots();
};

// The texture-slot computation for slot 0: `texture` whether layer 0 has a
// texture, `renderTarget` whether it reports itself a render target,
// `textureMatrix` layer 0's matrix (16 stored elements; null: identity).
// A slot without a texture keeps its stored matrix; with `storeTransposed`
// (OpenGL) the slot holds the transpose.
void ComputeTextureSlots(bool texture, bool renderTarget, const irr::f32* textureMatrix,
                         const irr::f32* correction, bool storeTransposed, TextureSlots* slots);

// An SColor as red, green, blue, alpha, each channel / 255.
void ColorToFloats(irr::video::SColor colour, irr::f32 out[4]);

// The joints a palette of `used` floats holds, at most 20.
enum { kMaxPaletteJoints = SKIN_PALETTE_MAX_JOINTS };
irr::u32 PaletteJoints(irr::u32 usedFloats);

// Direct3D 9 palette layout: each joint's 12 floats a[4i + j] become
// b[3j + i]; `out` has room for 20 joints.  Returns the floats written.
irr::u32 RepackPaletteColumns(const irr::f32* palette, irr::u32 usedFloats, irr::f32* out);

// The 2D projection of a w by h target, horizontally shifted by `x`
// (element 3 is x - 1), as 16 stored elements.
void Ortho2D(irr::f32 width, irr::f32 height, irr::f32 x, irr::f32 out[16]);

// The two vertices of a library 2D line from (x0, y0) to (x1, y1): moved by
// the library's 3/8 pixel, each end half a pixel further where it lies
// past the other; `out` gets x0, y0, x1, y1.
void LibraryLineEnds(irr::s32 x0, irr::s32 y0, irr::s32 x1, irr::s32 y1, irr::f32 out[4]);

}  // namespace qd2video
