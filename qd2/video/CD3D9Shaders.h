// The Direct3D 9 back end's shader classes: the assembly-shader base
// (CD3D9ShaderMaterialRenderer, with bindShaders), the high-level base with
// its index-addressed uniform tables and typed variable setters
// (CD3D9HLSLMaterialRenderer), and the two shader pairs the driver makes
// for itself: CD3D9FixedPipelineShader (every 3D draw) and CD3D9Renderer2D
// (every 2D draw).  Shader text comes from the game data
// ("shaders/CD3D9FixedPipeline.fx", "shaders/CD3D9Renderer2D.fx"); D3DX is
// reached through D3DXAccess.  Main thread only.
#pragma once

#include "FixedPipelineContract.h"
#include "IFileSystem.h"
#include "IMaterialRenderer.h"
#include "IMaterialRendererServices.h"
#include "EShaderTypes.h"
#include "IShaderConstantSetCallBack.h"
#include "d3d9/d3d9.h"
#include "d3dx9/d3dx9.h"
#include "irrArray.h"
#include "irrString.h"

namespace irr {
namespace video {

class CD3D9Driver;

class CD3D9ShaderMaterialRenderer : public IMaterialRenderer {
 public:
  // Assembly programs (either may be null); registers a material type when
  // both shaders exist (`outMaterialType`, -1 otherwise).
  CD3D9ShaderMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver, s32& outMaterialType,
                              const c8* vertexProgram, const c8* pixelProgram,
                              IShaderConstantSetCallBack* callback, IMaterialRenderer* baseMaterial, s32 userData);
  virtual ~CD3D9ShaderMaterialRenderer();

  virtual void OnSetMaterial(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllRenderstates,
                             IMaterialRendererServices* services);
  virtual bool OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype);
  virtual void OnUnsetMaterial();
  virtual bool isTransparent() const;

  // Sets both shaders without a material check and lets the driver apply
  // the requested shader mode.
  void bindShaders();
  bool hasShaders() const { return VertexShader || PixelShader; }

 protected:
  CD3D9ShaderMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver, IShaderConstantSetCallBack* callback,
                              IMaterialRenderer* baseMaterial, s32 userData);
  bool createVertexShader(const char* text);
  bool createPixelShader(const char* text);

  IDirect3DDevice9* Device;
  CD3D9Driver* Driver;
  IShaderConstantSetCallBack* CallBack;
  IMaterialRenderer* BaseMaterial;
  IDirect3DVertexShader9* VertexShader;
  IDirect3DVertexShader9* OldVertexShader;
  IDirect3DPixelShader9* PixelShader;
  s32 UserData;
};

// One named uniform of a table: kind 0 none, 1 bool, 2 int, 3 float, 7 sampler.
struct D3D9ShaderUniform {
  core::stringc Name;
  s32 Kind = 0;
  D3DXHANDLE Handle = 0;
  ID3DXConstantTable* Table = 0;
};

struct D3D9ShaderUniformTable {
  s32 Count = 0;
  core::array<D3D9ShaderUniform> Entries;
};

class CD3D9HLSLMaterialRenderer : public CD3D9ShaderMaterialRenderer {
 public:
  CD3D9HLSLMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver, s32& outMaterialType,
                            const c8* vertexProgram, const c8* vertexEntry, E_VERTEX_SHADER_TYPE vertexTarget,
                            const c8* pixelProgram, const c8* pixelEntry, E_PIXEL_SHADER_TYPE pixelTarget,
                            IShaderConstantSetCallBack* callback, IMaterialRenderer* baseMaterial, s32 userData);
  virtual ~CD3D9HLSLMaterialRenderer();

  virtual bool OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype);

  virtual bool setVariable(bool vertexShader, const c8* name, const s32* ints, s32 count);
  virtual bool setVariable(bool vertexShader, const c8* name, const bool* bools, s32 count);
  virtual bool setVariable(bool vertexShader, const c8* name, const f32* floats, s32 count);

  void buildUniformTable(D3D9ShaderUniformTable& table, const c8* const* names, const s32* kinds, s32 count);
  void resolveUniforms(D3D9ShaderUniformTable& table);
  // Writes `count` scalars to class-table entry `index` by its kind.
  void setUniform(u32 index, const void* data, s32 count);
  const D3D9ShaderUniform* getUniform(u32 index) const;
  const D3D9ShaderUniform* getFragmentUniform(u32 index) const;
  ID3DXConstantTable* getVertexConstants() const { return VSConstantsTable; }
  ID3DXConstantTable* getPixelConstants() const { return PSConstantsTable; }

  // The whole file plus a NUL (delete[] it), or null after its log line.
  static c8* loadShaderText(io::IFileSystem* fs, const io::path& path);

 protected:
  CD3D9HLSLMaterialRenderer(IDirect3DDevice9* device, CD3D9Driver* driver);
  bool compileVertex(const c8* text, const c8* entry, const c8* target);
  bool compilePixel(const c8* text, const c8* entry, const c8* target);
  // Writes through an entry's handle by the given kind (1 bool, 2 int, 3 float).
  void writeEntry(const D3D9ShaderUniform& entry, s32 kind, const void* data, s32 count);
  // The "not found" warning with the variable listing of `table`.
  void logNotFound(const c8* name, ID3DXConstantTable* table);
  template <class T>
  bool setTyped(bool vertexShader, const c8* name, const T* values, s32 count, const c8* errorText);

  ID3DXConstantTable* VSConstantsTable;
  ID3DXConstantTable* PSConstantsTable;
  D3D9ShaderUniformTable ClassTable;
  D3D9ShaderUniformTable FragmentTable;  // the 39 "dmp_" names
};

class CD3D9FixedPipelineShader : public CD3D9HLSLMaterialRenderer {
 public:
  CD3D9FixedPipelineShader(IDirect3DDevice9* device, CD3D9Driver* driver, io::IFileSystem* fs,
                           s32& outMaterialType);

  void beginPass3D();
  void applyMaterial(const SMaterial& material);
  virtual bool OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype);

  const qd2video::TextureSlots& getTextureSlots() const { return Slots; }

 private:
  qd2video::TextureSlots Slots;
  // Lights, fog and clip planes (FixedPipelineContract.h; floats here):
  // the driver's state when it changed since the last upload or with
  // `force`; each name in every stage that declares it.
  void uploadSceneState(bool force);
  void writeScene(u32 index, const f32* data, s32 count);
  D3D9ShaderUniform SceneUniforms[2][qd2video::kSceneStateUniformCount];
  u32 UploadedSceneSerial = 0;
  s32 Lighting;
  f32 Normalize;
  s32 ColorMaterial;
  f32 MaterialColours[4][4];  // diffuse, emission, ambient, specular
  f32 Shininess;
  f32 AmbientColour[4];
};

class CD3D9Renderer2D : public CD3D9HLSLMaterialRenderer {
 public:
  CD3D9Renderer2D(IDirect3DDevice9* device, CD3D9Driver* driver, io::IFileSystem* fs);

  void setOrthoMatrix(const core::matrix4& matrix);
  void setTransformMatrix(const core::matrix4& matrix);
  void setTextureState(bool useTexture, bool useTextureColor, bool unused);
  void setAlphaRef2D();
  void setAlphaTest(bool enable);
  void setColor(const SColorf& colour);
  void setOffset(const f32 offset[2]);

  u8 getAlphaTest() const { return AlphaTest; }
  f32 getAlphaReference() const { return AlphaReference; }
  const f32* getRatio() const { return Ratio; }

 private:
  u8 AlphaTest;
  f32 AlphaReference;
  core::matrix4 Matrix;
  f32 Ratio[4];
};

// The 10 uniform names of the Direct3D 9 2D renderer.
enum { kD3D9Renderer2DUniformCount = 10 };
extern const char* const kD3D9Renderer2DUniformNames[kD3D9Renderer2DUniformCount];
enum D3D9Renderer2DUniform {
  kD3DUOrthoMatrix = 0, kD3DUTransformMatrix, kD3DUColor, kD3DUOffset, kD3DUUseTexture, kD3DUTextureUnit,
  kD3DUAlphaTest, kD3DUAlphaValue, kD3DURatio, kD3DUUseTextureColor
};

}  // namespace video
}  // namespace irr
