/*
 * Holds the tables and arithmetic that shader back ends share, without touching a graphics API.
 * The name tables are indexed by the enums of the header, so their order is part of the interface.
 * The functions turn engine values (materials, colours, joint palettes, lights, planes, fog) into
 * plain float arrays and flags ready for upload. Results go to buffers the caller owns; the lazily
 * built name lists are the only data created here at run time.
 */
#include "FixedPipelineContract.h"

#include <cmath>
#include <cstring>

namespace qd2video {

// Positions must match FixedPipelineUniform: "uUseTexture", for one, has to stay at index 28.
// Inserting a name in the middle shifts the numbers after it.
const char* const kFixedPipelineUniformNames[kFixedPipelineUniformCount] = {
    "uVertexColor", "uSkinMesh", "uNoTransform", "uMatrixPalette", "uRenderMode", "uAlpha",
    "uMvpMatrix", "uWorldMatrix", "uProjectionMatrix", "uNormalize", "uEyePos", "uUseLight",
    "uLightPosition", "uLightAmbient", "uLightDiffuse", "uLightSpecular", "uLightDirection",
    "uLightAttenuation", "uLightExponent", "uLightCutoff", "uAmbientColor", "uLighting",
    "uMaterialAmbient", "uMaterialEmission", "uMaterialDiffuse", "uMaterialSpecular",
    "uMaterialShininess", "uColorMaterial", "uUseTexture", "uTextureMatrix", "uTextureOffset",
    "uUseTexMatrix", "uClip", "uClipPlane", "uAlphaTest", "uAlphaValue", "uFog", "uFogType",
    "uFogColor", "uFogStart", "uFogEnd", "uFogDensity", "uTextureUnit0", "uTextureUnit1"};

const char* const kVertexAttributeNames[kVertexAttributeCount] = {
    "inVertexPosition", "inVertexNormal", "inVertexColor", "inTexCoord0", "inTexCoord1",
    "inIndex", "inWeight", "inVertexTangent", "inVertexBinormal"};

const char* const kRenderer2DUniformNames[kRenderer2DUniformCount] = {
    "uOrthoMatrix", "uTransformMatrix", "uColor", "uOffset", "uUseTexture", "uTextureUnit",
    "uAlphaTest", "uAlphaValue", "uUseRenderTexture", "uRatio", "uUseTextureColor"};

namespace {

// prefix[n].field for n = 0..3.
void AddFour(std::vector<std::string>* names, const std::string& prefix, const std::string& field) {
  for (int n = 0; n < 4; ++n) names->push_back(prefix + "[" + std::to_string(n) + "]." + field);
}

}  // namespace

const std::vector<std::string>& FragmentLightingNames() {
  // Built on the first call and kept, so the returned reference stays valid. The order fixes the
  // numbers in the header: 5 single names, 4 sampler types and 5 * 4 combiner names put the first
  // light's "enabled" at 29; 11 * 4 light names and 7 environment names then put "enableAlphaTest"
  // at 80.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v = {"dmp_FragmentLighting.enabled", "dmp_FragmentLighting.ambient",
                                  "dmp_FragmentMaterial.ambient", "dmp_FragmentMaterial.diffuse",
                                  "dmp_FragmentMaterial.specular0"};
    AddFour(&v, "dmp_Texture", "samplerType");
    for (const char* f : {"combineRgb", "combineAlpha", "srcRgb", "scaleRgb", "srcAlpha"})
      AddFour(&v, "dmp_TexEnv", f);
    for (const char* f : {"enabled", "position", "ambient", "diffuse", "specular0", "twoSideDiffuse",
                          "distanceAttenuationEnabled", "distanceAttenuationScale",
                          "distanceAttenuationBias", "samplerDA", "spotEnabled"})
      AddFour(&v, "dmp_FragmentLightSource", f);
    for (const char* f : {"lutEnabledD0", "lutEnabledD1", "absLutInputD0", "absLutInputD1",
                          "absLutInputSP", "clampHighlights", "lutEnabledRefl"})
      v.push_back(std::string("dmp_LightEnv.") + f);
    for (const char* f : {"enableAlphaTest", "alphaTestFunc", "alphaRefValue"})
      v.push_back(std::string("dmp_FragOperation.") + f);
    return v;
  }();
  return names;
}

const std::vector<std::string>& FragmentCombinerNames() {
  // Here 4 sampler types and 8 * 4 combiner names come first, which puts "enableAlphaTest" at 36
  // and "alphaRefValue" at 38.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    AddFour(&v, "dmp_Texture", "samplerType");
    for (const char* f : {"combineRgb", "combineAlpha", "srcRgb", "srcAlpha", "constRgba", "scaleRgb",
                          "scaleAlpha", "operandRgb"})
      AddFour(&v, "dmp_TexEnv", f);
    for (const char* f : {"enableAlphaTest", "alphaTestFunc", "alphaRefValue"})
      v.push_back(std::string("dmp_FragOperation.") + f);
    return v;
  }();
  return names;
}

// A rotation by 0 (cosine 1, sine 0) gives the two negative zeros.
const irr::f32 kGLRenderTargetCorrection[16] = {1, -0.f, 0, 0, -0.f, -1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Applied row by row to a column (u, v, 0, 1) this gives (-v, u + 1), a quarter turn with its
// offset in element 7. The OpenGL matrix keeps its offset in element 6, the third column.
const irr::f32 kD3DRenderTargetCorrection[16] = {0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};

bool IsIdentityMatrix(const irr::f32* m) {
  for (int i = 0; i < 16; ++i) {
    // Elements 0, 5, 10 and 15 are the diagonal.
    const irr::f32 want = (i % 5 == 0) ? 1.f : 0.f;
    if (std::fabs(m[i] - want) > 1e-6f) return false;
  }
  return true;
}

// Starts with identities because ComputeTextureSlots writes only slot 0's matrix, and that only
// when a matrix is in use.
TextureSlots::TextureSlots() {
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < 16; ++i) Matrix[s][i] = (i % 5 == 0) ? 1.f : 0.f;
}

void ComputeTextureSlots(bool texture, bool renderTarget, const irr::f32* textureMatrix,
                         const irr::f32* correction, bool storeTransposed, TextureSlots* slots) {
  for (int i = 0; i < 4; ++i) {
    slots->UseTexture[i] = 0;
    slots->UseTexMatrix[i] = 0;
  }
  if (!texture) return;
  slots->UseTexture[0] = 1;
  irr::f32 m[16];
  for (int i = 0; i < 16; ++i) m[i] = textureMatrix ? textureMatrix[i] : ((i % 5 == 0) ? 1.f : 0.f);
  renderTarget = renderTarget && texture;
  // An identity needs no matrix in the shader, so the flag stays 0 and the stored matrix is left
  // as it was. A render target goes on even with an identity, as it still needs the correction.
  if (!renderTarget && IsIdentityMatrix(m)) return;
  slots->UseTexMatrix[0] = 1;
  if (renderTarget) {
    // The product, texture matrix times correction, is built apart from m because each row's
    // elements are read four times while the new row is formed.
    irr::f32 p[16];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        irr::f32 sum = 0;
        for (int k = 0; k < 4; ++k) sum += m[4 * i + k] * correction[4 * k + j];
        p[4 * i + j] = sum;
      }
    std::memcpy(m, p, sizeof m);
  }
  // Transposing moves element 6 to element 9, for instance, so the OpenGL offset ends up in the
  // third group of four.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) slots->Matrix[0][r * 4 + c] = storeTransposed ? m[c * 4 + r] : m[r * 4 + c];
}

void ColorToFloats(irr::video::SColor colour, irr::f32 out[4]) {
  const irr::f32 inv = 1.0f / 255.0f;
  out[0] = colour.getRed() * inv;
  out[1] = colour.getGreen() * inv;
  out[2] = colour.getBlue() * inv;
  out[3] = colour.getAlpha() * inv;
}

irr::u32 PaletteJoints(irr::u32 usedFloats) {
  // A joint is 12 floats, and an incomplete one at the end is dropped: 30 floats make 2 joints.
  const irr::u32 joints = usedFloats / 12;
  return joints > (irr::u32)kMaxPaletteJoints ? (irr::u32)kMaxPaletteJoints : joints;
}

// Turns three groups of four into four groups of three: a[3], a[7] and a[11] become b[9], b[10]
// and b[11]. The buffers must not overlap, since b[3] is written before a[3] is read.
irr::u32 RepackPaletteColumns(const irr::f32* palette, irr::u32 usedFloats, irr::f32* out) {
  const irr::u32 joints = PaletteJoints(usedFloats);
  for (irr::u32 n = 0; n < joints; ++n) {
    const irr::f32* a = palette + 12 * n;
    irr::f32* b = out + 12 * n;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) b[3 * j + i] = a[4 * i + j];
  }
  return joints * 12;
}

void Ortho2D(irr::f32 width, irr::f32 height, irr::f32 x, irr::f32 out[16]) {
  // With x = 0, pixel 0 maps to -1 and pixel `width` to 1, while y runs from 1 at the top to -1 at
  // `height`. Both sizes must be nonzero, as they are divisors.
  const irr::f32 m[16] = {2.f / width, 0, 0, x - 1.f, 0, -2.f / height, 0, 1, 0, 0, 0.5f, 0, 0, 0, 0, 1};
  std::memcpy(out, m, sizeof m);
}

// A line from (2, 5) to (6, 5) becomes (2.375, 5.375) to (6.875, 5.375): only the end with the
// greater x gets the extra half, and equal coordinates get none.
void LibraryLineEnds(irr::s32 x0, irr::s32 y0, irr::s32 x1, irr::s32 y1, irr::f32 out[4]) {
  const irr::f32 k = 0.375f;
  out[0] = (irr::f32)x0 + (x0 > x1 ? 0.5f : 0.f) + k;
  out[1] = (irr::f32)y0 + (y0 > y1 ? 0.5f : 0.f) + k;
  out[2] = (irr::f32)x1 + (x1 > x0 ? 0.5f : 0.f) + k;
  out[3] = (irr::f32)y1 + (y1 > y0 ? 0.5f : 0.f) + k;
}

}  // namespace qd2video

namespace qd2video {

// Keeps the order of SceneStateUniform, whose values index this table.
const char* const kSceneStateUniformNames[kSceneStateUniformCount] = {
    "uDynLightCount",  "uDynLightPosition", "uDynLightSpot",        "uDynLightAttenuation", "uDynLightDiffuse",
    "uDynLightAmbient", "uDynLightSpecular", "uDynMaterialSpecular", "uDynFogMode",          "uDynFogParams",
    "uDynFogColor",    "uDynClipCount",     "uDynClipPlane"};

void PackLight(const irr::video::SLight& light, PackedLights* out) {
  // Count is both the next free index and the number of valid entries. The arrays have no initial
  // values, so entries from Count on must not be read.
  if (out->Count >= kMaxShaderLights) return;
  const int i = out->Count++;
  const bool directional = light.Type == irr::video::ELT_DIRECTIONAL;
  // The negated direction is a temporary, which makes the conditional yield a copy; binding it to
  // a const reference keeps that copy alive to the end of the function.
  const irr::core::vector3df& p = directional ? -light.Direction : light.Position;
  const irr::f32 position[4] = {p.X, p.Y, p.Z, directional ? 0.f : 1.f};
  std::memcpy(out->Position[i], position, sizeof position);
  const bool spot = light.Type == irr::video::ELT_SPOT;
  const irr::f32 s[4] = {light.Direction.X, light.Direction.Y, light.Direction.Z, spot ? light.Falloff : 0.f};
  std::memcpy(out->Spot[i], s, sizeof s);
  // The cone as OpenGL's cut-off: the outer cone's half angle in degrees.
  const irr::f32 a[4] = {light.Attenuation.X, light.Attenuation.Y, light.Attenuation.Z,
                         spot ? std::cos(light.OuterCone * irr::core::DEGTORAD) : -2.f};
  // An OuterCone of 60 stores 0.5. The -2 for other light types lies below any cosine, so it
  // cannot be mistaken for a real cone.
  std::memcpy(out->Attenuation[i], a, sizeof a);
  const irr::video::SColorf* colours[3] = {&light.DiffuseColor, &light.AmbientColor, &light.SpecularColor};
  irr::f32(*targets[3])[4] = {&out->Diffuse[i], &out->Ambient[i], &out->Specular[i]};
  for (int c = 0; c < 3; ++c) {
    const irr::f32 v[4] = {colours[c]->r, colours[c]->g, colours[c]->b, colours[c]->a};
    std::memcpy(*targets[c], v, sizeof v);
  }
}

void AppendClipPlane(const irr::core::plane3df& plane, irr::f32 planes[][4], irr::u32* count) {
  // A full array drops the plane and leaves the count alone, so the caller gets no signal.
  if (*count >= kMaxShaderClipPlanes) return;
  const irr::f32 p[4] = {plane.Normal.X, plane.Normal.Y, plane.Normal.Z, plane.D};
  std::memcpy(planes[(*count)++], p, sizeof p);
}

irr::s32 FogMode(irr::video::E_FOG_TYPE type, bool materialFog) {
  if (!materialFog) return 0;
  // Any type other than linear and exp ends up as 3, the squared exponential.
  return type == irr::video::EFT_FOG_LINEAR ? 1 : type == irr::video::EFT_FOG_EXP ? 2 : 3;
}

}  // namespace qd2video
