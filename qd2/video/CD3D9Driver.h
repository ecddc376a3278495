// The Direct3D 9 back end on the engine's null driver: device creation
// (multisampling, depth-stencil format chains, vertex-processing kinds),
// frame begin and present with device loss and reset, render targets with
// their own depth buffers, texture formats, and drawing through the two
// shader objects of CD3D9Shaders (CD3D9DriverDraw.cpp).  On Linux it runs
// on the headless Direct3D 9 stand-in (compat/d3d9), which is off unless
// enabled; then createDirectX9Driver answers null.
//
// Created through createDirectX9Driver by the window device; main thread only.
#pragma once

#include <cmath>
#include <functional>

#include "CD3D9Texture.h"
#include "CNullDriver.h"
#include "FixedPipelineContract.h"
#include "IMaterialRendererServices.h"
#include "SIrrCreationParameters.h"
#include "d3d9/d3d9.h"

namespace irr {
namespace video {

class CD3D9FixedPipelineShader;
class CD3D9Renderer2D;

class CD3D9Driver : public CNullDriver, public IMaterialRendererServices {
  friend class CD3D9Texture;

 public:
  CD3D9Driver(const SIrrlichtCreationParameters& params, io::IFileSystem* io);
  virtual ~CD3D9Driver();

  bool initDriver(HWND window);

  virtual bool beginScene(bool backBuffer = true, bool zBuffer = true, SColor color = SColor(255, 0, 0, 0),
                          const SExposedVideoData& videoData = SExposedVideoData(),
                          core::rect<s32>* sourceRect = 0);
  virtual bool endScene();
  virtual bool queryFeature(E_VIDEO_DRIVER_FEATURE feature) const;
  virtual const wchar_t* getName() const { return L"Direct3D 9.0"; }
  virtual E_DRIVER_TYPE getDriverType() const { return EDT_DIRECT3D9; }
  virtual ECOLOR_FORMAT getColorFormat() const { return ColorFormat; }
  virtual bool checkDriverReset() { return DriverWasReset; }
  virtual const SExposedVideoData& getExposedVideoData() { return ExposedData; }
  virtual core::dimension2du getMaxTextureSize() const;
  virtual const core::dimension2d<u32>& getCurrentRenderTargetSize() const;
  virtual void OnResize(const core::dimension2d<u32>& size);
  // What the screen shows in the window (the last present), opaque where
  // the back buffer has no alpha; A8R8G8B8 only.
  virtual IImage* createScreenShot(ECOLOR_FORMAT format = ECF_UNKNOWN, E_RENDER_TARGET target = ERT_FRAME_BUFFER);
  virtual void setViewPort(const core::rect<s32>& area);

  // Render targets.
  virtual ITexture* addRenderTargetTexture(const core::dimension2d<u32>& size, const io::path& name,
                                           const ECOLOR_FORMAT format = ECF_UNKNOWN);
  virtual bool setRenderTarget(video::ITexture* texture, bool clearBackBuffer = true, bool clearZBuffer = true,
                               SColor color = SColor(0, 0, 0, 0));
  virtual bool setRenderTarget(video::E_RENDER_TARGET target, bool clearTarget = true, bool clearZBuffer = true,
                               SColor color = SColor(0, 0, 0, 0));
  virtual bool setRenderTarget(const core::array<video::IRenderTarget>& texture, bool clearBackBuffer = true,
                               bool clearZBuffer = true, SColor color = SColor(0, 0, 0, 0));
  virtual bool setRenderTargetSize(u32 width, u32 height);
  virtual void set2DScreenSize(s32 width, s32 height) { setRenderTargetSize((u32)width, (u32)height); }
  virtual bool setDisplayMode(bool fullScreen, u32 width, u32 height);
  virtual void clearZBuffer();
  virtual void copyBackBufferToTexture(ITexture* texture, s32 dstX, s32 dstY, s32 srcX, s32 srcY, s32 width,
                                       s32 height);

  // Drawing (CD3D9DriverDraw.cpp).
  virtual void beginPass3D();
  virtual void beginPass2D(f32 horizontalOffset);
  virtual void draw2DMeshBuffer(const ITexture* texture, const scene::IMeshBuffer* meshBuffer,
                                const core::vector2df& position, u32 unused, const SColorf& colour, bool useAlpha,
                                const core::matrix4& transform);
  virtual void drawStereoPlane(f32 shift) {}
  virtual void setMaterial(const SMaterial& material);
  virtual void setTransform(E_TRANSFORMATION_STATE state, const core::matrix4& mat);
  virtual const core::matrix4& getTransform(E_TRANSFORMATION_STATE state) const;
  virtual void setAmbientLight(const SColorf& color);
  const SColorf& getAmbientLight() const { return AmbientLight; }
  // Fog, lights and user clip planes as the library keeps them on the device.
  virtual void setFog(SColor color, E_FOG_TYPE fogType, f32 start, f32 end, f32 density, bool pixelFog,
                      bool rangeFog);
  virtual s32 addDynamicLight(const SLight& light);
  virtual void turnLightOn(s32 lightIndex, bool turnOn);
  virtual void deleteAllDynamicLights();
  virtual u32 getMaximalDynamicLightAmount() const;
  virtual bool setClipPlane(u32 index, const core::plane3df& plane, bool enable = false);
  virtual void enableClipPlane(u32 index, bool enable);
  // Lights, fog and user clip planes as the fixed-pipeline program reads
  // them (see COpenGLDriver): the lights switched on, the enabled planes,
  // and a count that grows whenever any of them changes.
  void packShaderLights(qd2video::PackedLights* out) const;
  u32 packShaderClipPlanes(f32 planes[][4]) const;
  u32 getSceneStateSerial() const { return SceneStateSerial; }
  virtual void drawVertexPrimitiveList(const void* vertices, u32 vertexCount, const void* indexList,
                                       u32 primitiveCount, E_VERTEX_TYPE vType, scene::E_PRIMITIVE_TYPE pType,
                                       E_INDEX_TYPE iType);
  virtual void draw2DVertexPrimitiveList(const void* vertices, u32 vertexCount, const void* indexList,
                                         u32 primitiveCount, E_VERTEX_TYPE vType = EVT_STANDARD,
                                         scene::E_PRIMITIVE_TYPE pType = scene::EPT_TRIANGLES,
                                         E_INDEX_TYPE iType = EIT_16BIT);
  virtual void draw2DImage(const ITexture* texture, const core::position2d<s32>& destPos) {}
  virtual void draw2DImageBatch(const ITexture* texture, const core::array<core::position2d<s32> >& positions,
                                const core::array<core::rect<s32> >& sourceRects, const core::rect<s32>* clipRect = 0,
                                SColor color = SColor(255, 255, 255, 255), bool useAlphaChannelOfTexture = false);
  virtual void draw2DLine(const core::position2d<s32>& start, const core::position2d<s32>& end,
                          SColor color = SColor(255, 255, 255, 255));
  virtual void drawPixel(u32 x, u32 y, const SColor& color);
  virtual void draw2DRectangle(const core::rect<s32>& pos, SColor colorLeftUp, SColor colorRightUp,
                               SColor colorLeftDown, SColor colorRightDown, const core::rect<s32>* clip = 0);
  virtual void draw3DLine(const core::vector3df& start, const core::vector3df& end,
                          SColor color = SColor(255, 255, 255, 255));
  virtual void draw2DImage(const ITexture* texture, const core::position2d<s32>& destPos,
                           const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect = 0,
                           SColor color = SColor(255, 255, 255, 255), bool useAlphaChannelOfTexture = false) {}
  virtual void draw2DImage(const ITexture* texture, const core::rect<s32>& destRect,
                           const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect = 0,
                           const SColor* const colors = 0, bool useAlphaChannelOfTexture = false);
  virtual void draw2DRectangle(SColor color, const core::rect<s32>& pos, const core::rect<s32>* clip = 0);
  virtual void enableMaterial2D(bool enable = true);
  // Stencil shadows (CD3D9DriverStencil.cpp); nothing without a stencil
  // buffer.
  virtual void drawStencilShadowVolume(const core::array<core::vector3df>& triangles, bool zfail = true,
                                       u32 debugDataVisible = 0);
  virtual void drawStencilShadow(bool clearStencilBuffer = false, SColor leftUpEdge = SColor(255, 0, 0, 0),
                                 SColor rightUpEdge = SColor(255, 0, 0, 0),
                                 SColor leftDownEdge = SColor(255, 0, 0, 0),
                                 SColor rightDownEdge = SColor(255, 0, 0, 0));

  // Applies the blend, depth, alpha-test and cull states of
  // g_RequestedShaderMode when they are not applied yet.
  void applyShaderMode();
  void resetRenderMode();
  bool setRenderStates3DMode();
  void setRenderStates2DMode(bool alpha, bool texture, bool alphaChannel, const core::matrix4* transform,
                             const SColorf* colour);
  // The renderer of a material type; types without one draw as solid (one
  // warning per type).
  IMaterialRenderer* rendererFor(s32 materialType);

  // Material renderer services.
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
  virtual IVideoDriver* getVideoDriver() { return this; }

  // Shader materials.
  virtual s32 addShaderMaterial(const c8* vertexShaderProgram = 0, const c8* pixelShaderProgram = 0,
                                IShaderConstantSetCallBack* callback = 0,
                                E_MATERIAL_TYPE baseMaterial = video::EMT_SOLID, s32 userData = 0);
  virtual s32 addHighLevelShaderMaterial(const c8* vertexShaderProgram, const c8* vertexShaderEntryPointName,
                                         E_VERTEX_SHADER_TYPE vsCompileTarget, const c8* pixelShaderProgram,
                                         const c8* pixelShaderEntryPointName, E_PIXEL_SHADER_TYPE psCompileTarget,
                                         const c8* geometryShaderProgram, const c8* geometryShaderEntryPointName,
                                         E_GEOMETRY_SHADER_TYPE gsCompileTarget, scene::E_PRIMITIVE_TYPE inType,
                                         scene::E_PRIMITIVE_TYPE outType, u32 verticesOut,
                                         IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial,
                                         s32 userData, E_GPU_SHADING_LANGUAGE shadingLang);

  // Makes `texture` the active texture of a stage (null unsets it).
  bool setActiveTexture(u32 stage, const ITexture* texture);
  const ITexture* getActiveTexture(u32 stage) const { return stage == 0 ? CurrentTexture : 0; }
  u32 getMaxTextureUnits() const { return MaxTextureUnits; }
  D3DFORMAT getD3DFormatFromColorFormat(ECOLOR_FORMAT format) const;
  ECOLOR_FORMAT getColorFormatFromD3DFormat(D3DFORMAT format) const;
  IDirect3DDevice9* getDevice() const { return Device; }
  CD3D9FixedPipelineShader* getFixedPipelineShader() const { return FixedPipeline; }
  CD3D9Renderer2D* getRenderer2D() const { return Renderer2D; }
  const core::stringc& getVendorName() const { return VendorName; }
  u8 getAntiAlias() const { return Params.AntiAlias; }
  bool getStencilBuffer() const { return Params.Stencilbuffer; }
  const D3DPRESENT_PARAMETERS& getPresentParameters() const { return Present; }
  const D3DCAPS9& getCaps() const { return Caps; }
  u32 getDepthBufferCount() const { return DepthBuffers.size(); }
  const SDepthSurface* getDepthBuffer(u32 i) const { return i < DepthBuffers.size() ? DepthBuffers[i] : 0; }
  bool isDeviceLost() const { return DeviceLost; }
  // beginScene's wait while the device stays lost (100 ms in a run).
  std::function<void(u32)> SleepMs;

 protected:
  virtual ITexture* createDeviceDependentTexture(IImage* surface, const io::path& name, void* mipmapData = 0);

  // Vertex and index buffers for mesh buffers that ask for them
  // (CD3D9DriverBuffers.cpp); skinning vertices draw from memory.
  struct SHWBufferLink_d3d9 : public SHWBufferLink {
    explicit SHWBufferLink_d3d9(const scene::IMeshBuffer* mb) : SHWBufferLink(mb) {}
    IDirect3DVertexBuffer9* VertexBuffer = 0;
    IDirect3DIndexBuffer9* IndexBuffer = 0;
    u32 VertexBufferSize = 0;
    u32 IndexBufferSize = 0;
  };
  virtual SHWBufferLink* createHardwareBuffer(const scene::IMeshBuffer* mb);
  virtual bool updateHardwareBuffer(SHWBufferLink* buffer);
  virtual void drawHardwareBuffer(SHWBufferLink* buffer);
  virtual void deleteHardwareBuffer(SHWBufferLink* buffer);

 private:
  bool reset();
  void createMaterialRenderers();
  void drawPrimitives(const void* vertices, u32 vertexCount, const void* indexList, u32 primitiveCount,
                      E_VERTEX_TYPE vType, scene::E_PRIMITIVE_TYPE pType, E_INDEX_TYPE iType);
  bool setVertexType(E_VERTEX_TYPE type);
  void checkDepthBuffer(CD3D9Texture* texture);
  void setRenderStates3DStates();
  // View, world and projection to the device (as 3D drawing and the
  // shadow volumes use them).
  void setDeviceMatrices3D();
  void setRenderStatesStencilShadowMode(bool zfail);
  void setRenderStatesStencilFillMode(bool alpha);
  void forgetShaderModes();

  IDirect3D9* D3D = 0;
  IDirect3DDevice9* Device = 0;
  D3DPRESENT_PARAMETERS Present;
  SIrrlichtCreationParameters Params;
  D3DCAPS9 Caps;
  D3DFORMAT D3DColorFormat = D3DFMT_UNKNOWN;
  ECOLOR_FORMAT ColorFormat = ECF_A8R8G8B8;
  u32 VendorID = 0;
  core::stringc VendorName;
  u32 MaxTextureUnits = 1;
  u32 MaxUserClipPlanes = 0;
  s32 LastSetLight = -1;
  core::array<bool> LightOn;  // per light given to the device
  core::plane3df ClipPlanes[6];
  u32 ClipPlaneMask = 0;
  u32 SceneStateSerial = 0;
  const f32 MaxLightDistance = std::sqrt(3.402823466e+38f);
  u32 NumSimultaneousRTs = 1;
  bool OcclusionQuerySupport = false;
  bool AlphaToCoverageSupport = false;
  bool R8G8B8TextureSupport = false;
  u32 CurrentRenderMode = 0;  // 0 none, 1 2D, 2 3D, 3 stencil fill, 4 and 5 shadow volumes (z-fail, z-pass)
  bool ResetRenderStates = true;
  bool Transformation3DChanged = true;
  core::matrix4 Matrices[ETS_COUNT];
  // The world matrix transposed, published for the fixed pipeline.
  f32 WorldTransposed[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const ITexture* CurrentTexture = 0;
  s32 LastVertexType = -1;
  IDirect3DVertexDeclaration9* VertexDeclarations[4] = {0, 0, 0, 0};
  IDirect3DSurface9* PrevRenderTarget = 0;
  CD3D9Texture* BoundTarget = 0;
  core::dimension2d<u32> CurrentRendertargetSize;
  E_RENDER_TARGET CurrentTarget = ERT_FRAME_BUFFER;
  u32 MRTargets = 0;
  core::array<SDepthSurface*> DepthBuffers;
  bool DeviceLost = false;
  bool DriverWasReset = false;
  SColorf AmbientLight;
  CD3D9FixedPipelineShader* FixedPipeline = 0;
  CD3D9Renderer2D* Renderer2D = 0;
  SMaterial Material;
  SMaterial LastMaterial;
  SMaterial Material2D;
  bool Material2DEnabled = false;
  HWND WindowId = 0;
  core::rect<s32>* SceneSourceRect = 0;
  SExposedVideoData ExposedData;
  bool WarnedMaterialType[64] = {};
};

// Creates the driver and its device; null on failure (no Direct3D 9).
IVideoDriver* createDirectX9Driver(const SIrrlichtCreationParameters& params, io::IFileSystem* io, HWND window);

}  // namespace video
}  // namespace irr
