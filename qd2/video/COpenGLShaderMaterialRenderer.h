// Materials of assembly programs (ARB vertex and fragment programs), as the
// engine library builds them for `addShaderMaterial`: a new material type
// whose draws run the given programs after the base material's states.
// The programs read the driver's generic attributes (vertex.attrib[0] is
// the position, [1] the normal, [2] the colour, [3] the first texture
// coordinates) and the matrices OpenGL keeps (state.matrix.mvp); constants
// are the programs' local parameters, written through the driver's
// register-based setters from the constant callback.
// Main thread only, with the driver's context current.
#pragma once

#include "IMaterialRenderer.h"
#include "IShaderConstantSetCallBack.h"
#include "irrArray.h"

namespace irr {
namespace video {

class COpenGLDriver;

class COpenGLShaderMaterialRenderer : public IMaterialRenderer {
 public:
  // Compiles the programs (either may be null) and, when each given one
  // compiles, registers the renderer as a new material type
  // (`outMaterialType`, else -1).  A fragment program holding
  // "#_IRR_FOG_MODE_" gets its three fog variants too.
  COpenGLShaderMaterialRenderer(COpenGLDriver* driver, s32& outMaterialType, const c8* vertexProgram,
                                const c8* pixelProgram, IShaderConstantSetCallBack* callback,
                                IMaterialRenderer* baseMaterial, s32 userData);
  virtual ~COpenGLShaderMaterialRenderer();

  virtual void OnSetMaterial(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllRenderstates,
                             IMaterialRendererServices* services);
  virtual bool OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype);
  virtual void OnUnsetMaterial();
  virtual bool isTransparent() const;

  u32 getVertexProgram() const { return VertexProgram; }
  u32 getPixelProgram(u32 fogVariant = 0) const { return PixelPrograms[fogVariant]; }

 private:
  bool createVertexProgram(const c8* text);
  bool createPixelProgram(const c8* text);
  // Logs the program's error and answers true when the last load failed.
  bool failed(const c8* kind);

  COpenGLDriver* Driver;
  IShaderConstantSetCallBack* CallBack;
  IMaterialRenderer* BaseMaterial;
  u32 VertexProgram;
  u32 PixelPrograms[4];  // plain, then linear, exponential and squared exponential fog
  s32 UserData;
};

}  // namespace video
}  // namespace irr
