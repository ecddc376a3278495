// The OpenGL ES 2 back end's entry points: process-wide function pointers,
// looked up by name once when the driver starts (in the order of the list
// below).  A call through a pointer that was not found is skipped (GLES2Call).
// The test seam GLES2BinaryFormatQuery answers which shader-binary formats
// the implementation takes.  Main thread only.
#pragma once

#include "COpenGLExtensionHandler.h"

namespace qd2video {

#define QD2_GLES2_ENTRY_POINTS(X)                                                         \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                              \
  X(PFNGLBLENDEQUATIONPROC, glBlendEquation)                                              \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                                      \
  X(PFNGLUNIFORM3IPROC, glUniform3i)                                                      \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                                      \
  X(PFNGLUNIFORM4FPROC, glUniform4f)                                                      \
  X(PFNGLUNIFORM1IVPROC, glUniform1iv)                                                    \
  X(PFNGLUNIFORM1FVPROC, glUniform1fv)                                                    \
  X(PFNGLUNIFORM2FVPROC, glUniform2fv)                                                    \
  X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                                    \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                                    \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                                \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                              \
  X(PFNGLSHADERBINARYPROC, glShaderBinary)                                                \
  X(PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv)                                        \
  X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                                        \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                                        \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                  \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                \
  X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform)                                        \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                  \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                                \
  X(PFNGLGETATTACHEDSHADERSPROC, glGetAttachedShaders)                                    \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                    \
  X(PFNGLDETACHSHADERPROC, glDetachShader)                                                \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                                \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                                    \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                    \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                    \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                                  \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                              \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                          \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)                        \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                  \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                    \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                              \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                    \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                                    \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                              \
  X(PFNGLCLEARDEPTHFPROC, glClearDepthf)                                                  \
  X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D)                                \
  X(PFNGLGETBUFFERPARAMETERIVPROC, glGetBufferParameteriv)                                \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                                \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                          \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                          \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                                  \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                        \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                        \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                          \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                            \
  X(PFNGLGETRENDERBUFFERPARAMETERIVPROC, glGetRenderbufferParameteriv)

// The pointers: qd2video::es2::glUseProgram and so on.
namespace es2 {
#define QD2_GLES2_DECLARE(type, name) extern type name;
QD2_GLES2_ENTRY_POINTS(QD2_GLES2_DECLARE)
#undef QD2_GLES2_DECLARE
}  // namespace es2

// The names, in lookup order.
extern const char* const kGLES2EntryPointNames[];
enum { kGLES2EntryPointCount = 51 };

// Fills every pointer with lookup(name) (null when not found); returns how
// many were found.
int LoadGLES2EntryPoints(void* (*lookup)(void* context, const char* name), void* context);
// Sets every pointer to null.
void ClearGLES2EntryPoints();

// Calls `f` when it was found; otherwise the call is skipped and a value
// of the result type (0) comes back.
template <class F, class... A>
auto GLES2Call(F f, A... args) -> decltype(f(args...)) {
  if (!f) return decltype(f(args...))();
  return f(args...);
}

// The shader-binary formats: writes up to `max` of them to `formats` and
// returns how many the implementation has.  The default asks
// GL_NUM_SHADER_BINARY_FORMATS and GL_SHADER_BINARY_FORMATS; tests replace it
// (null restores the default).
typedef int (*GLES2BinaryFormatQuery)(int* formats, int max);
void SetGLES2BinaryFormatQuery(GLES2BinaryFormatQuery query);
int QueryGLES2BinaryFormats(int* formats, int max);

}  // namespace qd2video

// A call through the ES entry point of that name, skipped when it is null.
#define QD2_ES2(name, ...) ::qd2video::GLES2Call(::qd2video::es2::name, __VA_ARGS__)
