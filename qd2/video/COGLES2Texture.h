// The OpenGL ES 2 back end's textures: the OpenGL texture design (the
// classes below share COpenGLTexture's code) without the named
// screen-scaled targets and without multisampled companions.  Colour images upload as 32-bit BGRA bytes (alpha images as
// alpha, DXT blocks as they are); a render target is 16-bit: R5G6B5 and
// R8G8B8 become GL_RGB565, A1R5G5B5 and A8R8G8B8 GL_RGB5_A1, any other
// format warns "color format not handled" and takes GL_RGB5_A1; targets
// filter linearly and repeat.  Depth buffers are 16-bit render buffers.
#pragma once

#include "COpenGLTexture.h"

namespace irr {
namespace video {

class COGLES2Texture : public COpenGLTexture {
 public:
  using COpenGLTexture::COpenGLTexture;
};

class COGLES2FBOTexture : public COpenGLFBOTexture {
 public:
  using COpenGLFBOTexture::COpenGLFBOTexture;
};

class COGLES2FBODepthTexture : public COpenGLFBODepthTexture {
 public:
  using COpenGLFBODepthTexture::COpenGLFBODepthTexture;
};

}  // namespace video
}  // namespace irr
