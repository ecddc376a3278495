// Stencil shadows of COpenGLDriver as the library draws them: volumes and
// the fill run without the programs, on OpenGL's own matrices (which
// setTransform keeps); the next draw binds its program and applies its
// mode again.
#include "COpenGLDriver.h"
#include "ShaderMode.h"

namespace irr {
namespace video {

void COpenGLDriver::leaveProgramsForStencil() {
  // The states the drawing pushes come back with it; the program and the
  // applied mode are taken again by the next draw.
  ResetRenderStates = true;
  useProgram(0);
  // A shader material's assembly programs would take the draws otherwise.
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  g_AppliedShaderMode = 0;
}

void COpenGLDriver::drawStencilShadowVolume(const core::array<core::vector3df>& triangles, bool zfail,
                                            u32 debugDataVisible) {
  const u32 count = triangles.size();
  if (!StencilBuffer || !count || isGLES2()) return;
  leaveProgramsForStencil();

  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT | GL_STENCIL_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_FALSE);
  if (debugDataVisible & scene::EDS_MESH_WIRE_OVERLAY) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  if (!(debugDataVisible & (scene::EDS_SKELETON | scene::EDS_MESH_WIRE_OVERLAY))) {
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(core::vector3df), triangles.const_pointer());
  glStencilMask(~0u);
  glStencilFunc(GL_ALWAYS, 0, ~0u);
  const GLenum incr = FeatureAvailable[IRR_EXT_stencil_wrap] ? GL_INCR_WRAP_EXT : GL_INCR;
  const GLenum decr = FeatureAvailable[IRR_EXT_stencil_wrap] ? GL_DECR_WRAP_EXT : GL_DECR;
  glEnable(GL_CULL_FACE);
  if (zfail) {
    glCullFace(GL_FRONT);
    glStencilOp(GL_KEEP, incr, GL_KEEP);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)count);
    glCullFace(GL_BACK);
    glStencilOp(GL_KEEP, decr, GL_KEEP);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)count);
  } else {
    glCullFace(GL_BACK);
    glStencilOp(GL_KEEP, GL_KEEP, incr);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)count);
    glCullFace(GL_FRONT);
    glStencilOp(GL_KEEP, GL_KEEP, decr);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)count);
  }
  StateCounts.Draws += 2;
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopAttrib();
}

void COpenGLDriver::drawStencilShadow(bool clearStencilBuffer, SColor leftUpEdge, SColor rightUpEdge,
                                      SColor leftDownEdge, SColor rightDownEdge) {
  if (!StencilBuffer || isGLES2()) return;
  disableTextureUnitsFrom(0);
  leaveProgramsForStencil();

  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT | GL_STENCIL_BUFFER_BIT |
               GL_LIGHTING_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glShadeModel(GL_FLAT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_NOTEQUAL, 0, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);

  // A rectangle over the whole target where the volumes left a count.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  const GLfloat positions[12] = {-1.f, -1.f, -0.9f, -1.f, 1.f, -0.9f, 1.f, 1.f, -0.9f, 1.f, -1.f, -0.9f};
  const SColor corners[4] = {leftDownEdge, leftUpEdge, rightUpEdge, rightDownEdge};
  GLubyte colours[16];
  for (int i = 0; i < 4; ++i) {
    colours[i * 4 + 0] = (GLubyte)corners[i].getRed();
    colours[i * 4 + 1] = (GLubyte)corners[i].getGreen();
    colours[i * 4 + 2] = (GLubyte)corners[i].getBlue();
    colours[i * 4 + 3] = (GLubyte)corners[i].getAlpha();
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
  glDrawArrays(GL_QUADS, 0, 4);
  ++StateCounts.Draws;
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (clearStencilBuffer) {
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
  }
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace video
}  // namespace irr
