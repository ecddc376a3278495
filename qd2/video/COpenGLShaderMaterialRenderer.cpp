/*
 * Builds materials from ARB assembly programs and gives the driver its calls for creating shader
 * materials and setting their constants. Construction loads the vertex program and one or four
 * fragment programs, and registers the renderer only if each given text loads. For a draw,
 * OnSetMaterial applies the base states, takes the GLSL program away and binds the assembly
 * programs; OnRender then lets the callback write constants, and OnUnsetMaterial switches the
 * programs off. The register setters write to whichever assembly program is bound, so they depend
 * on that order.
 */
#include "COpenGLShaderMaterialRenderer.h"

#include <cstring>

#include "COpenGLDriver.h"
#include "COpenGLShaders.h"
#include "os.h"
#include <SCommandCache.h>

namespace irr {
namespace video {

COpenGLShaderMaterialRenderer::COpenGLShaderMaterialRenderer(COpenGLDriver* driver, s32& outMaterialType,
                                                             const c8* vertexProgram, const c8* pixelProgram,
                                                             IShaderConstantSetCallBack* callback,
                                                             IMaterialRenderer* baseMaterial, s32 userData)
    : Driver(driver), CallBack(callback), BaseMaterial(baseMaterial), VertexProgram(0), PixelPrograms{0, 0, 0, 0},
      UserData(userData) {
  // Both objects are shared with the caller; the destructor drops these references, also when a
  // program fails to load.
  if (BaseMaterial) BaseMaterial->grab();
  if (CallBack) CallBack->grab();
  outMaterialType = -1;
  // The result is kept instead of returning at once, so that the fragment program is loaded too
  // and the log shows the errors of both.
  const bool vertexOk = createVertexProgram(vertexProgram);
  if (!createPixelProgram(pixelProgram) || !vertexOk) return;
  outMaterialType = Driver->addMaterialRenderer(this);
}

COpenGLShaderMaterialRenderer::~COpenGLShaderMaterialRenderer() {
  if (CallBack) CallBack->drop();
  if (VertexProgram) Driver->extGlDeletePrograms(1, &VertexProgram);
  for (u32& p : PixelPrograms)
    if (p) Driver->extGlDeletePrograms(1, &p);
  if (BaseMaterial) BaseMaterial->drop();
}

// glGetError hands out an error and clears it, so this must be called once, straight after the
// load it judges. The position and text are read back before anything else can replace them.
bool COpenGLShaderMaterialRenderer::failed(const c8* kind) {
  if (glGetError() == GL_NO_ERROR) return false;
  GLint position = -1;
  glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
  const char* text = (const char*)glGetString(GL_PROGRAM_ERROR_STRING_ARB);
  core::stringc message = kind;
  message += " compilation failed at position ";
  message += core::stringc(position);
  message += ":\n";
  message += text ? text : "";
  os::Printer::log(message.c_str(), ELL_ERROR);
  return true;
}

// A null text counts as success and leaves VertexProgram at 0, which the other methods take as "no
// vertex program".
bool COpenGLShaderMaterialRenderer::createVertexProgram(const c8* text) {
  if (!text) return true;
  Driver->extGlGenPrograms(1, &VertexProgram);
  Driver->extGlBindProgram(GL_VERTEX_PROGRAM_ARB, VertexProgram);
  // Empties the queue of older errors; otherwise failed() would blame this program for one of
  // them.
  while (glGetError() != GL_NO_ERROR) {
  }
  Driver->extGlProgramString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, (GLsizei)std::strlen(text), text);
  if (failed("Vertex shader")) {
    // The id is zeroed after deletion so that the destructor does not delete it again.
    Driver->extGlDeletePrograms(1, &VertexProgram);
    VertexProgram = 0;
    return false;
  }
  return true;
}

bool COpenGLShaderMaterialRenderer::createPixelProgram(const c8* text) {
  if (!text) return true;
  const core::stringc whole(text);
  const s32 fogMark = whole.find("#_IRR_FOG_MODE_");
  // With the mark, four programs are built from one text: index 0 keeps it unchanged, since "#"
  // starts a comment in these programs, and 1 to 3 have the mark replaced by a fog option.
  const u32 variants = fogMark != -1 ? 4 : 1;
  static const char* const kFogOptions[4] = {"", "OPTION ARB_fog_linear;", "OPTION ARB_fog_exp;",
                                             "OPTION ARB_fog_exp2;"};
  for (u32 i = 0; i < variants; ++i) {
    core::stringc program = whole;
    if (i) {
      program = whole.subString(0, fogMark);
      program += kFogOptions[i];
      // The mark is 15 characters long and the text resumes 16 past its start, so the character
      // behind the mark goes as well. If that is a newline, the next line follows the option's
      // semicolon directly.
      program += whole.subString(fogMark + 16, whole.size() - fogMark - 16);
    }
    Driver->extGlGenPrograms(1, &PixelPrograms[i]);
    Driver->extGlBindProgram(GL_FRAGMENT_PROGRAM_ARB, PixelPrograms[i]);
    while (glGetError() != GL_NO_ERROR) {
    }
    Driver->extGlProgramString(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, (GLsizei)program.size(),
                               program.c_str());
    if (failed("Pixel shader")) {
      // Only the failing variant is deleted here; those already loaded stay in PixelPrograms for
      // the destructor.
      Driver->extGlDeletePrograms(1, &PixelPrograms[i]);
      PixelPrograms[i] = 0;
      return false;
    }
  }
  return true;
}

void COpenGLShaderMaterialRenderer::OnSetMaterial(const SMaterial& material, const SMaterial& lastMaterial,
                                                  bool resetAllRenderstates, IMaterialRendererServices* services) {
  if (material.MaterialType != lastMaterial.MaterialType || resetAllRenderstates) {
    // The base material's states (it binds the fixed-pipeline program);
    // without one the requested shader mode's states.  A GLSL program
    // would hide the assembly programs, so none stays current.
    if (BaseMaterial) {
      // Passing the material as its own predecessor hides the real change of type, so the reset
      // flag is set to make the base apply its states in full.
      BaseMaterial->OnSetMaterial(material, material, true, services);
    } else {
      scene::SCommandRecordingOff off;
      Driver->applyShaderMode();
    }
    Driver->useProgram(0);
    if (VertexProgram) {
      Driver->extGlBindProgram(GL_VERTEX_PROGRAM_ARB, VertexProgram);
      glEnable(GL_VERTEX_PROGRAM_ARB);
    }
    // Slot 0 is filled whenever a fragment program was given, so it stands for the whole set.
    if (PixelPrograms[0]) {
      u32 program = PixelPrograms[0];
      if (material.FogEnable) {
        // The fog type is read back from OpenGL, where the driver's setFog stores it. Without a
        // matching variant, as when the text had no mark, the plain program stays chosen.
        GLint mode = 0;
        glGetIntegerv(GL_FOG_MODE, &mode);
        if (mode == GL_LINEAR && PixelPrograms[1]) program = PixelPrograms[1];
        else if (mode == GL_EXP && PixelPrograms[2]) program = PixelPrograms[2];
        else if (mode == GL_EXP2 && PixelPrograms[3]) program = PixelPrograms[3];
      }
      Driver->extGlBindProgram(GL_FRAGMENT_PROGRAM_ARB, program);
      glEnable(GL_FRAGMENT_PROGRAM_ARB);
    }
  }
  if (CallBack) CallBack->OnSetMaterial(material);
  // Every unit is set, including those whose layer has no texture, so none keeps a texture from
  // the previous material.
  for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) Driver->setActiveTexture(i, material.getTexture(i));
  Driver->setBasicRenderStates(material, lastMaterial, resetAllRenderstates);
}

bool COpenGLShaderMaterialRenderer::OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE) {
  // The driver's own services are passed on, because these programs take constants by register;
  // the GLSL renderer passes itself instead.
  if (CallBack && (VertexProgram || PixelPrograms[0])) CallBack->OnSetConstants(service, UserData);
  return true;
}

// Left enabled, the programs would go on taking draws made with no GLSL program current.
void COpenGLShaderMaterialRenderer::OnUnsetMaterial() {
  if (VertexProgram) glDisable(GL_VERTEX_PROGRAM_ARB);
  if (PixelPrograms[0]) glDisable(GL_FRAGMENT_PROGRAM_ARB);
  if (BaseMaterial) BaseMaterial->OnUnsetMaterial();
}

bool COpenGLShaderMaterialRenderer::isTransparent() const {
  return BaseMaterial ? BaseMaterial->isTransparent() : false;
}

}  // namespace video
}  // namespace irr

// ---------------------------------------------------------------------------
// The driver's shader-material operations.

namespace irr {
namespace video {

s32 COpenGLDriver::addShaderMaterial(const c8* vertexShaderProgram, const c8* pixelShaderProgram,
                                     IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial,
                                     s32 userData) {
  // The constructor fills this through a reference; it stays -1 when a program fails to load.
  s32 type = -1;
  COpenGLShaderMaterialRenderer* r = new COpenGLShaderMaterialRenderer(
      this, type, vertexShaderProgram, pixelShaderProgram, callback, getMaterialRenderer(baseMaterial), userData);
  // Gives up the creating reference. A registered renderer lives on through the driver's list,
  // while one that failed is destroyed here.
  r->drop();
  return type;
}

s32 COpenGLDriver::addHighLevelShaderMaterial(const c8* vertexShaderProgram, const c8*, E_VERTEX_SHADER_TYPE,
                                              const c8* pixelShaderProgram, const c8*, E_PIXEL_SHADER_TYPE,
                                              const c8* geometryShaderProgram, const c8*, E_GEOMETRY_SHADER_TYPE,
                                              scene::E_PRIMITIVE_TYPE inType, scene::E_PRIMITIVE_TYPE outType,
                                              u32 verticesOut, IShaderConstantSetCallBack* callback,
                                              E_MATERIAL_TYPE baseMaterial, s32 userData, E_GPU_SHADING_LANGUAGE) {
  s32 type = -1;
  COpenGLSLMaterialRenderer* r = new COpenGLSLMaterialRenderer(
      this, type, vertexShaderProgram, pixelShaderProgram, callback, getMaterialRenderer(baseMaterial), userData,
      geometryShaderProgram, inType, outType, verticesOut);
  r->drop();
  return type;
}

// Each register takes four floats, so data must hold 4 * constantAmount of them: start 2 with
// amount 3 writes registers 2, 3 and 4 from data[0], data[4] and data[8]. These are local
// parameters, which belong to the program bound at that moment.
void COpenGLDriver::setVertexShaderConstant(const f32* data, s32 startRegister, s32 constantAmount) {
  if (isGLES2()) return;
  for (s32 i = 0; i < constantAmount; ++i)
    extGlProgramLocalParameter4fv(GL_VERTEX_PROGRAM_ARB, startRegister + i, &data[i * 4]);
}

void COpenGLDriver::setPixelShaderConstant(const f32* data, s32 startRegister, s32 constantAmount) {
  if (isGLES2()) return;
  for (s32 i = 0; i < constantAmount; ++i)
    extGlProgramLocalParameter4fv(GL_FRAGMENT_PROGRAM_ARB, startRegister + i, &data[i * 4]);
}

bool COpenGLDriver::setVertexShaderConstant(const c8* name, const f32* floats, int count) {
  return setPixelShaderConstant(name, floats, count);
}

bool COpenGLDriver::setVertexShaderConstant(const c8* name, const bool* bools, int count) {
  return setPixelShaderConstant(name, bools, count);
}

bool COpenGLDriver::setVertexShaderConstant(const c8* name, const s32* ints, int count) {
  return setPixelShaderConstant(name, ints, count);
}

}  // namespace video
}  // namespace irr
