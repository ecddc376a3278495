// Stencil shadows of CD3D9Driver: shadow volumes counted into the stencil
// buffer (z-pass or z-fail) and the screen-wide fill of the shadowed
// pixels.  Both draw without the shader objects: positions only for the
// volumes, coloured vertices for the fill.
#include "CD3D9Driver.h"
#include "IMaterialRenderer.h"
#include "S3DVertex.h"

namespace irr {
namespace video {

namespace {

// The render modes of the shadow passes (besides 0 none, 1 2D, 2 3D).
const u32 kStencilFill = 3, kShadowVolumeZFail = 4, kShadowVolumeZPass = 5;

}  // namespace

void CD3D9Driver::setRenderStatesStencilShadowMode(bool zfail) {
  if ((CurrentRenderMode != kShadowVolumeZFail && CurrentRenderMode != kShadowVolumeZPass) ||
      Transformation3DChanged) {
    // The 3D material's renderer lets go first; the next 3D draw sets all
    // of its states again.
    if (CurrentRenderMode == 2) {
      if (IMaterialRenderer* last = rendererFor(Material.MaterialType)) last->OnUnsetMaterial();
      ResetRenderStates = true;
    }
    setDeviceMatrices3D();
    Transformation3DChanged = false;
    setActiveTexture(0, 0);
    Device->SetVertexShader(0);
    Device->SetPixelShader(0);
    Device->SetFVF(D3DFVF_XYZ);
    LastVertexType = -1;
    Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Device->SetRenderState(D3DRS_LIGHTING, FALSE);
    Device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    // The shader objects apply their whole mode again when bound next.
    forgetShaderModes();
  }
  const u32 mode = zfail ? kShadowVolumeZFail : kShadowVolumeZPass;
  if (CurrentRenderMode == mode) return;
  // Only the stencil buffer is written: the colour blends to itself and
  // depth is tested, not written.
  Device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  if (zfail) {
    Device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  } else {
    Device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  }
  Device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  Device->SetRenderState(D3DRS_STENCILREF, 0x1);
  Device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
  Device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
  Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  Device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  Device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  Device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  Device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  CurrentRenderMode = mode;
}

void CD3D9Driver::setRenderStatesStencilFillMode(bool alpha) {
  if (CurrentRenderMode != kStencilFill || Transformation3DChanged) {
    // The fill is given in clip space.
    D3DMATRIX identity = {};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.f;
    Device->SetTransform(D3DTS_VIEW, &identity);
    Device->SetTransform(D3DTS_WORLD, &identity);
    Device->SetTransform(D3DTS_PROJECTION, &identity);
    Device->SetVertexShader(0);
    Device->SetPixelShader(0);
    Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    Device->SetRenderState(D3DRS_LIGHTING, FALSE);
    Device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // Pixels that at least one volume left counted.
    Device->SetRenderState(D3DRS_STENCILREF, 0x1);
    Device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);
    Device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    Device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    Device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    Device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
    Device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The next 3D draw gives the device its matrices again.
    Transformation3DChanged = true;
    forgetShaderModes();
  }
  if (alpha) {
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  } else {
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  }
  CurrentRenderMode = kStencilFill;
}

void CD3D9Driver::drawStencilShadowVolume(const core::array<core::vector3df>& triangles, bool zfail,
                                          u32 debugDataVisible) {
  if (!Params.Stencilbuffer || !Device) return;
  (void)debugDataVisible;
  setRenderStatesStencilShadowMode(zfail);
  const u32 count = triangles.size() / 3;
  if (!count) return;
  const void* points = triangles.const_pointer();
  const UINT stride = sizeof(core::vector3df);
  // Front faces count one way, back faces the other: z-pass counts where
  // the depth test passes, z-fail where it fails (the volume's far side
  // behind the scene).
  Device->SetRenderState(D3DRS_CULLMODE, zfail ? D3DCULL_CW : D3DCULL_CCW);
  Device->SetRenderState(zfail ? D3DRS_STENCILZFAIL : D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
  Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count, points, stride);
  Device->SetRenderState(D3DRS_CULLMODE, zfail ? D3DCULL_CCW : D3DCULL_CW);
  Device->SetRenderState(zfail ? D3DRS_STENCILZFAIL : D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
  Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count, points, stride);
}

void CD3D9Driver::drawStencilShadow(bool clearStencilBuffer, SColor leftUpEdge, SColor rightUpEdge,
                                    SColor leftDownEdge, SColor rightDownEdge) {
  if (!Params.Stencilbuffer || !Device) return;
  const S3DVertex vertices[4] = {S3DVertex(-1.f, 1.f, 0.9f, 0, 0, 1, leftUpEdge, 0, 0),
                                 S3DVertex(1.f, 1.f, 0.9f, 0, 0, 1, rightUpEdge, 0, 0),
                                 S3DVertex(-1.f, -1.f, 0.9f, 0, 0, 1, leftDownEdge, 0, 0),
                                 S3DVertex(1.f, -1.f, 0.9f, 0, 0, 1, rightDownEdge, 0, 0)};
  const u16 indices[6] = {0, 1, 2, 1, 3, 2};
  setRenderStatesStencilFillMode(leftUpEdge.getAlpha() < 255 || rightUpEdge.getAlpha() < 255 ||
                                 leftDownEdge.getAlpha() < 255 || rightDownEdge.getAlpha() < 255);
  setActiveTexture(0, 0);
  setVertexType(EVT_STANDARD);
  Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, vertices, sizeof(S3DVertex));
  if (clearStencilBuffer) Device->Clear(0, 0, D3DCLEAR_STENCIL, 0, 1.f, 0);
}

}  // namespace video
}  // namespace irr
