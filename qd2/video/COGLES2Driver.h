// The OpenGL ES 2 back end (driver type 7).  It shares the OpenGL driver's
// design and code (shader modes, render states, generic vertex attributes,
// material renderers, frame-buffer-object targets) and differs where OpenGL
// ES 2 does: its context comes from the platform hooks (GLES2Hooks.h), its
// ES entry points are looked up by name into process-wide pointers
// (GLES2EntryPoints.h; a call through a missing one is skipped), its shader
// classes load ES programs (COGLES2Shaders.h), the alpha test lives in the
// shaders, and textures and targets take ES formats (COGLES2Texture.h).
//
// Created through createOGLES2Driver by the window device; main thread only.
#pragma once

#include "COpenGLDriver.h"

namespace irr {
namespace video {

class COGLES2FixedPipelineShader;

class COGLES2Driver : public COpenGLDriver {
 public:
  // `gl` null: SDL2 making OpenGL ES 2.0 contexts, owned by the driver.
  COGLES2Driver(const SIrrlichtCreationParameters& params, io::IFileSystem* io, CIrrDeviceWin32* device,
                qd2video::IGLContextPlatform* gl = 0);
  virtual ~COGLES2Driver();

  // The context hook, the entry-point lookup and the ES start-up; false
  // when the hook could make no context.
  virtual bool createContext();
  virtual bool isGLES2() const { return true; }
  virtual E_DRIVER_TYPE getDriverType() const { return EDT_OGLES2; }
  virtual bool queryFeature(E_VIDEO_DRIVER_FEATURE feature) const;
  // 16-bit indices bound what one draw may hold.
  virtual u32 getMaximalPrimitiveCount() const { return 65535; }

  virtual bool beginScene(bool backBuffer = true, bool zBuffer = true, SColor color = SColor(255, 0, 0, 0),
                          const SExposedVideoData& videoData = SExposedVideoData(),
                          core::rect<s32>* sourceRect = 0);
  virtual bool endScene();
  virtual bool setRenderTarget(video::ITexture* texture, bool clearBackBuffer = true, bool clearZBuffer = true,
                               SColor color = SColor(0, 0, 0, 0));
  using COpenGLDriver::setRenderTarget;
  virtual void clearZBuffer();
  virtual void useProgram(u32 program);

  // Render contexts and the screenshot are not offered.
  virtual u32 addRenderContext(void* window) { return 0; }
  virtual IImage* createScreenShot(ECOLOR_FORMAT format = ECF_UNKNOWN, E_RENDER_TARGET target = ERT_FRAME_BUFFER) {
    return 0;
  }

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

  // The value of the program cache that means "none current".
  enum { kNoProgram = 0xFFFF };

 protected:
  virtual void applyAlphaFunc(bool enable);
  virtual COpenGLTexture* newTexture(IImage* surface, const io::path& name, void* mipmapData);
  virtual COpenGLFBOTexture* newRenderTarget(const core::dimension2du& size, const io::path& name,
                                             ECOLOR_FORMAT format);
  virtual COpenGLFBODepthTexture* newDepthTexture(const core::dimension2du& size);

 private:
  COGLES2FixedPipelineShader* es2FixedPipeline() const;
};

// Creates the driver and its context; null when no context could be made.
// `gl` null: SDL2.
IVideoDriver* createOGLES2Driver(const SIrrlichtCreationParameters& params, io::IFileSystem* io,
                                 CIrrDeviceWin32* device, qd2video::IGLContextPlatform* gl = 0);

}  // namespace video
}  // namespace irr
