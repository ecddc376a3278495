/*
 * Expands one macro list into the pointers, their names and the lookup code, which keeps the three
 * in step. The pointers start null, and a second load overwrites them all. The shader-binary query
 * goes through a replaceable function pointer.
 */
#include "GLES2EntryPoints.h"

namespace qd2video {

namespace es2 {
#define QD2_GLES2_DEFINE(type, name) type name = 0;
QD2_GLES2_ENTRY_POINTS(QD2_GLES2_DEFINE)
#undef QD2_GLES2_DEFINE
}  // namespace es2

const char* const kGLES2EntryPointNames[] = {
#define QD2_GLES2_NAME(type, name) #name,
    QD2_GLES2_ENTRY_POINTS(QD2_GLES2_NAME)
#undef QD2_GLES2_NAME
};
// Breaks the build when the list grows without kGLES2EntryPointCount being raised.
static_assert(sizeof(kGLES2EntryPointNames) / sizeof(kGLES2EntryPointNames[0]) == kGLES2EntryPointCount,
              "entry point list");

int LoadGLES2EntryPoints(void* (*lookup)(void* context, const char* name), void* context) {
  int found = 0;
#define QD2_GLES2_LOAD(type, name)                                         \
  es2::name = reinterpret_cast<type>(lookup ? lookup(context, #name) : 0); \
  if (es2::name) ++found;
  QD2_GLES2_ENTRY_POINTS(QD2_GLES2_LOAD)
#undef QD2_GLES2_LOAD
  return found;
}

// With no lookup, each pointer is assigned null.
void ClearGLES2EntryPoints() { LoadGLES2EntryPoints(0, 0); }

namespace {

int DefaultBinaryFormats(int* formats, int max) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_SHADER_BINARY_FORMATS, &count);
  if (count <= 0) return 0;
  if (count <= max) {
    glGetIntegerv(GL_SHADER_BINARY_FORMATS, formats);
  } else {
    // Room for all of them, then the first `max`.
    GLint* all = new GLint[count];
    // GL writes the whole list whatever `max` is, hence the temporary array: with 5 formats and a
    // `max` of 2, two are copied and 5 is returned.
    glGetIntegerv(GL_SHADER_BINARY_FORMATS, all);
    for (int i = 0; i < max; ++i) formats[i] = all[i];
    delete[] all;
  }
  return count;
}

GLES2BinaryFormatQuery g_BinaryFormatQuery = DefaultBinaryFormats;

}  // namespace

void SetGLES2BinaryFormatQuery(GLES2BinaryFormatQuery query) {
  g_BinaryFormatQuery = query ? query : DefaultBinaryFormats;
}

int QueryGLES2BinaryFormats(int* formats, int max) { return g_BinaryFormatQuery(formats, max); }

}  // namespace qd2video
