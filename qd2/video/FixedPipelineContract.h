// The contract every back end's shader-emulated fixed pipeline keeps: the
// uniform and attribute names (in table order), the texture-slot state an
// applied material gives, the render-target correction matrices, colour
// conversion, the joint-palette repacking and the 2D projection.  Nothing here
// calls a graphics API; the OpenGL, Direct3D 9 and OpenGL ES 2 shader classes
// all build on it.
#pragma once

#include <string>
#include <vector>

#include "IVideoDriver.h"
#include "SColor.h"
#include "SLight.h"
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

namespace qd2video {

// Lights, fog and user clip planes of the driver's state as the GLSL fixed
// pipelines read them.  These names come besides the 44: they are looked up
// without a log line, and a program may leave any of them out (the
// Direct3D 9 program reads none).  Lights and planes are in world space;
// the programs take them into view space with "uMvpMatrix".
enum { kMaxShaderLights = 8, kMaxShaderClipPlanes = 6 };
enum SceneStateUniform {
  kULightCount,          // int: lights in the arrays below
  kULightPositions,      // vec4[8]: (position, 1), or (direction towards the light, 0)
  kULightSpots,          // vec4[8]: spot direction, spot exponent
  kULightAttenuations,   // vec4[8]: constant, linear, quadratic, cosine of the cone (-2: none)
  kULightDiffuses,       // vec4[8]
  kULightAmbients,       // vec4[8]
  kULightSpeculars,      // vec4[8]
  kUSpecularShininess,   // vec4: the material's specular colour, its shininess
  kUFogMode,             // int: 0 off (or the material's fog off), 1 linear, 2 exp, 3 exp2
  kUFogParams,           // vec4: start, end, density, 1 for pixel fog (0 vertex fog)
  kUFogColour,           // vec4
  kUClipCount,           // int: planes in the array below
  kUClipPlanes,          // vec4[6]: normal, distance; a point p is kept where dot(normal, p) + distance >= 0
  kSceneStateUniformCount
};
extern const char* const kSceneStateUniformNames[kSceneStateUniformCount];

// The enabled lights packed for the arrays above (at most kMaxShaderLights).
struct PackedLights {
  irr::s32 Count = 0;
  irr::f32 Position[kMaxShaderLights][4];
  irr::f32 Spot[kMaxShaderLights][4];
  irr::f32 Attenuation[kMaxShaderLights][4];
  irr::f32 Diffuse[kMaxShaderLights][4];
  irr::f32 Ambient[kMaxShaderLights][4];
  irr::f32 Specular[kMaxShaderLights][4];
};
// Appends one light (nothing once the arrays are full).
void PackLight(const irr::video::SLight& light, PackedLights* out);

// Appends a plane (normal, distance) to `planes` unless `count` already
// holds kMaxShaderClipPlanes.
void AppendClipPlane(const irr::core::plane3df& plane, irr::f32 planes[][4], irr::u32* count);

// A driver's fog settings.
struct FogSettings {
  irr::video::SColor Colour;
  irr::video::E_FOG_TYPE Type;
  irr::f32 Start, End, Density;
  bool PixelFog, RangeFog;
  explicit FogSettings(irr::video::IVideoDriver* driver) {
    driver->getFog(Colour, Type, Start, End, Density, PixelFog, RangeFog);
  }
};

// "uFogMode" for a fog type and the material's fog flag.
irr::s32 FogMode(irr::video::E_FOG_TYPE type, bool materialFog);

}  // namespace qd2video
