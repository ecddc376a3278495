/*
 * Loads two shader effects and switches them on and off around drawing. CreateEffects builds both,
 * and a compile, link or technique failure ends the program. The back ends switch differently: in
 * OpenGL, Use binds the program at once; in Direct3D it sets a flag that BeginEffect and EndEffect
 * act on, so there the draw calls must stand between those two.
 */
#include "game/render/effect.h"

#include <GL/glew.h>

#include <cstdlib>

#include "d3dx9/d3dx9.h"
#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/system/log.h"
#include "game/render/draw2d.h"
#include "game/render/texture.h"
#include "ruz/tagged_heap.h"

CEffect* g_pEffect[2] = {nullptr, nullptr};

namespace {

void (*g_fatalExitHook)(int) = nullptr;

struct ShaderSet {
  const char* vertex;
  const char* fragment;
  const char* effect;
};
constexpr ShaderSet kShaderSets[2] = {
    {"shader/simple.vert", "shader/simple.frag", "shader/simple.fx"},
    {"shader/noise.vert", "shader/noise.frag", "shader/noise.fx"},
};
constexpr const char* kEffectLabels[2] = {"CEffect(0)", "CEffect(1)"};

bool Direct3D() { return g_DisplaySettings.direct3d != 0; }

// The whole file in a C-heap buffer; -1 when it cannot be read.
int ReadWholeFile(const char* name, char** data, std::uint32_t* size) {
  *data = reinterpret_cast<char*>(::ReadWholeFile(name, size));
  return *data ? 0 : -1;
}

// The length is passed along, so the file needs no ending zero, and glShaderSource copies the
// text, so the buffer can be freed at once.
int ReadShaderSource(GLuint shader, const char* name) {
  char* data = nullptr;
  std::uint32_t size = 0;
  if (ReadWholeFile(name, &data, &size) != 0) return -1;
  const GLchar* sources[1] = {data};
  const GLint lengths[1] = {static_cast<GLint>(size)};
  glShaderSource(shader, 1, sources, lengths);
  std::free(data);
  return 0;
}

int ReadEffect(const char* name, ID3DXEffect** effect) {
  *effect = nullptr;
  char* data = nullptr;
  std::uint32_t size = 0;
  if (ReadWholeFile(name, &data, &size) != 0) return -1;
  ID3DXBuffer* errors = nullptr;
  const HRESULT r = D3DXCreateEffect(Direct3DDevice(), data, size, nullptr, nullptr, D3DXSHADER_DEBUG, nullptr,
                                     effect, &errors);
  std::free(data);
  if (r == D3D_OK) return 0;
  const char* what = r == E_OUTOFMEMORY            ? "D3DXCreateEffect : E_OUTOFMEMORY.\n"
                     : r == D3DERR_INVALIDCALL     ? "D3DXCreateEffect : D3DERR_INVALIDCALL.\n"
                     : r == D3DXERR_INVALIDDATA    ? "D3DXCreateEffect : D3DXERR_INVALIDDATA.\n"
                                                   : nullptr;
  if (what) {
    LogFile("%s", what);
    LogPrint("%s", what);
  }
  // The effect compiler's own message is logged for failure codes without a text above too.
  if (errors) {
    LogPrint("%s", static_cast<const char*>(errors->GetBufferPointer()));
    errors->Release();
  }
  *effect = nullptr;
  return -1;
}

bool CompileStatus(GLuint shader) {
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  return ok == GL_TRUE;
}

}  // namespace

void SetShaderFatalExitHook(void (*hook)(int)) { g_fatalExitHook = hook; }

// The hook runs first; when it returns, or none is set, std::exit ends the process. Compile relies
// on this call not coming back: it goes on to use effect_ after a failed load.
void ShaderFatalExit(int code) {
  if (g_fatalExitHook) g_fatalExitHook(code);
  std::exit(code);
}

// glDeleteProgram needs the OpenGL context to be current, so the effects must go before the
// context does.
CEffect::~CEffect() {
  if (program_) glDeleteProgram(program_);
  if (effect_) effect_->Release();
}

void CEffect::Compile(int shaderSet) {
  // The mask keeps the index at 0 or 1.
  const ShaderSet& set = kShaderSets[shaderSet & 1];
  if (Direct3D()) {
    active_ = 0;
    if (ReadEffect(set.effect, &effect_) != 0) {
      LogFile("Compile error in shader.\n");
      LogPrint("Compile error in fragment shader.\n");
      ShaderFatalExit(1);
    }
    D3DXHANDLE technique = effect_->GetTechnique(0);
    if (!technique || effect_->SetTechnique(technique) != D3D_OK) {
      LogFile("Can't find technique.\n");
      LogPrint("Can't find technique.\n");
      ShaderFatalExit(1);
    }
    return;
  }
  // Must be set before glewInit, which then loads entry points even if the driver does not list
  // their extensions. A current OpenGL context is needed here.
  glewExperimental = GL_TRUE;
  const GLenum glew = glewInit();
  // "No GLX display" (SDL's offscreen driver) comes with the entry points loaded.
  if (glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY) ShaderFatalExit(1);
  vertexShader_ = glCreateShader(GL_VERTEX_SHADER);
  fragmentShader_ = glCreateShader(GL_FRAGMENT_SHADER);
  // A failed read is just logged; the compile and link checks below then decide.
  if (ReadShaderSource(vertexShader_, set.vertex) != 0) LogFile("Can't Read Vertex Shader.\n");
  glCompileShader(vertexShader_);
  if (!CompileStatus(vertexShader_)) {
    LogFile("Compile error in vertex shader.\n");
    LogPrint("Compile error in vertex shader.\n");
    ShaderFatalExit(1);
  }
  if (ReadShaderSource(fragmentShader_, set.fragment) != 0) {
    LogFile("Can't Read Fragment Shader.\n");
    LogPrint("#############error\n");
  }
  glCompileShader(fragmentShader_);
  if (!CompileStatus(fragmentShader_)) {
    LogFile("Compile error in fragment shader.\n");
    LogPrint("Compile error in fragment shader.\n");
    ShaderFatalExit(1);
  }
  program_ = glCreateProgram();
  glAttachShader(program_, vertexShader_);
  glAttachShader(program_, fragmentShader_);
  glLinkProgram(program_);
  GLint linked = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    LogFile("Link error.\n");
    LogPrint("Link error.\n");
    ShaderFatalExit(1);
  }
  // Both are still attached, so they are merely marked for deletion and go with the program.
  glDeleteShader(vertexShader_);
  glDeleteShader(fragmentShader_);
}

void CEffect::Use(bool on) {
  if (Direct3D()) {
    active_ = on ? 1 : 0;
    return;
  }
  glUseProgram(on ? program_ : 0);
}

// The flag must stay set until EndEffect, which tests it again: a Use(false) in between would
// leave the pass open.
void CEffect::BeginEffect() {
  if (!Direct3D() || !effect_ || !active_) return;
  effect_->Begin(nullptr, 0);
  effect_->BeginPass(0);
  effect_->SetMatrix("mWorldViewProjection", &FrameProjection());
}

void CEffect::EndEffect() {
  if (!Direct3D() || !effect_ || !active_) return;
  effect_->EndPass();
  effect_->End();
  // Switches the effect off, so each Begin and End pair needs its own Use(true).
  active_ = 0;
}

void UseNoEffect() {
  // glUseProgram is a pointer that glewInit fills in during Compile, so it is not called when no
  // effect has been created.
  if (!Direct3D() && (g_pEffect[0] || g_pEffect[1])) glUseProgram(0);
}

void CreateEffects() {
  for (int i = 0; i < 2; ++i) {
    g_pEffect[i] = TaggedHeapCreate<CEffect>(kEffectLabels[i]);
    if (g_pEffect[i]) g_pEffect[i]->Compile(i);
  }
}

void DestroyEffects() {
  for (int i = 0; i < 2; ++i) TaggedHeapDestroy(g_pEffect[i], kEffectLabels[i]);
}
