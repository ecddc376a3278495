/*
 * Runs the OpenGL back end: makes the window's context, keeps a list of further contexts, and
 * switches textures, render targets and clears. createOpenGLDriver constructs the driver and then
 * calls createContext, which picks a pixel format, makes the context current and runs
 * genericDriverInit; GL calls made before that have no context to act on. CurrentContext,
 * CurrentTexture, RenderTargetTexture and CurrentTarget mirror what GL holds, and the methods use
 * them to skip or undo work, so code that changes GL directly must keep them in step. The
 * setRenderTarget overloads build on each other: the array form binds its first target through one
 * of the single-target forms and then attaches the rest.
 */
#include "COpenGLDriver.h"

#include <cstdio>
#include <cstring>

#include "CIrrDeviceWin32.h"
#include "COpenGLShaders.h"
#include "COpenGLTexture.h"
#include "CVideoEx.h"
#include "GLContextState.h"
#include "GameHooks.h"
#include "OpenGLPixelFormat.h"
#include "SdlGLContextPlatform.h"
#include "ShaderMode.h"
#include "os.h"
#include "qd2/platform/hooks/SysHooks.h"

namespace irr {
namespace video {

// Searches for the blank from index 7, just past "OpenGL ", so the version is cut after its first
// word: "4.6.0 Vendor 1" gives "OpenGL 4.6.0". A null version leaves the bare prefix.
core::stringw COpenGLDriver::driverNameFromVersion(const char* version) {
  core::stringw name(L"OpenGL ");
  name.append(core::stringw(version ? version : ""));
  const s32 blank = name.findNext(L' ', 7);
  if (blank != -1) name = name.subString(0, blank);
  return name;
}

// Makes no GL call: the context comes with createContext, which can report failure where a
// constructor cannot.
COpenGLDriver::COpenGLDriver(const SIrrlichtCreationParameters& params, io::IFileSystem* io,
                             CIrrDeviceWin32* device, qd2video::IGLContextPlatform* gl)
    : CNullDriver(io, params.WindowSize), COpenGLExtensionHandler(), RenderbufferStorageMultisample(0),
      BlitFramebuffer(0), GL(gl), Device(device), Params(params), SelectedContext(0),
      CurrentRenderMode(0), ResetRenderStates(true), Transformation3DChanged(true),
      AntiAlias(params.AntiAlias), ColorFormat(ECF_R8G8B8), CurrentTarget(ERT_FRAME_BUFFER),
      RenderTargetTexture(0) {
  // GL is the pointer used everywhere. OwnGL holds a platform only when none was handed in, so a
  // caller's platform is not deleted here.
  if (!GL) {
    OwnGL.reset(new qd2video::SdlGLContextPlatform());
    GL = OwnGL.get();
  }
  for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) CurrentTexture[i] = 0;
}

// Also runs after a failed createContext, so the steps that need a context or a shader object test
// for it first.
COpenGLDriver::~COpenGLDriver() {
  // Textures, buffers and programs can only be deleted with a context current, so the main one is
  // brought back before the clean-up.
  if (ExposedContext.HRc) changeRenderContext(ExposedContext);
  deleteMaterialRenders();
  removeAllTextures();
  for (u32 i = 0; i < DepthTextures.size(); ++i) DepthTextures[i]->drop();
  DepthTextures.clear();
  removeAllHardwareBuffers();

  // Starts at 2 because entry 1 is the main context, still needed for the shader objects. Removal
  // blanks an entry without shrinking the list, so the loop bound stays put.
  for (u32 i = 2; i <= ContextList.size(); ++i) removeRenderContext(i);
  // The shader objects go while their context is still current.
  if (Renderer2D) Renderer2D->drop();
  if (FixedPipeline) FixedPipeline->drop();
  Renderer2D = 0;
  FixedPipeline = 0;
  if (!GL->makeCurrent(0, 0)) os::Printer::log("Release of dc and rc failed.", ELL_WARNING);
  // The main context, unless removeRenderContext(1) already deleted it.
  if (ExposedContext.HRc && (ContextList.empty() || ContextList[0].HRc == ExposedContext.HRc) &&
      !GL->deleteContext(ExposedContext.HRc))
    os::Printer::log("Release of rendering context failed.", ELL_WARNING);
}

// Returns false at the first step that fails; createOpenGLDriver then drops the driver.
bool COpenGLDriver::createContext() {
  // AntiAlias and ChosenFormat are filled in by the search and used again by addRenderContext for
  // later windows.
  if (!qd2video::ChooseGLPixelFormat(Params, *GL, &AntiAlias, &ChosenFormat)) return false;

  HWND window = (HWND)Params.WindowId;
  if (!window) {
    os::Printer::log("Cannot create a GL device context.", ELL_ERROR);
    return false;
  }
  // The format has to be on the window before a context is made for it, as a context takes its
  // window's pixel format.
  if (!GL->setWindowFormat(window, ChosenFormat)) {
    os::Printer::log("Cannot set the pixel format.", ELL_ERROR);
    return false;
  }
  void* rc = GL->createContext(window, 0);
  if (!rc) {
    os::Printer::log("Cannot create a GL rendering context.", ELL_ERROR);
    return false;
  }
  ExposedContext.HDc = window;
  ExposedContext.HRc = rc;
  ExposedContext.HWnd = window;
  // On failure the context is deleted and the record blanked, so the destructor, which tests
  // ExposedContext.HRc, does not delete it a second time.
  if (!changeRenderContext(ExposedContext)) {
    GL->deleteContext(rc);
    ExposedContext = SRenderContext();
    return false;
  }

  int red = 0, alpha = 0;
  GL->describeCurrentFormat(&red, &alpha);
  // Derived from the bits actually granted, not from those asked for: 8 red bits with alpha give
  // ECF_A8R8G8B8, 5 red bits without alpha ECF_R5G6B5.
  if (alpha > 0)
    ColorFormat = red == 8 ? ECF_A8R8G8B8 : ECF_A1R5G5B5;
  else
    ColorFormat = red == 8 ? ECF_R8G8B8 : ECF_R5G6B5;

  // Needs the context current, since it starts with glGetString and looks up entry points.
  genericDriverInit(Params.Stencilbuffer);

  // A refused swap interval is no failure.
  GL->setSwapInterval(Params.Vsync ? 1 : 0);

  SecondParams = Params;
  // The main context becomes entry 1. Context indices count from 1, and 0 stands for "none
  // selected".
  ContextList.push_back(ExposedContext);
  SelectedContext = 1;
  return true;
}

// Order matters here: the extensions are read before features are queried, and the shader objects
// exist before the default states and material renderers are set up.
void COpenGLDriver::genericDriverInit(bool stencilBuffer) {
  Name = driverNameFromVersion((const char*)glGetString(GL_VERSION));
  printVersion();

  const char* renderer = (const char*)glGetString(GL_RENDERER);
  const char* vendor = (const char*)glGetString(GL_VENDOR);
  if (renderer && vendor) {
    os::Printer::log(renderer, vendor, ELL_INFORMATION);
    VendorName = vendor;
  }

  CurrentTexture[0] = 0;
  initExtensions(stencilBuffer);
  RenderbufferStorageMultisample =
      (PFNRenderbufferStorageMultisample)GL->getProcAddress("glRenderbufferStorageMultisample");
  BlitFramebuffer = (PFNBlitFramebuffer)GL->getProcAddress("glBlitFramebuffer");

  if (queryFeature(EVDF_ARB_GLSL)) {
    char buf[32];
    // The version is held as one number: 120 is printed as "1.20".
    snprintf(buf, sizeof buf, "%u.%u", ShaderLanguageVersion / 100, ShaderLanguageVersion % 100);
    os::Printer::log("GLSL version", buf, ELL_INFORMATION);
  } else {
    os::Printer::log("GLSL not available.", ELL_INFORMATION);
  }

  // Rows read back are packed without padding: a row of three 3-byte pixels takes 9 bytes, not the
  // 12 that GL's default alignment of 4 would give.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);

  // The two shader objects; a missing or broken shader file leaves its
  // program 0, and drawing goes on without it.
  s32 materialType = -1;
  FixedPipeline = new COpenGLFixedPipelineShader(this, FileSystem, materialType);
  FixedPipeline->bindProgram();
  // glUniform1f writes to the program in use, hence bindProgram first. A location of -1 means the
  // program has no such active uniform.
  if (FixedPipeline->getProgram()) {
    const GLint wScale = glGetUniformLocation(FixedPipeline->getProgram(), "dmp_FragOperation.wScale");
    if (wScale != -1) glUniform1f(wScale, 0.01f);
  }
  Renderer2D = new COpenGLRenderer2D(this, FileSystem);

  init2DMaterial();

  glViewport(0, 0, (GLsizei)ScreenSize.Width, (GLsizei)ScreenSize.Height);
  for (u32 i = 0; i < ETS_COUNT; ++i) Matrices[i].makeIdentity();
  AmbientLight = SColorf(0, 0, 0, 0);
  setDefaultContextStates(ScreenSize);
  createMaterialRenderers();
  // Scales v by -1 and then shifts it by 1, so v becomes 1 - v: 0.25 turns into 0.75. It turns
  // over textures whose rows run from the bottom up.
  TextureFlipMatrix.buildTextureTransform(0.0f, core::vector2df(0, 0), core::vector2df(0, 1.0f),
                                          core::vector2df(1.0f, -1.0f));
  // Makes the next material setup apply its states in full instead of comparing them with a
  // previous material.
  ResetRenderStates = true;
}

void COpenGLDriver::init2DMaterial() {
  Material2D.Lighting = false;
  Material2D.ZWriteEnable = false;
  Material2D.ZBuffer = ECFN_NEVER;
  Material2D.ColorMaterial = ECM_NONE;
  // 2D meshes come in either winding (text quads run clockwise in window
  // coordinates): nothing is culled.
  Material2D.BackfaceCulling = false;
  // Unfiltered and clamped: coordinates outside 0 to 1 repeat the edge texel instead of wrapping
  // round to the opposite side.
  Material2D.TextureLayer[0].BilinearFilter = false;
  Material2D.TextureLayer[0].TextureWrapU = ETC_CLAMP_TO_EDGE;
  Material2D.TextureLayer[0].TextureWrapV = ETC_CLAMP_TO_EDGE;
}

// Start-up states shared by every context.
void COpenGLDriver::setDefaultContextStates(const core::dimension2du& size) {
  // These states belong to a context, not to the driver, so genericDriverInit sets them on the
  // main context and addRenderContext again on each new one.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glViewport(0, 0, (GLsizei)size.Width, (GLsizei)size.Height);
  // Adds the specular colour after texturing, so a dark texture does not dim the highlights.
  if (FeatureAvailable[IRR_EXT_separate_specular_color])
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  glClearDepth(1.0);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POINT_SMOOTH_HINT, GL_FASTEST);
  // Unlike GL's default GL_LESS, this lets a later pass at the same depth draw over the earlier
  // one.
  glDepthFunc(GL_LEQUAL);
  // Clockwise triangles are front faces, the reverse of GL's default; culling depends on it.
  glFrontFace(GL_CW);
  // Flat shading takes its colour from a primitive's first vertex; GL's own default is the last.
  if (FeatureAvailable[IRR_ARB_provoking_vertex] || FeatureAvailable[IRR_EXT_provoking_vertex])
    extGlProvokingVertex(GL_FIRST_VERTEX_CONVENTION_EXT);
  glAlphaFunc(GL_GREATER, 0.0f);
  // Hands the stored fog values back to setFog unchanged, which sends them to the context that is
  // current now.
  setFog(FogColor, FogType, FogStart, FogEnd, FogDensity, PixelFog, RangeFog);
}

// A feature counts only when it is both switched on in FeatureEnabled and reported by the
// extension handler.
bool COpenGLDriver::queryFeature(E_VIDEO_DRIVER_FEATURE feature) const {
  return FeatureEnabled[feature] && COpenGLExtensionHandler::queryFeature(feature);
}

// Describes the main context even while another is selected. The reference is to a member
// rewritten on each call.
const SExposedVideoData& COpenGLDriver::getExposedVideoData() {
  ExposedVideoData.OpenGLWin32.HDc = ExposedContext.HDc;
  ExposedVideoData.OpenGLWin32.HRc = ExposedContext.HRc;
  ExposedVideoData.OpenGLWin32.HWnd = ExposedContext.HWnd;
  return ExposedVideoData;
}

core::dimension2du COpenGLDriver::getMaxTextureSize() const {
  return core::dimension2du(MaxTextureSize, MaxTextureSize);
}

// A width of 0 stands for "no texture target": setRenderTarget stores 0 by 0 when it returns to
// the window, and the screen size is then the answer.
const core::dimension2d<u32>& COpenGLDriver::getCurrentRenderTargetSize() const {
  if (CurrentRendertargetSize.Width == 0) return ScreenSize;
  return CurrentRendertargetSize;
}

// A record with all three handles is made current as it is; if one is missing, the main context is
// taken instead. CurrentContext changes only after the switch succeeded, so on failure it still
// names the old one.
bool COpenGLDriver::changeRenderContext(const SRenderContext& context) {
  if (context.HWnd && context.HDc && context.HRc) {
    if (!GL->makeCurrent((HWND)context.HDc, context.HRc)) {
      os::Printer::log("Render Context switch failed.");
      return false;
    }
    CurrentContext = context;
    return true;
  }
  // This shortcut trusts CurrentContext. Code that releases a context or is unsure which is
  // current blanks the record, which forces a real switch here.
  if (CurrentContext.HDc == ExposedContext.HDc && CurrentContext.HRc == ExposedContext.HRc)
    return true;
  if (!GL->makeCurrent((HWND)ExposedContext.HDc, ExposedContext.HRc)) {
    os::Printer::log("Render Context switch failed.");
    return false;
  }
  CurrentContext = ExposedContext;
  return true;
}

// SelectedContext counts from 1, so selection n is ContextList[n - 1]. beginScene and texture
// creation call this so that their GL calls reach the selected context.
bool COpenGLDriver::bindSelectedRenderContext() {
  // With no context selected the main one is made current.
  if (SelectedContext >= 1 && SelectedContext <= ContextList.size() &&
      ContextList[SelectedContext - 1].HRc)
    return changeRenderContext(ContextList[SelectedContext - 1]);
  return changeRenderContext(ExposedContext);
}

// Returns the new context's index, counted from 1, or 0 on failure. The first added window gets 2,
// because the main context is 1, and its context is left selected and current.
u32 COpenGLDriver::addRenderContext(void* window) {
  HWND handle = (HWND)window;
  if (!handle || !ExposedContext.HRc) return 0;
  SIrrlichtCreationParameters params = SecondParams;
  params.WindowId = window;

  // The pixel-format search of start-up without the probe: the sample
  // count found then decides.
  qd2video::GLPixelFormat format = ChosenFormat;
  // With 2 or more samples the start-up format is reused as it is; otherwise a format without
  // multisampling is searched for this window.
  if (AntiAlias < 2) {
    u8 none = 0;
    if (!qd2video::ChooseGLPixelFormat(params, *GL, &none, &format)) return 0;
  }
  if (!GL->setWindowFormat(handle, format)) return 0;
  // Contexts share with the one that is current when they are made.
  if (!changeRenderContext(ExposedContext)) return 0;
  // The main context's state, for the new one to start from (the platform
  // cannot copy contexts).
  qd2video::GLContextState mainState;
  // Must read while the main context is current, which the switch above ensures. Texture units are
  // capped at the number the driver tracks: 32 supported units with 8 tracked means 8 are saved.
  mainState.take((int)core::min_((u32)MaxSupportedTextures, (u32)MATERIAL_MAX_TEXTURES), (int)MaxLights,
                 (int)kMaxUserClipPlanes);
  // Sharing with the main context lets textures, buffers and programs be used in both windows
  // under the same names.
  void* rc = GL->createContext(handle, ExposedContext.HRc);
  if (!rc) {
    changeRenderContext(ExposedContext);
    return 0;
  }
  SRenderContext record;
  record.HDc = handle;
  record.HRc = rc;
  record.HWnd = handle;
  ContextList.push_back(record);
  // Makes the new context current, so the saved states below are written to it and not to the main
  // one.
  selectRenderContext(ContextList.size());
  rebindRenderContext(false);
  mainState.give();
  // Comes after the copied states, so that the defaults and this window's own viewport win over
  // what the main context had.
  setDefaultContextStates(params.WindowSize);
  setAmbientLight(SColorf(0, 0, 0, 0));
  // The new context's states are its defaults: apply mode 3 on it.
  g_AppliedShaderMode = 0;
  setRenderStates3DMode();
  glAlphaFunc(GL_GREATER, 0.0f);
  setFog(FogColor, FogType, FogStart, FogEnd, FogDensity, PixelFog, RangeFog);
  return ContextList.size();
}

// The entry is blanked, not erased, so the other indices stay valid: after removing 2 of 3, index
// 3 still names the same context and the next one added gets 4. An index out of range removes
// nothing.
void COpenGLDriver::removeRenderContext(u32 index) {
  if (index == SelectedContext) selectRenderContext(0);
  if (index < 1 || index > ContextList.size()) return;
  SRenderContext& entry = ContextList[index - 1];
  if (entry.HRc) {
    // A context that is current is released before it is deleted, and CurrentContext is blanked so
    // that it does not name a deleted context.
    if (CurrentContext.HRc == entry.HRc) {
      GL->makeCurrent(0, 0);
      CurrentContext = SRenderContext();
    }
    GL->deleteContext(entry.HRc);
  }
  entry = SRenderContext();
}

void COpenGLDriver::selectRenderContext(u32 index) {
  // Deselecting makes no GL call. The blank record only ensures that the next
  // bindSelectedRenderContext really switches to the main context.
  if (index == 0) {
    SelectedContext = 0;
    CurrentContext = SRenderContext();
    return;
  }
  // An index past the end or a removed entry leaves the present selection as it is.
  if (index > ContextList.size() || !ContextList[index - 1].HRc) return;
  SelectedContext = index;
  changeRenderContext(ContextList[index - 1]);
  CurrentRenderMode = 0;
  // Each context keeps its own states: apply them again on this one.
  g_AppliedShaderMode = 0;
  setRenderStates3DMode();
  glAlphaFunc(GL_GREATER, 0.0f);
  setFog(FogColor, FogType, FogStart, FogEnd, FogDensity, PixelFog, RangeFog);
}

// The context is chosen first, because the mode reset and the clear act on whichever one is
// current.
bool COpenGLDriver::beginScene(bool backBuffer, bool zBuffer, SColor color,
                               const SExposedVideoData& videoData, core::rect<s32>* sourceRect) {
  CNullDriver::beginScene(backBuffer, zBuffer, color, videoData, sourceRect);
  // A context given for this scene takes precedence but does not change SelectedContext, so a
  // later scene without one goes back to the selection.
  if (videoData.OpenGLWin32.HRc) {
    SRenderContext context;
    context.HDc = videoData.OpenGLWin32.HDc;
    context.HRc = videoData.OpenGLWin32.HRc;
    context.HWnd = videoData.OpenGLWin32.HWnd;
    changeRenderContext(context);
  } else {
    bindSelectedRenderContext();
  }
  qd2video::VideoEx().g_ShaderAlphaBlend = 1;
  qd2video::ResetShaderModes();
  clearBuffers(backBuffer, zBuffer, color);
  return true;
}

bool COpenGLDriver::endScene() {
  CNullDriver::endScene();
  glFlush();
  // HDc holds the window handle in this driver, so the window of the current context is the one
  // shown. The swap's result is the return value.
  return GL->swapBuffers((HWND)CurrentContext.HDc);
}

// With neither flag set no clear is issued, which the setRenderTarget overloads use when they call
// each other.
void COpenGLDriver::clearBuffers(bool backBuffer, bool zBuffer, SColor color) {
  GLbitfield mask = 0;
  if (backBuffer) {
    const f32 inv = 1.0f / 255.0f;
    // Scales colour bytes to the 0 to 1 range GL expects: 255 becomes 1.0 and 51 becomes 0.2.
    glClearColor(color.getRed() * inv, color.getGreen() * inv, color.getBlue() * inv,
                 color.getAlpha() * inv);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (zBuffer) {
    // glClear obeys the depth mask: with depth writes off the depth buffer would keep its old
    // contents. The mask stays on afterwards.
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (mask) glClear(mask);
}

void COpenGLDriver::clearZBuffer() {
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  // The clear has changed the depth mask behind the shader modes, so they are reset.
  qd2video::ResetShaderModes();
}

// Binds through a cache of one pointer per stage. False means a stage out of range or a texture of
// another driver; a null texture unbinds the stage and counts as success.
bool COpenGLDriver::setActiveTexture(u32 stage, const ITexture* texture) {
  if (stage >= MATERIAL_MAX_TEXTURES) return false;
  // On a match no GL call is made, so the cache has to agree with GL: code that binds directly
  // must restore the binding or empty the stage.
  if (CurrentTexture[stage] == texture) return true;
  if (MultiTextureExtension) extGlActiveTexture(GL_TEXTURE0_ARB + stage);
  CurrentTexture[stage] = texture;
  // OpenGL ES 2 has no texturing switch: a unit only changes its binding.
  const bool es = isGLES2();
  if (!texture) {
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!es) glDisable(GL_TEXTURE_2D);
    return true;
  }
  // Checked before the cast below, which is only valid for this driver's own textures. The stage
  // is recorded as empty so that the refused pointer is not taken as bound.
  if (texture->getDriverType() != getDriverType()) {
    CurrentTexture[stage] = 0;
    if (!es) glDisable(GL_TEXTURE_2D);
    os::Printer::log("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
    return false;
  }
  if (!es) glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, static_cast<const COpenGLTexture*>(texture)->getOpenGLTextureName());
  return true;
}

// Works on the records only and makes no GL call. Without it a new texture allocated at the same
// address would match the cache in setActiveTexture and never be bound.
void COpenGLDriver::forgetTexture(const ITexture* texture) {
  for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i)
    if (CurrentTexture[i] == texture) CurrentTexture[i] = 0;
  if (RenderTargetTexture == texture) RenderTargetTexture = 0;
}

const ITexture* COpenGLDriver::getCurrentTexture(u32 stage) const {
  return stage < MATERIAL_MAX_TEXTURES ? CurrentTexture[stage] : 0;
}

// Returns 0 when the texture could not be made; otherwise the caller holds a reference and must
// drop it.
ITexture* COpenGLDriver::createDeviceDependentTexture(IImage* surface, const io::path& name,
                                                      void* mipmapData) {
  bindSelectedRenderContext();
  COpenGLTexture* texture = newTexture(surface, name, mipmapData);
  if (!texture->isValid()) {
    texture->drop();
    return 0;
  }
  return texture;
}

// Like the two functions after it, this returns an object whose first reference belongs to the
// caller.
COpenGLTexture* COpenGLDriver::newTexture(IImage* surface, const io::path& name, void* mipmapData) {
  return new COpenGLTexture(surface, name, mipmapData, this);
}

COpenGLFBOTexture* COpenGLDriver::newRenderTarget(const core::dimension2du& size, const io::path& name,
                                                  ECOLOR_FORMAT format) {
  return new COpenGLFBOTexture(size, name, this, format);
}

COpenGLFBODepthTexture* COpenGLDriver::newDepthTexture(const core::dimension2du& size) {
  return new COpenGLFBODepthTexture(size, "depth1", this);
}

// Depth buffers are shared by size: two 512 by 512 targets get the same one. The caller receives a
// reference of its own and must drop it. The result is 0 for anything but a frame buffer target of
// this driver.
COpenGLFBODepthTexture* COpenGLDriver::getDepthTexture(ITexture* renderTarget) {
  if (!renderTarget || renderTarget->getDriverType() != getDriverType() || !renderTarget->isRenderTarget())
    return 0;
  COpenGLTexture* target = static_cast<COpenGLTexture*>(renderTarget);
  if (!target->isFrameBufferObject()) return 0;
  const core::dimension2du& size = renderTarget->getSize();
  for (u32 i = 0; i < DepthTextures.size(); ++i) {
    if (DepthTextures[i]->getSize() == size) {
      DepthTextures[i]->grab();
      return DepthTextures[i];
    }
  }
  COpenGLFBODepthTexture* depth = newDepthTexture(size);
  DepthTextures.push_back(depth);
  // The reference from creation belongs to DepthTextures; this second one is for the caller.
  depth->grab();
  return depth;
}

// Gives up only the list's reference, so the object lives on while someone else holds one.
void COpenGLDriver::removeDepthTexture(ITexture* depthTexture) {
  for (u32 i = 0; i < DepthTextures.size(); ++i) {
    if (DepthTextures[i] == depthTexture) {
      DepthTextures[i]->drop();
      DepthTextures.erase(i);
      return;
    }
  }
}

// The drop at the end balances the reference from getDepthTexture. On failure the list lets go
// first, while that reference still keeps the object alive for the drop.
bool COpenGLDriver::attachDepthTexture(COpenGLFBOTexture* target) {
  COpenGLFBODepthTexture* depth = getDepthTexture(target);
  if (!depth) return false;
  const bool attached = depth->attach(target);
  if (!attached) removeDepthTexture(depth);
  depth->drop();
  return attached;
}

// The result is not the caller's to drop: the driver's texture list keeps it. It is 0 when a
// needed depth buffer could not be attached.
ITexture* COpenGLDriver::addRenderTargetTexture(const core::dimension2d<u32>& size, const io::path& name,
                                                const ECOLOR_FORMAT format) {
  SysEndUpdate();
  // Mipmap creation is off while the target is made, and the previous setting is restored on both
  // ways out.
  const bool mipmaps = getTextureCreationFlag(ETCF_CREATE_MIP_MAPS);
  setTextureCreationFlag(ETCF_CREATE_MIP_MAPS, false);

  COpenGLFBOTexture* target = newRenderTarget(size, name, format);
  addTexture(target);
  // Depth goes by name: only targets called "rt" or "rt3" get a depth buffer here.
  if (name == "rt" || name == "rt3") {
    if (!attachDepthTexture(target)) {
      removeTexture(target);
      target->drop();
      setTextureCreationFlag(ETCF_CREATE_MIP_MAPS, mipmaps);
      return 0;
    }
  }
  target->drop();
  setTextureCreationFlag(ETCF_CREATE_MIP_MAPS, mipmaps);
  return target;
}

bool COpenGLDriver::setRenderTarget(video::ITexture* texture, bool clearBackBuffer,
                                    bool clearZBuffer, SColor color) {
  // Refused before any state changes, so the present target stays in use.
  if (texture && texture->getDriverType() != getDriverType()) {
    os::Printer::log("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
    return false;
  }
  // The texture about to be drawn into may still be bound for sampling on stage 0, and reading a
  // texture while drawing into it is undefined in GL.
  setActiveTexture(0, 0);
  ResetRenderStates = true;
  // Leaving resolves the targets drawn together, then they are parted.
  if (RenderTargetTexture) static_cast<COpenGLTexture*>(RenderTargetTexture)->unbindRTT();
  leaveMultipleTargets();

  if (texture) {
    RenderTargetTexture = texture;
    static_cast<COpenGLTexture*>(texture)->bindRTT();
    const core::dimension2du& size = texture->getSize();
    glViewport(0, 0, (GLsizei)size.Width, (GLsizei)size.Height);
    CurrentRendertargetSize = size;
    ViewPort = core::rect<s32>(0, 0, (s32)size.Width, (s32)size.Height);
    CurrentTarget = ERT_RENDER_TEXTURE;
  } else {
    RenderTargetTexture = 0;
    glViewport(0, 0, (GLsizei)ScreenSize.Width, (GLsizei)ScreenSize.Height);
    ViewPort = core::rect<s32>(0, 0, (s32)ScreenSize.Width, (s32)ScreenSize.Height);
    // The 0 by 0 size is the mark that makes getCurrentRenderTargetSize answer with the screen
    // size.
    CurrentRendertargetSize = core::dimension2du(0, 0);
    CurrentTarget = ERT_FRAME_BUFFER;
    // OpenGL ES 2 has no glDrawBuffer.
    if (!isGLES2()) glDrawBuffer(Params.Doublebuffer ? GL_BACK_LEFT : GL_FRONT_LEFT);
  }
  clearBuffers(clearBackBuffer, clearZBuffer, color);
  // Forgets the render mode and shader modes, so that states set up for the former target are not
  // taken as still valid.
  CurrentRenderMode = 0;
  qd2video::ResetShaderModes();
  return true;
}

// Selects one of the window's own buffers. The two texture kinds are refused because they need the
// textures themselves, which the other overloads take.
bool COpenGLDriver::setRenderTarget(video::E_RENDER_TARGET target, bool clearTarget,
                                    bool clearZBuffer, SColor color) {
  if (target == ERT_RENDER_TEXTURE) {
    os::Printer::log("For render textures call setRenderTarget with the actual texture as first parameter.",
                     ELL_ERROR);
    return false;
  }
  if (target == ERT_MULTI_RENDER_TEXTURES) {
    os::Printer::log(
        "For multiple render textures call setRenderTarget with the texture array as first parameter.",
        ELL_ERROR);
    return false;
  }
  if (RenderTargetTexture) {
    // The cast picks the texture overload, which resolves the old target and binds the window. It
    // clears nothing, as the clear below does that once on the right buffer.
    setRenderTarget((ITexture*)0, false, false, color);
  }
  // Still needed when several window buffers were drawn together, as there is no target texture
  // then and the call above is skipped.
  leaveMultipleTargets();
  GLenum buffer = Params.Doublebuffer ? GL_BACK_LEFT : GL_FRONT_LEFT;
  // Without a stereo window both stereo requests end at the left buffer. Auxiliary buffers map by
  // offset: ERT_AUX_BUFFER2 becomes GL_AUX0 + 2.
  if (Params.Stereobuffer && target == ERT_STEREO_RIGHT_BUFFER)
    buffer = Params.Doublebuffer ? GL_BACK_RIGHT : GL_FRONT_RIGHT;
  else if (Params.Stereobuffer && target == ERT_STEREO_BOTH_BUFFERS)
    buffer = Params.Doublebuffer ? GL_BACK : GL_FRONT;
  else if (target >= ERT_AUX_BUFFER0 && target <= ERT_AUX_BUFFER4)
    buffer = GL_AUX0 + (target - ERT_AUX_BUFFER0);
  glDrawBuffer(buffer);
  CurrentTarget = target;
  clearBuffers(clearTarget, clearZBuffer, color);
  CurrentRenderMode = 0;
  qd2video::ResetShaderModes();
  return true;
}

namespace {

GLenum BlendFactorGL(E_BLEND_FACTOR factor) {
  switch (factor) {
    case EBF_ZERO: return GL_ZERO;
    case EBF_ONE: return GL_ONE;
    case EBF_DST_COLOR: return GL_DST_COLOR;
    case EBF_ONE_MINUS_DST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case EBF_SRC_COLOR: return GL_SRC_COLOR;
    case EBF_ONE_MINUS_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case EBF_SRC_ALPHA: return GL_SRC_ALPHA;
    case EBF_ONE_MINUS_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case EBF_DST_ALPHA: return GL_DST_ALPHA;
    case EBF_ONE_MINUS_DST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case EBF_SRC_ALPHA_SATURATE: return GL_SRC_ALPHA_SATURATE;
  }
  return GL_ONE;
}

// The factor and alpha variants of min and max fall together, since GL has one equation for each.
// Values not listed, EBO_NONE among them, add.
GLenum BlendEquationGL(E_BLEND_OPERATION op) {
  switch (op) {
    case EBO_SUBTRACT: return GL_FUNC_SUBTRACT;
    case EBO_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case EBO_MIN:
    case EBO_MIN_FACTOR:
    case EBO_MIN_ALPHA: return GL_MIN;
    case EBO_MAX:
    case EBO_MAX_FACTOR:
    case EBO_MAX_ALPHA: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

}  // namespace

// Does nothing unless several targets are in use. Otherwise the first target gives up its extra
// attachments and CurrentTarget goes back to the single-target kind.
void COpenGLDriver::leaveMultipleTargets() {
  if (CurrentTarget != ERT_MULTI_RENDER_TEXTURES) return;
  if (RenderTargetTexture && RenderTargetTexture->isRenderTarget())
    static_cast<COpenGLFBOTexture*>(RenderTargetTexture)->detachExtraTargets();
  MRTargets.clear();
  CurrentTarget = RenderTargetTexture ? ERT_RENDER_TEXTURE : ERT_FRAME_BUFFER;
}

// `index` is the draw buffer's number. Per-buffer masks and blend switches need one extension,
// per-buffer blend functions another; where one is absent its part is skipped and the common state
// applies to all buffers.
void COpenGLDriver::applyTargetBlend(u32 index, const IRenderTarget& target) {
  if (FeatureAvailable[IRR_EXT_draw_buffers2]) {
    extGlColorMaskIndexed(index, (target.ColorMask & ECP_RED) ? GL_TRUE : GL_FALSE,
                          (target.ColorMask & ECP_GREEN) ? GL_TRUE : GL_FALSE,
                          (target.ColorMask & ECP_BLUE) ? GL_TRUE : GL_FALSE,
                          (target.ColorMask & ECP_ALPHA) ? GL_TRUE : GL_FALSE);
    if (target.BlendOp == EBO_NONE)
      extGlDisableIndexed(GL_BLEND, index);
    else
      extGlEnableIndexed(GL_BLEND, index);
  }
  if (FeatureAvailable[IRR_ARB_draw_buffers_blend] || FeatureAvailable[IRR_AMD_draw_buffers_blend]) {
    extGlBlendFuncIndexed(index, BlendFactorGL(target.BlendFuncSrc), BlendFactorGL(target.BlendFuncDst));
    extGlBlendEquationIndexed(index, BlendEquationGL(target.BlendOp));
  }
}

// Draws into several targets at once. It trims the list to a usable front part, binds the first
// target, attaches the others to it and clears last. An empty list means the window.
bool COpenGLDriver::setRenderTarget(const core::array<video::IRenderTarget>& targets,
                                    bool clearBackBuffer, bool clearZBuffer, SColor color) {
  if (targets.size() == 0) return setRenderTarget((ITexture*)0, clearBackBuffer, clearZBuffer, color);
  // Compares with the list as it was passed in, so setting the same targets each frame costs no
  // new attachments.
  if (CurrentTarget == ERT_MULTI_RENDER_TEXTURES && targets == MRTargets) {
    // The same targets again: only the clear.
    clearBuffers(clearBackBuffer, clearZBuffer, color);
    return true;
  }

  // The targets that can be drawn together: from the first on, up to the
  // first one that cannot, at most as many as the hardware draws at once.
  u32 count = core::min_((u32)MaxMultipleRenderTargets, targets.size());
  core::dimension2du size = CurrentRendertargetSize;
  if (targets[0].TargetType == ERT_RENDER_TEXTURE) {
    if (!targets[0].RenderTexture) {
      os::Printer::log("Missing render texture for MRT.", ELL_ERROR);
      return false;
    }
    // The first texture sets the size that the other textures must match.
    size = targets[0].RenderTexture->getSize();
  }
  // Only texture targets are checked; window buffers pass as they are.
  for (u32 i = 0; i < count; ++i) {
    if (targets[i].TargetType != ERT_RENDER_TEXTURE) continue;
    ITexture* texture = targets[i].RenderTexture;
    const char* problem = 0;
    if (!texture)
      problem = "Missing render texture for MRT.";
    else if (texture->getDriverType() != getDriverType())
      problem = "Tried to set a texture not owned by this driver.";
    else if (!texture->isRenderTarget() || !static_cast<COpenGLTexture*>(texture)->isFrameBufferObject())
      problem = "Tried to set a non FBO-RTT as render target.";
    else if (texture->getSize() != size)
      problem = "Render target texture has wrong size.";
    if (problem) {
      os::Printer::log(problem, ELL_WARNING);
      // Cuts the list here instead of failing: with four targets and a wrong size in the third,
      // the first two are still drawn. Only a bad first target leaves none.
      count = i;
      break;
    }
  }
  if (count == 0) {
    os::Printer::log("No valid MRTs.", ELL_ERROR);
    return false;
  }

  // The first texture is bound as the one target, or the first buffer kind.
  if (targets[0].TargetType == ERT_RENDER_TEXTURE)
    setRenderTarget(targets[0].RenderTexture, false, false, color);
  else
    setRenderTarget(targets[0].TargetType, false, false, color);

  // With one usable target the single-target call above has done all the work, and CurrentTarget
  // keeps the kind it set.
  if (count > 1) {
    core::array<GLenum> buffers;
    buffers.set_used(count);
    COpenGLFBOTexture* first =
        targets[0].TargetType == ERT_RENDER_TEXTURE ? static_cast<COpenGLFBOTexture*>(targets[0].RenderTexture) : 0;
    for (u32 i = 0; i < count; ++i) {
      const IRenderTarget& t = targets[i];
      if (t.TargetType == ERT_RENDER_TEXTURE) {
        // Attached after the first: the first target's frame buffer draws into all.
        const bool attached =
            first && (i == 0 || first->attachExtraTarget(i, static_cast<COpenGLFBOTexture*>(t.RenderTexture)));
        // Shader output i goes to attachment i. A target that could not be attached gets GL_NONE,
        // so the outputs after it keep their numbers.
        buffers[i] = attached ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
      } else if (first) {
        buffers[i] = GL_NONE;  // the window's buffers are not drawn while a frame buffer is bound
      } else {
        switch (t.TargetType) {
          case ERT_STEREO_BOTH_BUFFERS: buffers[i] = GL_BACK; break;
          case ERT_STEREO_RIGHT_BUFFER: buffers[i] = GL_BACK_RIGHT; break;
          case ERT_FRAME_BUFFER:
          case ERT_STEREO_LEFT_BUFFER: buffers[i] = GL_BACK_LEFT; break;
          default: buffers[i] = GL_AUX0 + (t.TargetType - ERT_AUX_BUFFER0); break;
        }
      }
      applyTargetBlend(i, t);
    }
    extGlDrawBuffers((GLsizei)count, buffers.const_pointer());
    // Keeps the full list, not the trimmed one, because the test at the top compares against what
    // the caller passes.
    MRTargets = targets;
    CurrentTarget = ERT_MULTI_RENDER_TEXTURES;
  }
  // Runs after glDrawBuffers so that the clear reaches all the selected buffers; the calls above
  // were told not to clear.
  clearBuffers(clearBackBuffer, clearZBuffer, color);
  return true;
}

// Changes only the recorded size; the GL viewport stays as it is. A width of 0 brings back the
// screen size.
bool COpenGLDriver::setRenderTargetSize(u32 width, u32 height) {
  CurrentRendertargetSize = core::dimension2du(width, height);
  CurrentRenderMode = 0;
  qd2video::ResetShaderModes();
  return true;
}

// Besides the viewport, this renews the targets that follow the screen size.
void COpenGLDriver::OnResize(const core::dimension2d<u32>& size) {
  CNullDriver::OnResize(size);
  glViewport(0, 0, (GLsizei)size.Width, (GLsizei)size.Height);
  ViewPort = core::rect<s32>(0, 0, (s32)size.Width, (s32)size.Height);
  Transformation3DChanged = true;

  for (u32 i = 0; i < Textures.size(); ++i) {
    ITexture* texture = Textures[i].Surface;
    if (!texture->isScreenSizedTarget()) continue;
    DebugTrace("rendertextture : %s\n", texture->getName().getPath().c_str());
    COpenGLFBOTexture* target = static_cast<COpenGLFBOTexture*>(texture);
    // A depth buffer has to fit its target, so after a successful resize "rt" gets one of the new
    // size through the lookup by size.
    if (target->resizeToScreen() && texture->getName().getPath() == "rt") {
      const bool attached = attachDepthTexture(target);
      DebugTrace(attached ? "COpenGLFBODepthTexture : success\n" : "COpenGLFBODepthTexture : fail\n");
    }
  }
}

// Handles only the window's frame buffer in 32-bit colour, the format taken for ECF_UNKNOWN as
// well; other requests, an empty screen or a GL error give 0. The caller drops the image.
IImage* COpenGLDriver::createScreenShot(ECOLOR_FORMAT format, E_RENDER_TARGET target) {
  if (target != ERT_FRAME_BUFFER || (format != ECF_UNKNOWN && format != ECF_A8R8G8B8)) return 0;
  const u32 w = ScreenSize.Width, h = ScreenSize.Height;
  if (w == 0 || h == 0) return 0;
  IImage* image = createImage(ECF_A8R8G8B8, ScreenSize);
  if (!image) return 0;
  // Empties GL's error queue, so that the check at the end reports only errors from this read.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint readBuffer = 0, framebuffer = 0;
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  // GL_FRONT belongs to the window, so a bound frame buffer object is set aside for the read.
  if (framebuffer != 0) extGlBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_FRONT);
  // Pixels are 4 bytes each, so rows always end on a multiple of 4 and no padding appears.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  u8* pixels = static_cast<u8*>(image->lock());
  glReadPixels(0, 0, (GLsizei)w, (GLsizei)h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  image->unlock();
  // GL delivers the bottom row first, while the image starts with its top row.
  flipRows(image);
  glReadBuffer((GLenum)readBuffer);
  if (framebuffer != 0) extGlBindFramebuffer(GL_FRAMEBUFFER, (GLuint)framebuffer);
  if (glGetError() != GL_NO_ERROR) {
    image->drop();
    return 0;
  }
  return image;
}

void COpenGLDriver::copyBackBuffer(ITexture* texture, s32 dstX, s32 dstY, s32 srcX, s32 srcY,
                                   s32 width, s32 height) {
  const core::dimension2du& size = texture->getSize();
  // Limits the copy to the texture and to what is left of the screen: on an 800 wide screen, 256
  // columns from 700 become 100.
  s32 w = core::min_(width, (s32)size.Width, (s32)ScreenSize.Width - srcX);
  s32 h = core::min_(height, (s32)size.Height, (s32)ScreenSize.Height - srcY);
  // A source beyond the screen copies nothing.
  if (w <= 0 || h <= 0) return;
  // Points count from the top as on the other back end; GL counts rows from
  // the bottom of the screen and of the texture (a target is drawn turned
  // back), so a copy smaller than either keeps the top rows.
  const s32 glSrcY = (s32)ScreenSize.Height - srcY - h;
  // On a 600 high screen, 256 rows from srcY 0 start at GL row 344; in a 512 high texture with
  // dstY 0 they land at row 256, the upper half.
  const s32 glDstY = (s32)size.Height - dstY - h;
  glBindTexture(GL_TEXTURE_2D, static_cast<COpenGLTexture*>(texture)->getOpenGLTextureName());
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, dstX, glDstY, srcX, glSrcY, w, h);
  // The copied rows run from the bottom up as in a drawn target, so the texture is marked as one.
  static_cast<COpenGLTexture*>(texture)->setIsRenderTarget(true);
}

void COpenGLDriver::copyBackBufferToTexture(ITexture* texture, s32 dstX, s32 dstY, s32 srcX,
                                            s32 srcY, s32 width, s32 height) {
  if (!texture || texture->getDriverType() != getDriverType()) return;
  // copyBackBuffer binds its texture directly in GL. With stage 0 recorded as empty, the next
  // texture set there is bound afresh.
  setActiveTexture(0, 0);
  copyBackBuffer(texture, dstX, dstY, srcX, srcY, width, height);
}

// Differs from copyBackBufferToTexture in that stage 0 keeps its texture. With `enable` false
// nothing happens.
void COpenGLDriver::copyBackBufferToTextureKeepBinding(bool enable, ITexture* texture, s32 dstX,
                                                       s32 dstY, s32 srcX, s32 srcY, s32 width,
                                                       s32 height) {
  if (!enable || !texture || texture->getDriverType() != getDriverType()) return;
  const ITexture* held = CurrentTexture[0];
  // Selects unit 0 explicitly, as the last bind may have left another unit active and `held`
  // belongs to unit 0.
  if (MultiTextureExtension) extGlActiveTexture(GL_TEXTURE0_ARB);
  copyBackBuffer(texture, dstX, dstY, srcX, srcY, width, height);
  // Puts back what CurrentTexture[0] still records, so that cache and GL agree again.
  glBindTexture(GL_TEXTURE_2D, held ? static_cast<const COpenGLTexture*>(held)->getOpenGLTextureName() : 0);
}

// Returns 0 when no context can be made. The half-built driver is then dropped, and its destructor
// copes with the parts that were never created.
IVideoDriver* createOpenGLDriver(const SIrrlichtCreationParameters& params, io::IFileSystem* io,
                                 CIrrDeviceWin32* device, qd2video::IGLContextPlatform* gl) {
  COpenGLDriver* driver = new COpenGLDriver(params, io, device, gl);
  if (!driver->createContext()) {
    driver->drop();
    return 0;
  }
  return driver;
}

}  // namespace video
}  // namespace irr
