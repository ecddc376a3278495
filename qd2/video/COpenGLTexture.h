// The OpenGL textures: COpenGLTexture made from an image (kept for lock and
// unlock when the texture has the image's size and format), the
// frame-buffer-object render target COpenGLFBOTexture (a 4-sample companion
// when the driver draws with multisampling, resolved by a blit when the
// target is left; the five named targets rebuild at the screen-scaled size),
// and the shared depth buffer COpenGLFBODepthTexture.
//
// Block-compressed images (DXT1/3/5) upload their blocks; ETC images (24-bit
// and 32-bit) are decoded to 32-bit pixels by EtcDecoder.
#pragma once

#include "COpenGLExtensionHandler.h"
#include "IImage.h"
#include "irrArray.h"
#include "ITexture.h"

namespace irr {
namespace video {

class COpenGLDriver;

// Turns the rows of an image upside down (OpenGL keeps render targets and
// the frame buffer bottom-up).
void flipRows(IImage* image);

class COpenGLTexture : public ITexture {
 public:
  COpenGLTexture(IImage* surface, const io::path& name, void* mipmapData, COpenGLDriver* driver);
  virtual ~COpenGLTexture();

  virtual void* lock(E_TEXTURE_LOCK_MODE mode = ETLM_READ_WRITE, u32 mipmapLevel = 0);
  virtual void unlock();
  virtual const core::dimension2d<u32>& getOriginalSize() const { return ImageSize; }
  virtual const core::dimension2d<u32>& getSize() const { return TextureSize; }
  // The owning driver's type (OpenGL, or OpenGL ES 2 for its textures).
  virtual E_DRIVER_TYPE getDriverType() const;
  virtual ECOLOR_FORMAT getColorFormat() const { return ColorFormat; }
  virtual u32 getPitch() const;
  virtual bool hasMipMaps() const { return HasMipMaps; }
  virtual void regenerateMipMapLevels(void* mipmapData = 0);
  virtual bool isRenderTarget() const { return IsRenderTarget; }
  void setIsRenderTarget(bool isTarget) { IsRenderTarget = isTarget; }

  virtual bool isFrameBufferObject() const { return false; }
  virtual void bindRTT();
  virtual void unbindRTT();

  GLuint getOpenGLTextureName() const { return TextureName; }
  // False when the texture could not be made (bad image, refused format).
  bool isValid() const { return TextureName != 0; }
  // The image the texture holds for lock and unlock, if any.
  IImage* getHeldImage() const { return Image; }

  // Texture names made and not yet deleted, over every driver.
  static s32 liveTextureNames() { return LiveNames; }

  // Best texture format for an image format under the creation flags.
  static ECOLOR_FORMAT getBestColorFormat(ECOLOR_FORMAT format, COpenGLDriver* driver);
  // GL internal format, pixel format, pixel type and filter of a format.
  static GLint getFormatParameters(ECOLOR_FORMAT format, COpenGLDriver* driver, GLint& filtering,
                                   GLenum& pixelFormat, GLenum& pixelType);

 protected:
  // For render targets.
  COpenGLTexture(const io::path& name, COpenGLDriver* driver);

  void uploadTexture(bool newTexture, void* mipmapData = 0);
  // Makes and deletes TextureName, counted.
  void genName();
  void deleteName();
  static s32 LiveNames;
  // The texture's pixels into `image` (OpenGL ES 2).
  void readBackES2(IImage* image);

  core::dimension2d<u32> ImageSize;
  core::dimension2d<u32> TextureSize;
  ECOLOR_FORMAT ColorFormat;
  COpenGLDriver* Driver;
  IImage* Image;
  IImage* LockImage;
  GLuint TextureName;
  GLint InternalFormat;
  GLenum PixelFormat;
  GLenum PixelType;
  GLint Filtering;
  bool HasMipMaps;
  bool IsRenderTarget;
  bool ReadOnlyLock;
};

class COpenGLFBODepthTexture;

class COpenGLFBOTexture : public COpenGLTexture {
 public:
  COpenGLFBOTexture(const core::dimension2d<u32>& size, const io::path& name, COpenGLDriver* driver,
                    ECOLOR_FORMAT format = ECF_UNKNOWN);
  virtual ~COpenGLFBOTexture();

  virtual bool isFrameBufferObject() const { return true; }
  virtual bool isScreenSizedTarget() const { return ScreenSizedTarget != 0; }
  virtual void bindRTT();
  virtual void unbindRTT();

  // Rebuilds a named target at the screen-scaled size of the driver's
  // screen; false (and nothing done) for other targets.
  bool resizeToScreen();

  // Multiple targets: `other` (of this target's size) becomes colour
  // attachment `index` of the frame buffer this target draws into (its
  // multisampled companion when this target has one, which `other` then
  // needs too); leaving this target resolves each such companion into its
  // texture.  False when it cannot be attached.
  bool attachExtraTarget(u32 index, COpenGLFBOTexture* other);
  // Takes the extra attachments away again.
  void detachExtraTargets();

  GLuint getColorFrameBuffer() const { return ColorFrameBuffer; }
  GLuint getMultisampleFrameBuffer() const { return MultisampleFrameBuffer; }
  COpenGLFBODepthTexture* getDepthTexture() const { return DepthTexture; }
  void setDepthTexture(COpenGLFBODepthTexture* depth);

 private:
  void setES2TargetFormat();
  void buildFrameBuffers();
  void deleteFrameBuffers();

  GLuint ColorFrameBuffer;
  GLuint MultisampleFrameBuffer;
  GLuint MultisampleColorBuffer;
  core::array<COpenGLFBOTexture*> ExtraTargets;  // by attachment index - 1; not counted
  COpenGLFBODepthTexture* DepthTexture;
  u8 ScreenSizedTarget;
};

class COpenGLFBODepthTexture : public COpenGLTexture {
 public:
  COpenGLFBODepthTexture(const core::dimension2d<u32>& size, const io::path& name,
                         COpenGLDriver* driver);
  virtual ~COpenGLFBODepthTexture();

  // Attaches the depth buffer to the target; false (logged) when the frame
  // buffer is not complete.
  bool attach(ITexture* renderTarget);
  GLuint getDepthRenderBuffer() const { return DepthRenderBuffer; }

 private:
  GLuint DepthRenderBuffer;
};

// Logs the frame buffer's incompleteness; true when complete.
bool checkFBOStatus(COpenGLDriver* driver);

}  // namespace video
}  // namespace irr
