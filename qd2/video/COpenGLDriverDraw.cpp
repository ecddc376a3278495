// The drawing half of COpenGLDriver: shader modes and render states, vertex
// arrays through generic attributes, the 2D draws and the material renderers.
#include <cstring>

#include "COpenGLDriver.h"
#include "FixedPipelineContract.h"
#include "COpenGLMaterialRenderers.h"
#include "COpenGLShaders.h"
#include "COpenGLTexture.h"
#include "CVideoEx.h"
#include "GameHooks.h"
#include "S3DVertex.h"
#include "ShaderMode.h"
#include "os.h"
#include <SCommandCache.h>

namespace irr {
namespace video {

namespace {

// Stands in for a missing transform in the 2D modes, and draw2DMeshBuffer publishes its address as
// the world matrix. It has static storage, so that published pointer stays valid after the call
// returns.
const f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// OpenGL ES 2 has neither GL_CLAMP nor border clamping: the three clamping
// modes clamp to the edge there and every other mode repeats.
GLint WrapMode(u8 clamp, bool es) {
  if (es) return (clamp == ETC_CLAMP || clamp == ETC_CLAMP_TO_EDGE || clamp == ETC_CLAMP_TO_BORDER)
                     ? GL_CLAMP_TO_EDGE
                     : GL_REPEAT;
  switch (clamp) {
    case ETC_CLAMP: return GL_CLAMP;
    case ETC_CLAMP_TO_EDGE: return GL_CLAMP_TO_EDGE;
    case ETC_CLAMP_TO_BORDER: return GL_CLAMP_TO_BORDER;
    case ETC_MIRROR: return GL_MIRRORED_REPEAT;
    // The mirror-and-clamp modes fold into plain mirrored repeat, so past the first mirrored copy
    // the picture goes on repeating instead of holding its edge.
    case ETC_MIRROR_CLAMP:
    case ETC_MIRROR_CLAMP_TO_EDGE:
    case ETC_MIRROR_CLAMP_TO_BORDER: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

// The vertex size of each vertex type (skinning vertices 56 bytes).
u32 VertexStride(E_VERTEX_TYPE type) {
  // The sizes must agree with the byte offsets that renderArray adds to the vertex pointer.
  // Unknown types take the standard vertex, whose fields end at byte 36.
  switch (type) {
    case EVT_2TCOORDS: return sizeof(S3DVertex2TCoords);
    case EVT_TANGENTS: return sizeof(S3DVertexTangents);
    case EVT_SKINNING: return sizeof(S3DVertexSkinning);
    default: return sizeof(S3DVertex);
  }
}

}  // namespace

// Renderer indexes 0..17 are the engine's types, 18 the one-texture blend.
// Types 19 to 23 (normal and parallax maps) draw as solid and 24 (the
// engine's one-texture blend) as the blend; each such type warns once.
IMaterialRenderer* COpenGLDriver::rendererFor(s32 type) {
  // Types past the family's 19 have a renderer once shader materials add them.
  if (type >= 0 && (u32)type < MaterialRenderers.size()) return MaterialRenderers[type].Renderer;
  // Reached when the type has no entry of its own. With the 19 built-in renderers, type 20 falls
  // back to index 0 and type 24 to index 18.
  const u32 index = (type == 24) ? 18 : 0;
  if (type >= 0 && type < 64 && !WarnedMaterialType[type]) {
    WarnedMaterialType[type] = true;
    os::Printer::log("No OpenGL renderer for material type", core::stringc(type).c_str(), ELL_WARNING);
  } else if (type < 0 || type >= 64) {
    if (!WarnedMaterialType[63]) os::Printer::log("Material type out of range", ELL_WARNING);
    WarnedMaterialType[63] = true;
  }
  // The result is null while no renderers have been created, so callers have to test it.
  return index < MaterialRenderers.size() ? MaterialRenderers[index].Renderer : 0;
}

// The order of the calls is the numbering: a material type is used directly as an index into the
// list. Solid gets 0, two-layer solid 1, the lightmaps 2 to 8, detail map 9, sphere map 10,
// reflection 11, the transparent family 12 to 17 and the blend 18. Inserting or moving one shifts
// the types behind it, including the numbers tested in setBasicRenderStates and
// draw2DVertexPrimitiveList.
void COpenGLDriver::createMaterialRenderers() {
  COpenGLFixedPipelineShader* s = FixedPipeline;
  auto add = [this](IMaterialRenderer* r) {
    addMaterialRenderer(r);
    // The list holds its own reference, so this gives up the one that came from new and leaves the
    // list as owner.
    r->drop();
  };
  add(new COpenGLMaterialRenderer_SOLID(this, s));
  add(new COpenGLMaterialRenderer_SOLID_2_LAYER(this, s));
  COpenGLMaterialRenderer_LIGHTMAP* lightmap = new COpenGLMaterialRenderer_LIGHTMAP(this, s);
  // One lightmap object fills seven slots, 2 to 8. Each registration takes a reference, hence the
  // single drop after the loop for the one from new.
  for (int i = 0; i < 7; ++i) addMaterialRenderer(lightmap);
  lightmap->drop();
  add(new COpenGLMaterialRenderer_DETAIL_MAP(this, s));
  add(new COpenGLMaterialRenderer_SPHERE_MAP(this, s));
  add(new COpenGLMaterialRenderer_REFLECTION_2_LAYER(this, s));
  add(new COpenGLMaterialRenderer_TRANSPARENT_ADD_COLOR(this, s));
  add(new COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL(this, s));
  add(new COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_ADD(this, s));
  add(new COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF(this, s));
  add(new COpenGLMaterialRenderer_TRANSPARENT_VERTEX_ALPHA(this, s));
  add(new COpenGLMaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER(this, s));
  add(new COpenGLMaterialRenderer_ONETEXTURE_BLEND(this, s));
}

// CurrentProgram mirrors what OpenGL has bound. A program bound with glUseProgram directly would
// leave the mirror stale.
void COpenGLDriver::useProgram(u32 program) {
  glUseProgram(program);
  CurrentProgram = program;
}

// Unbinds the given unit and those above it, from the highest down. With 4 units and unit 1 it
// clears 3, 2 and 1 and keeps 0. Counting one above the unit keeps the unsigned counter from
// wrapping when unit is 0.
void COpenGLDriver::disableTextureUnitsFrom(u32 unit) {
  const u32 units = core::min_((u32)MaxSupportedTextures, (u32)MATERIAL_MAX_TEXTURES);
  for (u32 i = units; i > unit; --i) setActiveTexture(i - 1, 0);
}

// The draws only record the mode they want; this turns a changed request into OpenGL state. When
// both modes agree it returns at once, so code that alters these states behind its back must reset
// g_AppliedShaderMode, as drawStereoPlane does.
void COpenGLDriver::applyShaderMode() {
  if (g_RequestedShaderMode == g_AppliedShaderMode) return;
  g_AppliedShaderMode = g_RequestedShaderMode;
  ++StateCounts.ShaderModeApplications;
  qd2video::CVideoEx& ex = qd2video::VideoEx();
  if (g_AppliedShaderMode == 2) {
    // Mode 2 forces blending on through the shared flag, which the blend and depth mask choices
    // below read. Nothing in this function clears it again.
    ex.g_ShaderAlphaBlend = 1;
    // Location -1 is OpenGL's answer for a uniform the program does not use, and then there is
    // nothing to upload. Otherwise the projection is rebuilt, because the render target may have
    // changed size since the mode was last applied.
    if (Renderer2D && Renderer2D->getUniform(qd2video::kUOrthoMatrix).Location != -1) {
      const core::dimension2du& size = getCurrentRenderTargetSize();
      f32 ortho[16];
      qd2video::Ortho2D((f32)size.Width, (f32)size.Height, 0.f, ortho);
      Renderer2D->setUniform(ortho, 1, qd2video::kUOrthoMatrix);
    }
  }
  if (ex.g_ShaderAlphaBlend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
  } else {
    glDisable(GL_BLEND);
  }
  if (g_AppliedShaderMode == 3) {
    glDisable(GL_DEPTH_TEST);
    // With the depth test off OpenGL writes no depth whatever the mask says, so this mask takes
    // effect once a material enables the test.
    glDepthMask(ex.g_ShaderAlphaBlend ? GL_FALSE : GL_TRUE);
  } else if (g_AppliedShaderMode == 2) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  } else {
    // Other modes are only reported. Blending has been set by then, and the alpha and culling
    // states below are still applied.
    DebugTrace("error %d\n", (int)g_AppliedShaderMode);
  }
  // With 8-bit alpha this reference drops just the fully transparent pixels: 0 fails against
  // 1/255, while an alpha of 1 passes.
  g_ShaderAlphaFunc = GL_GEQUAL;
  g_ShaderAlphaRef = 1.0f / 255.0f;
  applyAlphaFunc(true);
  glCullFace(GL_BACK);
  glEnable(GL_CULL_FACE);
}

// The flag can only switch the test on. Passing false leaves it as it was and merely sends the
// current function and reference, which is how setBasicRenderStates updates the reference.
void COpenGLDriver::applyAlphaFunc(bool enable) {
  if (enable) glEnable(GL_ALPHA_TEST);
  glAlphaFunc(g_ShaderAlphaFunc, g_ShaderAlphaRef);
}

void COpenGLDriver::setBasicRenderStates(const SMaterial& material, const SMaterial& lastMaterial,
                                         bool resetAllRenderstates) {
  // Indexed by ZBuffer - 1, since value 0 is ECFN_NEVER and is handled first: 1 gives GL_LEQUAL
  // and 7 gives GL_ALWAYS. Values above 7 leave the depth state untouched.
  static const GLenum depthFuncs[] = {GL_LEQUAL, GL_EQUAL, GL_LESS, GL_NOTEQUAL, GL_GEQUAL, GL_GREATER, GL_ALWAYS};
  // Here ECFN_NEVER means that depth is ignored: the test is switched off and the fragments are
  // drawn, rather than all being refused.
  if (material.ZBuffer == ECFN_NEVER) {
    glDisable(GL_DEPTH_TEST);
  } else if (material.ZBuffer >= 1 && material.ZBuffer <= 7) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(depthFuncs[material.ZBuffer - 1]);
  }
  bool depthWrite = material.ZWriteEnable;
  // Five of the transparent types give up depth writes so that they do not hide what is drawn
  // behind them later. Type 15, the alpha reference one, is not among them. A nonzero parameter
  // keeps the writes: type 13 with 0 writes no depth, with 0.5 it does, and 0.5 also becomes the
  // alpha reference below.
  if (depthWrite && material.MaterialTypeParam == 0.f) {
    const s32 t = material.MaterialType;
    depthWrite = !(t == 12 || t == 13 || t == 14 || t == 16 || t == 17);
  }
  glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);

  // Culling both faces drops every triangle, but OpenGL does not cull points and lines, so those
  // still appear.
  if (material.FrontfaceCulling && material.BackfaceCulling) {
    glCullFace(GL_FRONT_AND_BACK);
    glEnable(GL_CULL_FACE);
  } else if (material.BackfaceCulling) {
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
  } else if (material.FrontfaceCulling) {
    glCullFace(GL_FRONT);
    glEnable(GL_CULL_FACE);
  } else {
    glDisable(GL_CULL_FACE);
  }

  g_ShaderAlphaRef = material.MaterialTypeParam != 0.f ? material.MaterialTypeParam : 1.0f / 255.0f;
  applyAlphaFunc(false);

  const u32 units = MultiTextureExtension ? core::min_((u32)MaxSupportedTextures, (u32)MATERIAL_MAX_TEXTURES) : 1;
  // The wrap modes and the LOD bias of the first layer are used for every unit; the settings of
  // the other layers are not read here.
  const SMaterialLayer& layer = material.TextureLayer[0];
  for (u32 i = 0; i < units; ++i) {
    // The parameters below go to whichever texture is bound to the unit. Without one they would
    // change OpenGL's default texture object instead.
    if (!CurrentTexture[i]) continue;
    if (MultiTextureExtension) extGlActiveTexture(GL_TEXTURE0_ARB + i);
    // Wrap and filter settings belong to the texture object, not to the unit, so they stay with
    // the texture until the next material sets them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, WrapMode(layer.TextureWrapU, isGLES2()));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, WrapMode(layer.TextureWrapV, isGLES2()));
    if (FeatureAvailable[IRR_EXT_texture_lod_bias] && !isGLES2()) {
      f32 bias = 0.f;
      // The layer's bias counts in eighths of a mipmap level: 8 becomes 1.0 and -4 becomes -0.5,
      // before the limit of the hardware applies. A bias of 0 is sent as well, because the value
      // belongs to the unit and would otherwise linger from the last material.
      if (layer.LODBias) bias = core::clamp(layer.LODBias * 0.125f, -MaxTextureLODBias, MaxTextureLODBias);
      glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, bias);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A mipmap filter on a texture that has no mipmaps makes it incomplete and unusable for
    // sampling, hence the check. Units above 0 use plain linear filtering even when their texture
    // has mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    (i == 0 && CurrentTexture[i]->hasMipMaps()) ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
#ifdef GL_EXT_texture_filter_anisotropic
    if (FeatureAvailable[IRR_EXT_texture_filter_anisotropic]) {
      // Levels 0 and 1 both mean no anisotropy, which OpenGL writes as 1. Higher levels are
      // capped: 16 on hardware that allows 8 gives 8.
      const f32 level = Params.AnisotropicLevel < 2 ? 1.f : (f32)core::min_((u32)Params.AnisotropicLevel, (u32)MaxAnisotropy);
      glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
    }
#endif
  }
  if (resetAllRenderstates && FeatureAvailable[IRR_ARB_multisample]) {
    if (AntiAlias >= 2 && (material.AntiAliasing & 3)) {
      glEnable(GL_MULTISAMPLE_ARB);
#ifdef GL_NV_multisample_filter_hint
      if (FeatureAvailable[IRR_NV_multisample_filter_hint]) glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
#endif
    } else {
      glDisable(GL_MULTISAMPLE_ARB);
    }
  }
  // Leaves unit 0 active, so that later texture calls that choose no unit do not land on the last
  // one of the loop.
  if (MultiTextureExtension) extGlActiveTexture(GL_TEXTURE0_ARB);
}

// Has to run before renderArray, which sets up arrays but no material state. The renderer gets a
// default material as the previous one, not the material really used last. If there is no
// renderer, only the mode request changes and the draw goes on with the states already in force.
void COpenGLDriver::setRenderStates3DMode() {
  g_RequestedShaderMode = 3;
  IMaterialRenderer* renderer = rendererFor(Material.MaterialType);
  if (!renderer) return;
  renderer->OnSetMaterial(Material, SMaterial(), ResetRenderStates, this);
  renderer->OnRender(this, EVT_STANDARD);
}

// The order matters. The program is bound before its uniforms are set, and the basic states come
// before the blending. The texture must already be on unit 0, because both the basic states and
// the texture colour choice look at CurrentTexture[0].
void COpenGLDriver::setRenderStates2DMode(bool alpha, bool texture, bool alphaChannel,
                                          const core::matrix4* transform, const SColorf* colour) {
  g_RequestedShaderMode = 2;
  if (Renderer2D) Renderer2D->bindProgram();
  setBasicRenderStates(Material2D, Material2D, true);
  if (Renderer2D) Renderer2D->setUniform(transform ? transform->pointer() : kIdentity, 1, qd2video::kUTransformMatrix);
  Transformation3DChanged = false;

  const qd2video::CVideoEx& ex = qd2video::VideoEx();
  // A sprite blend mode turns blending on even when neither the colours nor the texture ask for
  // it.
  const bool blending = alphaChannel || alpha || ex.g_SpriteBlendMode != 0;
  if (blending) {
    glEnable(GL_BLEND);
    if (ex.g_SpriteReverseSubtract) {
      // The result is the target minus source times alpha. A target of 0.8 under a source of 0.5
      // with alpha 0.5 gives 0.8 - 0.25 = 0.55, so the sprite darkens the picture.
      glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    } else {
      glBlendEquation(GL_FUNC_ADD);
      // With GL_ONE the source is added on top of the full target, which brightens it; the other
      // factor is ordinary alpha blending.
      glBlendFunc(GL_SRC_ALPHA, ex.g_SpriteBlendMode ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    }
  } else {
    glDisable(GL_BLEND);
  }
  if (Renderer2D) {
    if (blending && ex.g_SpriteReverseSubtract)
      Renderer2D->setAlphaTest(false, 0.f);
    else
      Renderer2D->setAlphaTest(true, 2.0f / 255.0f);
    const ITexture* unit0 = CurrentTexture[0];
    const bool textureColour = texture && unit0 && unit0->getColorFormat() != (ECOLOR_FORMAT)10;
    Renderer2D->setTextureState(texture, textureColour, texture ? alphaChannel : true);
    // Passing the address of r hands over all four components, as r, g, b and a lie in that order
    // in SColorf. With no colour given, the uniform keeps the value of the last draw.
    if (colour) Renderer2D->setUniform(&colour->r, 1, qd2video::kUColor);
  }
}

void COpenGLDriver::beginPass3D() {
  if (FixedPipeline) FixedPipeline->beginPass3D();
}

// Prepares the 2D projection for a whole pass, so the single draws do not send it. It depends on
// the target's size and on the offset; applyShaderMode rebuilds it with an offset of 0 when it
// switches to mode 2.
void COpenGLDriver::beginPass2D(f32 horizontalOffset) {
  g_RequestedShaderMode = 2;
  if (!Renderer2D) return;
  Renderer2D->bindProgram();
  const core::dimension2du& size = getCurrentRenderTargetSize();
  f32 ortho[16];
  qd2video::Ortho2D((f32)size.Width, (f32)size.Height, horizontalOffset, ortho);
  Renderer2D->setUniform(ortho, 1, qd2video::kUOrthoMatrix);
}

void COpenGLDriver::draw2DMeshBuffer(const ITexture* texture, const scene::IMeshBuffer* mb,
                                     const core::vector2df& position, u32 unused, const SColorf& colour,
                                     bool useAlpha, const core::matrix4& transform) {
  if (!mb) return;
  disableTextureUnitsFrom(1);
  // Draws the sprite through the 3D material path without depth test. Position, colour, useAlpha
  // and transform play no part here. The identity stays published as the world matrix afterwards,
  // until setTransform or other code publishes another.
  if (qd2video::VideoEx().g_SpriteAs3D) {
    SMaterial m;
    m.TextureLayer[0].Texture = const_cast<ITexture*>(texture);
    m.ZBuffer = ECFN_NEVER;
    setMaterial(m);
    g_WorldMatrixPointer = kIdentity;
    CNullDriver::drawMeshBuffer(mb);
    return;
  }
  if (texture) {
    setActiveTexture(0, texture);
  } else {
    setActiveTexture(0, 0);
    // Without a texture there is no texture alpha to blend by, so only the colour's own alpha can
    // still turn blending on.
    useAlpha = false;
  }
  setRenderStates2DMode(colour.a < 1.0f, texture != 0, useAlpha, &transform, &colour);
  if (Renderer2D) {
    // The 2-float position as (x, y, 0, 0): nothing is read past it.
    const f32 offset[4] = {position.X, position.Y, 0.f, 0.f};
    Renderer2D->setUniform(offset, 1, qd2video::kUOffset);
    const s32 renderTexture = texture && texture->isRenderTarget() ? 1 : 0;
    Renderer2D->setUniform(&renderTexture, 1, qd2video::kUUseRenderTexture);
  }
  // Buffers with 32-bit indices or fewer than three indices draw nothing. The division drops an
  // incomplete triangle: 8 indices make 2 triangles and the last two are ignored.
  if (mb->getIndexCount() >= 3 && mb->getIndexType() == EIT_16BIT)
    renderArray(mb->getVertices(), mb->getVertexCount(), mb->getIndices(), mb->getIndexCount() / 3,
                mb->getVertexType(), scene::EPT_TRIANGLES, EIT_16BIT);
}

// A quad over the current render target at depth shift - 1 that writes
// depth only: the picture stays as it is.
void COpenGLDriver::drawStereoPlane(f32 shift) {
  const core::dimension2du& size = getCurrentRenderTargetSize();
  const f32 w = (f32)size.Width, h = (f32)size.Height, z = shift - 1.f;
  S3DVertex v[4] = {S3DVertex(0, 0, z, 0, 0, 1, SColor(255, 255, 255, 255), 0, 0),
                    S3DVertex(w, 0, z, 0, 0, 1, SColor(255, 255, 255, 255), 1, 0),
                    S3DVertex(w, h, z, 0, 0, 1, SColor(255, 255, 255, 255), 1, 1),
                    S3DVertex(0, h, z, 0, 0, 1, SColor(255, 255, 255, 255), 0, 1)};
  const u16 indices[6] = {0, 1, 2, 0, 2, 3};
  setActiveTexture(0, 0);
  const SColorf white(1, 1, 1, 1);
  // Comes before the depth, colour and culling calls below, because it sets depth and culling from
  // Material2D and would undo them.
  setRenderStates2DMode(false, false, false, 0, &white);
  if (Renderer2D) {
    const f32 offset[4] = {0, 0, 0, 0};
    Renderer2D->setUniform(offset, 1, qd2video::kUOffset);
  }
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  // OpenGL writes depth only while the test is enabled, so the test is on with GL_ALWAYS rather
  // than off: every pixel passes and takes the plane's depth.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
  renderArray(v, 4, indices, 2, EVT_STANDARD, scene::EPT_TRIANGLES, EIT_16BIT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The next draw applies its states again.
  g_AppliedShaderMode = 0;
}

// Takes a copy and binds the texture of layer 0; the other units are cleared. The remaining states
// are not sent to OpenGL here, they follow when a draw calls setRenderStates3DMode.
void COpenGLDriver::setMaterial(const SMaterial& material) {
  Material = material;
  for (s32 i = MaxSupportedTextures - 1; i >= 0; --i)
    setActiveTexture((u32)i, i == 0 ? material.getTexture(0) : 0);
}

void COpenGLDriver::setTransform(E_TRANSFORMATION_STATE state, const core::matrix4& mat) {
  if ((u32)state >= ETS_COUNT) return;
  Matrices[state] = mat;
  Transformation3DChanged = true;
  // The fixed pipeline reads the world matrix through the published
  // pointer; nodes that set only the transform (cubes, spheres, billboards,
  // the library's 3D lines and boxes) publish the driver's copy.
  if (state == ETS_WORLD) g_WorldMatrixPointer = Matrices[ETS_WORLD].pointer();
  // OpenGL ES 2 has no matrix stacks.
  if (isGLES2()) return;

  // The matrices OpenGL keeps (the programs' gl_ModelViewMatrix and the
  // planes' eye space), in its column order: the transpose of our storage.
  switch (state) {
    case ETS_VIEW:
    case ETS_WORLD: {
      glMatrixMode(GL_MODELVIEW);
      // Clip planes are given in view space: upload them under the view.
      glLoadMatrixf(Matrices[ETS_VIEW].getTransposed().pointer());
      // Stored eye-space planes do not follow a changed view by themselves, so each enabled one is
      // sent again.
      for (u32 i = 0; i < kMaxUserClipPlanes; ++i)
        if (UserClipPlanes[i].Enabled) uploadClipPlane(i);
      // World is applied first and view second. This load comes after the planes, so the stack
      // ends up holding the full modelview matrix for the draws.
      const core::matrix4 modelView = Matrices[ETS_VIEW] * Matrices[ETS_WORLD];
      glLoadMatrixf(modelView.getTransposed().pointer());
      break;
    }
    case ETS_PROJECTION: {
      GLfloat m[16];
      std::memcpy(m, mat.getTransposed().pointer(), sizeof m);
      // Element 12 is the horizontal translation in OpenGL's column order. Its sign is flipped in
      // this local copy alone; getTransform still returns the matrix as it was given.
      m[12] = -m[12];
      glMatrixMode(GL_PROJECTION);
      glLoadMatrixf(m);
      break;
    }
    case ETS_TEXTURE_0: {
      if (MultiTextureExtension) extGlActiveTexture(GL_TEXTURE0_ARB);
      glMatrixMode(GL_TEXTURE);
      const ITexture* texture = Material.getTexture(0);
      // Looks at the material of this moment, so setMaterial has to come first if the texture is a
      // render target. Such a texture needs the flip even under an identity matrix, which is why
      // it is kept out of the shortcut below.
      const bool renderTarget = texture && texture->isRenderTarget();
      if (!renderTarget && mat.isIdentity()) {
        glLoadIdentity();
      } else {
        const core::matrix4 t = renderTarget ? mat * TextureFlipMatrix : mat;
        // The library's texture-matrix layout: 2D scale and rotation with
        // the translation in the third column.
        const core::matrix4 l = t.getTransposed();
        // The third column moves to the fourth, where OpenGL keeps translations. For a coordinate
        // (u, v) the new u is l[0] * u + l[4] * v + l[8].
        const GLfloat m[16] = {l[0], l[1], 0, 0, l[4], l[5], 0, 0, 0, 0, 1, 0, l[8], l[9], 0, 1};
        glLoadMatrixf(m);
      }
      // Other code may load matrices without choosing a stack, so the modelview stack is made
      // current again.
      glMatrixMode(GL_MODELVIEW);
      break;
    }
    default:
      break;
  }
}

bool COpenGLDriver::setPixelShaderConstant(const c8*, const f32*, int) {
  os::Printer::log("Error: Please call services->setPixelShaderConstant(), not VideoDriver->setPixelShaderConstant().");
  return false;
}

bool COpenGLDriver::setPixelShaderConstant(const c8*, const bool*, int) {
  os::Printer::log("Error: Please call services->setPixelShaderConstant(), not VideoDriver->setPixelShaderConstant().");
  return false;
}

bool COpenGLDriver::setPixelShaderConstant(const c8*, const s32*, int) {
  os::Printer::log("Error: Please call services->setPixelShaderConstant(), not VideoDriver->setPixelShaderConstant().");
  return false;
}

// Stores the plane before enableClipPlane, which uploads from the stored copy. An index out of
// range changes nothing and returns false.
bool COpenGLDriver::setClipPlane(u32 index, const core::plane3df& plane, bool enable) {
  if (index >= kMaxUserClipPlanes) return false;
  UserClipPlanes[index].Plane = plane;
  ++SceneStateSerial;
  enableClipPlane(index, enable);
  return true;
}

void COpenGLDriver::enableClipPlane(u32 index, bool enable) {
  if (index >= kMaxUserClipPlanes) return;
  ++SceneStateSerial;
  if (enable) {
    // Uploads only on the change from off to on. While a plane stays on, setTransform sends it
    // again with each new view or world matrix.
    if (!UserClipPlanes[index].Enabled) {
      uploadClipPlane(index);
      if (!isGLES2()) glEnable(GL_CLIP_PLANE0 + index);
    }
  } else if (!isGLES2()) {
    glDisable(GL_CLIP_PLANE0 + index);
  }
  UserClipPlanes[index].Enabled = enable;
}

void COpenGLDriver::uploadClipPlane(u32 index) {
  if (isGLES2()) return;
  const core::plane3df& p = UserClipPlanes[index].Plane;
  const GLdouble equation[4] = {p.Normal.X, p.Normal.Y, p.Normal.Z, p.D};
  // OpenGL takes the plane into eye space with the modelview matrix of now.
  glMatrixMode(GL_MODELVIEW);
  // The push and pop keep the caller's modelview matrix intact while the view alone is loaded for
  // the plane. The matrix mode stays at modelview, which the loop in setTransform relies on.
  glPushMatrix();
  glLoadMatrixf(Matrices[ETS_VIEW].getTransposed().pointer());
  glClipPlane(GL_CLIP_PLANE0 + index, equation);
  glPopMatrix();
}

const core::matrix4& COpenGLDriver::getTransform(E_TRANSFORMATION_STATE state) const {
  // An index out of range gives matrix 0. The reference points at the driver's own storage, so its
  // contents change with the next setTransform; copy it to restore it later.
  return Matrices[(u32)state < ETS_COUNT ? state : 0];
}

void COpenGLDriver::setViewPort(const core::rect<s32>& area) {
  // ViewPort remembers the last area, so a repeated one costs no OpenGL call. Empty or inverted
  // areas are ignored and the old viewport stays.
  if (area == ViewPort || area.getWidth() <= 0 || area.getHeight() <= 0) return;
  // The area counts rows from the top; OpenGL counts them from the bottom
  // of the current target (a render target holds its picture the same way
  // up as the screen).  The target's own height: the current target size
  // may be the 2D screen size instead.
  const s32 height = (s32)(RenderTargetTexture ? RenderTargetTexture->getSize() : ScreenSize).Height;
  // In a target 600 rows high, an area from row 100 to row 300 starts at 600 - 300 = 300 from the
  // bottom and is 200 high.
  glViewport(area.UpperLeftCorner.X, height - area.LowerRightCorner.Y, area.getWidth(), area.getHeight());
  ++StateCounts.ViewportChanges;
  ViewPort = area;
}

void COpenGLDriver::setAmbientLight(const SColorf& color) { AmbientLight = color; }

void COpenGLDriver::drawVertexPrimitiveList(const void* vertices, u32 vertexCount, const void* indexList,
                                            u32 primitiveCount, E_VERTEX_TYPE vType,
                                            scene::E_PRIMITIVE_TYPE pType, E_INDEX_TYPE iType) {
  if (!vertexCount || !primitiveCount || !checkPrimitiveCount(primitiveCount)) return;
  // Sixteen bits reach indices 0 to 65535, so 65536 vertices are still fine. Beyond that the draw
  // goes ahead after the warning.
  if (iType == EIT_16BIT && vertexCount > 65536)
    os::Printer::log("Too many vertices for 16bit index type, render artifacts may occur.");
  CNullDriver::drawVertexPrimitiveList(vertices, vertexCount, indexList, primitiveCount, vType, pType, iType);
  // The material states and program have to be in place before renderArray issues the draw.
  setRenderStates3DMode();
  scene::SCommandCache::Recording = true;
  renderArray(vertices, vertexCount, indexList, primitiveCount, vType, pType, iType);
}

// Draws straight from the caller's memory, which must stay valid until the call returns. No OpenGL
// buffer may be bound for vertices or indices, or the pointers would be taken as offsets into it.
// The attribute slots are fixed: 0 position, 1 normal, 2 colour, 3 and 4 texture coordinates, 5
// and 6 skinning, 7 and 8 tangents; programs must bind their inputs to match.
void COpenGLDriver::renderArray(const void* vertices, u32 vertexCount, const void* indexList,
                                u32 primitiveCount, E_VERTEX_TYPE vType, scene::E_PRIMITIVE_TYPE pType,
                                E_INDEX_TYPE iType) {
  const u8* base = static_cast<const u8*>(vertices);
  const GLsizei stride = (GLsizei)VertexStride(vType);
  const bool points = pType == scene::EPT_POINTS || pType == scene::EPT_POINT_SPRITES;
  // Every buffer passes its colour bytes as they lie in memory, unnormalised;
  // the shaders divide by 255 and reorder.
  glEnableVertexAttribArray(2);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, base);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, base + 24);
  // Points send position and colour only. Slots 1 and 3 then hold one constant value for all
  // vertices.
  if (!points) {
    glEnableVertexAttribArray(3);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, base + 12);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, base + 28);
  }
  // The extra fields start at byte 36, behind 12 bytes of position, 12 of normal, 4 of colour and
  // 8 of texture coordinates.
  switch (vType) {
    case EVT_2TCOORDS:
      glEnableVertexAttribArray(4);
      glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, base + 36);
      break;
    case EVT_TANGENTS:
      glEnableVertexAttribArray(7);
      glEnableVertexAttribArray(8);
      glVertexAttribPointer(7, 3, GL_FLOAT, GL_FALSE, stride, base + 36);
      glVertexAttribPointer(8, 3, GL_FLOAT, GL_FALSE, stride, base + 48);
      break;
    case EVT_SKINNING:
      glEnableVertexAttribArray(5);
      glEnableVertexAttribArray(6);
      // Two bytes at 36 and one float at 40; the two bytes between them are not passed on.
      glVertexAttribPointer(5, 2, GL_UNSIGNED_BYTE, GL_FALSE, stride, base + 36);
      glVertexAttribPointer(6, 1, GL_FLOAT, GL_FALSE, stride, base + 40);
      break;
    default: break;
  }
  const GLenum indexType = iType == EIT_32BIT ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  ++StateCounts.Draws;
  switch (pType) {
    case scene::EPT_POINTS:
    case scene::EPT_POINT_SPRITES: {
      GLfloat range[2] = {1, 1};
      glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
      const GLfloat size = core::clamp(Material.Thickness, range[0], range[1]);
      const bool desktop = !isGLES2();
      const bool sprite = desktop && pType == scene::EPT_POINT_SPRITES && FeatureAvailable[IRR_ARB_point_sprite];
      if (desktop) {
        // The library's point state: the size falls off with the eye
        // distance and fades below one pixel; sprites spread texture
        // coordinates over the point.  The fixed-pipeline program derives
        // the size and fade from this state (gl_Point).
        const GLfloat attenuation[3] = {1.0f, 1.0f, 0.0f};
        // OpenGL divides the size by the square root of 1 + distance with these factors, so a
        // point at eye distance 3 is drawn at half its size.
        extGlPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
        extGlPointParameterf(GL_POINT_SIZE_MAX, size);
        extGlPointParameterf(GL_POINT_FADE_THRESHOLD_SIZE, 1.0f);
        glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
        if (sprite) {
          glEnable(GL_POINT_SPRITE);
          glTexEnvf(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
        }
      }
      glPointSize(size);
      // Points take the vertices in order: the index list and the primitive count are not used.
      glDrawArrays(GL_POINTS, 0, vertexCount);
      if (desktop) {
        // Back to OpenGL's defaults, under which the program's point size
        // is 1 and nothing fades: other primitives see no point state.
        if (sprite) {
          glTexEnvf(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_FALSE);
          glDisable(GL_POINT_SPRITE);
        }
        glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
        const GLfloat none[3] = {1.0f, 0.0f, 0.0f};
        extGlPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, none);
        extGlPointParameterf(GL_POINT_SIZE_MAX, range[1]);
        glPointSize(1.0f);
      }
      break;
    }
    // Strips and fans share vertices between neighbours, which gives the added constants: 2
    // primitives need 4 indices as a triangle strip, 6 as separate triangles and 6 as a quad
    // strip. For line loops and polygons the primitive count is the number of indices itself.
    case scene::EPT_LINE_STRIP: glDrawElements(GL_LINE_STRIP, primitiveCount + 1, indexType, indexList); break;
    case scene::EPT_LINE_LOOP: glDrawElements(GL_LINE_LOOP, primitiveCount, indexType, indexList); break;
    case scene::EPT_LINES: glDrawElements(GL_LINES, primitiveCount * 2, indexType, indexList); break;
    case scene::EPT_TRIANGLE_STRIP: glDrawElements(GL_TRIANGLE_STRIP, primitiveCount + 2, indexType, indexList); break;
    case scene::EPT_TRIANGLE_FAN: glDrawElements(GL_TRIANGLE_FAN, primitiveCount + 2, indexType, indexList); break;
    case scene::EPT_TRIANGLES: glDrawElements(GL_TRIANGLES, primitiveCount * 3, indexType, indexList); break;
    case scene::EPT_QUAD_STRIP: glDrawElements(GL_QUAD_STRIP, primitiveCount * 2 + 2, indexType, indexList); break;
    case scene::EPT_QUADS: glDrawElements(GL_QUADS, primitiveCount * 4, indexType, indexList); break;
    case scene::EPT_POLYGON: glDrawElements(GL_POLYGON, primitiveCount, indexType, indexList); break;
  }
  // Turns off all nine slots whatever the vertex type was; disabling an unused one does no harm. A
  // slot left on would make a later draw read through a pointer to memory that may be gone.
  for (GLuint a : {4u, 5u, 6u, 7u, 8u, 0u, 1u, 2u, 3u}) glDisableVertexAttribArray(a);
}

// Uses the current material and world matrix, so both must be set before. The ends live on the
// stack, which is enough because renderArray is done with them when it returns.
void COpenGLDriver::draw3DLine(const core::vector3df& start, const core::vector3df& end, SColor color) {
  setRenderStates3DMode();
  const S3DVertex v[2] = {S3DVertex(start, core::vector3df(0, 0, 1), color, core::vector2df(0, 0)),
                          S3DVertex(end, core::vector3df(0, 0, 1), color, core::vector2df(0, 0))};
  const u16 indices[2] = {0, 1};
  renderArray(v, 2, indices, 1, EVT_STANDARD, scene::EPT_LINES, EIT_16BIT);
}

// The material's type says how it blends: 16 by vertex alpha, 13 by the
// texture's alpha channel, 24 by bits 12 and 13 of its parameter's bits.
void COpenGLDriver::draw2DVertexPrimitiveList(const void* vertices, u32 vertexCount, const void* indexList,
                                              u32 primitiveCount, E_VERTEX_TYPE vType,
                                              scene::E_PRIMITIVE_TYPE pType, E_INDEX_TYPE iType) {
  if (!vertexCount || !primitiveCount || !checkPrimitiveCount(primitiveCount)) return;
  CNullDriver::draw2DVertexPrimitiveList(vertices, vertexCount, indexList, primitiveCount, vType, pType, iType);
  bool alpha = Material.MaterialType == 16;
  bool alphaChannel = Material.MaterialType == 13;
  if (Material.MaterialType == 24) {
    u32 bits;
    // Copies the float's bits without converting its value. Bits 0x1000 set alpha, 0x2000 set
    // alphaChannel and 0x3000 set both.
    std::memcpy(&bits, &Material.MaterialTypeParam, sizeof bits);
    alpha = (bits >> 12) & 1;
    alphaChannel = (bits >> 13) & 1;
  }
  // Takes the texture bound to unit 0, normally by setMaterial, rather than the one named in the
  // material.
  const ITexture* texture = CurrentTexture[0];
  const SColorf white(1, 1, 1, 1);
  setRenderStates2DMode(alpha, texture != 0, alphaChannel, 0, &white);
  if (Renderer2D) {
    const f32 offset[4] = {0, 0, 0, 0};
    Renderer2D->setUniform(offset, 1, qd2video::kUOffset);
    const s32 renderTexture = texture && texture->isRenderTarget() ? 1 : 0;
    Renderer2D->setUniform(&renderTexture, 1, qd2video::kUUseRenderTexture);
  }
  renderArray(vertices, vertexCount, indexList, primitiveCount, vType, pType, iType);
}

void COpenGLDriver::draw2DRectangle(SColor color, const core::rect<s32>& pos, const core::rect<s32>* clip) {
  draw2DRectangle(pos, color, color, color, color, clip);
}

void COpenGLDriver::draw2DRectangle(const core::rect<s32>& pos, SColor colorLeftUp, SColor colorRightUp,
                                    SColor colorLeftDown, SColor colorRightDown, const core::rect<s32>* clip) {
  core::rect<s32> r = pos;
  // The corner colours move with the clipped corners, so a gradient spans the visible part instead
  // of being cut off.
  if (clip) r.clipAgainst(*clip);
  if (!r.isValid()) return;
  const f32 x0 = (f32)r.UpperLeftCorner.X, y0 = (f32)r.UpperLeftCorner.Y;
  const f32 x1 = (f32)r.LowerRightCorner.X, y1 = (f32)r.LowerRightCorner.Y;
  // The vertices run clockwise from the upper left, so the lower right colour comes third although
  // it is the last colour parameter.
  const S3DVertex v[4] = {S3DVertex(x0, y0, 0, 0, 0, 1, colorLeftUp, 0, 0),
                          S3DVertex(x1, y0, 0, 0, 0, 1, colorRightUp, 1, 0),
                          S3DVertex(x1, y1, 0, 0, 0, 1, colorRightDown, 1, 1),
                          S3DVertex(x0, y1, 0, 0, 0, 1, colorLeftDown, 0, 1)};
  const u16 indices[6] = {0, 1, 2, 0, 2, 3};
  setActiveTexture(0, 0);
  const bool alpha = colorLeftUp.getAlpha() < 255 || colorRightUp.getAlpha() < 255 ||
                     colorLeftDown.getAlpha() < 255 || colorRightDown.getAlpha() < 255;
  begin2DDraw(alpha, 0, false);
  renderArray(v, 4, indices, 2, EVT_STANDARD, scene::EPT_TRIANGLES, EIT_16BIT);
}

// Shared start of the simple 2D draws. Uniforms keep their values between draws, so the offset and
// render target flag left by draw2DMeshBuffer are overwritten here. The texture argument only
// describes what is drawn; the caller must have bound it already.
void COpenGLDriver::begin2DDraw(bool alpha, const ITexture* texture, bool alphaChannel, const SColorf& colour) {
  setRenderStates2DMode(alpha, texture != 0, alphaChannel, 0, &colour);
  if (Renderer2D) {
    const f32 offset[4] = {0, 0, 0, 0};
    Renderer2D->setUniform(offset, 1, qd2video::kUOffset);
    const s32 renderTexture = texture && texture->isRenderTarget() ? 1 : 0;
    Renderer2D->setUniform(&renderTexture, 1, qd2video::kUUseRenderTexture);
  }
}

// Lines and points as the library places them: its 2D view moves every
// vertex by 3/8 of a pixel, so integer positions fall inside their pixels,
// and a line's far end moves half a pixel outwards.
void COpenGLDriver::draw2DLine(const core::position2d<s32>& start, const core::position2d<s32>& end,
                               SColor color) {
  if (start == end) {
    // A line without length would draw nothing. The casts turn a negative coordinate into a huge
    // one, -1 into 4294967295, which drawPixel then rejects as outside the target.
    drawPixel((u32)start.X, (u32)start.Y, color);
    return;
  }
  f32 ends[4];
  qd2video::LibraryLineEnds(start.X, start.Y, end.X, end.Y, ends);
  const S3DVertex v[2] = {S3DVertex(ends[0], ends[1], 0, 0, 0, 1, color, 0, 0),
                          S3DVertex(ends[2], ends[3], 0, 0, 0, 1, color, 0, 0)};
  const u16 indices[2] = {0, 1};
  disableTextureUnitsFrom(0);
  begin2DDraw(color.getAlpha() < 255, 0, false);
  renderArray(v, 2, indices, 1, EVT_STANDARD, scene::EPT_LINES, EIT_16BIT);
}

void COpenGLDriver::drawPixel(u32 x, u32 y, const SColor& color) {
  const core::dimension2du& size = getCurrentRenderTargetSize();
  if (x > size.Width || y > size.Height) return;
  disableTextureUnitsFrom(0);
  begin2DDraw(color.getAlpha() < 255, 0, false);
  const S3DVertex v(x + 0.375f, y + 0.375f, 0, 0, 0, 1, color, 0, 0);
  // One pixel: the point state of 3D points does not apply.
  const GLsizei stride = (GLsizei)sizeof(S3DVertex);
  const u8* base = reinterpret_cast<const u8*>(&v);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, base);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, base + 24);
  if (!isGLES2()) glPointSize(1.0f);
  ++StateCounts.Draws;
  glDrawArrays(GL_POINTS, 0, 1);
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(2);
}

void COpenGLDriver::draw2DImage(const ITexture* texture, const core::rect<s32>& destRect,
                                const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect,
                                const SColor* const colors, bool useAlphaChannelOfTexture) {
  if (!texture) return;
  const core::dimension2du& ts = texture->getOriginalSize();
  // Source rectangles count pixels of the original picture, so dividing by the original size stays
  // right even if the stored texture has another size. Column 32 of 256 becomes 0.125.
  const f32 invW = 1.f / (f32)ts.Width, invH = 1.f / (f32)ts.Height;
  const f32 u0 = sourceRect.UpperLeftCorner.X * invW, v0 = sourceRect.UpperLeftCorner.Y * invH;
  const f32 u1 = sourceRect.LowerRightCorner.X * invW, v1 = sourceRect.LowerRightCorner.Y * invH;
  const SColor white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  const SColor* const c = colors ? colors : white;

  disableTextureUnitsFrom(1);
  setActiveTexture(0, texture);
  const bool alpha = c[0].getAlpha() < 255 || c[1].getAlpha() < 255 || c[2].getAlpha() < 255 ||
                     c[3].getAlpha() < 255;
  begin2DDraw(alpha, texture, useAlphaChannelOfTexture);
  if (clipRect) {
    if (!clipRect->isValid()) return;
    // Rows from the top of the target itself (the current target size may
    // be the 2D screen size).
    const s32 height = (s32)(RenderTargetTexture ? RenderTargetTexture->getSize() : ScreenSize).Height;
    // Clips by scissor instead of cutting the rectangle, so texture coordinates and corner colours
    // need no adjusting even when the image is scaled. With 600 rows, a clip from row 50 to 150
    // becomes y = 450 and height 100.
    glEnable(GL_SCISSOR_TEST);
    glScissor(clipRect->UpperLeftCorner.X, height - clipRect->LowerRightCorner.Y, clipRect->getWidth(),
              clipRect->getHeight());
  }
  // Corner colours as the library gives them: 0 upper left, 3 upper right,
  // 2 lower right, 1 lower left.
  const f32 x0 = (f32)destRect.UpperLeftCorner.X, y0 = (f32)destRect.UpperLeftCorner.Y;
  const f32 x1 = (f32)destRect.LowerRightCorner.X, y1 = (f32)destRect.LowerRightCorner.Y;
  const S3DVertex v[4] = {S3DVertex(x0, y0, 0, 0, 0, 1, c[0], u0, v0), S3DVertex(x1, y0, 0, 0, 0, 1, c[3], u1, v0),
                          S3DVertex(x1, y1, 0, 0, 0, 1, c[2], u1, v1), S3DVertex(x0, y1, 0, 0, 0, 1, c[1], u0, v1)};
  const u16 indices[6] = {0, 1, 2, 0, 2, 3};
  renderArray(v, 4, indices, 2, EVT_STANDARD, scene::EPT_TRIANGLES, EIT_16BIT);
  // The scissor test would otherwise cut the draws that follow.
  if (clipRect) glDisable(GL_SCISSOR_TEST);
}

void COpenGLDriver::draw2DImage(const ITexture* texture, const core::position2d<s32>& destPos,
                                const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect,
                                SColor color, bool useAlphaChannelOfTexture) {
  if (!texture || !sourceRect.isValid()) return;
  // The image is drawn unscaled, one source pixel to one target pixel. That is what lets the
  // clipping below move both rectangles by the same amounts.
  core::rect<s32> dest(destPos, sourceRect.getSize());
  core::rect<s32> src = sourceRect;
  if (clipRect) {
    core::rect<s32> clipped = dest;
    clipped.clipAgainst(*clipRect);
    if (!clipped.isValid()) return;
    // With the target spanning 10 to 42 and a clip from 20 to 40, the source loses 10 columns on
    // the left and 2 on the right, so the visible part keeps its place in the picture.
    src.UpperLeftCorner += clipped.UpperLeftCorner - dest.UpperLeftCorner;
    src.LowerRightCorner -= dest.LowerRightCorner - clipped.LowerRightCorner;
    dest = clipped;
  }
  const core::dimension2du& ts = texture->getOriginalSize();
  const f32 u0 = (f32)src.UpperLeftCorner.X / ts.Width, v0 = (f32)src.UpperLeftCorner.Y / ts.Height;
  const f32 u1 = (f32)src.LowerRightCorner.X / ts.Width, v1 = (f32)src.LowerRightCorner.Y / ts.Height;
  const f32 x0 = (f32)dest.UpperLeftCorner.X, y0 = (f32)dest.UpperLeftCorner.Y;
  const f32 x1 = (f32)dest.LowerRightCorner.X, y1 = (f32)dest.LowerRightCorner.Y;
  // The vertices stay white and the tint goes in as the colour uniform through begin2DDraw, unlike
  // the overload above, which colours each corner.
  const SColor white(255, 255, 255, 255);
  const S3DVertex v[4] = {S3DVertex(x0, y0, 0, 0, 0, 1, white, u0, v0), S3DVertex(x1, y0, 0, 0, 0, 1, white, u1, v0),
                          S3DVertex(x1, y1, 0, 0, 0, 1, white, u1, v1), S3DVertex(x0, y1, 0, 0, 0, 1, white, u0, v1)};
  const u16 indices[6] = {0, 1, 2, 0, 2, 3};
  disableTextureUnitsFrom(1);
  // Bound before begin2DDraw, whose states read CurrentTexture[0] and set the wrap and filter
  // modes on the bound texture.
  setActiveTexture(0, texture);
  begin2DDraw(color.getAlpha() < 255, texture, useAlphaChannelOfTexture, SColorf(color));
  renderArray(v, 4, indices, 2, EVT_STANDARD, scene::EPT_TRIANGLES, EIT_16BIT);
}

}  // namespace video
}  // namespace irr
