// The OpenGL ES 2 back end's shader classes.  They are the OpenGL classes
// with ES programs and the ES uniform contract:
// - driver-owned programs come from a shader binary ("shaders/<name>.sbin",
//   handed to glShaderBinary as a vertex shader, each format the
//   implementation reports tried in turn until one leaves no GL error);
//   where the implementation reports no binary formats, one line is logged
//   and the GLSL ES 1.00 sources "shaders/<name>.vsh" and ".fsh" are
//   compiled instead;
// - the fixed pipeline takes the world matrix as three vec4, "uSkinMesh",
//   the lighting flag and the pass switches as floats and "uVertexColor" as
//   one float (1.0: vertex colour off); the alpha test goes to its
//   "dmp_FragOperation" uniforms;
// - the 2D renderer has 8 class names and expresses the sprite modes through
//   the "dmp_TexEnv" combiner fields (see its fragment program).
// ES calls of these classes go through the looked-up entry points
// (GLES2EntryPoints.h).  Main thread only, with the ES context current.
#pragma once

#include "COpenGLShaders.h"

namespace irr {
namespace video {

class COGLES2Driver;

// Loads a driver-owned program; see above.  `errorName` words the error
// lines ("fixed pipeline").
class COGLES2ShaderLoader {
 public:
  static bool load(COpenGLSLMaterialRenderer* shader, io::IFileSystem* fs, const char* baseName,
                   const char* errorName);
  // Compiles the texts through the entry points when they exist.
  static bool compile(COpenGLSLMaterialRenderer* shader, s32& outMaterialType, const c8* vertexText,
                      const c8* fragmentText);
};

// A high-level material of the ES driver: registers itself with the driver
// as a new material type when both stages compile and the program links.
class COGLES2SLMaterialRenderer : public COpenGLSLMaterialRenderer {
 public:
  COGLES2SLMaterialRenderer(COGLES2Driver* driver, s32& outMaterialType, const c8* vertexText,
                            const c8* fragmentText, IShaderConstantSetCallBack* callback = 0,
                            IMaterialRenderer* baseMaterial = 0, s32 userData = 0);
};

class COGLES2FixedPipelineShader : public COpenGLFixedPipelineShader {
 public:
  COGLES2FixedPipelineShader(COGLES2Driver* driver, io::IFileSystem* fs, s32& outMaterialType);

  virtual void beginPass3D();
  virtual void applyMaterial(const SMaterial& material);
  virtual bool OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype);

  // The alpha test: enable (when `enable`), function and reference, written
  // to the looked-up "dmp_FragOperation" fields while this program is current.
  void setAlphaFunc(bool enable, u32 function, f32 reference);
  // The fragment-operation w scale ("dmp_FragOperation.wScale").
  void setWScale(f32 scale);
};

class COGLES2Renderer2d : public COpenGLRenderer2D {
 public:
  COGLES2Renderer2d(COGLES2Driver* driver, io::IFileSystem* fs);

  // The sprite modes as combiner fields; see the fragment program.
  virtual void setTextureState(bool useTexture, bool useTextureColor, bool alphaChannel);

 private:
  s32 RenderTextureLocation;
  // The combiner values last written, per field of the "dmp_" block.
  f32 Written[39][4] = {};
  bool WrittenOnce[39] = {};
};

}  // namespace video
}  // namespace irr
