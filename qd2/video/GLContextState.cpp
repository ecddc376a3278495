/*
 * Copies the fixed-function and program state of the current OpenGL context into members, and
 * later writes it back to whichever context is then current. take must run before give, because
 * give relies on the values and on the list sizes take left behind for lights, clip planes and
 * texture units. Objects such as textures and programs are kept by name only, so they must still
 * exist when given back. Both need a current context on the calling thread.
 */
#include "GLContextState.h"

#include <SDL.h>

#include <cstddef>

namespace qd2video {

namespace {

// Switches of the enable group that the drivers touch or the library may.
const GLenum kEnables[] = {GL_ALPHA_TEST,          GL_BLEND,           GL_COLOR_MATERIAL,    GL_CULL_FACE,
                           GL_DEPTH_TEST,          GL_DITHER,          GL_FOG,               GL_LIGHTING,
                           GL_LINE_SMOOTH,         GL_MULTISAMPLE,     GL_NORMALIZE,         GL_POINT_SMOOTH,
                           GL_POINT_SPRITE,        GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
                           GL_POLYGON_OFFSET_POINT, GL_RESCALE_NORMAL, GL_SAMPLE_ALPHA_TO_COVERAGE,
                           GL_SCISSOR_TEST,        GL_STENCIL_TEST,    GL_VERTEX_PROGRAM_POINT_SIZE,
                           GL_VERTEX_PROGRAM_ARB,  GL_FRAGMENT_PROGRAM_ARB};

// The assembly-program entry points are extensions: looked up in the
// current context (null where it has none).
PFNGLGETPROGRAMIVARBPROC GetProgramiv() {
  // Looked up on every use instead of being cached, since the answer can depend on the context
  // that is current.
  return (PFNGLGETPROGRAMIVARBPROC)SDL_GL_GetProcAddress("glGetProgramivARB");
}
PFNGLBINDPROGRAMARBPROC BindProgram() { return (PFNGLBINDPROGRAMARBPROC)SDL_GL_GetProcAddress("glBindProgramARB"); }

void Set(GLenum cap, GLboolean on) {
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
}

}  // namespace

// The three counts must stay within the context's limits, because they are added to GL_LIGHT0,
// GL_CLIP_PLANE0 and GL_TEXTURE0 to form the enum values.
void GLContextState::take(int textureUnits, int lights, int clipPlanes) {
  // Without this, a second take would append to the first one's switches.
  enables_.clear();
  for (GLenum cap : kEnables) enables_.push_back({cap, glIsEnabled(cap)});
  // Light and clip plane switches join the same list, so give restores them in one loop with the
  // fixed ones.
  for (int i = 0; i < lights; ++i) enables_.push_back({(GLenum)(GL_LIGHT0 + i), glIsEnabled(GL_LIGHT0 + i)});
  for (int i = 0; i < clipPlanes; ++i)
    enables_.push_back({(GLenum)(GL_CLIP_PLANE0 + i), glIsEnabled(GL_CLIP_PLANE0 + i)});

  // Slots 0 to 3 are the factors in the argument order of glBlendFuncSeparate; 4 and 5 are the
  // equations.
  glGetIntegerv(GL_BLEND_SRC_RGB, &blend_[0]);
  glGetIntegerv(GL_BLEND_DST_RGB, &blend_[1]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_[3]);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &blend_[4]);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blend_[5]);
  glGetFloatv(GL_BLEND_COLOR, blendColour_);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour_);
  glGetBooleanv(GL_COLOR_WRITEMASK, colourMask_);
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunction_);
  glGetFloatv(GL_ALPHA_TEST_REF, &alphaReference_);

  glGetIntegerv(GL_DEPTH_FUNC, &depthFunction_);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask_);
  glGetDoublev(GL_DEPTH_CLEAR_VALUE, &clearDepth_);
  glGetDoublev(GL_DEPTH_RANGE, depthRange_);
  // The order follows the calls in give: 0 to 2 feed glStencilFunc, 3 to 5 glStencilOp, 6 the
  // write mask and 7 the clear value.
  const GLenum stencil[8] = {GL_STENCIL_FUNC, GL_STENCIL_REF,             GL_STENCIL_VALUE_MASK,
                             GL_STENCIL_FAIL, GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS,
                             GL_STENCIL_WRITEMASK, GL_STENCIL_CLEAR_VALUE};
  for (int i = 0; i < 8; ++i) glGetIntegerv(stencil[i], &stencil_[i]);

  glGetIntegerv(GL_CULL_FACE_MODE, &cullFace_);
  glGetIntegerv(GL_FRONT_FACE, &frontFace_);
  // This query returns two values, the front mode and then the back mode.
  glGetIntegerv(GL_POLYGON_MODE, polygonMode_);
  glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &polygonOffset_[0]);
  glGetFloatv(GL_POLYGON_OFFSET_UNITS, &polygonOffset_[1]);
  glGetIntegerv(GL_VIEWPORT, viewport_);
  glGetIntegerv(GL_SCISSOR_BOX, scissor_);
  glGetFloatv(GL_LINE_WIDTH, &lineWidth_);
  glGetFloatv(GL_POINT_SIZE, &pointSize_);
  glGetIntegerv(GL_SHADE_MODEL, &shadeModel_);

  lights_.assign(lights, Light());
  for (int i = 0; i < lights; ++i) {
    Light& l = lights_[i];
    const GLenum light = GL_LIGHT0 + i;
    glGetLightfv(light, GL_AMBIENT, l.ambient);
    glGetLightfv(light, GL_DIFFUSE, l.diffuse);
    glGetLightfv(light, GL_SPECULAR, l.specular);
    // OpenGL returns the position as transformed by the modelview that was current when it was
    // set, not the numbers the caller passed then.
    glGetLightfv(light, GL_POSITION, l.position);
    glGetLightfv(light, GL_SPOT_DIRECTION, l.spotDirection);
    glGetLightfv(light, GL_SPOT_EXPONENT, &l.spotExponent);
    glGetLightfv(light, GL_SPOT_CUTOFF, &l.spotCutoff);
    glGetLightfv(light, GL_CONSTANT_ATTENUATION, &l.attenuation[0]);
    glGetLightfv(light, GL_LINEAR_ATTENUATION, &l.attenuation[1]);
    glGetLightfv(light, GL_QUADRATIC_ATTENUATION, &l.attenuation[2]);
  }
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, lightModelAmbient_);
  glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &lightModel_[0]);
  glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &lightModel_[1]);
  glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &lightModel_[2]);
  const GLenum material[4] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
  for (int i = 0; i < 4; ++i) glGetMaterialfv(GL_FRONT, material[i], material_[i]);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess_);
  glGetIntegerv(GL_COLOR_MATERIAL_FACE, &colourMaterial_[0]);
  glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &colourMaterial_[1]);

  glGetIntegerv(GL_FOG_MODE, &fogMode_);
  glGetFloatv(GL_FOG_DENSITY, &fog_[0]);
  glGetFloatv(GL_FOG_START, &fog_[1]);
  glGetFloatv(GL_FOG_END, &fog_[2]);
  glGetFloatv(GL_FOG_COLOR, fogColour_);

  // Four doubles for each plane, so plane i starts at i * 4 and give finds the count again as size
  // / 4.
  clipPlanes_.assign(clipPlanes * 4, 0.0);
  for (int i = 0; i < clipPlanes; ++i) glGetClipPlane(GL_CLIP_PLANE0 + i, &clipPlanes_[i * 4]);

  glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView_);
  glGetFloatv(GL_PROJECTION_MATRIX, projection_);
  // Must be read before the loop below, which changes the active unit.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
  units_.assign(textureUnits, Unit());
  for (int i = 0; i < textureUnits; ++i) {
    Unit& u = units_[i];
    glActiveTexture(GL_TEXTURE0 + i);
    // The 2D texture switch belongs to each unit, which is why it is kept here and not in
    // kEnables.
    u.texture2D = glIsEnabled(GL_TEXTURE_2D);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &u.binding);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &u.envMode);
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, u.envColour);
    // Reads the active unit's matrix, whatever the matrix mode is.
    glGetFloatv(GL_TEXTURE_MATRIX, u.matrix);
  }
  // The active unit is the one thing take changes, so putting it back leaves the context as it was
  // found.
  glActiveTexture(activeTexture_);

  // Zero means that no GLSL program is in use.
  glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
  // Where the entry point is missing, both assembly-program members keep their earlier values.
  if (PFNGLGETPROGRAMIVARBPROC getProgramiv = GetProgramiv()) {
    getProgramiv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &vertexProgram_);
    getProgramiv(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &fragmentProgram_);
  }
}

void GLContextState::give() const {
  for (const Enable& e : enables_) Set(e.cap, e.on);

  glBlendFuncSeparate(blend_[0], blend_[1], blend_[2], blend_[3]);
  glBlendEquationSeparate(blend_[4], blend_[5]);
  glBlendColor(blendColour_[0], blendColour_[1], blendColour_[2], blendColour_[3]);
  glClearColor(clearColour_[0], clearColour_[1], clearColour_[2], clearColour_[3]);
  glColorMask(colourMask_[0], colourMask_[1], colourMask_[2], colourMask_[3]);
  glAlphaFunc(alphaFunction_, alphaReference_);

  glDepthFunc(depthFunction_);
  glDepthMask(depthMask_);
  glClearDepth(clearDepth_);
  glDepthRange(depthRange_[0], depthRange_[1]);
  // The masks were queried as signed integers; the cast hands the same bits back as unsigned.
  glStencilFunc(stencil_[0], stencil_[1], (GLuint)stencil_[2]);
  glStencilOp(stencil_[3], stencil_[4], stencil_[5]);
  glStencilMask((GLuint)stencil_[6]);
  glClearStencil(stencil_[7]);

  glCullFace(cullFace_);
  glFrontFace(frontFace_);
  // Front and back are set separately because the two modes may differ.
  glPolygonMode(GL_FRONT, polygonMode_[0]);
  glPolygonMode(GL_BACK, polygonMode_[1]);
  glPolygonOffset(polygonOffset_[0], polygonOffset_[1]);
  glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  glScissor(scissor_[0], scissor_[1], scissor_[2], scissor_[3]);
  glLineWidth(lineWidth_);
  glPointSize(pointSize_);
  glShadeModel(shadeModel_);

  // Light positions, spot directions and clip planes were read in eye
  // space: they go back under an identity modelview.
  glMatrixMode(GL_MODELVIEW);
  // Clears the modelview for the uploads that follow: glLight multiplies positions and spot
  // directions by it, and glClipPlane applies its inverse. Values already in eye space pass
  // through an identity unchanged.
  glLoadIdentity();
  for (std::size_t i = 0; i < lights_.size(); ++i) {
    const Light& l = lights_[i];
    const GLenum light = GL_LIGHT0 + (GLenum)i;
    glLightfv(light, GL_AMBIENT, l.ambient);
    glLightfv(light, GL_DIFFUSE, l.diffuse);
    glLightfv(light, GL_SPECULAR, l.specular);
    glLightfv(light, GL_POSITION, l.position);
    glLightfv(light, GL_SPOT_DIRECTION, l.spotDirection);
    glLightf(light, GL_SPOT_EXPONENT, l.spotExponent);
    glLightf(light, GL_SPOT_CUTOFF, l.spotCutoff);
    glLightf(light, GL_CONSTANT_ATTENUATION, l.attenuation[0]);
    glLightf(light, GL_LINEAR_ATTENUATION, l.attenuation[1]);
    glLightf(light, GL_QUADRATIC_ATTENUATION, l.attenuation[2]);
  }
  for (std::size_t i = 0; i < clipPlanes_.size() / 4; ++i) glClipPlane(GL_CLIP_PLANE0 + (GLenum)i, &clipPlanes_[i * 4]);
  // The saved modelview may return only now. Loaded before the lights and planes, it would
  // transform them a second time.
  glLoadMatrixf(modelView_);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection_);

  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, lightModelAmbient_);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, lightModel_[0]);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, lightModel_[1]);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, lightModel_[2]);
  // Same order as the array in take, as material_ is matched by index alone.
  const GLenum material[4] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
  for (int i = 0; i < 4; ++i) glMaterialfv(GL_FRONT_AND_BACK, material[i], material_[i]);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess_);
  glColorMaterial(colourMaterial_[0], colourMaterial_[1]);

  glFogi(GL_FOG_MODE, fogMode_);
  glFogf(GL_FOG_DENSITY, fog_[0]);
  glFogf(GL_FOG_START, fog_[1]);
  glFogf(GL_FOG_END, fog_[2]);
  glFogfv(GL_FOG_COLOR, fogColour_);

  // One mode switch serves the whole loop: in texture mode glLoadMatrixf writes the matrix of the
  // active unit.
  glMatrixMode(GL_TEXTURE);
  for (std::size_t i = 0; i < units_.size(); ++i) {
    const Unit& u = units_[i];
    // Has to come first in each round, since the switch, binding, environment and matrix below
    // apply to the active unit.
    glActiveTexture(GL_TEXTURE0 + (GLenum)i);
    Set(GL_TEXTURE_2D, u.texture2D);
    glBindTexture(GL_TEXTURE_2D, (GLuint)u.binding);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, u.envMode);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, u.envColour);
    glLoadMatrixf(u.matrix);
  }
  // Follows the loop, which leaves the last unit active.
  glActiveTexture(activeTexture_);
  // Comes after the last matrix load, because the loads above needed three modes of their own.
  glMatrixMode(matrixMode_);

  glUseProgram((GLuint)program_);
  // Asks again instead of relying on what take found, as the current context may be another one;
  // without the extension there is nothing to bind.
  if (PFNGLBINDPROGRAMARBPROC bindProgram = BindProgram()) {
    bindProgram(GL_VERTEX_PROGRAM_ARB, (GLuint)vertexProgram_);
    bindProgram(GL_FRAGMENT_PROGRAM_ARB, (GLuint)fragmentProgram_);
  }
}

}  // namespace qd2video
