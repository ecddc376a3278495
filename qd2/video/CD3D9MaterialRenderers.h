// The Direct3D 9 material renderers: one per material type (the lightmap
// renderer serves types 2 to 8).  Shading is the fixed-pipeline shader's; a
// renderer binds it, chooses blending, sets stage textures and asks the
// driver for the basic render states.  Made by CD3D9Driver at start-up.
#pragma once

#include "CD3D9Driver.h"
#include "CD3D9Shaders.h"
#include "CD3D9Texture.h"
#include "IMaterialRenderer.h"
#include "os.h"

namespace irr {
namespace video {

class CD3D9MaterialRenderer : public IMaterialRenderer {
 public:
  CD3D9MaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver)
      : Device(device), Driver(driver), Shader(driver->getFixedPipelineShader()) {}

  virtual bool OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype) {
    return Shader ? Shader->OnRender(service, vtxtype) : true;
  }
  // The typed variable setter of the family: no variables here.
  virtual bool setVariable(bool, const c8*, const f32*, s32) {
    os::Printer::log("Invalid material to set variable in.", ELL_INFORMATION);
    return false;
  }

 protected:
  void bind() {
    if (Shader) Shader->bindShaders();
  }
  void apply(const SMaterial& m) {
    if (Shader) Shader->applyMaterial(m);
  }
  void stage(u32 n, const SMaterial& m) { Driver->setActiveTexture(n, m.TextureLayer[0].Texture); }
  void clear(u32 n) { Driver->setActiveTexture(n, 0); }
  void offFrom(u32 n) {
    for (u32 i = n; i < Driver->getMaxTextureUnits(); ++i) Driver->setActiveTexture(i, 0);
  }
  void basic(const SMaterial& m, const SMaterial& last, bool reset) { Driver->setBasicRenderStates(m, last, reset); }
  void blend(D3DBLEND source, D3DBLEND dest) {
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    Device->SetRenderState(D3DRS_SRCBLEND, source);
    Device->SetRenderState(D3DRS_DESTBLEND, dest);
  }
  void noBlend() { Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE); }
  static bool hasAlpha(const ITexture* t) {
    return t && t->getDriverType() == EDT_DIRECT3D9 && static_cast<const CD3D9Texture*>(t)->hasAlphaChannel();
  }

  IDirect3DDevice9* Device;
  CD3D9Driver* Driver;
  CD3D9FixedPipelineShader* Shader;
};

#define QD_D3D9_RENDERER(NAME)                                                      \
  class NAME : public CD3D9MaterialRenderer {                                       \
   public:                                                                          \
    NAME(IDirect3DDevice9* d, CD3D9Driver* v) : CD3D9MaterialRenderer(d, v) {}     \
    virtual void OnSetMaterial(const SMaterial& m, const SMaterial& last, bool reset, \
                               IMaterialRendererServices* services);                \
    virtual void OnUnsetMaterial();                                                 \
    virtual bool isTransparent() const;                                             \
  };

QD_D3D9_RENDERER(CD3D9MaterialRenderer_SOLID)
QD_D3D9_RENDERER(CD3D9MaterialRenderer_SOLID_2_LAYER)
QD_D3D9_RENDERER(CD3D9MaterialRenderer_LIGHTMAP)
QD_D3D9_RENDERER(CD3D9MaterialRenderer_DETAIL_MAP)
QD_D3D9_RENDERER(CD3D9MaterialRenderer_SPHERE_MAP)
QD_D3D9_RENDERER(CD3D9MaterialRenderer_REFLECTION_2_LAYER)
QD_D3D9_RENDERER(CD3D9MaterialRenderer_TRANSPARENT_ADD_COLOR)
QD_D3D9_RENDERER(CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL)
QD_D3D9_RENDERER(CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_ADD)
QD_D3D9_RENDERER(CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF)
QD_D3D9_RENDERER(CD3D9MaterialRenderer_TRANSPARENT_VERTEX_ALPHA)
QD_D3D9_RENDERER(CD3D9MaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER)
QD_D3D9_RENDERER(CD3D9MaterialRenderer_ONETEXTURE_BLEND)
#undef QD_D3D9_RENDERER

// The normal-map and parallax-map renderers: assembly shaders of their own
// over a base renderer (solid, add-colour or vertex-alpha).  The vertex
// shader moves the light into tangent space from constant registers the
// renderer fills each draw; the pixel shader lights the base texture with
// the normal map.  Without D3DX they draw as their base renderer.
class CD3D9NormalMapRenderer : public CD3D9ShaderMaterialRenderer {
 public:
  CD3D9NormalMapRenderer(IDirect3DDevice9* device, CD3D9Driver* driver, s32& outMaterialType,
                         IMaterialRenderer* baseMaterial, bool parallax);
  virtual bool OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype);
  virtual void OnSetMaterial(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllRenderstates,
                             IMaterialRendererServices* services);

 private:
  bool Parallax;
  f32 Scale;
};

}  // namespace video
}  // namespace irr
