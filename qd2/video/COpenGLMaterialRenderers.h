// The OpenGL driver's material renderers: each sets the blend and texture
// states of its material type around the fixed-pipeline shader, which every
// one of them binds (or leaves bound) and forwards its draws to.
// Created by COpenGLDriver::createMaterialRenderers after that shader.
#pragma once

#include "COpenGLDriver.h"
#include "COpenGLShaders.h"

namespace irr {
namespace video {

// Base of the renderers below. It holds the driver and the one shader they share, and gives their
// OnSetMaterial bodies short helpers to build from. A subclass supplies only its order of steps
// and whether it counts as transparent.
class COpenGLMaterialRenderer : public IMaterialRenderer {
 public:
  // Both pointers are kept as given, without a grab, so the driver and the shader must outlive the
  // renderer.
  COpenGLMaterialRenderer(COpenGLDriver* driver, COpenGLFixedPipelineShader* shader, bool transparent)
      : Driver(driver), Shader(shader), Transparent(transparent) {}

  // The shared shader uploads the world matrix or skin palette and the texture slots here, once
  // per draw, after OnSetMaterial has chosen the states.
  virtual bool OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype) {
    return Shader->OnRender(service, vtxtype);
  }
  // Blending is switched off on leaving only for types built as transparent; the others leave it
  // as their OnSetMaterial set it.
  virtual void OnUnsetMaterial() {
    if (Transparent) glDisable(GL_BLEND);
  }
  virtual bool isTransparent() const { return Transparent; }
  virtual s32 getRenderCapability() const { return 0; }

 protected:
  // Must come before finish(), whose uniform writes go to whichever program is current.
  void bind() { Shader->bindProgram(); }
  void finish(const SMaterial& m) { Shader->applyMaterial(m); }
  // Sets the equation along with the factors, so that one left by an earlier draw cannot change
  // how the two are combined.
  static void blend(GLenum src, GLenum dst) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(src, dst);
  }
  // Takes the texture of layer 0 whatever the unit: REFLECTION_2_LAYER calls it with unit 1 and
  // still gets layer 0.
  void texture(u32 unit, const SMaterial& m) { Driver->setActiveTexture(unit, m.getTexture(0)); }
  void units(u32 from) { Driver->disableTextureUnitsFrom(from); }
  void basic(const SMaterial& m, const SMaterial& last, bool reset) {
    Driver->setBasicRenderStates(m, last, reset);
  }

  COpenGLDriver* Driver;
  COpenGLFixedPipelineShader* Shader;
  bool Transparent;
};

// A texture that has an alpha channel.
inline bool TextureHasAlpha(const SMaterial& m) { return m.getTexture(0) && m.getTexture(0)->hasAlpha(); }

// The body is a macro argument, and braces do not protect commas there: a comma outside
// parentheses, as in "int a, b;", would split it in two. Bodies see m, last and reset; the
// services parameter has no name and cannot be used.
#define QD2_GL_RENDERER(Name, transparent, body)                                                   \
  class Name : public COpenGLMaterialRenderer {                                                      \
   public:                                                                                           \
    Name(COpenGLDriver* d, COpenGLFixedPipelineShader* s) : COpenGLMaterialRenderer(d, s, transparent) {} \
    virtual void OnSetMaterial(const SMaterial& m, const SMaterial& last, bool reset,                \
                               IMaterialRendererServices*) body                                      \
  };

// Reports itself as not transparent yet blends when the material asks for it: a diffuse alpha of
// 254, or a texture with an alpha channel, turns blending on, while alpha 255 with an opaque
// texture or none turns it off.
QD2_GL_RENDERER(COpenGLMaterialRenderer_SOLID, false, {
  bind();
  if (m.DiffuseColor.getAlpha() < 255 || TextureHasAlpha(m)) {
    blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
    units(1);
  }
  finish(m);
  texture(0, m);
  basic(m, last, reset);
})
QD2_GL_RENDERER(COpenGLMaterialRenderer_SOLID_2_LAYER, false, {
  units(2);
  Driver->setActiveTexture(1, 0);
  texture(0, m);
  basic(m, last, reset);
})
QD2_GL_RENDERER(COpenGLMaterialRenderer_LIGHTMAP, false, {
  bind();
  finish(m);
  units(2);
  Driver->setActiveTexture(1, 0);
  texture(0, m);
  basic(m, last, reset);
})
QD2_GL_RENDERER(COpenGLMaterialRenderer_SPHERE_MAP, false, {
  bind();
  finish(m);
  units(1);
  texture(0, m);
  basic(m, last, reset);
})
QD2_GL_RENDERER(COpenGLMaterialRenderer_REFLECTION_2_LAYER, false, {
  bind();
  finish(m);
  units(2);
  Driver->setActiveTexture(0, 0);
  texture(1, m);
  basic(m, last, reset);
})
QD2_GL_RENDERER(COpenGLMaterialRenderer_TRANSPARENT_ADD_COLOR, true, {
  blend(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
  bind();
  finish(m);
  units(1);
  texture(0, m);
  basic(m, last, reset);
})
QD2_GL_RENDERER(COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL, true, {
  bind();
  blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  finish(m);
  units(1);
  texture(0, m);
  basic(m, last, reset);
})
QD2_GL_RENDERER(COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_ADD, true, {
  units(1);
  texture(0, m);
  basic(m, last, reset);
  bind();
  blend(GL_SRC_ALPHA, GL_ONE);
  finish(m);
  units(1);
  texture(0, m);
})
QD2_GL_RENDERER(COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF, false, {
  units(1);
  texture(0, m);
  basic(m, last, reset);
})
QD2_GL_RENDERER(COpenGLMaterialRenderer_TRANSPARENT_VERTEX_ALPHA, true, {
  blend(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  bind();
  finish(m);
  units(1);
  texture(0, m);
  basic(m, last, reset);
})
QD2_GL_RENDERER(COpenGLMaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER, true, {
  units(2);
  Driver->setActiveTexture(1, 0);
  texture(0, m);
  basic(m, last, reset);
  blend(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
})
QD2_GL_RENDERER(COpenGLMaterialRenderer_ONETEXTURE_BLEND, true, {
  bind();
  units(1);
  if (TextureHasAlpha(m))
    blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  else
    glDisable(GL_BLEND);
  texture(0, m);
  basic(m, last, reset);
  finish(m);
})

#undef QD2_GL_RENDERER

// DETAIL_MAP sets its states as LIGHTMAP does.
typedef COpenGLMaterialRenderer_LIGHTMAP COpenGLMaterialRenderer_DETAIL_MAP;

}  // namespace video
}  // namespace irr
