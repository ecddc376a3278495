// The OpenGL back end: the engine's null driver with contexts from an
// IGLContextPlatform (SDL2 in a run), frame begin and present, render
// targets as frame-buffer objects (the targets "rt" and "rt3" share a depth
// buffer; the screen-scaled named targets are rebuilt on every resize),
// back-buffer copies into textures and extra render contexts for further
// windows.  Drawing, states and the shader classes build on this class.
//
// Created through createOpenGLDriver by the window device; main thread only.
#pragma once

#include <memory>

#include "CNullDriver.h"
#include "COpenGLExtensionHandler.h"
#include "FixedPipelineContract.h"
#include "GLContextPlatform.h"
#include "IMaterialRendererServices.h"
#include "SIrrCreationParameters.h"

namespace irr {
class CIrrDeviceWin32;

namespace video {

class COpenGLTexture;
class COpenGLFBOTexture;
class COpenGLFixedPipelineShader;
class COpenGLRenderer2D;

// Counts of the driver's state applications, for tests and benchmarks.
struct SGLStateCounts {
  u32 ShaderModeApplications = 0;  // applyShaderMode calls that set states
  u32 ViewportChanges = 0;         // glViewport calls of setViewPort
  u32 Draws = 0;                   // draw calls issued
  u32 BufferObjectDraws = 0;       // of those, from buffer objects
};
class COpenGLFBODepthTexture;

// A render context: device context, rendering context, window and two
// further words that are stored and copied only.  Here the device context
// and the window are both the window's handle.
struct SRenderContext {
  void* HDc = 0;
  void* HRc = 0;
  void* HWnd = 0;
  void* Extra[2] = {0, 0};
  bool isEmpty() const { return !HDc && !HRc && !HWnd; }
};

class COpenGLDriver : public CNullDriver, public IMaterialRendererServices, public COpenGLExtensionHandler {
  friend class COpenGLTexture;
  friend class COpenGLFBOTexture;
  friend class COpenGLFBODepthTexture;

 public:
  // `gl` null: the SDL2 context platform, owned by the driver.
  COpenGLDriver(const SIrrlichtCreationParameters& params, io::IFileSystem* io,
                CIrrDeviceWin32* device, qd2video::IGLContextPlatform* gl = 0);
  virtual ~COpenGLDriver();

  // Context creation and start-up; false leaves the driver unusable.
  virtual bool createContext();
  // The OpenGL ES 2 back end (COGLES2Driver) shares this driver's code and
  // answers true; the few desktop-only calls are skipped then.
  virtual bool isGLES2() const { return false; }

  virtual bool beginScene(bool backBuffer = true, bool zBuffer = true, SColor color = SColor(255, 0, 0, 0),
                          const SExposedVideoData& videoData = SExposedVideoData(),
                          core::rect<s32>* sourceRect = 0);
  virtual bool endScene();

  // The last presented frame (the front buffer), top row first;
  // frame-buffer target only.
  virtual IImage* createScreenShot(ECOLOR_FORMAT format = ECF_UNKNOWN, E_RENDER_TARGET target = ERT_FRAME_BUFFER);
  virtual bool queryFeature(E_VIDEO_DRIVER_FEATURE feature) const;
  virtual const wchar_t* getName() const { return Name.c_str(); }
  virtual E_DRIVER_TYPE getDriverType() const { return EDT_OPENGL; }
  virtual ECOLOR_FORMAT getColorFormat() const { return ColorFormat; }
  virtual const SExposedVideoData& getExposedVideoData();
  virtual core::dimension2du getMaxTextureSize() const;
  virtual const core::dimension2d<u32>& getCurrentRenderTargetSize() const;
  virtual void OnResize(const core::dimension2d<u32>& size);

  // Render targets.
  virtual ITexture* addRenderTargetTexture(const core::dimension2d<u32>& size, const io::path& name,
                                           const ECOLOR_FORMAT format = ECF_UNKNOWN);
  virtual bool setRenderTarget(video::ITexture* texture, bool clearBackBuffer = true,
                               bool clearZBuffer = true, SColor color = SColor(0, 0, 0, 0));
  virtual bool setRenderTarget(video::E_RENDER_TARGET target, bool clearTarget = true,
                               bool clearZBuffer = true, SColor color = SColor(0, 0, 0, 0));
  virtual bool setRenderTarget(const core::array<video::IRenderTarget>& texture,
                               bool clearBackBuffer = true, bool clearZBuffer = true,
                               SColor color = SColor(0, 0, 0, 0));
  virtual bool setRenderTargetSize(u32 width, u32 height);
  // The game core's name for setRenderTargetSize.
  virtual void set2DScreenSize(s32 width, s32 height) { setRenderTargetSize((u32)width, (u32)height); }
  virtual bool setDisplayMode(bool fullScreen, u32 width, u32 height) { return true; }
  virtual void clearZBuffer();
  virtual void copyBackBufferToTexture(ITexture* texture, s32 dstX, s32 dstY, s32 srcX, s32 srcY,
                                       s32 width, s32 height);
  virtual void copyBackBufferToTextureKeepBinding(bool enable, ITexture* texture, s32 dstX, s32 dstY,
                                                  s32 srcX, s32 srcY, s32 width, s32 height);

  // Render contexts.
  virtual u32 addRenderContext(void* window);
  virtual void removeRenderContext(u32 index);
  virtual void selectRenderContext(u32 index);
  virtual u32 getSelectedRenderContext() const { return SelectedContext; }
  virtual bool rebindRenderContext(bool unused) { return bindSelectedRenderContext(); }
  virtual bool bindSelectedRenderContext();
  virtual bool changeRenderContext(const SRenderContext& context);
  const SRenderContext& getCurrentRenderContext() const { return CurrentContext; }
  const SRenderContext& getMainRenderContext() const { return ExposedContext; }

  // Drawing (COpenGLDriverDraw.cpp).
  virtual void beginPass3D();
  virtual void beginPass2D(f32 horizontalOffset);
  virtual void draw2DMeshBuffer(const ITexture* texture, const scene::IMeshBuffer* meshBuffer,
                                const core::vector2df& position, u32 unused, const SColorf& colour,
                                bool useAlpha, const core::matrix4& transform);
  virtual void drawStereoPlane(f32 shift);
  virtual void setMaterial(const SMaterial& material);
  virtual void setTransform(E_TRANSFORMATION_STATE state, const core::matrix4& mat);
  virtual const core::matrix4& getTransform(E_TRANSFORMATION_STATE state) const;
  virtual void setViewPort(const core::rect<s32>& area);
  virtual void setAmbientLight(const SColorf& color);
  const SColorf& getAmbientLight() const { return AmbientLight; }
  virtual void drawVertexPrimitiveList(const void* vertices, u32 vertexCount, const void* indexList,
                                       u32 primitiveCount, E_VERTEX_TYPE vType,
                                       scene::E_PRIMITIVE_TYPE pType, E_INDEX_TYPE iType);
  virtual void draw3DLine(const core::vector3df& start, const core::vector3df& end,
                          SColor color = SColor(255, 255, 255, 255));
  virtual void draw2DVertexPrimitiveList(const void* vertices, u32 vertexCount, const void* indexList,
                                         u32 primitiveCount, E_VERTEX_TYPE vType = EVT_STANDARD,
                                         scene::E_PRIMITIVE_TYPE pType = scene::EPT_TRIANGLES,
                                         E_INDEX_TYPE iType = EIT_16BIT);
  virtual void draw2DRectangle(SColor color, const core::rect<s32>& pos, const core::rect<s32>* clip = 0);
  virtual void draw2DRectangle(const core::rect<s32>& pos, SColor colorLeftUp, SColor colorRightUp,
                               SColor colorLeftDown, SColor colorRightDown, const core::rect<s32>* clip = 0);
  virtual void draw2DLine(const core::position2d<s32>& start, const core::position2d<s32>& end,
                          SColor color = SColor(255, 255, 255, 255));
  virtual void drawPixel(u32 x, u32 y, const SColor& color);
  using CNullDriver::draw2DImage;
  virtual void draw2DImage(const ITexture* texture, const core::position2d<s32>& destPos,
                           const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect = 0,
                           SColor color = SColor(255, 255, 255, 255), bool useAlphaChannelOfTexture = false);
  // Scales the source rectangle to the destination, with corner colours.
  virtual void draw2DImage(const ITexture* texture, const core::rect<s32>& destRect,
                           const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect = 0,
                           const SColor* const colors = 0, bool useAlphaChannelOfTexture = false);
  // Lights and fog in OpenGL's own state (COpenGLDriverLights.cpp).
  virtual s32 addDynamicLight(const SLight& light);
  virtual void turnLightOn(s32 lightIndex, bool turnOn);
  virtual void deleteAllDynamicLights();
  virtual u32 getMaximalDynamicLightAmount() const;
  virtual void setFog(SColor color, E_FOG_TYPE fogType, f32 start, f32 end, f32 density, bool pixelFog,
                      bool rangeFog);
  // The same state as the fixed-pipeline programs read it: the lights that
  // shine (those holding a hardware light; on OpenGL ES 2 those switched
  // on, in list order), the enabled clip planes (world space) into `planes`
  // (returns their number), and a count that grows whenever lights, fog or
  // clip planes change.
  void packShaderLights(qd2video::PackedLights* out) const;
  u32 packShaderClipPlanes(f32 planes[][4]) const;
  u32 getSceneStateSerial() const { return SceneStateSerial; }
  // Stencil shadows as the library draws them (COpenGLDriverStencil.cpp);
  // nothing without a stencil buffer or on OpenGL ES 2.
  virtual void drawStencilShadowVolume(const core::array<core::vector3df>& triangles, bool zfail = true,
                                       u32 debugDataVisible = 0);
  virtual void drawStencilShadow(bool clearStencilBuffer = false, SColor leftUpEdge = SColor(255, 0, 0, 0),
                                 SColor rightUpEdge = SColor(255, 0, 0, 0),
                                 SColor leftDownEdge = SColor(255, 0, 0, 0),
                                 SColor rightDownEdge = SColor(255, 0, 0, 0));
  // User clip planes as the library keeps them (view space).
  virtual bool setClipPlane(u32 index, const core::plane3df& plane, bool enable = false);
  virtual void enableClipPlane(u32 index, bool enable);

  // Applies the blend, depth, alpha-test and cull states of
  // g_RequestedShaderMode when they are not applied yet.
  void applyShaderMode();
  void setRenderStates3DMode();
  void setRenderStates2DMode(bool alpha, bool texture, bool alphaChannel, const core::matrix4* transform,
                             const SColorf* colour);
  // The renderer a material type uses (bounds-checked; see the .cpp).
  IMaterialRenderer* rendererFor(s32 materialType);

  // Unbinds every texture unit from `unit` on.
  void disableTextureUnitsFrom(u32 unit);
  // The 2D state of a library 2D draw: no transform, no offset, the colour.
  void begin2DDraw(bool alpha, const ITexture* texture, bool alphaChannel,
                   const SColorf& colour = SColorf(1, 1, 1, 1));
  void uploadClipPlane(u32 index);
  // Gives a light a free hardware light, if there is one.
  void assignHardwareLight(u32 lightIndex);
  // Unsets the 3D material and leaves the programs: the next draw applies
  // its mode again.
  void leaveProgramsForStencil();
  // The program made current last.
  virtual void useProgram(u32 program);
  u32 getCurrentProgram() const { return CurrentProgram; }
  void setCurrentProgram(u32 program) { CurrentProgram = program; }
  COpenGLFixedPipelineShader* getFixedPipelineShader() const { return FixedPipeline; }
  COpenGLRenderer2D* getRenderer2D() const { return Renderer2D; }
  SGLStateCounts& stateCounts() { return StateCounts; }

  // Material renderer services.
  virtual void setBasicRenderStates(const SMaterial& material, const SMaterial& lastMaterial,
                                    bool resetAllRenderstates);
  // Named constants go through the material renderer's services, as the
  // library says (the vertex forms forward to the pixel forms, which refuse).
  virtual bool setVertexShaderConstant(const c8* name, const f32* floats, int count);
  virtual bool setVertexShaderConstant(const c8* name, const bool* bools, int count);
  virtual bool setVertexShaderConstant(const c8* name, const s32* ints, int count);
  virtual bool setPixelShaderConstant(const c8* name, const f32* floats, int count);
  virtual bool setPixelShaderConstant(const c8* name, const bool* bools, int count);
  virtual bool setPixelShaderConstant(const c8* name, const s32* ints, int count);
  // Register constants of the assembly programs: `constantAmount` vec4
  // local parameters from `startRegister` on (COpenGLShaderMaterialRenderer.cpp).
  virtual void setVertexShaderConstant(const f32* data, s32 startRegister, s32 constantAmount = 1);
  virtual void setPixelShaderConstant(const f32* data, s32 startRegister, s32 constantAmount = 1);
  // Shader materials: assembly programs become a new material type
  // (COpenGLShaderMaterialRenderer); high-level programs are compiled and
  // linked (errors logged) but do not register themselves, so the answer
  // is -1 as for a failure.
  virtual s32 addShaderMaterial(const c8* vertexShaderProgram = 0, const c8* pixelShaderProgram = 0,
                                IShaderConstantSetCallBack* callback = 0,
                                E_MATERIAL_TYPE baseMaterial = video::EMT_SOLID, s32 userData = 0);
  virtual s32 addHighLevelShaderMaterial(
      const c8* vertexShaderProgram, const c8* vertexShaderEntryPointName = 0,
      E_VERTEX_SHADER_TYPE vsCompileTarget = EVST_VS_1_1, const c8* pixelShaderProgram = 0,
      const c8* pixelShaderEntryPointName = 0, E_PIXEL_SHADER_TYPE psCompileTarget = EPST_PS_1_1,
      const c8* geometryShaderProgram = 0, const c8* geometryShaderEntryPointName = "main",
      E_GEOMETRY_SHADER_TYPE gsCompileTarget = EGST_GS_4_0, scene::E_PRIMITIVE_TYPE inType = scene::EPT_TRIANGLES,
      scene::E_PRIMITIVE_TYPE outType = scene::EPT_TRIANGLE_STRIP, u32 verticesOut = 0,
      IShaderConstantSetCallBack* callback = 0, E_MATERIAL_TYPE baseMaterial = video::EMT_SOLID, s32 userData = 0,
      E_GPU_SHADING_LANGUAGE shadingLang = EGSL_DEFAULT);
  virtual IVideoDriver* getVideoDriver() { return this; }

  // Binds `texture` on a texture unit (null unbinds) and records it.
  virtual bool setActiveTexture(u32 stage, const ITexture* texture);
  // Forgets a texture that is going away.
  void forgetTexture(const ITexture* texture);
  // The sample count drawn with; render targets get 4-sample companions
  // when it is above 1.
  u8 getAntiAlias() const { return AntiAlias; }
  // Frame-buffer blits exist.
  bool hasFramebufferBlit() const { return BlitFramebuffer != 0; }
  // The chosen pixel format of the main context.
  const qd2video::GLPixelFormat& getPixelFormat() const { return ChosenFormat; }

  // "OpenGL " and the version text cut at its first blank after the number.
  static core::stringw driverNameFromVersion(const char* version);
  // Texture-unit state after a copy: what unit 0 holds.
  const ITexture* getCurrentTexture(u32 stage) const;

  // Depth buffers shared by render targets of one size.
  COpenGLFBODepthTexture* getDepthTexture(ITexture* renderTarget);
  void removeDepthTexture(ITexture* depthTexture);

  // Entry points the extension handler lacks.
  typedef void (*PFNRenderbufferStorageMultisample)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
  typedef void (*PFNBlitFramebuffer)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint,
                                     GLbitfield, GLenum);
  PFNRenderbufferStorageMultisample RenderbufferStorageMultisample;
  PFNBlitFramebuffer BlitFramebuffer;

 protected:
  // Buffer objects for mesh buffers with a mapping hint: vertices are copied
  // as they are (colours in memory order, like client arrays); skinning
  // vertices refuse, so such buffers draw from client memory.
  struct SHWBufferLinkGL : public SHWBufferLink {
    explicit SHWBufferLinkGL(const scene::IMeshBuffer* mb) : SHWBufferLink(mb) {}
    u32 VertexBuffer = 0, IndexBuffer = 0;
    u32 VertexBytes = 0, IndexBytes = 0;
  };
  virtual SHWBufferLink* createHardwareBuffer(const scene::IMeshBuffer* mb);
  virtual bool updateHardwareBuffer(SHWBufferLink* buffer);
  virtual void drawHardwareBuffer(SHWBufferLink* buffer);
  virtual void deleteHardwareBuffer(SHWBufferLink* buffer);

  virtual ITexture* createDeviceDependentTexture(IImage* surface, const io::path& name,
                                                 void* mipmapData = 0);
  // The texture, render-target and shared-depth classes of this back end.
  virtual COpenGLTexture* newTexture(IImage* surface, const io::path& name, void* mipmapData);
  virtual COpenGLFBOTexture* newRenderTarget(const core::dimension2du& size, const io::path& name,
                                             ECOLOR_FORMAT format);
  virtual COpenGLFBODepthTexture* newDepthTexture(const core::dimension2du& size);

 protected:
  // The stored alpha function and reference take effect (desktop: the
  // fixed-function alpha test; ES: the shaders' alpha-test uniforms).
  virtual void applyAlphaFunc(bool enable);
  void genericDriverInit(bool stencilBuffer);
  // The material of every 2D draw.
  void init2DMaterial();
  void createMaterialRenderers();
  void renderArray(const void* vertices, u32 vertexCount, const void* indexList, u32 primitiveCount,
                   E_VERTEX_TYPE vType, scene::E_PRIMITIVE_TYPE pType, E_INDEX_TYPE iType);
  void clearBuffers(bool backBuffer, bool zBuffer, SColor color);
  // Leaves the multiple targets: their extra attachments go.
  void leaveMultipleTargets();
  // Per-target colour masks and blending of the array form.
  void applyTargetBlend(u32 index, const IRenderTarget& target);
  void setDefaultContextStates(const core::dimension2du& size);
  bool attachDepthTexture(COpenGLFBOTexture* target);
  void copyBackBuffer(ITexture* texture, s32 dstX, s32 dstY, s32 srcX, s32 srcY, s32 width,
                      s32 height);

  std::unique_ptr<qd2video::IGLContextPlatform> OwnGL;
  qd2video::IGLContextPlatform* GL;
  CIrrDeviceWin32* Device;
  SIrrlichtCreationParameters Params;
  SIrrlichtCreationParameters SecondParams;
  qd2video::GLPixelFormat ChosenFormat;
  core::stringw Name;
  core::stringc VendorName;
  core::matrix4 Matrices[ETS_COUNT];
  core::matrix4 TextureFlipMatrix;
  // User clip planes (OpenGL guarantees six).
  static constexpr u32 kMaxUserClipPlanes = 6;
  struct SUserClipPlane {
    core::plane3df Plane;
    bool Enabled = false;
  };
  SUserClipPlane UserClipPlanes[kMaxUserClipPlanes];
  // Lights as asked for, with the hardware light each holds (-1: none).
  struct SRequestedLight {
    explicit SRequestedLight(const SLight& light) : LightData(light) {}
    SLight LightData;
    s32 HardwareLightIndex = -1;
    bool DesireToBeOn = true;
  };
  core::array<SRequestedLight> RequestedLights;
  u32 SceneStateSerial = 0;
  SExposedVideoData ExposedVideoData;
  SRenderContext ExposedContext;
  SRenderContext CurrentContext;
  core::array<SRenderContext> ContextList;
  u32 SelectedContext;
  const ITexture* CurrentTexture[MATERIAL_MAX_TEXTURES];
  u32 CurrentRenderMode;
  bool ResetRenderStates;
  bool Transformation3DChanged;
  u8 AntiAlias;
  ECOLOR_FORMAT ColorFormat;
  E_RENDER_TARGET CurrentTarget;
  ITexture* RenderTargetTexture;
  core::array<IRenderTarget> MRTargets;  // the targets of the array form while it is current
  core::dimension2d<u32> CurrentRendertargetSize;
  core::array<COpenGLFBODepthTexture*> DepthTextures;
  COpenGLFixedPipelineShader* FixedPipeline = 0;
  COpenGLRenderer2D* Renderer2D = 0;
  u32 CurrentProgram = 0;
  SMaterial Material;
  SMaterial Material2D;
  SColorf AmbientLight;
  SGLStateCounts StateCounts;
  bool WarnedMaterialType[64] = {};
};

// Creates the driver and its context; null on failure.  `gl` null: SDL2.
IVideoDriver* createOpenGLDriver(const SIrrlichtCreationParameters& params, io::IFileSystem* io,
                                 CIrrDeviceWin32* device, qd2video::IGLContextPlatform* gl = 0);

}  // namespace video
}  // namespace irr
