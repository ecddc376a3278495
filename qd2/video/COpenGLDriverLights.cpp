// Lights and fog of COpenGLDriver as the library keeps them in OpenGL's own
// state (OpenGL ES 2 has no such state and only stores them), and the same
// lights, fog and user clip planes packed for the fixed-pipeline programs,
// which take them as uniforms on both back ends.
#include "COpenGLDriver.h"

namespace irr {
namespace video {

s32 COpenGLDriver::addDynamicLight(const SLight& light) {
  ++SceneStateSerial;
  CNullDriver::addDynamicLight(light);
  RequestedLights.push_back(SRequestedLight(light));
  const u32 index = RequestedLights.size() - 1;
  // A hardware light now if one is free; else when one comes free.
  assignHardwareLight(index);
  return (s32)index;
}

void COpenGLDriver::assignHardwareLight(u32 lightIndex) {
  if (isGLES2()) return;
  // Positions and directions are taken in world space: under the view alone.
  setTransform(ETS_WORLD, core::matrix4());
  s32 hardware = GL_LIGHT0;
  for (; hardware < GL_LIGHT0 + MaxLights; ++hardware)
    if (!glIsEnabled((GLenum)hardware)) break;
  if (hardware == GL_LIGHT0 + MaxLights) return;
  SRequestedLight& requested = RequestedLights[lightIndex];
  requested.HardwareLightIndex = hardware;
  const SLight& l = requested.LightData;
  const GLenum id = (GLenum)hardware;
  GLfloat data[4];
  switch (l.Type) {
    case ELT_SPOT:
      data[0] = l.Direction.X, data[1] = l.Direction.Y, data[2] = l.Direction.Z, data[3] = 0.f;
      glLightfv(id, GL_SPOT_DIRECTION, data);
      data[0] = l.Position.X, data[1] = l.Position.Y, data[2] = l.Position.Z, data[3] = 1.f;
      glLightfv(id, GL_POSITION, data);
      glLightf(id, GL_SPOT_EXPONENT, l.Falloff);
      glLightf(id, GL_SPOT_CUTOFF, l.OuterCone);
      break;
    case ELT_POINT:
      data[0] = l.Position.X, data[1] = l.Position.Y, data[2] = l.Position.Z, data[3] = 1.f;
      glLightfv(id, GL_POSITION, data);
      glLightf(id, GL_SPOT_EXPONENT, 0.f);
      glLightf(id, GL_SPOT_CUTOFF, 180.f);
      break;
    case ELT_DIRECTIONAL:
      data[0] = -l.Direction.X, data[1] = -l.Direction.Y, data[2] = -l.Direction.Z, data[3] = 0.f;
      glLightfv(id, GL_POSITION, data);
      glLightf(id, GL_SPOT_EXPONENT, 0.f);
      glLightf(id, GL_SPOT_CUTOFF, 180.f);
      break;
    default:
      break;
  }
  const SColorf* colours[3] = {&l.DiffuseColor, &l.SpecularColor, &l.AmbientColor};
  const GLenum names[3] = {GL_DIFFUSE, GL_SPECULAR, GL_AMBIENT};
  for (int i = 0; i < 3; ++i) {
    const GLfloat c[4] = {colours[i]->r, colours[i]->g, colours[i]->b, colours[i]->a};
    glLightfv(id, names[i], c);
  }
  glLightf(id, GL_CONSTANT_ATTENUATION, l.Attenuation.X);
  glLightf(id, GL_LINEAR_ATTENUATION, l.Attenuation.Y);
  glLightf(id, GL_QUADRATIC_ATTENUATION, l.Attenuation.Z);
  glEnable(id);
}

void COpenGLDriver::turnLightOn(s32 lightIndex, bool turnOn) {
  if (lightIndex < 0 || lightIndex >= (s32)RequestedLights.size()) return;
  ++SceneStateSerial;
  SRequestedLight& requested = RequestedLights[(u32)lightIndex];
  requested.DesireToBeOn = turnOn;
  if (turnOn) {
    if (requested.HardwareLightIndex == -1) assignHardwareLight((u32)lightIndex);
    return;
  }
  if (requested.HardwareLightIndex == -1) return;
  glDisable((GLenum)requested.HardwareLightIndex);
  requested.HardwareLightIndex = -1;
  // The first light waiting for a hardware light takes the one freed.
  for (u32 i = 0; i < RequestedLights.size(); ++i)
    if (RequestedLights[i].DesireToBeOn && RequestedLights[i].HardwareLightIndex == -1) {
      assignHardwareLight(i);
      break;
    }
}

void COpenGLDriver::deleteAllDynamicLights() {
  ++SceneStateSerial;
  if (!isGLES2())
    for (s32 i = 0; i < MaxLights; ++i) glDisable((GLenum)(GL_LIGHT0 + i));
  RequestedLights.clear();
  CNullDriver::deleteAllDynamicLights();
}

// OpenGL ES 2 has no lights of its own: as many as its program takes.
u32 COpenGLDriver::getMaximalDynamicLightAmount() const {
  return isGLES2() ? (u32)qd2video::kMaxShaderLights : MaxLights;
}

void COpenGLDriver::setFog(SColor colour, E_FOG_TYPE fogType, f32 start, f32 end, f32 density, bool pixelFog,
                           bool rangeFog) {
  CNullDriver::setFog(colour, fogType, start, end, density, pixelFog, rangeFog);
  ++SceneStateSerial;
  if (isGLES2()) return;
  glFogf(GL_FOG_MODE, (GLfloat)(fogType == EFT_FOG_LINEAR ? GL_LINEAR : fogType == EFT_FOG_EXP ? GL_EXP : GL_EXP2));
  if (FeatureAvailable[IRR_EXT_fog_coord]) glFogi(GL_FOG_COORDINATE_SOURCE, GL_FRAGMENT_DEPTH);
  if (fogType == EFT_FOG_LINEAR) {
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
  } else {
    glFogf(GL_FOG_DENSITY, density);
  }
  glHint(GL_FOG_HINT, pixelFog ? GL_NICEST : GL_FASTEST);
  const SColorf c(colour);
  const GLfloat data[4] = {c.r, c.g, c.b, c.a};
  glFogfv(GL_FOG_COLOR, data);
}

}  // namespace video
}  // namespace irr

namespace irr {
namespace video {

void COpenGLDriver::packShaderLights(qd2video::PackedLights* out) const {
  out->Count = 0;
  for (u32 i = 0; i < RequestedLights.size(); ++i) {
    const SRequestedLight& l = RequestedLights[i];
    if (isGLES2() ? l.DesireToBeOn : l.HardwareLightIndex != -1) qd2video::PackLight(l.LightData, out);
  }
}

u32 COpenGLDriver::packShaderClipPlanes(f32 planes[][4]) const {
  u32 count = 0;
  for (u32 i = 0; i < kMaxUserClipPlanes; ++i)
    if (UserClipPlanes[i].Enabled) qd2video::AppendClipPlane(UserClipPlanes[i].Plane, planes, &count);
  return count;
}

}  // namespace video
}  // namespace irr
