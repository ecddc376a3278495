// The drawing half of CD3D9Driver: shader modes and render states,
// transformations, the 3D and 2D draws and the material renderers.
#include <cstring>

#include "CD3D9Driver.h"
#include "CD3D9MaterialRenderers.h"
#include "CD3D9Shaders.h"
#include "CVideoEx.h"
#include "FixedPipelineContract.h"
#include "GameHooks.h"
#include "S3DVertex.h"
#include "ShaderMode.h"
#include "os.h"
#include <SCommandCache.h>

namespace irr {
namespace video {

namespace {

// Has static lifetime, so draw2DMeshBuffer can leave g_WorldMatrixPointer aimed at it after
// returning. An identity reads the same in either row or column order, so it needs no transposing.
const f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

DWORD AlphaReference(f32 value) {
  const s32 r = (s32)(value * 255.f);
  return (DWORD)core::clamp(r, 0, 255);
}

// Several engine modes share one Direct3D mode: the plain and to-edge clamps are the same here,
// and the three mirror-clamp modes all become MIRRORONCE. An unknown value repeats the texture.
D3DTEXTUREADDRESS AddressMode(u8 clamp) {
  switch (clamp) {
    case ETC_REPEAT: return D3DTADDRESS_WRAP;
    case ETC_CLAMP:
    case ETC_CLAMP_TO_EDGE: return D3DTADDRESS_CLAMP;
    case ETC_MIRROR: return D3DTADDRESS_MIRROR;
    case ETC_CLAMP_TO_BORDER: return D3DTADDRESS_BORDER;
    case ETC_MIRROR_CLAMP:
    case ETC_MIRROR_CLAMP_TO_EDGE:
    case ETC_MIRROR_CLAMP_TO_BORDER: return D3DTADDRESS_MIRRORONCE;
    default: return D3DTADDRESS_WRAP;
  }
}

// Byte distance between vertices for draws from memory. An unknown type is taken as S3DVertex, so
// the array passed with it must have that layout.
u32 VertexStride(E_VERTEX_TYPE type) {
  switch (type) {
    case EVT_2TCOORDS: return sizeof(S3DVertex2TCoords);
    case EVT_TANGENTS: return sizeof(S3DVertexTangents);
    case EVT_SKINNING: return sizeof(S3DVertexSkinning);
    default: return sizeof(S3DVertex);
  }
}

// Engine matrices hold their translation in elements 3, 7 and 11, while Direct3D expects it in the
// last row. Swapping the indices does this: p[3] lands in m[3][0], p[7] in m[3][1] and p[11] in
// m[3][2].
void TransposeInto(const core::matrix4& m, D3DMATRIX* out) {
  const f32* p = m.pointer();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = p[c * 4 + r];
}

}  // namespace

// CurrentRenderMode is 0 for unknown, 1 after 2D setup and 2 after 3D setup. Leaving it at 0 makes
// the next setRenderStates3DMode send the matrices again and reset the whole material state.
void CD3D9Driver::resetRenderMode() { CurrentRenderMode = 0; }

// Binds unit 0 and remembers it in CurrentTexture, which setRenderStates2DMode reads later. A null
// texture unbinds the unit.
bool CD3D9Driver::setActiveTexture(u32 stage, const ITexture* texture) {
  // Higher stages are just checked against the unit count; nothing is bound for them here.
  if (stage > 0) return stage < MaxTextureUnits;
  if (CurrentTexture == texture) return true;
  // The check must come before the static_cast below, which would misread a texture object made by
  // another driver. On failure the earlier binding and CurrentTexture both stay as they were.
  if (texture && texture->getDriverType() != EDT_DIRECT3D9) {
    os::Printer::log("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
    return false;
  }
  CurrentTexture = texture;
  Device->SetTexture(0, texture ? static_cast<const CD3D9Texture*>(texture)->getDX9Texture() : 0);
  return true;
}

// Brings the device in line with the mode last asked for. The draw setup writes
// g_RequestedShaderMode (2 for 2D, 3 for 3D), and nothing happens here until it differs from
// g_AppliedShaderMode, so repeated calls in one mode cost a comparison.
void CD3D9Driver::applyShaderMode() {
  if (g_RequestedShaderMode == g_AppliedShaderMode) return;
  g_AppliedShaderMode = g_RequestedShaderMode;
  qd2video::CVideoEx& ex = qd2video::VideoEx();
  // Entering 2D turns the blend flag on before the test below reads it, and rebuilds the pixel
  // projection from the current render target, whose size may have changed since the last 2D mode.
  if (g_AppliedShaderMode == 2) {
    ex.g_ShaderAlphaBlend = 1;
    const core::dimension2du& size = getCurrentRenderTargetSize();
    core::matrix4 ortho;
    qd2video::Ortho2D((f32)size.Width, (f32)size.Height, 0.f, ortho.pointer());
    if (Renderer2D) Renderer2D->setOrthoMatrix(ortho);
  }
  if (ex.g_ShaderAlphaBlend) {
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    Device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  } else {
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  }
  if (g_AppliedShaderMode == 3) {
    Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    Device->SetRenderState(D3DRS_ZWRITEENABLE, ex.g_ShaderAlphaBlend ? FALSE : TRUE);
  } else if (g_AppliedShaderMode == 2) {
    Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    Device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  } else {
    // A mode other than 2 or 3 is traced and leaves the depth states alone, but it still counts as
    // applied and still gets the blend, alpha test and culling states.
    DebugTrace("error %d\n", (int)g_AppliedShaderMode);
  }
  // With a reference of 1/255, which becomes 1, the test drops just those pixels whose alpha is 0.
  g_ShaderAlphaFunc = D3DCMP_GREATEREQUAL;
  g_ShaderAlphaRef = 1.0f / 255.0f;
  Device->SetRenderState(D3DRS_ALPHAFUNC, g_ShaderAlphaFunc);
  Device->SetRenderState(D3DRS_ALPHAREF, AlphaReference(g_ShaderAlphaRef));
  Device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
}

// Besides its three states, this marks everything else as stale: mode 0 forces the matrices to be
// sent again, and ResetRenderStates makes the next 3D draw run OnSetMaterial even for an unchanged
// material.
void CD3D9Driver::setRenderStates3DStates() {
  Device->SetRenderState(D3DRS_LIGHTING, FALSE);
  Device->SetRenderState(D3DRS_CLIPPING, TRUE);
  Device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  CurrentRenderMode = 0;
  ResetRenderStates = true;
}

// Writes the depth, culling and alpha test states on each call, but the antialiasing and sampler
// states just when they differ from lastMaterial or a full reset is asked for. lastMaterial must
// therefore describe what the device really holds; a caller unsure of that passes true, as
// setRenderStates2DMode does.
void CD3D9Driver::setBasicRenderStates(const SMaterial& material, const SMaterial& lastMaterial,
                                       bool resetAllRenderstates) {
  // Indexed by ZBuffer - 1, so the order has to follow the engine's comparison values 1 to 7:
  // value 1 is LESSEQUAL and value 7 is ALWAYS.
  static const D3DCMPFUNC depthFuncs[] = {D3DCMP_LESSEQUAL, D3DCMP_EQUAL,        D3DCMP_LESS,  D3DCMP_NOTEQUAL,
                                          D3DCMP_GREATEREQUAL, D3DCMP_GREATER, D3DCMP_ALWAYS};
  // ECFN_NEVER switches depth testing off, so pixels pass rather than fail. A value outside the
  // table leaves the earlier depth state in place.
  if (material.ZBuffer == ECFN_NEVER) {
    Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  } else if (material.ZBuffer >= 1 && material.ZBuffer <= 7) {
    Device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    Device->SetRenderState(D3DRS_ZFUNC, depthFuncs[material.ZBuffer - 1]);
  }
  bool depthWrite = material.ZWriteEnable;
  // These material types give up depth writes unless they carry a parameter. Type 13 with
  // parameter 0 does not write depth; with parameter 0.5 it does, and the alpha reference below
  // becomes 127.
  if (depthWrite && material.MaterialTypeParam == 0.f) {
    const s32 t = material.MaterialType;
    depthWrite = !(t == 12 || t == 13 || t == 14 || t == 16 || t == 17);
  }
  Device->SetRenderState(D3DRS_ZWRITEENABLE, depthWrite ? TRUE : FALSE);
  // Front-face culling wins when both flags are set. Clockwise triangles count as back faces, so
  // culling the front removes the counter-clockwise ones.
  if (material.FrontfaceCulling) {
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  } else if (material.BackfaceCulling) {
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  } else {
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
  // A parameter of 0 means no threshold was given, and the reference falls back to the smallest
  // nonzero step, which rejects alpha 0 alone.
  g_ShaderAlphaRef = material.MaterialTypeParam != 0.f ? material.MaterialTypeParam : 1.0f / 255.0f;
  Device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  Device->SetRenderState(D3DRS_ALPHAREF, AlphaReference(g_ShaderAlphaRef));

  if (resetAllRenderstates || material.AntiAliasing != lastMaterial.AntiAliasing) {
    // The material can ask for multisampling, but it is enabled only if the device parameters also
    // requested antialiasing.
    const bool multisample = Params.AntiAlias > 0 && (material.AntiAliasing & (EAAM_SIMPLE | EAAM_QUALITY));
    Device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, multisample ? TRUE : FALSE);
    // On this vendor's hardware alpha to coverage has no render state of its own: it is switched
    // by writing the code ATOC into the otherwise unrelated ADAPTIVETESS_Y state, and switched off
    // with D3DFMT_UNKNOWN.
    if (AlphaToCoverageSupport && VendorID == 0x10DE) {
      Device->SetRenderState(D3DRS_ADAPTIVETESS_Y, (material.AntiAliasing & EAAM_ALPHA_TO_COVERAGE)
                                                       ? (DWORD)MakeFourCC('A', 'T', 'O', 'C')
                                                       : (DWORD)D3DFMT_UNKNOWN);
    }
    Device->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, (material.AntiAliasing & EAAM_LINE_SMOOTH) ? TRUE : FALSE);
  }
  const SMaterialLayer& layer = material.TextureLayer[0];
  const SMaterialLayer& lastLayer = lastMaterial.TextureLayer[0];
  // Layer 0 of the material governs the samplers of all units; settings on its other layers are
  // not looked at here.
  for (u32 st = 0; st < MaxTextureUnits; ++st) {
    if (resetAllRenderstates || layer.LODBias != lastLayer.LODBias) {
      // LODBias counts eighths of a mipmap level: 8 shifts by one whole level, -4 by half a level
      // towards the sharper one.
      const f32 bias = layer.LODBias * 0.125f;
      DWORD bits;
      // The sampler state takes the float's bit pattern in a DWORD. A numeric cast would turn 0.5
      // into 0.
      std::memcpy(&bits, &bias, 4);
      Device->SetSamplerState(st, D3DSAMP_MIPMAPLODBIAS, bits);
    }
    if (resetAllRenderstates || layer.TextureWrapU != lastLayer.TextureWrapU ||
        layer.TextureWrapV != lastLayer.TextureWrapV) {
      Device->SetSamplerState(st, D3DSAMP_ADDRESSU, AddressMode(layer.TextureWrapU));
      // Hardware without independent addressing needs the same mode on both axes, so V then
      // follows U and TextureWrapV is ignored.
      const bool independent = (Caps.TextureAddressCaps & D3DPTADDRESSCAPS_INDEPENDENTUV) != 0;
      Device->SetSamplerState(st, D3DSAMP_ADDRESSV, AddressMode(independent ? layer.TextureWrapV : layer.TextureWrapU));
    }
    // Filtering comes from the device parameters and capabilities, not from the material, so there
    // is no material change to compare and a full reset is enough. A new AnisotropicLevel takes
    // effect at the next reset.
    if (resetAllRenderstates) {
      const bool anisotropic = Params.AnisotropicLevel != 0;
      // Magnification and minification are separate capabilities; either one falls back to linear
      // on its own when it is not supported.
      const bool mag = anisotropic && (Caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC);
      const bool min = anisotropic && (Caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC);
      Device->SetSamplerState(st, D3DSAMP_MAGFILTER, mag ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR);
      Device->SetSamplerState(st, D3DSAMP_MINFILTER, min ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR);
      if (mag || min)
        Device->SetSamplerState(st, D3DSAMP_MAXANISOTROPY, core::min_((DWORD)Params.AnisotropicLevel, Caps.MaxAnisotropy));
      Device->SetSamplerState(st, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    }
  }
}

// Stores each matrix in Matrices and sends the view, world, projection and first texture matrix to
// the device at once. The stored copies let setDeviceMatrices3D restore the first three later.
void CD3D9Driver::setTransform(E_TRANSFORMATION_STATE state, const core::matrix4& mat) {
  Transformation3DChanged = true;
  D3DMATRIX d;
  switch (state) {
    case ETS_VIEW:
      Matrices[state] = mat;
      TransposeInto(mat, &d);
      Device->SetTransform(D3DTS_VIEW, &d);
      break;
    case ETS_WORLD:
      Matrices[state] = mat;
      TransposeInto(mat, &d);
      Device->SetTransform(D3DTS_WORLD, &d);
      // Published for the fixed pipeline as mesh nodes publish theirs (in
      // this back end's transposed order).
      std::memcpy(WorldTransposed, &d.m[0][0], sizeof WorldTransposed);
      // The pointer refers to driver memory, not to the local matrix, which is gone after the
      // return. Each later world transform rewrites that memory in place, so a reader sees the
      // newest matrix, and the pointer must not outlive the driver.
      g_WorldMatrixPointer = WorldTransposed;
      break;
    case ETS_PROJECTION: {
      // -1..1 depth becomes 0..1.
      core::matrix4 p = mat;
      // Computes z' = (z + w) / 2 by averaging the z row (elements 8 to 11) with the w row (12 to
      // 15). With near 1 and far 3, elements 10, 11, 14 and 15 are -2, -3, -1 and 0, so 10 and 11
      // both become -1.5: depth is 0 at distance 1 and 3/3 = 1 at distance 3. Elements 8 and 9
      // stay as they are, which suits matrices whose w row starts with two zeros.
      p[10] = (p[10] + p[14]) * 0.5f;
      p[11] = (p[11] + p[15]) * 0.5f;
      TransposeInto(p, &d);
      Device->SetTransform(D3DTS_PROJECTION, &d);
      // The converted matrix is the one kept, so setDeviceMatrices3D can send it as it is.
      // getTransform hands back this form too, not the one the caller passed in.
      Matrices[state] = p;
      break;
    }
    case ETS_TEXTURE_0:
      Matrices[state] = mat;
      // An identity needs no per-vertex work, so the transformation is disabled; otherwise two
      // coordinates are transformed.
      if (mat.isIdentity()) {
        Device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
      } else {
        Device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        TransposeInto(mat, &d);
        Device->SetTransform(D3DTS_TEXTURE0, &d);
      }
      break;
    default:
      // The remaining states are stored for getTransform and not sent to the device. The bound
      // keeps a bad value from writing past the array.
      if (state < ETS_COUNT) Matrices[state] = mat;
      break;
  }
}

// The index is not checked, so state must be below ETS_COUNT. The reference shows later changes
// made by setTransform; copy the matrix to keep an old value.
const core::matrix4& CD3D9Driver::getTransform(E_TRANSFORMATION_STATE state) const { return Matrices[state]; }

void CD3D9Driver::setAmbientLight(const SColorf& color) {
  AmbientLight = color;
  CNullDriver::setAmbientLight(color);
  // Without a device the colour is still recorded here and in the base class.
  if (Device) Device->SetRenderState(D3DRS_AMBIENT, color.toSColor().color);
}

// Copies the material but binds just its first texture. The render states wait until
// setRenderStates3DMode compares this copy with LastMaterial, so setting several materials before
// one draw costs little.
void CD3D9Driver::setMaterial(const SMaterial& material) {
  Material = material;
  setActiveTexture(0, material.TextureLayer[0].Texture);
}

void CD3D9Driver::enableMaterial2D(bool enable) {
  Material2DEnabled = enable;
  // Leaving 2D material mode makes the next 3D draw set up its states from scratch.
  if (!enable) CurrentRenderMode = 0;
}

// Skips the device call when the declaration for this type was the last one asked for, which is
// why other code must not change the declaration without also updating LastVertexType.
bool CD3D9Driver::setVertexType(E_VERTEX_TYPE type) {
  if ((s32)type == LastVertexType) return true;
  // The unsigned comparison also catches negative values. Such types keep the current declaration
  // and count as success.
  if ((u32)type > 3) return true;
  LastVertexType = (s32)type;
  if (!VertexDeclarations[type] || Device->SetVertexDeclaration(VertexDeclarations[type]) < 0) {
    os::Printer::log("Could not set vertex Shader.", ELL_ERROR);
    return false;
  }
  return true;
}

void CD3D9Driver::setDeviceMatrices3D() {
  D3DMATRIX d;
  TransposeInto(Matrices[ETS_VIEW], &d);
  Device->SetTransform(D3DTS_VIEW, &d);
  TransposeInto(Matrices[ETS_WORLD], &d);
  Device->SetTransform(D3DTS_WORLD, &d);
  TransposeInto(Matrices[ETS_PROJECTION], &d);
  Device->SetTransform(D3DTS_PROJECTION, &d);
}

// Prepares the device for a 3D draw with Material: restore what 2D or a reset disturbed, let the
// old renderer clean up, let the new one set its states, then call its OnRender. The order
// matters, because a cleanup after OnSetMaterial could undo the new blending.
bool CD3D9Driver::setRenderStates3DMode() {
  g_RequestedShaderMode = 3;
  // Coming from 2D or an unknown mode, LastMaterial no longer describes the device, so a full
  // reset is forced even if the material is the same.
  if (CurrentRenderMode != 2) {
    setDeviceMatrices3D();
    Device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    Device->SetRenderState(D3DRS_CLIPPING, TRUE);
    ResetRenderStates = true;
  }
  IMaterialRenderer* renderer = rendererFor(Material.MaterialType);
  if (ResetRenderStates || LastMaterial != Material) {
    // The old renderer cleans up only when 3D drawing was already active and the material type
    // changes. A new texture or colour within one type goes straight to OnSetMaterial.
    if (CurrentRenderMode == 2 && LastMaterial.MaterialType != Material.MaterialType) {
      if (IMaterialRenderer* last = rendererFor(LastMaterial.MaterialType)) last->OnUnsetMaterial();
    }
    if (renderer) renderer->OnSetMaterial(Material, LastMaterial, ResetRenderStates, this);
  }
  // OnRender runs for each draw, even with an unchanged material. LastVertexType is negative while
  // no type has been set, and type 0 stands in for it then.
  const bool ok = renderer ? renderer->OnRender(this, (E_VERTEX_TYPE)(LastVertexType < 0 ? 0 : LastVertexType)) : true;
  // Recorded after the setup, since both OnUnsetMaterial and OnSetMaterial above depend on the
  // previous material.
  LastMaterial = Material;
  ResetRenderStates = false;
  CurrentRenderMode = 2;
  return ok;
}

// Sets the device up for one 2D draw. Call setActiveTexture first: the texture state below is
// chosen from CurrentTexture. A null transform means identity, and a null colour leaves the
// renderer's colour alone.
void CD3D9Driver::setRenderStates2DMode(bool alpha, bool texture, bool alphaChannel, const core::matrix4* transform,
                                        const SColorf* colour) {
  g_RequestedShaderMode = 2;
  if (Renderer2D) Renderer2D->bindShaders();
  // Material2D is passed as both materials, so no difference could be found between them; the
  // reset flag is what gets the states written.
  setBasicRenderStates(Material2D, Material2D, true);
  static const core::matrix4 identity;
  if (Renderer2D) Renderer2D->setTransformMatrix(transform ? *transform : identity);
  Transformation3DChanged = false;

  const qd2video::CVideoEx& ex = qd2video::VideoEx();
  // Blending stays off only if the vertices, the texture and the sprite mode all have no use for
  // it. The reverse-subtract flag is not consulted in this case.
  if (!alpha && !alphaChannel && ex.g_SpriteBlendMode == 0) {
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    if (Renderer2D) {
      Renderer2D->setAlphaTest(true);
      Renderer2D->setAlphaRef2D();
    }
  } else {
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // A nonzero sprite blend mode keeps the whole destination and adds the source to it; otherwise
    // the two are mixed by source alpha. With source 0.4, alpha 0.5 and destination 0.6, adding
    // gives 0.8 and mixing gives 0.5.
    if (!ex.g_SpriteReverseSubtract) {
      Device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
      Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      Device->SetRenderState(D3DRS_DESTBLEND, ex.g_SpriteBlendMode ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
      if (Renderer2D) {
        Renderer2D->setAlphaTest(true);
        Renderer2D->setAlphaRef2D();
      }
    } else {
      // Takes the source, scaled by its alpha, away from the destination: 0.6 under a source of
      // 0.4 with alpha 0.5 becomes 0.4.
      Device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
      Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
      if (Renderer2D) Renderer2D->setAlphaTest(false);
    }
  }
  if (Renderer2D) {
    if (texture) {
      const ITexture* unit0 = CurrentTexture;
      // An ECF_A8 texture carries alpha and no colour, so the second flag is false for it.
      Renderer2D->setTextureState(true, !(unit0 && unit0->getColorFormat() == ECF_A8), false);
    } else {
      Renderer2D->setTextureState(false, false, false);
    }
    if (colour) Renderer2D->setColor(*colour);
  }
  // Tells the next 3D draw that its matrices and material states have to be restored.
  CurrentRenderMode = 1;
}

void CD3D9Driver::beginPass3D() {
  if (FixedPipeline) FixedPipeline->beginPass3D();
}

// Starts a 2D pass with a projection moved by horizontalOffset. applyShaderMode also sets this
// projection, with offset 0, when it switches to mode 2.
void CD3D9Driver::beginPass2D(f32 horizontalOffset) {
  g_RequestedShaderMode = 2;
  if (!Renderer2D) return;
  Renderer2D->bindShaders();
  const core::dimension2du& size = getCurrentRenderTargetSize();
  core::matrix4 ortho;
  qd2video::Ortho2D((f32)size.Width, (f32)size.Height, horizontalOffset, ortho.pointer());
  Renderer2D->setOrthoMatrix(ortho);
}

// The common end of the draws: picks the declaration, stride and topology and issues the call. It
// sets no material state, so setRenderStates3DMode or setRenderStates2DMode has to run before it.
// Its return value is void, and a rejected draw is silent.
void CD3D9Driver::drawPrimitives(const void* vertices, u32 vertexCount, const void* indexList, u32 primitiveCount,
                                 E_VERTEX_TYPE vType, scene::E_PRIMITIVE_TYPE pType, E_INDEX_TYPE iType) {
  // Both null: the vertex and index buffers bound by drawHardwareBuffer.
  const bool buffers = !vertices && !indexList;
  // One null pointer without the other is neither a memory draw nor a buffer draw, so it is
  // refused.
  if (!buffers && (!vertices || !indexList)) return;
  setVertexType(vType);
  const D3DFORMAT indexFormat = iType == EIT_32BIT ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
  const UINT stride = VertexStride(vType);
  D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
  switch (pType) {
    case scene::EPT_POINTS:
    case scene::EPT_POINT_SPRITES: {
      // The material's thickness is given relative to the screen height: 6 on a 600 line screen
      // gives 0.01. The state takes the float's bits, hence the memcpy.
      const f32 size = Material.Thickness / (f32)getScreenSize().Height;
      DWORD bits;
      std::memcpy(&bits, &size, 4);
      Device->SetRenderState(D3DRS_POINTSIZE, bits);
      type = D3DPT_POINTLIST;
      break;
    }
    case scene::EPT_LINE_STRIP: type = D3DPT_LINESTRIP; break;
    case scene::EPT_LINE_LOOP: {
      // Direct3D 9 has no loops: the `primitiveCount` indices as a strip,
      // then the closing segment from the last index back to the first.
      // (Buffers hold triangles only.)
      if (primitiveCount < 2 || buffers) return;
      Device->DrawIndexedPrimitiveUP(D3DPT_LINESTRIP, 0, vertexCount, primitiveCount - 1, indexList, indexFormat,
                                     vertices, stride);
      // The closing pair uses the same index width as the list, so that indexFormat fits both
      // calls. For indices 5, 6, 7, 8 the strip draws 5-6, 6-7 and 7-8, and this pair, 8 and 5,
      // closes the loop. Locals suffice, as Direct3D is done with the memory when the call
      // returns.
      u32 closing32[2];
      u16 closing16[2];
      const void* closing;
      if (iType == EIT_32BIT) {
        const u32* in = static_cast<const u32*>(indexList);
        closing32[0] = in[primitiveCount - 1];
        closing32[1] = in[0];
        closing = closing32;
      } else {
        const u16* in = static_cast<const u16*>(indexList);
        closing16[0] = in[primitiveCount - 1];
        closing16[1] = in[0];
        closing = closing16;
      }
      Device->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, vertexCount, 1, closing, indexFormat, vertices, stride);
      return;
    }
    case scene::EPT_LINES: type = D3DPT_LINELIST; break;
    case scene::EPT_TRIANGLE_STRIP: type = D3DPT_TRIANGLESTRIP; break;
    case scene::EPT_TRIANGLE_FAN: type = D3DPT_TRIANGLEFAN; break;
    default: type = D3DPT_TRIANGLELIST; break;
  }
  // Buffer draws read the stream and indices drawHardwareBuffer has just bound. The UP variant
  // takes them from memory and leaves stream 0 and the index buffer unbound afterwards, so
  // bindings cannot be carried over from one draw to another.
  if (buffers)
    Device->DrawIndexedPrimitive(type, 0, 0, vertexCount, 0, primitiveCount);
  else
    Device->DrawIndexedPrimitiveUP(type, 0, vertexCount, primitiveCount, indexList, indexFormat, vertices, stride);
}

// Entry for 3D draws, from memory or, with both pointers null, from bound buffers. Empty draws and
// those above the device's primitive limit are dropped before any state is touched.
void CD3D9Driver::drawVertexPrimitiveList(const void* vertices, u32 vertexCount, const void* indexList,
                                          u32 primitiveCount, E_VERTEX_TYPE vType, scene::E_PRIMITIVE_TYPE pType,
                                          E_INDEX_TYPE iType) {
  if (!vertexCount || !primitiveCount || primitiveCount > Caps.MaxPrimitiveCount) return;
  // A 16-bit index reaches vertices 0 to 65535, so the ones beyond cannot be addressed. The draw
  // still goes ahead after the message.
  if (vertexCount > 65536 && iType == EIT_16BIT)
    os::Printer::log("Too many vertices for 16bit index type, render artifacts may occur.", ELL_INFORMATION);
  CNullDriver::drawVertexPrimitiveList(vertices, vertexCount, indexList, primitiveCount, vType, pType, iType);
  setRenderStates3DMode();
  scene::SCommandCache::Recording = true;
  drawPrimitives(vertices, vertexCount, indexList, primitiveCount, vType, pType, iType);
}

// Draws caller-made geometry with the 2D states. Of the current Material, the type, its parameter
// and the presence of a first texture decide the blending and texturing; the other states come
// from Material2D.
void CD3D9Driver::draw2DVertexPrimitiveList(const void* vertices, u32 vertexCount, const void* indexList,
                                            u32 primitiveCount, E_VERTEX_TYPE vType, scene::E_PRIMITIVE_TYPE pType,
                                            E_INDEX_TYPE iType) {
  if (!vertexCount || !primitiveCount) return;
  if (primitiveCount > Caps.MaxPrimitiveCount) {
    char text[128];
    std::snprintf(text, sizeof text, "Could not draw triangles, too many primitives(%u), maxium is %u.",
                  primitiveCount, (unsigned)Caps.MaxPrimitiveCount);
    os::Printer::log(text, ELL_ERROR);
    return;
  }
  CNullDriver::draw2DVertexPrimitiveList(vertices, vertexCount, indexList, primitiveCount, vType, pType, iType);
  bool alpha, alphaChannel;
  if (Material.MaterialType == EMT_ONETEXTURE_BLEND) {
    // The flags are packed into the parameter as a number, not as a bit pattern: 4096.0 sets
    // alpha, 8192.0 sets alphaChannel and 12288.0 sets both.
    const u32 param = (u32)Material.MaterialTypeParam;
    alpha = (param & 0x1000) != 0;
    alphaChannel = (param & 0x2000) != 0;
  } else {
    alpha = Material.MaterialType == 16;
    alphaChannel = Material.MaterialType == 13;
  }
  setRenderStates2DMode(alpha, Material.getTexture(0) != 0, alphaChannel, 0, 0);
  drawPrimitives(vertices, vertexCount, indexList, primitiveCount, vType, pType, iType);
}

// Draws a mesh buffer as a 2D sprite, or as a 3D mesh without depth testing when g_SpriteAs3D is
// set. The 3D way does not use position, colour, useAlpha or transform.
void CD3D9Driver::draw2DMeshBuffer(const ITexture* texture, const scene::IMeshBuffer* mb,
                                   const core::vector2df& position, u32, const SColorf& colour, bool useAlpha,
                                   const core::matrix4& transform) {
  if (!mb) return;
  setActiveTexture(0, texture);
  if (qd2video::VideoEx().g_SpriteAs3D) {
    SMaterial m;
    m.TextureLayer[0].Texture = const_cast<ITexture*>(texture);
    m.ZBuffer = ECFN_NEVER;
    // Readers of the published world matrix see an identity for this sprite. The next setTransform
    // for ETS_WORLD points it back to the driver's own matrix.
    g_WorldMatrixPointer = kIdentity;
    // Replaces the driver's current material, which is not restored afterwards.
    setMaterial(m);
    drawMeshBuffer(mb);
    return;
  }
  setRenderStates2DMode(colour.a < 1.0f, texture != 0, texture ? useAlpha : false, &transform, &colour);
  const f32 offset[2] = {position.X, position.Y};
  if (Renderer2D) Renderer2D->setOffset(offset);
  // Needs one whole triangle and 16-bit indices; other buffers set the states but draw nothing.
  // Leftover indices are dropped, so 7 indices give 2 triangles.
  if (mb->getIndexCount() >= 3 && mb->getIndexType() == EIT_16BIT)
    drawPrimitives(mb->getVertices(), mb->getVertexCount(), mb->getIndices(), mb->getIndexCount() / 3,
                   mb->getVertexType(), scene::EPT_TRIANGLES, EIT_16BIT);
}

// The library's 2D quads (upper left, upper right, lower right, lower left)
// as two triangles wound counter-clockwise as seen: the 2D material culls
// back faces, which this driver takes to be the clockwise ones.
const u16 kQuadIndices2D[6] = {0, 2, 1, 0, 3, 2};

void CD3D9Driver::draw2DImage(const ITexture* texture, const core::rect<s32>& destRect,
                              const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect,
                              const SColor* const colors, bool useAlphaChannelOfTexture) {
  if (!texture) return;
  const core::dimension2du& ts = texture->getOriginalSize();
  // Source rectangles are in pixels of the original image, so they are divided by that size: pixel
  // 64 of 256 becomes 0.25.
  const f32 invW = 1.f / (f32)ts.Width, invH = 1.f / (f32)ts.Height;
  core::rect<s32> dest = destRect;
  if (clipRect) dest.clipAgainst(*clipRect);
  if (!dest.isValid()) return;
  const SColor white(255, 255, 255, 255);
  const SColor* c = colors ? colors : 0;
  // The caller's colours run upper left, lower left, lower right, upper right, while the vertices
  // run the other way round, so entries 1 and 3 change places. Without an array all corners are
  // white and the texture keeps its colours.
  const SColor c0 = c ? c[0] : white, c1 = c ? c[3] : white, c2 = c ? c[2] : white, c3 = c ? c[1] : white;
  const f32 u0 = sourceRect.UpperLeftCorner.X * invW, v0 = sourceRect.UpperLeftCorner.Y * invH;
  const f32 u1 = sourceRect.LowerRightCorner.X * invW, v1 = sourceRect.LowerRightCorner.Y * invH;
  const f32 x0 = (f32)dest.UpperLeftCorner.X, y0 = (f32)dest.UpperLeftCorner.Y;
  const f32 x1 = (f32)dest.LowerRightCorner.X, y1 = (f32)dest.LowerRightCorner.Y;
  S3DVertex v[4] = {S3DVertex(x0, y0, 0, 0, 0, 1, c0, u0, v0), S3DVertex(x1, y0, 0, 0, 0, 1, c1, u1, v0),
                    S3DVertex(x1, y1, 0, 0, 0, 1, c2, u1, v1), S3DVertex(x0, y1, 0, 0, 0, 1, c3, u0, v1)};
  const u16* indices = kQuadIndices2D;
  // One translucent corner is enough to need blending, as its alpha spreads over the quad.
  const bool alpha = c0.getAlpha() < 255 || c1.getAlpha() < 255 || c2.getAlpha() < 255 || c3.getAlpha() < 255;
  // Bound before the 2D setup, which inspects the current texture's format.
  setActiveTexture(0, texture);
  setRenderStates2DMode(alpha, true, useAlphaChannelOfTexture, 0, 0);
  drawPrimitives(v, 4, indices, 2, EVT_STANDARD, scene::EPT_TRIANGLES, EIT_16BIT);
}

void CD3D9Driver::draw2DRectangle(SColor color, const core::rect<s32>& pos, const core::rect<s32>* clip) {
  draw2DRectangle(pos, color, color, color, color, clip);
}

void CD3D9Driver::draw2DRectangle(const core::rect<s32>& pos, SColor colorLeftUp, SColor colorRightUp,
                                  SColor colorLeftDown, SColor colorRightDown, const core::rect<s32>* clip) {
  core::rect<s32> r = pos;
  if (clip) r.clipAgainst(*clip);
  if (!r.isValid()) return;
  const f32 x0 = (f32)r.UpperLeftCorner.X, y0 = (f32)r.UpperLeftCorner.Y;
  const f32 x1 = (f32)r.LowerRightCorner.X, y1 = (f32)r.LowerRightCorner.Y;
  // Corners follow the order kQuadIndices2D expects, so the lower right colour comes before the
  // lower left one, unlike in the parameter list.
  S3DVertex v[4] = {S3DVertex(x0, y0, 0, 0, 0, 1, colorLeftUp, 0, 0),
                    S3DVertex(x1, y0, 0, 0, 0, 1, colorRightUp, 0, 0),
                    S3DVertex(x1, y1, 0, 0, 0, 1, colorRightDown, 0, 0),
                    S3DVertex(x0, y1, 0, 0, 0, 1, colorLeftDown, 0, 0)};
  const u16* indices = kQuadIndices2D;
  // Unbinds the texture left by an earlier draw; the rectangle takes its colour from its vertices.
  setActiveTexture(0, 0);
  setRenderStates2DMode(colorLeftUp.getAlpha() < 255 || colorRightUp.getAlpha() < 255 ||
                            colorLeftDown.getAlpha() < 255 || colorRightDown.getAlpha() < 255,
                        false, false, 0, 0);
  drawPrimitives(v, 4, indices, 2, EVT_STANDARD, scene::EPT_TRIANGLES, EIT_16BIT);
}

// Lines and pixels keep the library's 3/8 pixel offset; a line's far end
// moves half a pixel outwards.
void CD3D9Driver::draw2DLine(const core::position2d<s32>& start, const core::position2d<s32>& end, SColor color) {
  // Equal ends give no direction in which to lengthen the line, so it is drawn as a point.
  // Negative coordinates become huge unsigned values, which drawPixel rejects: -1 turns into
  // 4294967295.
  if (start == end) {
    drawPixel((u32)start.X, (u32)start.Y, color);
    return;
  }
  f32 ends[4];
  qd2video::LibraryLineEnds(start.X, start.Y, end.X, end.Y, ends);
  S3DVertex v[2] = {S3DVertex(ends[0], ends[1], 0, 0, 0, 1, color, 0, 0),
                    S3DVertex(ends[2], ends[3], 0, 0, 0, 1, color, 0, 0)};
  const u16 indices[2] = {0, 1};
  setActiveTexture(0, 0);
  setRenderStates2DMode(color.getAlpha() < 255, false, false, 0, 0);
  drawPrimitives(v, 2, indices, 1, EVT_STANDARD, scene::EPT_LINES, EIT_16BIT);
}

// Issues its draw itself, because drawPrimitives would set the point size from the material's
// thickness. It therefore has to choose the vertex declaration on its own as well.
void CD3D9Driver::drawPixel(u32 x, u32 y, const SColor& color) {
  const core::dimension2du& size = getCurrentRenderTargetSize();
  if (x > size.Width || y > size.Height || !Device) return;
  setActiveTexture(0, 0);
  setRenderStates2DMode(color.getAlpha() < 255, false, false, 0, 0);
  setVertexType(EVT_STANDARD);
  S3DVertex v((f32)x + 0.375f, (f32)y + 0.375f, 0, 0, 0, 1, color, 0, 0);
  // One pixel: the point size of 3D points (a material's thickness) does
  // not apply.
  const f32 one = 1.0f;
  DWORD bits;
  std::memcpy(&bits, &one, 4);
  Device->SetRenderState(D3DRS_POINTSIZE, bits);
  const u16 index = 0;
  Device->DrawIndexedPrimitiveUP(D3DPT_POINTLIST, 0, 1, 1, &index, D3DFMT_INDEX16, &v, sizeof(S3DVertex));
}

// One list of quads, each source rectangle at its position, clipped
// against the clip rectangle with its source cut alike.
void CD3D9Driver::draw2DImageBatch(const ITexture* texture, const core::array<core::position2d<s32> >& positions,
                                   const core::array<core::rect<s32> >& sourceRects, const core::rect<s32>* clipRect,
                                   SColor color, bool useAlphaChannelOfTexture) {
  if (!texture) return;
  // Entries without a partner in the other array are ignored.
  const u32 drawCount = core::min_<u32>(positions.size(), sourceRects.size());
  const core::dimension2du& ts = texture->getOriginalSize();
  const f32 invW = 1.f / (f32)ts.Width, invH = 1.f / (f32)ts.Height;
  core::array<S3DVertex> vertices;
  core::array<u16> indices;
  // Stops while a quad's four vertices still fit a 16-bit index. The last possible quad starts at
  // 65532 and ends at 65535, which makes 16384 quads; further ones are not drawn. Skipped quads
  // use up no room.
  for (u32 i = 0; i < drawCount && vertices.size() + 4 <= 65536; ++i) {
    core::rect<s32> src = sourceRects[i];
    if (!src.isValid()) continue;
    core::rect<s32> dest(positions[i], src.getSize());
    if (clipRect) {
      core::rect<s32> clipped = dest;
      clipped.clipAgainst(*clipRect);
      if (!clipped.isValid()) continue;
      // Source and destination have the same size, so a cut in screen pixels is the same cut in
      // texture pixels. A 32 wide image at x 10, clipped at x 20, loses 10 columns: the source
      // 0..32 becomes 10..32.
      src.UpperLeftCorner += clipped.UpperLeftCorner - dest.UpperLeftCorner;
      src.LowerRightCorner -= dest.LowerRightCorner - clipped.LowerRightCorner;
      dest = clipped;
    }
    const f32 u0 = src.UpperLeftCorner.X * invW, v0 = src.UpperLeftCorner.Y * invH;
    const f32 u1 = src.LowerRightCorner.X * invW, v1 = src.LowerRightCorner.Y * invH;
    const f32 x0 = (f32)dest.UpperLeftCorner.X, y0 = (f32)dest.UpperLeftCorner.Y;
    const f32 x1 = (f32)dest.LowerRightCorner.X, y1 = (f32)dest.LowerRightCorner.Y;
    const u16 base = (u16)vertices.size();
    vertices.push_back(S3DVertex(x0, y0, 0, 0, 0, 1, color, u0, v0));
    vertices.push_back(S3DVertex(x1, y0, 0, 0, 0, 1, color, u1, v0));
    vertices.push_back(S3DVertex(x1, y1, 0, 0, 0, 1, color, u1, v1));
    vertices.push_back(S3DVertex(x0, y1, 0, 0, 0, 1, color, u0, v1));
    // Shifts the shared pattern to this quad's vertices: with base 4 it becomes 4, 6, 5, 4, 7, 6.
    for (u16 k : kQuadIndices2D) indices.push_back((u16)(base + k));
  }
  // When everything was clipped away, the bound texture and render mode stay untouched.
  if (indices.empty()) return;
  setActiveTexture(0, texture);
  setRenderStates2DMode(color.getAlpha() < 255, true, useAlphaChannelOfTexture, 0, 0);
  drawPrimitives(vertices.const_pointer(), vertices.size(), indices.const_pointer(), indices.size() / 3,
                 EVT_STANDARD, scene::EPT_TRIANGLES, EIT_16BIT);
}

// Uses the current material and transforms. The vertex type is set before the render states so
// that the material renderer's OnRender is told EVT_STANDARD and not the type of an earlier draw.
void CD3D9Driver::draw3DLine(const core::vector3df& start, const core::vector3df& end, SColor color) {
  setVertexType(EVT_STANDARD);
  setRenderStates3DMode();
  S3DVertex v[2] = {S3DVertex(start, core::vector3df(0, 0, 1), color, core::vector2df(0, 0)),
                    S3DVertex(end, core::vector3df(0, 0, 1), color, core::vector2df(0, 0))};
  const u16 indices[2] = {0, 1};
  drawPrimitives(v, 2, indices, 1, EVT_STANDARD, scene::EPT_LINES, EIT_16BIT);
}

// ---- Material renderers ----

#define QD_UNSET_NOTHING(NAME) \
  void NAME::OnUnsetMaterial() {}
// For renderers that switch blending on: turning it off on leaving keeps it from reaching a
// following material that does not set blending itself, such as SOLID_2_LAYER or LIGHTMAP.
#define QD_UNSET_NOBLEND(NAME) \
  void NAME::OnUnsetMaterial() { noBlend(); }
// The answer is fixed per renderer and does not follow the blending chosen for a particular
// material: SOLID can blend and still reports false.
#define QD_TRANSPARENT(NAME, VALUE) \
  bool NAME::isTransparent() const { return VALUE; }

// Blends by source alpha when the diffuse colour or the texture brings alpha along, and otherwise
// turns blending off explicitly, so it does not depend on what the previous material left.
void CD3D9MaterialRenderer_SOLID::OnSetMaterial(const SMaterial& m, const SMaterial& last, bool reset,
                                                IMaterialRendererServices*) {
  bind();
  const ITexture* t = m.TextureLayer[0].Texture;
  if (m.DiffuseColor.getAlpha() < 255 || hasAlpha(t)) {
    blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  } else {
    noBlend();
    offFrom(1);
  }
  apply(m);
  stage(0, m);
  basic(m, last, reset);
}
QD_UNSET_NOTHING(CD3D9MaterialRenderer_SOLID)
QD_TRANSPARENT(CD3D9MaterialRenderer_SOLID, false)

void CD3D9MaterialRenderer_SOLID_2_LAYER::OnSetMaterial(const SMaterial& m, const SMaterial& last, bool reset,
                                                        IMaterialRendererServices*) {
  // Asks for neither bind() nor apply() nor a blend mode, unlike LIGHTMAP below, so whatever those
  // set for the previous material stays in force.
  offFrom(2);
  clear(1);
  stage(0, m);
  basic(m, last, reset);
}
QD_UNSET_NOTHING(CD3D9MaterialRenderer_SOLID_2_LAYER)
QD_TRANSPARENT(CD3D9MaterialRenderer_SOLID_2_LAYER, false)

void CD3D9MaterialRenderer_LIGHTMAP::OnSetMaterial(const SMaterial& m, const SMaterial& last, bool reset,
                                                   IMaterialRendererServices*) {
  bind();
  apply(m);
  offFrom(2);
  clear(1);
  stage(0, m);
  basic(m, last, reset);
}
QD_UNSET_NOTHING(CD3D9MaterialRenderer_LIGHTMAP)
QD_TRANSPARENT(CD3D9MaterialRenderer_LIGHTMAP, false)

void CD3D9MaterialRenderer_DETAIL_MAP::OnSetMaterial(const SMaterial& m, const SMaterial& last, bool reset,
                                                     IMaterialRendererServices*) {
  bind();
  apply(m);
  offFrom(2);
  clear(1);
  stage(0, m);
  basic(m, last, reset);
}
QD_UNSET_NOTHING(CD3D9MaterialRenderer_DETAIL_MAP)
QD_TRANSPARENT(CD3D9MaterialRenderer_DETAIL_MAP, false)

void CD3D9MaterialRenderer_SPHERE_MAP::OnSetMaterial(const SMaterial& m, const SMaterial& last, bool reset,
                                                     IMaterialRendererServices*) {
  bind();
  apply(m);
  offFrom(1);
  stage(0, m);
  basic(m, last, reset);
}
QD_UNSET_NOTHING(CD3D9MaterialRenderer_SPHERE_MAP)
QD_TRANSPARENT(CD3D9MaterialRenderer_SPHERE_MAP, false)

void CD3D9MaterialRenderer_REFLECTION_2_LAYER::OnSetMaterial(const SMaterial& m, const SMaterial& last, bool reset,
                                                             IMaterialRendererServices*) {
  bind();
  apply(m);
  offFrom(2);
  // The reverse of the other two-layer materials: stage 0 is cleared and stage 1 is the one set
  // up.
  clear(0);
  stage(1, m);
  basic(m, last, reset);
}
QD_UNSET_NOTHING(CD3D9MaterialRenderer_REFLECTION_2_LAYER)
QD_TRANSPARENT(CD3D9MaterialRenderer_REFLECTION_2_LAYER, false)

void CD3D9MaterialRenderer_TRANSPARENT_ADD_COLOR::OnSetMaterial(const SMaterial& m, const SMaterial& last,
                                                                bool reset, IMaterialRendererServices*) {
  // Gives source + destination * (1 - source), which brightens without passing full intensity: 0.5
  // over 0.5 gives 0.75, and black leaves the destination unchanged.
  blend(D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR);
  bind();
  apply(m);
  offFrom(1);
  stage(0, m);
  basic(m, last, reset);
}
QD_UNSET_NOTHING(CD3D9MaterialRenderer_TRANSPARENT_ADD_COLOR)
QD_TRANSPARENT(CD3D9MaterialRenderer_TRANSPARENT_ADD_COLOR, true)

void CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL::OnSetMaterial(const SMaterial& m, const SMaterial& last,
                                                                    bool reset, IMaterialRendererServices*) {
  bind();
  // Ordinary alpha mixing, and unconditional: unlike SOLID, it does not look at the texture's
  // format or the diffuse alpha.
  blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  apply(m);
  offFrom(1);
  stage(0, m);
  basic(m, last, reset);
}
QD_UNSET_NOBLEND(CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL)
QD_TRANSPARENT(CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL, true)

void CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_ADD::OnSetMaterial(const SMaterial& m, const SMaterial& last,
                                                                        bool reset, IMaterialRendererServices*) {
  offFrom(1);
  stage(0, m);
  basic(m, last, reset);
  bind();
  // Adds the source, scaled by its alpha, to the full destination, so the result can only get
  // brighter and the drawing order of such surfaces matters little.
  blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
  apply(m);
  offFrom(1);
  stage(0, m);
}
QD_UNSET_NOBLEND(CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_ADD)
QD_TRANSPARENT(CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_ADD, true)

void CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF::OnSetMaterial(const SMaterial& m, const SMaterial& last,
                                                                        bool reset, IMaterialRendererServices*) {
  // Requests no blending, which fits its isTransparent of false.
  offFrom(1);
  stage(0, m);
  basic(m, last, reset);
}
QD_UNSET_NOTHING(CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF)
QD_TRANSPARENT(CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF, false)

void CD3D9MaterialRenderer_TRANSPARENT_VERTEX_ALPHA::OnSetMaterial(const SMaterial& m, const SMaterial& last,
                                                                   bool reset, IMaterialRendererServices*) {
  // The source colour is added unscaled, so it should already be multiplied by its alpha. Colour
  // 0.3 with alpha 0.25 over 0.8 gives 0.3 + 0.8 * 0.75 = 0.9.
  blend(D3DBLEND_ONE, D3DBLEND_INVSRCALPHA);
  bind();
  apply(m);
  offFrom(1);
  stage(0, m);
  basic(m, last, reset);
}
QD_UNSET_NOBLEND(CD3D9MaterialRenderer_TRANSPARENT_VERTEX_ALPHA)
QD_TRANSPARENT(CD3D9MaterialRenderer_TRANSPARENT_VERTEX_ALPHA, true)

void CD3D9MaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER::OnSetMaterial(const SMaterial& m, const SMaterial& last,
                                                                         bool reset, IMaterialRendererServices*) {
  offFrom(2);
  clear(1);
  stage(0, m);
  basic(m, last, reset);
  // Here source alpha says how much of the destination remains: alpha 1 adds the source to all of
  // it, and alpha 0 replaces it. The factors are set last, after basic().
  blend(D3DBLEND_ONE, D3DBLEND_SRCALPHA);
}
QD_UNSET_NOBLEND(CD3D9MaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER)
QD_TRANSPARENT(CD3D9MaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER, true)

void CD3D9MaterialRenderer_ONETEXTURE_BLEND::OnSetMaterial(const SMaterial& m, const SMaterial& last, bool reset,
                                                           IMaterialRendererServices*) {
  bind();
  offFrom(1);
  const ITexture* t = m.TextureLayer[0].Texture;
  // The texture's format decides the blending. Without alpha it is switched off, though
  // isTransparent still answers true for this material.
  if (hasAlpha(t)) {
    blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  } else {
    noBlend();
  }
  stage(0, m);
  basic(m, last, reset);
  apply(m);
}
QD_UNSET_NOBLEND(CD3D9MaterialRenderer_ONETEXTURE_BLEND)
QD_TRANSPARENT(CD3D9MaterialRenderer_ONETEXTURE_BLEND, true)

#undef QD_UNSET_NOTHING
#undef QD_UNSET_NOBLEND
#undef QD_TRANSPARENT

}  // namespace video
}  // namespace irr
