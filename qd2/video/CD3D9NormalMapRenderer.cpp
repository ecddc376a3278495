// Normal-map and parallax-map materials: per-pixel lighting by up to two
// point lights with a tangent-space normal map in texture layer 0 (the
// normal stored as 0..1 in red, green and blue, expanded to -1..1 by the
// pixel programs; the parallax height in alpha).  Constant registers:
//   c0..c3  world, view and projection combined (rows),
//   c4..c7  world (rows),
//   c8, c9  light positions (x, y, z, 1 / radius squared),
//   c10, c11 light colours (pixel program),
//   c12     eye position (parallax only), c13 height scale (parallax only,
//           pixel program).
// The vertex program hands the pixel program the texture coordinate (t0),
// both light vectors in tangent space (t1, t2) and, for parallax, the eye
// vector in tangent space (t3).
#include <cstring>

#include "CD3D9Driver.h"
#include "CD3D9MaterialRenderers.h"
#include "os.h"

namespace irr {
namespace video {

namespace {

// Position, texture coordinate, colour and both light vectors in tangent
// space; the programs below end it.  The lights are in world space, so the
// vertex and its tangent frame (tangent r3, binormal r4, normal r5) are
// taken there first; the frame turns with the world matrix but does not
// move.
#define QD_NORMAL_MAP_VERTEX_BODY \
  "vs.1.1\n"                      \
  "dcl_position v0\n"             \
  "dcl_normal v1\n"               \
  "dcl_color v2\n"                \
  "dcl_texcoord0 v3\n"            \
  "dcl_tangent v4\n"              \
  "dcl_binormal v5\n"             \
  "m4x4 oPos, v0, c0\n"           \
  "m4x3 r0, v0, c4\n"             \
  "m3x3 r3, v4, c4\n"             \
  "m3x3 r4, v5, c4\n"             \
  "m3x3 r5, v1, c4\n"             \
  "add r1, c8, -r0\n"             \
  "dp3 r2.x, r3, r1\n"            \
  "dp3 r2.y, r4, r1\n"            \
  "dp3 r2.z, r5, r1\n"            \
  "mov oT1, r2\n"                 \
  "add r1, c9, -r0\n"             \
  "dp3 r2.x, r3, r1\n"            \
  "dp3 r2.y, r4, r1\n"            \
  "dp3 r2.z, r5, r1\n"            \
  "mov oT2, r2\n"                 \
  "mov oT0.xy, v3\n"              \
  "mov oD0, v2\n"

const char kNormalMapVertexProgram[] = QD_NORMAL_MAP_VERTEX_BODY;

// The same and the eye vector in tangent space.
const char kParallaxVertexProgram[] = QD_NORMAL_MAP_VERTEX_BODY
    "add r1, c12, -r0\n"
    "dp3 r2.x, r3, r1\n"
    "dp3 r2.y, r4, r1\n"
    "dp3 r2.z, r5, r1\n"
    "mov oT3, r2\n";

#undef QD_NORMAL_MAP_VERTEX_BODY

const char kNormalMapPixelProgram[] =
    "ps.2.0\n"
    "dcl t0.xy\n"
    "dcl t1.xyz\n"
    "dcl t2.xyz\n"
    "dcl_2d s0\n"
    "def c15, 2.0, -1.0, 0.0, 0.0\n"
    "texld r0, t0, s0\n"
    "mad r7.xyz, r0, c15.x, c15.y\n"
    "nrm r1, t1\n"
    "nrm r2, t2\n"
    "dp3_sat r3, r7, r1\n"
    "dp3_sat r4, r7, r2\n"
    "mul r3, r3, c10\n"
    "mad r3, r4, c11, r3\n"
    "mul r0, r0, r3\n"
    "mov oC0, r0\n";

const char kParallaxPixelProgram[] =
    "ps.2.0\n"
    "dcl t0.xy\n"
    "dcl t1.xyz\n"
    "dcl t2.xyz\n"
    "dcl t3.xyz\n"
    "dcl_2d s0\n"
    "def c15, 2.0, -1.0, 0.0, 0.0\n"
    "texld r0, t0, s0\n"
    "nrm r5, t3\n"
    "mul r8.x, r0.w, c13.x\n"
    "mad r6.xy, r5, r8.x, t0\n"
    "texld r0, r6, s0\n"
    "mad r7.xyz, r0, c15.x, c15.y\n"
    "nrm r1, t1\n"
    "nrm r2, t2\n"
    "dp3_sat r3, r7, r1\n"
    "dp3_sat r4, r7, r2\n"
    "mul r3, r3, c10\n"
    "mad r3, r4, c11, r3\n"
    "mul r0, r0, r3\n"
    "mov oC0, r0\n";

}  // namespace

CD3D9NormalMapRenderer::CD3D9NormalMapRenderer(IDirect3DDevice9* device, CD3D9Driver* driver,
                                               s32& outMaterialType, IMaterialRenderer* baseMaterial, bool parallax)
    : CD3D9ShaderMaterialRenderer(device, driver, 0, baseMaterial, 0), Parallax(parallax), Scale(0.02f) {
  // Shaders when the device runs them; without them the material draws as
  // its base.  Either way the renderer takes its material type, so the
  // numbering of later types holds.
  if (driver->queryFeature(EVDF_PIXEL_SHADER_2_0) && driver->queryFeature(EVDF_VERTEX_SHADER_1_1)) {
    if (createVertexShader(parallax ? kParallaxVertexProgram : kNormalMapVertexProgram))
      createPixelShader(parallax ? kParallaxPixelProgram : kNormalMapPixelProgram);
  }
  outMaterialType = driver->addMaterialRenderer(this);
}

void CD3D9NormalMapRenderer::OnSetMaterial(const SMaterial& material, const SMaterial& lastMaterial,
                                           bool resetAllRenderstates, IMaterialRendererServices* services) {
  if (Parallax) Scale = material.MaterialTypeParam != 0.f ? material.MaterialTypeParam : 0.02f;
  if (!hasShaders()) {
    if (BaseMaterial) BaseMaterial->OnSetMaterial(material, lastMaterial, resetAllRenderstates, services);
    return;
  }
  CD3D9ShaderMaterialRenderer::OnSetMaterial(material, lastMaterial, resetAllRenderstates, services);
  // The base renderers bind the fixed-pipeline shader with their states;
  // these programs draw, over the base's blending and texture stages.
  Device->SetVertexShader(VertexShader);
  Device->SetPixelShader(PixelShader);
}

bool CD3D9NormalMapRenderer::OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype) {
  if (!hasShaders()) return BaseMaterial ? BaseMaterial->OnRender(service, vtxtype) : true;
  if (vtxtype != EVT_TANGENTS) {
    os::Printer::log("Error: Normal map renderer only supports vertices of type EVT_TANGENTS", ELL_ERROR);
    return false;
  }
  IVideoDriver* driver = service->getVideoDriver();
  const core::matrix4& world = driver->getTransform(ETS_WORLD);
  core::matrix4 all = driver->getTransform(ETS_PROJECTION);
  all *= driver->getTransform(ETS_VIEW);
  all *= world;
  // The engine keeps matrices as rows acting on column vectors (the
  // translation in elements 3, 7 and 11): the registers take them as stored.
  service->setVertexShaderConstant(all.pointer(), 0, 4);
  service->setVertexShaderConstant(world.pointer(), 4, 4);

  // The two nearest lights as the scene gave them; missing ones are black.
  f32 positions[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  f32 colours[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const u32 lights = core::min_(driver->getDynamicLightCount(), 2u);
  for (u32 i = 0; i < lights; ++i) {
    const SLight& l = driver->getDynamicLight(i);
    positions[i * 4 + 0] = l.Position.X;
    positions[i * 4 + 1] = l.Position.Y;
    positions[i * 4 + 2] = l.Position.Z;
    positions[i * 4 + 3] = l.Radius > 0.f ? 1.f / (l.Radius * l.Radius) : 0.f;
    colours[i * 4 + 0] = l.DiffuseColor.r;
    colours[i * 4 + 1] = l.DiffuseColor.g;
    colours[i * 4 + 2] = l.DiffuseColor.b;
    colours[i * 4 + 3] = l.DiffuseColor.a;
  }
  service->setVertexShaderConstant(positions, 8, 2);
  service->setPixelShaderConstant(colours, 10, 2);
  if (Parallax) {
    core::matrix4 inverseView;
    driver->getTransform(ETS_VIEW).getInverse(inverseView);
    const core::vector3df eye = inverseView.getTranslation();
    const f32 eyeC[4] = {eye.X, eye.Y, eye.Z, 0.f};
    const f32 scale[4] = {Scale, Scale, Scale, 0.f};
    service->setVertexShaderConstant(eyeC, 12, 1);
    service->setPixelShaderConstant(scale, 13, 1);
  }
  return true;
}

}  // namespace video
}  // namespace irr
