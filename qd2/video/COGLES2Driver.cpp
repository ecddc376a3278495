/*
 * Runs the shared OpenGL renderer on an OpenGL ES 2 context and overrides the steps where ES
 * differs. createOGLES2Driver constructs the object and then calls createContext, which sets the
 * hook platform, makes the context, loads the entry points and builds the fixed-pipeline and 2D
 * programs, in that order because each step relies on the one before. Frames then run between
 * beginScene and endScene. CurrentProgram is a cache shared by these methods: it is reset wherever
 * the real binding may have changed, so that the next useProgram binds again.
 */
#include "COGLES2Driver.h"

#include <cstdlib>
#include <cstring>

#include "COGLES2Shaders.h"
#include "COGLES2Texture.h"
#include "CVideoEx.h"
#include "GLES2EntryPoints.h"
#include "GLES2Hooks.h"
#include "SdlGLContextPlatform.h"
#include "ShaderMode.h"
#include "os.h"

namespace irr {
namespace video {

namespace {

// The void pointer must have been made from an IGLContextPlatform pointer, as createContext does
// by passing GL; a pointer to a derived class could be cast back to the wrong address.
void* LookUp(void* platform, const char* name) {
  return static_cast<qd2video::IGLContextPlatform*>(platform)->getProcAddress(name);
}

// "OpenGL ES 3.2 Mesa ..." -> 320; 0 when the text names no ES version.
u16 ESVersion(const char* text) {
  const char* p = text ? std::strstr(text, "OpenGL ES") : 0;
  if (!p) return 0;
  // Skips the nine characters of "OpenGL ES"; the loop then passes over anything up to the first
  // digit, so a profile suffix before the number does no harm. "OpenGL ES 2.0" gives 2 * 100 + 0 *
  // 10 = 200.
  p += 9;
  while (*p && (*p < '0' || *p > '9')) ++p;
  char* end = 0;
  const long major = std::strtol(p, &end, 10);
  long minor = 0;
  if (end && *end == '.') minor = std::strtol(end + 1, 0, 10);
  return (u16)(major * 100 + minor * 10);
}

}  // namespace

COGLES2Driver::COGLES2Driver(const SIrrlichtCreationParameters& params, io::IFileSystem* io,
                             CIrrDeviceWin32* device, qd2video::IGLContextPlatform* gl)
    : COpenGLDriver(params, io, device, gl) {
  // With no platform passed in, the driver makes and owns one through OwnGL; a platform given by
  // the caller stays the caller's.
  if (!gl) {
    OwnGL.reset(new qd2video::SdlGLContextPlatform(true));
    GL = OwnGL.get();
  }
  // No multisampled companions for ES targets.
  AntiAlias = 0;
}

// This body runs before the base class members, OwnGL among them, are destroyed, so the hooks hold
// no pointer to a platform that is about to go away.
COGLES2Driver::~COGLES2Driver() {
  // The context is the driver's (the OpenGL destructor deletes it).
  qd2video::SetGLES2HookPlatform(0);
}

bool COGLES2Driver::createContext() {
  HWND window = (HWND)Params.WindowId;
  qd2video::GLPixelFormat format;
  format.colourBits = Params.Bits;
  format.alphaBits = Params.WithAlphaChannel ? 8 : 0;
  format.depthBits = Params.ZBufferBits;
  format.stencilBits = Params.Stencilbuffer ? 8 : 0;
  format.doubleBuffer = Params.Doublebuffer;
  format.samples = Params.AntiAlias >= 2 ? Params.AntiAlias : 0;
  // The context hook takes no platform argument, so the platform has to be set first; the failure
  // path below clears it again.
  qd2video::SetGLES2HookPlatform(GL);
  if (!GLES2ContextHook(Params.WindowSize.Width, Params.WindowSize.Height, window, format)) {
    os::Printer::log("Cannot create an OpenGL ES 2 context.", ELL_ERROR);
    qd2video::SetGLES2HookPlatform(0);
    return false;
  }
  ExposedContext.HDc = window;
  ExposedContext.HRc = qd2video::GLES2HookContext();
  ExposedContext.HWnd = window;
  CurrentContext = ExposedContext;
  ContextList.push_back(ExposedContext);
  SelectedContext = 1;
  SecondParams = Params;

  // Needs the context made above and must come before the first QD2_ES2 call, since calls through
  // pointers that are not loaded are skipped.
  qd2video::LoadGLES2EntryPoints(LookUp, GL);

  // Start-up.
  const char* version = (const char*)glGetString(GL_VERSION);
  Name = core::stringw(version ? version : "");
  printVersion();
  const char* vendor = (const char*)glGetString(GL_VENDOR);
  if (vendor) {
    VendorName = vendor;
    os::Printer::log(vendor, ELL_INFORMATION);
  }
  initExtensions(Params.Stencilbuffer);
  Version = ESVersion(version);
  // ES 2 always has several texture units behind glActiveTexture.
  GLint units = 1;
  // If the query writes nothing, units stays 1. The clamp keeps the count within the texture
  // layers a material can hold.
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  MultiTextureExtension = true;
  MaxTextureUnits = MaxSupportedTextures = (u8)core::clamp<GLint>(units, 1, MATERIAL_MAX_TEXTURES);
  const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
  if (extensions) os::Printer::log(extensions, ELL_INFORMATION);

  int red = 0, alpha = 0;
  GL->describeCurrentFormat(&red, &alpha);
  // Only the red and alpha depths decide the format: red 8 with alpha 8 gives ECF_A8R8G8B8, red 5
  // with alpha 0 gives ECF_R5G6B5.
  if (alpha > 0)
    ColorFormat = red == 8 ? ECF_A8R8G8B8 : ECF_A1R5G5B5;
  else
    ColorFormat = red == 8 ? ECF_R8G8B8 : ECF_R5G6B5;
  // Rows are read and written without padding. Under GL's default alignment of 4, a row of three
  // RGB pixels, 9 bytes, would be taken as 12 and the image would shear.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  s32 materialType = -1;
  COGLES2FixedPipelineShader* fixed = new COGLES2FixedPipelineShader(this, FileSystem, materialType);
  FixedPipeline = fixed;
  // glUniform calls write to the program in use, and setWScale checks only that a program exists,
  // so the bind has to come first.
  fixed->bindProgram();
  fixed->setWScale(0.01f);
  Renderer2D = new COGLES2Renderer2d(this, FileSystem);
  init2DMaterial();

  // The whole window: width then height.
  glViewport(0, 0, (GLsizei)ScreenSize.Width, (GLsizei)ScreenSize.Height);
  for (u32 i = 0; i < ETS_COUNT; ++i) Matrices[i].makeIdentity();
  AmbientLight = SColorf(0, 0, 0, 0);
  QD2_ES2(glClearDepthf, 1.0f);
  glDepthFunc(GL_LEQUAL);
  glDepthFunc(GL_LESS);
  glFrontFace(GL_CW);
  createMaterialRenderers();
  TextureFlipMatrix.buildTextureTransform(0.0f, core::vector2df(0, 0), core::vector2df(0, 1.0f),
                                          core::vector2df(1.0f, -1.0f));
  ResetRenderStates = true;
  // Leave no error of the start-up for the first caller to find.
  while (glGetError() != GL_NO_ERROR) {
  }
  return true;
}

bool COGLES2Driver::queryFeature(E_VIDEO_DRIVER_FEATURE feature) const {
  if (!FeatureEnabled[feature]) return false;
  switch (feature) {
    case EVDF_RENDER_TO_TARGET:
    case EVDF_MULTITEXTURE:
    case EVDF_BILINEAR_FILTER:
    case EVDF_MIP_MAP:
    case EVDF_TEXTURE_NSQUARE:
    case EVDF_TEXTURE_NPOT:
      return true;
    case EVDF_MIP_MAP_AUTO_UPDATE:
      // Version is 0 when the version text could not be parsed, so an unknown context reports no
      // automatic mipmaps, while ES 2.0 (200) does.
      return Version > 100;
    case EVDF_STENCIL_BUFFER:
      return StencilBuffer;
    default:
      return false;
  }
}

bool COGLES2Driver::beginScene(bool backBuffer, bool zBuffer, SColor color, const SExposedVideoData& videoData,
                               core::rect<s32>* sourceRect) {
  CNullDriver::beginScene(backBuffer, zBuffer, color, videoData, sourceRect);
  qd2video::VideoEx().g_ShaderAlphaBlend = 1;
  GLES2BeginFrameHook();
  // Forgetting the cached id makes the first useProgram of the frame reach GL even if it asks for
  // the same program as the last frame.
  CurrentProgram = kNoProgram;
  qd2video::ResetShaderModes();
  // Cleared as asked, as the OpenGL driver does.
  clearBuffers(backBuffer, zBuffer, color);
  return true;
}

bool COGLES2Driver::endScene() {
  CNullDriver::endScene();
  GLES2PresentHook();
  return true;
}

bool COGLES2Driver::setRenderTarget(video::ITexture* texture, bool clearBackBuffer, bool clearZBuffer,
                                    SColor color) {
  const bool done = COpenGLDriver::setRenderTarget(texture, clearBackBuffer, clearZBuffer, color);
  CurrentProgram = kNoProgram;
  return done;
}

void COGLES2Driver::clearZBuffer() {
  // glClear leaves depth untouched while depth writes are masked off, so the mask is opened for
  // the clear and then put back to what the caller had.
  GLboolean mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDepthMask(mask);
  CurrentProgram = kNoProgram;
  qd2video::ResetShaderModes();
}

void COGLES2Driver::useProgram(u32 program) {
  // Saves a redundant bind, but holds only while program changes go through here; code that binds
  // a program in another way must set CurrentProgram to kNoProgram afterwards.
  if (program == CurrentProgram) return;
  QD2_ES2(glUseProgram, program);
  CurrentProgram = program;
}

COGLES2FixedPipelineShader* COGLES2Driver::es2FixedPipeline() const {
  return static_cast<COGLES2FixedPipelineShader*>(FixedPipeline);
}

// No fixed-function alpha test: the fixed-pipeline program's uniforms carry
// it (the 2D renderer keeps its own).
void COGLES2Driver::applyAlphaFunc(bool enable) {
  // FixedPipeline is made late in createContext, hence the null check. setAlphaFunc itself does
  // nothing unless its program is the current one.
  if (FixedPipeline) es2FixedPipeline()->setAlphaFunc(enable, g_ShaderAlphaFunc, g_ShaderAlphaRef);
}

COpenGLTexture* COGLES2Driver::newTexture(IImage* surface, const io::path& name, void* mipmapData) {
  return new COGLES2Texture(surface, name, mipmapData, this);
}

COpenGLFBOTexture* COGLES2Driver::newRenderTarget(const core::dimension2du& size, const io::path& name,
                                                  ECOLOR_FORMAT format) {
  return new COGLES2FBOTexture(size, name, this, format);
}

COpenGLFBODepthTexture* COGLES2Driver::newDepthTexture(const core::dimension2du& size) {
  return new COGLES2FBODepthTexture(size, "depth1", this);
}

s32 COGLES2Driver::addShaderMaterial(const c8*, const c8*, IShaderConstantSetCallBack*, E_MATERIAL_TYPE, s32) {
  os::Printer::log("No shader support.", ELL_INFORMATION);
  return -1;
}

s32 COGLES2Driver::addHighLevelShaderMaterial(const c8* vertexShaderProgram, const c8*, E_VERTEX_SHADER_TYPE,
                                              const c8* pixelShaderProgram, const c8*, E_PIXEL_SHADER_TYPE,
                                              const c8*, const c8*, E_GEOMETRY_SHADER_TYPE,
                                              scene::E_PRIMITIVE_TYPE, scene::E_PRIMITIVE_TYPE, u32,
                                              IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial,
                                              s32 userData, E_GPU_SHADING_LANGUAGE) {
  s32 type = -1;
  // The constructor registers the renderer with the driver only when its program builds, and sets
  // type to the new index. The drop gives up the creation reference: a registered renderer lives
  // on in the driver, a failed one is freed and type stays -1.
  COGLES2SLMaterialRenderer* renderer =
      new COGLES2SLMaterialRenderer(this, type, vertexShaderProgram, pixelShaderProgram, callback,
                                    getMaterialRenderer(baseMaterial), userData);
  renderer->drop();
  return type;
}

IVideoDriver* createOGLES2Driver(const SIrrlichtCreationParameters& params, io::IFileSystem* io,
                                 CIrrDeviceWin32* device, qd2video::IGLContextPlatform* gl) {
  COGLES2Driver* driver = new COGLES2Driver(params, io, device, gl);
  // The context is made outside the constructor so that failure can be reported; dropping the
  // driver then destroys it, and the caller gets null.
  if (!driver->createContext()) {
    driver->drop();
    return 0;
  }
  return driver;
}

}  // namespace video
}  // namespace irr
