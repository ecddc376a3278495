// The server-side state of one desktop OpenGL context, taken whole and given
// to another: what copying every attribute group from one context to another
// does where the context platform cannot copy contexts itself (SDL2 offers
// no such call).  Besides the attribute groups (enables, colour buffer,
// depth, stencil, polygon, viewport, scissor, lines and points, lighting
// and material, fog, texture bindings and environments, clip planes, matrix
// mode) it carries the modelview, projection and texture matrices and the
// current GLSL and assembly programs, so a shared context draws as the
// first one did.  Objects (textures, programs) must be shared between the
// two contexts.  Main thread only; the source context current for `take`,
// the destination for `give`.
#pragma once

#include <GL/gl.h>

#include <vector>

namespace qd2video {

class GLContextState {
 public:
  // Reads the current context's state: `textureUnits` units, `lights`
  // lights and `clipPlanes` user clip planes.
  void take(int textureUnits, int lights, int clipPlanes);
  // Gives the current context the state taken.
  void give() const;

 private:
  struct Light {
    GLfloat ambient[4], diffuse[4], specular[4], position[4], spotDirection[4];
    GLfloat spotExponent, spotCutoff, attenuation[3];
  };
  struct Unit {
    GLboolean texture2D;
    GLint binding, envMode;
    GLfloat envColour[4], matrix[16];
  };
  struct Enable {
    GLenum cap;
    GLboolean on;
  };

  std::vector<Enable> enables_;
  std::vector<Light> lights_;
  std::vector<Unit> units_;
  std::vector<GLdouble> clipPlanes_;  // four a plane, eye space
  GLint blend_[6] = {};               // source and destination RGB and alpha, equations RGB and alpha
  GLfloat blendColour_[4] = {}, clearColour_[4] = {};
  GLboolean colourMask_[4] = {};
  GLint alphaFunction_ = 0;
  GLfloat alphaReference_ = 0;
  GLint depthFunction_ = 0;
  GLboolean depthMask_ = 0;
  GLdouble clearDepth_ = 1, depthRange_[2] = {0, 1};
  GLint stencil_[8] = {};  // function, reference, value mask, fail, depth fail, pass, write mask, clear
  GLint cullFace_ = 0, frontFace_ = 0, polygonMode_[2] = {};
  GLfloat polygonOffset_[2] = {};
  GLint viewport_[4] = {}, scissor_[4] = {};
  GLfloat lineWidth_ = 1, pointSize_ = 1;
  GLint shadeModel_ = 0;
  GLfloat lightModelAmbient_[4] = {};
  GLint lightModel_[3] = {};  // local viewer, two sides, colour control
  GLfloat material_[4][4] = {}, shininess_ = 0;  // ambient, diffuse, specular, emission (front)
  GLint colourMaterial_[2] = {};                 // face, parameter
  GLint fogMode_ = 0;
  GLfloat fog_[3] = {}, fogColour_[4] = {};  // density, start, end
  GLint matrixMode_ = 0, activeTexture_ = 0;
  GLfloat modelView_[16] = {}, projection_[16] = {};
  GLint program_ = 0, vertexProgram_ = 0, fragmentProgram_ = 0;
};

}  // namespace qd2video
