// The OpenGL back end's GLSL shader classes: the material-renderer base with
// a fixed table of declared uniforms, the fixed-pipeline shader that every 3D
// draw uses, and the 2D renderer.  The driver creates the two shader objects
// at start-up; the material renderers forward to the fixed-pipeline shader.
// Main thread only, with the driver's context current.
#pragma once

#include "EPrimitiveTypes.h"
#include "FixedPipelineContract.h"
#include "IFileSystem.h"
#include "IMaterialRenderer.h"
#include "IMaterialRendererServices.h"
#include "IShaderConstantSetCallBack.h"
#include "irrArray.h"
#include "irrString.h"

namespace irr {
namespace video {

class COpenGLDriver;

// One entry of a uniform table: name, declared GL type (GL_INVALID_ENUM
// until resolved) and location (-1 until resolved).
struct ShaderUniform {
  core::stringc Name;
  s32 Type = 0x0500;
  s32 Location = -1;
};

class COpenGLSLMaterialRenderer : public IMaterialRenderer, public IMaterialRendererServices {
 public:
  enum { kMaxUniforms = 256 };

  // High-level material: compiles the texts given (any may be null; the
  // geometry stage only where the driver offers geometry shaders, with the
  // primitive types and vertex count as program parameters).  The material
  // type stays -1: the renderer does not register itself.
  COpenGLSLMaterialRenderer(COpenGLDriver* driver, s32& outMaterialType, const c8* vertexText,
                            const c8* fragmentText, IShaderConstantSetCallBack* callback = 0,
                            IMaterialRenderer* baseMaterial = 0, s32 userData = 0,
                            const c8* geometryText = 0,
                            scene::E_PRIMITIVE_TYPE inType = scene::EPT_TRIANGLES,
                            scene::E_PRIMITIVE_TYPE outType = scene::EPT_TRIANGLE_STRIP,
                            u32 verticesOut = 0);
  virtual ~COpenGLSLMaterialRenderer();

  virtual void OnSetMaterial(const SMaterial& material, const SMaterial& lastMaterial,
                             bool resetAllRenderstates, IMaterialRendererServices* services);
  virtual bool OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype);
  virtual void OnUnsetMaterial() {}
  virtual bool isTransparent() const;

  virtual void setBasicRenderStates(const SMaterial& material, const SMaterial& lastMaterial,
                                    bool resetAllRenderstates);
  virtual bool setVertexShaderConstant(const c8* name, const f32* floats, int count);
  virtual bool setVertexShaderConstant(const c8* name, const bool* bools, int count);
  virtual bool setVertexShaderConstant(const c8* name, const s32* ints, int count);
  virtual void setVertexShaderConstant(const f32* data, s32 startRegister, s32 constantAmount = 1);
  virtual bool setPixelShaderConstant(const c8* name, const f32* floats, int count);
  virtual bool setPixelShaderConstant(const c8* name, const bool* bools, int count);
  virtual bool setPixelShaderConstant(const c8* name, const s32* ints, int count);
  virtual void setPixelShaderConstant(const f32* data, s32 startRegister, s32 constantAmount = 1);
  virtual IVideoDriver* getVideoDriver();

  // Register-addressed constants of the assembly form, which a GLSL program
  // does not have: each warns "Cannot set constant, use high level shader
  // call.".  The first answers false, the block setters nothing.
  virtual bool setRegisterConstant(bool vertexShader, const c8* name, s32 startRegister,
                                   const f32* data, s32 count);
  virtual void setVertexConstantBlock(const f32* block);
  virtual void setPixelConstantBlock(const f32* block);
  // A sampler register given the driver's texture number `textureIndex`:
  // an existing texture is bound on unit 0 (through the driver, so its
  // texture record follows) and the warning above is given; the answer is
  // false either way, as no register takes it.
  virtual bool setSamplerConstant(u32 textureIndex);
  // Undoes setSamplerConstant: unit 0 lets go of that texture when it holds
  // it.  False: there is no register to release.
  virtual bool releaseSamplerConstant(u32 textureIndex);

  // The typed upload: the call follows the entry's declared type; `count`
  // counts elements of that type.  Entries without a location are skipped.
  void setUniform(const void* data, s32 count, const ShaderUniform& entry);
  void setUniform(const void* data, s32 count, u32 index) {
    if (index < (u32)ClassCount) setUniform(data, count, Uniforms[index]);
  }

  // Whole text of a shader file plus a NUL byte; null (logged) when it
  // cannot be opened or is empty.  The caller frees it with delete[].
  static c8* loadShaderText(io::IFileSystem* fs, const io::path& path);

  // Compiles and links the vertex and fragment texts (either may be null)
  // into this renderer's program and resolves the class table.
  bool buildProgram(s32& outMaterialType, const c8* vertexText, const c8* fragmentText) {
    return init(outMaterialType, vertexText, fragmentText);
  }

  // Makes the program current and lets the driver apply the requested
  // shader mode (the command-recording flag held at false).
  void bindProgram();

  u32 getProgram() const { return Program; }
  const ShaderUniform& getUniform(u32 index) const { return Uniforms[index]; }

 protected:
  // For subclasses: nothing compiled until they set the class table and
  // call init.  A class table longer than kMaxUniforms is refused.
  explicit COpenGLSLMaterialRenderer(COpenGLDriver* driver);
  bool setClassTable(const c8* const* names, const s32* types, s32 count);
  bool init(s32& outMaterialType, const c8* vertexText, const c8* fragmentText,
            const c8* geometryText = 0, scene::E_PRIMITIVE_TYPE inType = scene::EPT_TRIANGLES,
            scene::E_PRIMITIVE_TYPE outType = scene::EPT_TRIANGLE_STRIP, u32 verticesOut = 0);
  // After a successful link: the active uniforms and the class table's
  // locations (names the program lacks are logged).
  void resolveUniforms();
  // The OpenGL ES 2 back end's program loading (shader binaries).
  friend class COGLES2ShaderLoader;

  COpenGLDriver* Driver;
  IShaderConstantSetCallBack* CallBack;
  IMaterialRenderer* BaseMaterial;
  u32 Program;
  struct ActiveUniform {
    core::stringc Name;
    u32 Type;
  };
  core::array<ActiveUniform> ActiveUniforms;
  s32 UserData;
  const c8* const* ClassNames;
  const s32* ClassTypes;
  s32 ClassCount;
  ShaderUniform Uniforms[kMaxUniforms];

 private:
  bool compile(u32 type, const c8* text);
  void dropProgram();
};

// The shader-emulated fixed pipeline of every 3D draw.
class COpenGLFixedPipelineShader : public COpenGLSLMaterialRenderer {
 public:
  COpenGLFixedPipelineShader(COpenGLDriver* driver, io::IFileSystem* fs, s32& outMaterialType);

  // Per-pass uniforms; binds the program.
  virtual void beginPass3D();
  // Material uniforms and the texture-slot state.
  virtual void applyMaterial(const SMaterial& material);
  // World matrix or joint palette, then the texture-slot state.
  virtual bool OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype);

  s32 getFragmentLocation(u32 index) const { return DmpLocations[index]; }
  const qd2video::TextureSlots& getTextureSlots() const { return Slots; }

 protected:
  // For back ends with their own shader files: set the class table, build
  // the program, then call finishSetup.
  explicit COpenGLFixedPipelineShader(COpenGLDriver* driver);
  void finishSetup();
  // Lights, fog and user clip planes (FixedPipelineContract.h): the
  // driver's state when it changed since the last upload or with `force`;
  // the material's specular colour and fog switch.  The program is current.
  void uploadSceneState(bool force);
  void applySceneMaterial(const SMaterial& material);

  s32 TextureUnits[4];
  qd2video::TextureSlots Slots;
  f32 Normalize;
  s32 Lighting;
  f32 MaterialColours[3][4];
  f32 AmbientColour[4];
  s32 DmpLocations[83];
  ShaderUniform SceneUniforms[qd2video::kSceneStateUniformCount];
  u32 UploadedSceneSerial;
};

// The program of all 2D drawing.
class COpenGLRenderer2D : public COpenGLSLMaterialRenderer {
 public:
  COpenGLRenderer2D(COpenGLDriver* driver, io::IFileSystem* fs);

  // uRatio, uUseTexture and uUseTextureColor for the next 2D draw.
  virtual void setTextureState(bool useTexture, bool useTextureColor, bool renderTexture);
  // The alpha test of the "dmp_" block, with the copies kept.
  void setAlphaTest(bool enable, f32 reference);

  s32 getCombinerLocation(u32 index) const { return DmpLocations[index]; }
  u8 getAlphaTest() const { return AlphaTest; }
  f32 getAlphaReference() const { return AlphaReference; }
  const f32* getRatio() const { return Ratio; }

 protected:
  // For back ends with their own shader files (see the fixed pipeline's).
  explicit COpenGLRenderer2D(COpenGLDriver* driver);
  void finishSetup();

  u8 AlphaTest;
  f32 AlphaReference;
  f32 Matrix[16];
  s32 DmpLocations[39];
  f32 Ratio[4];
};

}  // namespace video
}  // namespace irr
