/*
 * Moves pixels between engine images and OpenGL textures, and builds the frame buffer objects that
 * let a texture be drawn into. An image texture picks a format the driver takes, converts or
 * scales the pixels to fit and uploads them; lock then hands out the kept image or a copy read
 * back from GL, and unlock uploads it again unless the lock was read-only. A render target owns a
 * colour frame buffer and, with antialiasing, a multisampled one that unbindRTT resolves into the
 * texture, so bindRTT and unbindRTT must bracket the drawing. Depth buffers are separate objects
 * that attach to a target, which then holds a reference.
 */
#include "COpenGLTexture.h"

#include <cstring>

#include "CImage.h"
#include "COpenGLDriver.h"
#include "EtcDecoder.h"
#include "GameHooks.h"
#include "ScreenScaledSize.h"
#include "os.h"

namespace irr {
namespace video {

namespace {

// These formats store 4 x 4 pixel blocks, so the code below neither rescales nor reads them back,
// and uploads them through a separate GL call.
bool isBlockFormat(ECOLOR_FORMAT f) { return f == ECF_DXT1 || f == ECF_DXT3 || f == ECF_DXT5; }

}  // namespace

// Swaps row y with row rows - 1 - y in place, using a one-row buffer. With 5 rows it swaps 0 with
// 4 and 1 with 3, and leaves the middle row alone. Flipping twice restores the image, which lock
// and unlock rely on for render targets.
void flipRows(IImage* image) {
  const u32 pitch = image->getPitch();
  const u32 rows = image->getDimension().Height;
  u8* data = (u8*)image->lock();
  core::array<u8> tmp;
  tmp.set_used(pitch);
  for (u32 y = 0; y < rows / 2; ++y) {
    u8* a = data + y * pitch;
    u8* b = data + (rows - 1 - y) * pitch;
    memcpy(tmp.pointer(), a, pitch);
    memcpy(a, b, pitch);
    memcpy(b, tmp.pointer(), pitch);
  }
  image->unlock();
}

// Number of GL texture names now held by all textures together. It stays right only while names
// are made by genName and deleted by deleteName.
s32 COpenGLTexture::LiveNames = 0;

// Overwrites TextureName, so an earlier name must be deleted first. A zero name is not counted,
// which matches the early return in deleteName.
void COpenGLTexture::genName() {
  glGenTextures(1, &TextureName);
  if (TextureName) ++LiveNames;
}

// Zeroing the name makes a second call do nothing, so the count drops once per name.
void COpenGLTexture::deleteName() {
  if (!TextureName) return;
  glDeleteTextures(1, &TextureName);
  TextureName = 0;
  --LiveNames;
}

E_DRIVER_TYPE COpenGLTexture::getDriverType() const { return Driver->getDriverType(); }

// On desktop OpenGL the 16-bit and 32-bit creation flags choose the format first, and the no-alpha
// flag then adjusts that choice. For example, R5G6B5 without ETCF_ALWAYS_32_BIT becomes A1R5G5B5,
// and ETCF_NO_ALPHA_CHANNEL turns that back into R5G6B5.
ECOLOR_FORMAT COpenGLTexture::getBestColorFormat(ECOLOR_FORMAT format, COpenGLDriver* driver) {
  // Stands for each format the switch does not name, floating-point ones included.
  ECOLOR_FORMAT best = ECF_A8R8G8B8;
  if (driver->isGLES2()) {
    // OpenGL ES 2 takes 32-bit colour as BGRA bytes; every other colour
    // format is converted to it.
    return (format == ECF_A8 || isBlockFormat(format)) ? format : ECF_A8R8G8B8;
  }
  switch (format) {
    case ECF_A1R5G5B5:
    case ECF_R5G6B5:
      best = driver->getTextureCreationFlag(ETCF_ALWAYS_32_BIT) ? ECF_A8R8G8B8 : ECF_A1R5G5B5;
      break;
    case ECF_R8G8B8:
    case ECF_A8R8G8B8:
      best = (driver->getTextureCreationFlag(ETCF_ALWAYS_16_BIT) ||
              driver->getTextureCreationFlag(ETCF_OPTIMIZED_FOR_SPEED))
                 ? ECF_A1R5G5B5
                 : ECF_A8R8G8B8;
      break;
    // Returns at once, so the no-alpha step below cannot change alpha-only or compressed formats.
    case ECF_A8:
    case ECF_DXT1:
    case ECF_DXT3:
    case ECF_DXT5:
      return format;
    default:
      break;
  }
  if (driver->getTextureCreationFlag(ETCF_NO_ALPHA_CHANNEL)) {
    if (best == ECF_A1R5G5B5) best = ECF_R5G6B5;
    else if (best == ECF_A8R8G8B8) best = ECF_R8G8B8;
  }
  return best;
}

// Returns the GL internal format and fills in the matching filter and the layout of the pixels in
// memory. Floating-point formats get nearest filtering, the others linear.
GLint COpenGLTexture::getFormatParameters(ECOLOR_FORMAT format, COpenGLDriver* driver,
                                          GLint& filtering, GLenum& pixelFormat, GLenum& pixelType) {
  filtering = GL_LINEAR;
  // Other formats on OpenGL ES 2 fall through to the table below, which the block formats need
  // because getBestColorFormat leaves them unchanged.
  if (driver->isGLES2() && (format == ECF_A8R8G8B8 || format == ECF_A8)) {
    // ES: the internal format equals the pixel format.
    pixelType = GL_UNSIGNED_BYTE;
    pixelFormat = format == ECF_A8 ? GL_ALPHA : GL_BGRA_EXT;
    return (GLint)pixelFormat;
  }
  // Defaults for the cases below that set only part of the layout: ECF_A8 keeps the byte type, and
  // the four-channel float formats keep GL_RGBA.
  pixelFormat = GL_RGBA;
  pixelType = GL_UNSIGNED_BYTE;
  switch (format) {
    case ECF_A1R5G5B5:
      pixelFormat = GL_BGRA_EXT;
      pixelType = GL_UNSIGNED_SHORT_1_5_5_5_REV;
      return GL_RGBA;
    case ECF_R5G6B5:
      pixelFormat = GL_BGR;
      pixelType = GL_UNSIGNED_SHORT_5_6_5;
      return GL_RGB;
    case ECF_R8G8B8:
      pixelFormat = GL_BGR;
      pixelType = GL_UNSIGNED_BYTE;
      return GL_RGB;
    case ECF_A8R8G8B8:
      pixelFormat = GL_BGRA_EXT;
      // The packed type arrived with OpenGL 1.2. Older versions keep plain bytes, which mean the
      // same order on a little-endian machine.
      if (driver->Version > 101) pixelType = GL_UNSIGNED_INT_8_8_8_8_REV;
      return GL_RGBA;
    case ECF_R16F:
      filtering = GL_NEAREST;
      pixelFormat = GL_RED;
      pixelType = GL_FLOAT;
      return GL_R16F;
    case ECF_G16R16F:
      filtering = GL_NEAREST;
      pixelFormat = GL_RG;
      pixelType = GL_FLOAT;
      return GL_RG16F;
    case ECF_A16B16G16R16F:
      filtering = GL_NEAREST;
      pixelType = GL_FLOAT;
      return GL_RGBA16F_ARB;
    case ECF_R32F:
      filtering = GL_NEAREST;
      pixelFormat = GL_RED;
      pixelType = GL_FLOAT;
      return GL_R32F;
    case ECF_G32R32F:
      filtering = GL_NEAREST;
      pixelFormat = GL_RG;
      pixelType = GL_FLOAT;
      return GL_RG32F;
    case ECF_A32B32G32R32F:
      filtering = GL_NEAREST;
      pixelType = GL_FLOAT;
      return GL_RGBA32F_ARB;
    case ECF_A8:
      pixelFormat = GL_ALPHA;
      return GL_ALPHA;
    case ECF_DXT1:
      // The pixel format and type play no part in a compressed upload; uploadTexture passes only
      // the internal format and the byte count.
      pixelFormat = GL_BGRA_EXT;
      pixelType = GL_UNSIGNED_SHORT_1_5_5_5_REV;
      return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case ECF_DXT3:
      pixelFormat = GL_BGRA_EXT;
      pixelType = GL_UNSIGNED_SHORT_1_5_5_5_REV;
      return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case ECF_DXT5:
      pixelFormat = GL_BGRA_EXT;
      pixelType = GL_UNSIGNED_SHORT_1_5_5_5_REV;
      return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    default:
      // Not fatal: the caller goes on with RGBA bytes and linear filtering.
      os::Printer::log("Unsupported texture format", ELL_ERROR);
      return GL_RGBA8;
  }
}

// Sets fields only and makes no GL object. The image constructor delegates here, so if it returns
// early the texture still has TextureName 0 and a null Image, which the upload, lock and mip map
// methods test for.
COpenGLTexture::COpenGLTexture(const io::path& name, COpenGLDriver* driver)
    : ITexture(name), ColorFormat(ECF_A8R8G8B8), Driver(driver), Image(0), LockImage(0),
      TextureName(0), InternalFormat(GL_RGBA), PixelFormat(GL_BGRA_EXT), PixelType(GL_UNSIGNED_BYTE),
      Filtering(GL_LINEAR), HasMipMaps(false), IsRenderTarget(false), ReadOnlyLock(false) {}

// Decodes ETC data if needed, then keeps, converts or scales the image, and uploads it. A
// constructor cannot return an error, so each failure is logged and leaves the texture without a
// GL name.
COpenGLTexture::COpenGLTexture(IImage* origImage, const io::path& name, void* mipmapData,
                               COpenGLDriver* driver)
    : COpenGLTexture(name, driver) {
  if (!origImage) {
    os::Printer::log(Driver->isGLES2() ? "No image for OGLES2 texture." : "No image for OpenGL texture.",
                     ELL_ERROR);
    return;
  }
  ImageSize = origImage->getDimension();
  if (!ImageSize.Width || !ImageSize.Height) {
    os::Printer::log(Driver->isGLES2() ? "Invalid size of image for OGLES2 Texture."
                                       : "Invalid size of image for OpenGL Texture.",
                     ELL_ERROR);
    return;
  }
  HasMipMaps = Driver->getTextureCreationFlag(ETCF_CREATE_MIP_MAPS);

  const ECOLOR_FORMAT sourceFormat = origImage->getColorFormat();
  IImage* source = origImage;
  IImage* decoded = 0;
  // ETC data is unpacked to A8R8G8B8 first, so the steps below see ordinary pixels. etcAlpha tells
  // the decoder whether the data carries alpha.
  const bool etcAlpha = sourceFormat == ECF_ETC_RGBA || sourceFormat == ECF_A8R8G8B8_DMP;
  if (etcAlpha || sourceFormat == ECF_ETC_RGB || sourceFormat == ECF_R8G8B8_DMP) {
    decoded = new CImage(ECF_A8R8G8B8, ImageSize);
    if (!qd2video::DecodeEtc((const uint8_t*)origImage->lock(), origImage->getImageDataSizeInBytes(),
                             ImageSize.Width, ImageSize.Height, etcAlpha, (uint32_t*)decoded->lock())) {
      origImage->unlock();
      decoded->drop();
      os::Printer::log("ETC image is shorter than its blocks", name, ELL_ERROR);
      return;
    }
    origImage->unlock();
    source = decoded;
  }

  if (isBlockFormat(sourceFormat)) {
    // The upload passes GL a byte count worked out from the dimensions, so a shorter buffer would
    // be read past its end. A 64 x 64 DXT1 image needs 16 * 16 blocks of 8 bytes, 2048 in all.
    if (source->getImageDataSizeInBytes() < IImage::getDataSizeFromFormat(sourceFormat, ImageSize)) {
      os::Printer::log("DXT image is shorter than its blocks", name, ELL_ERROR);
      return;
    }
    if (!Driver->FeatureAvailable[COpenGLExtensionHandler::IRR_EXT_texture_compression_s3tc]) {
      os::Printer::log("DXT textures are not supported by this driver", name, ELL_ERROR);
      return;
    }
    // Blocks are not rescaled here, so an oversized image is refused instead of shrunk as in the
    // branch below.
    if (ImageSize.Width > Driver->MaxTextureSize || ImageSize.Height > Driver->MaxTextureSize) {
      os::Printer::log("Invalid size of image for OpenGL Texture.", ELL_ERROR);
      return;
    }
    TextureSize = ImageSize;
    ColorFormat = sourceFormat;
    // No levels are generated for compressed data, and clearing this also keeps uploadTexture from
    // choosing a mip map filter, which would need them.
    HasMipMaps = false;
    Image = source;
    Image->grab();
  } else {
    // Shrinks the longer side to the limit and the other in proportion. With a limit of 2048, 4096
    // x 1024 has ratio 4 and becomes 2048 x 512; 1024 x 4096 has ratio 0.25 and becomes 512 x
    // 2048. If the width is too large but the ratio is below 1, the height is larger still, so the
    // second test catches it. A limit of 0 means none.
    const f32 ratio = (f32)ImageSize.Width / (f32)ImageSize.Height;
    const u32 maxSize = Driver->MaxTextureSize;
    if (maxSize && ImageSize.Width > maxSize && ratio >= 1.0f) {
      ImageSize.Width = maxSize;
      ImageSize.Height = (u32)(maxSize / ratio);
    } else if (maxSize && ImageSize.Height > maxSize) {
      ImageSize.Height = maxSize;
      ImageSize.Width = (u32)(maxSize * ratio);
    }
    // Power-of-two sides are required only where the driver lacks support for other sizes, so
    // TextureSize can differ from ImageSize.
    TextureSize = ImageSize.getOptimalSize(!Driver->queryFeature(EVDF_TEXTURE_NPOT));
    ColorFormat = getBestColorFormat(source->getColorFormat(), Driver);
    // The source is shared only if neither size nor format changes. Otherwise a new image is
    // filled, with the scaling copy used only when the size differs.
    if (TextureSize == source->getDimension() && ColorFormat == source->getColorFormat()) {
      Image = source;
      Image->grab();
    } else {
      Image = new CImage(ColorFormat, TextureSize);
      if (TextureSize == source->getDimension())
        source->copyTo(Image);
      else
        source->copyToScaling(Image);
    }
  }
  // Gives up the constructor's own reference. If Image is the decoded image, its grab keeps it
  // alive; otherwise this frees it, and the pointer is only compared below, not followed.
  if (decoded) decoded->drop();

  // Must come after ColorFormat is settled and before the upload, which reads these fields.
  InternalFormat = getFormatParameters(ColorFormat, Driver, Filtering, PixelFormat, PixelType);
  genName();
  uploadTexture(true, mipmapData);

  // A converted copy is not kept: lock reads the texture back instead.
  // (OpenGL ES 2 cannot read a texture back, so it keeps the copy.)
  if (Image != origImage && Image != decoded && !isBlockFormat(ColorFormat) && !Driver->isGLES2()) {
    // With Image null, lock reads from GL and getPitch works from the format and size.
    Image->drop();
    Image = 0;
  }
}

// The driver is told first, while the texture is still whole. It is called from here, so it must
// outlive its textures.
COpenGLTexture::~COpenGLTexture() {
  Driver->forgetTexture(this);
  deleteName();
  if (Image) Image->drop();
  if (LockImage) LockImage->drop();
}

// Sends LockImage if there is one, else Image; either must match TextureSize and ColorFormat. With
// newTexture the storage is allocated and the sampling state set. Otherwise the pixels are
// replaced in the existing storage, except for block formats, which are specified afresh each
// time.
void COpenGLTexture::uploadTexture(bool newTexture, void* mipmapData) {
  IImage* image = LockImage ? LockImage : Image;
  if (!TextureName) return;
  if (!image) {
    os::Printer::log(Driver->isGLES2() ? "No image for OGLES2 texture to upload"
                                       : "No image for OpenGL texture to upload",
                     ELL_ERROR);
    return;
  }
  // Bind directly: unit 0's record keeps what the caller bound.
  const ITexture* previous = Driver->getCurrentTexture(0);
  Driver->setActiveTexture(0, this);
  // Rows are tightly packed. At GL's default alignment of 4, a 24-bit row 5 pixels wide would be
  // read as 16 bytes instead of 15, skewing the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const void* data = image->lock();
  const GLsizei w = (GLsizei)TextureSize.Width, h = (GLsizei)TextureSize.Height;
  if (isBlockFormat(ColorFormat)) {
    const GLsizei bytes = (GLsizei)IImage::getDataSizeFromFormat(ColorFormat, TextureSize);
    Driver->extGlCompressedTexImage2D(GL_TEXTURE_2D, 0, InternalFormat, w, h, 0, bytes, data);
  } else if (newTexture) {
    glTexImage2D(GL_TEXTURE_2D, 0, InternalFormat, w, h, 0, PixelFormat, PixelType, data);
  } else if (Driver->isGLES2() && (InternalFormat == GL_RGB565 || InternalFormat == GL_RGB5_A1)) {
    // An ES target takes bytes in its own channel order.
    const bool alpha = InternalFormat == GL_RGB5_A1;
    // setES2TargetFormat sets these internal formats, so this path writes back a locked target. In
    // a 4 pixel wide RGB image, pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
    const u32 channels = alpha ? 4 : 3;
    core::array<u8> bytes;
    bytes.set_used((u32)(w * h) * channels);
    for (GLsizei y = 0; y < h; ++y)
      for (GLsizei x = 0; x < w; ++x) {
        const SColor c = image->getPixel((u32)x, (u32)y);
        u8* p = &bytes[(u32)(y * w + x) * channels];
        p[0] = (u8)c.getRed();
        p[1] = (u8)c.getGreen();
        p[2] = (u8)c.getBlue();
        if (alpha) p[3] = (u8)c.getAlpha();
      }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, bytes.pointer());
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, PixelFormat, PixelType, data);
  }
  image->unlock();
  // Texture swizzle is core from OpenGL 3.3; earlier versions need the extension.
  if (newTexture && ColorFormat == ECF_A8 &&
      (Driver->FeatureAvailable[COpenGLExtensionHandler::IRR_ARB_texture_swizzle] || Driver->Version >= 303)) {
    // An 8-bit image is coverage: it samples as (1, 1, 1, value), so the
    // draw colour colours it (glyph pages).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
  }
  if (newTexture) {
    // GL's default minifying filter expects mip levels, and a texture without them would be
    // incomplete, so the filter is always set to match HasMipMaps.
    GLint minFilter = Filtering;
    if (HasMipMaps) minFilter = Filtering == GL_LINEAR ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, Filtering);
  }
  (void)mipmapData;  // levels are generated, not taken from the caller
  // Runs after the base level is in place, since the other levels are built from it, and on later
  // uploads too, so they follow changed pixels.
  if (HasMipMaps) Driver->extGlGenerateMipmap(GL_TEXTURE_2D);
  Driver->setActiveTexture(0, previous);
}

// Gives the pixels of level 0, or null for another level, a texture without a GL name, or a block
// format with no kept image. The mode is remembered because unlock decides by it whether to
// upload.
void* COpenGLTexture::lock(E_TEXTURE_LOCK_MODE mode, u32 mipmapLevel) {
  if (mipmapLevel || !TextureName) return 0;
  ReadOnlyLock = mode == ETLM_READ_ONLY;
  // A render target is left out because drawing changes its pixels in GL, where a kept image would
  // not follow.
  if (Image && !IsRenderTarget) return Image->lock();
  // A second lock before unlock gets the same copy, edits included, without a new read. The latest
  // mode then decides whether unlock uploads.
  if (!LockImage) {
    if (isBlockFormat(ColorFormat)) return 0;
    LockImage = new CImage(ColorFormat, TextureSize);
    // A write-only lock skips the slow read, so the caller must fill the whole image: unlock
    // uploads all of it.
    if (mode != ETLM_WRITE_ONLY) {
      if (Driver->isGLES2()) {
        readBackES2(LockImage);
      } else {
        const ITexture* previous = Driver->getCurrentTexture(0);
        Driver->setActiveTexture(0, this);
        // Without this GL would pad rows to 4 bytes and could write past the end of the tightly
        // packed image.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, PixelFormat, PixelType, LockImage->lock());
        LockImage->unlock();
        Driver->setActiveTexture(0, previous);
      }
      // GL keeps the bottom row of a drawn target first. The caller gets the top row first, and
      // unlock flips it back.
      if (IsRenderTarget) flipRows(LockImage);
    }
  }
  return LockImage->lock();
}

// OpenGL ES 2 cannot read a texture: it is attached to a frame buffer of
// its own and its pixels are read from there, bottom row first as
// glGetTexImage gives them.
void COpenGLTexture::readBackES2(IImage* image) {
  const GLsizei w = (GLsizei)TextureSize.Width, h = (GLsizei)TextureSize.Height;
  GLint bound = 0;
  // The current frame buffer is put back at the end, so a lock does not redirect drawing under way
  // to another target.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  GLuint frameBuffer = 0;
  Driver->extGlGenFramebuffers(1, &frameBuffer);
  Driver->extGlBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
  Driver->extGlFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, TextureName, 0);
  core::array<u8> rgba;
  rgba.set_used((u32)(w * h * 4));
  // If the frame buffer is incomplete nothing is read, and the image comes out as transparent
  // black instead of stray memory.
  memset(rgba.pointer(), 0, rgba.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (Driver->extGlCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.pointer());
  Driver->extGlBindFramebuffer(GL_FRAMEBUFFER, (GLuint)bound);
  Driver->extGlDeleteFramebuffers(1, &frameBuffer);
  for (GLsizei y = 0; y < h; ++y)
    for (GLsizei x = 0; x < w; ++x) {
      // The bytes arrive as red, green, blue, alpha, while SColor takes alpha first; setPixel
      // packs the colour into the image's own format.
      const u8* p = &rgba[(u32)((y * w + x) * 4)];
      image->setPixel((u32)x, (u32)y, SColor(p[3], p[0], p[1], p[2]));
    }
}

// A copy made by lock is uploaded unless the lock was read-only, then dropped, so the next lock
// reads GL afresh.
void COpenGLTexture::unlock() {
  if (LockImage) {
    if (!ReadOnlyLock) {
      if (IsRenderTarget) flipRows(LockImage);
      uploadTexture(false);
    }
    LockImage->drop();
    LockImage = 0;
  } else if (!ReadOnlyLock) {
    // Unlocked without a lock that made a copy: the kept image goes up
    // again; without one there is nothing to upload (logged).
    uploadTexture(false);
  }
  // Keeps a finished read-only lock from holding back the upload of a later unlock.
  ReadOnlyLock = false;
}

// Without a kept image the row size is worked out. Block formats round the width up to whole
// blocks: a DXT1 row 10 pixels wide has (10 + 3) / 4 = 3 blocks of 8 bytes, 24 bytes.
u32 COpenGLTexture::getPitch() const {
  if (Image) return Image->getPitch();
  const u32 block = IImage::getBlockBytesFromFormat(ColorFormat);
  if (block) return ((TextureSize.Width + 3) / 4) * block;
  return IImage::getBitsPerPixelFromFormat(ColorFormat) / 8 * TextureSize.Width;
}

// Rebuilds the smaller levels from level 0 as it now stands in GL; the data argument is ignored.
void COpenGLTexture::regenerateMipMapLevels(void*) {
  if (!HasMipMaps || !TextureName) return;
  const ITexture* previous = Driver->getCurrentTexture(0);
  Driver->setActiveTexture(0, this);
  Driver->extGlGenerateMipmap(GL_TEXTURE_2D);
  Driver->setActiveTexture(0, previous);
}

// A plain texture has no frame buffer of its own; COpenGLFBOTexture does the work in its version.
void COpenGLTexture::bindRTT() {}

void COpenGLTexture::unbindRTT() {
  // A texture marked by a back-buffer copy has nothing to resolve.
}

// ---------------------------------------------------------------------------

COpenGLFBOTexture::COpenGLFBOTexture(const core::dimension2d<u32>& size, const io::path& name,
                                     COpenGLDriver* driver, ECOLOR_FORMAT format)
    : COpenGLTexture(name, driver), ColorFrameBuffer(0), MultisampleFrameBuffer(0),
      MultisampleColorBuffer(0), DepthTexture(0), ScreenSizedTarget(0) {
  // A target has no source image to scale, so both sizes are equal, and resizeToScreen keeps them
  // so.
  ImageSize = size;
  TextureSize = size;
  DebugTrace("Create FBO Texture:%s\n", name.c_str());
  DebugTrace("(%d x %d)\n", (int)size.Width, (int)size.Height);
  // OpenGL ES 2 has no named screen-scaled targets.
  ScreenSizedTarget = !driver->isGLES2() && qd2video::IsScreenScaledTargetName(name.c_str()) ? 1 : 0;
  // ECF_UNKNOWN means follow the driver's own colour format, still subject to the texture creation
  // flags.
  if (format == ECF_UNKNOWN) format = getBestColorFormat(driver->getColorFormat(), driver);
  ColorFormat = format;
  if (driver->isGLES2())
    setES2TargetFormat();
  else
    InternalFormat = getFormatParameters(ColorFormat, driver, Filtering, PixelFormat, PixelType);
  HasMipMaps = false;
  // Makes lock read from GL and flip the rows.
  IsRenderTarget = true;
  // Must come last, as it reads the size, format and filter fields set above.
  buildFrameBuffers();
}

// OpenGL ES 2 targets are 16-bit: 5-6-5 without alpha, 5-5-5-1 with.
void COpenGLFBOTexture::setES2TargetFormat() {
  Filtering = GL_LINEAR;
  switch (ColorFormat) {
    case ECF_R5G6B5:
    case ECF_R8G8B8:
      InternalFormat = GL_RGB565;
      PixelFormat = GL_RGB;
      PixelType = GL_UNSIGNED_SHORT_5_6_5;
      break;
    default:
      if (ColorFormat != ECF_A1R5G5B5 && ColorFormat != ECF_A8R8G8B8)
        os::Printer::log("color format not handled", ELL_WARNING);
      // ColorFormat itself is unchanged, so a locked image keeps that layout and uploadTexture
      // converts it on the way back.
      InternalFormat = GL_RGB5_A1;
      PixelFormat = GL_RGBA;
      PixelType = GL_UNSIGNED_SHORT_5_5_5_1;
      break;
  }
}

// Drops only this target's reference to the depth texture, which others may share.
// deleteFrameBuffers also clears the texture name, so the base destructor finds none left to
// delete.
COpenGLFBOTexture::~COpenGLFBOTexture() {
  if (DepthTexture) DepthTexture->drop();
  DepthTexture = 0;
  deleteFrameBuffers();
}

// Creates the texture and its frame buffer, plus a multisampled frame buffer when antialiasing is
// on. It overwrites the stored names, so old objects must be deleted first, and it leaves frame
// buffer 0 bound.
void COpenGLFBOTexture::buildFrameBuffers() {
  const GLsizei w = (GLsizei)TextureSize.Width, h = (GLsizei)TextureSize.Height;
  // Multisampled companions on OpenGL only.
  if (Driver->getAntiAlias() > 1 && Driver->RenderbufferStorageMultisample && !Driver->isGLES2()) {
    Driver->extGlGenFramebuffers(1, &MultisampleFrameBuffer);
    Driver->extGlBindFramebuffer(GL_FRAMEBUFFER, MultisampleFrameBuffer);
    Driver->extGlGenRenderbuffers(1, &MultisampleColorBuffer);
    Driver->extGlBindRenderbuffer(GL_RENDERBUFFER, MultisampleColorBuffer);
    // Uses 4 samples for any antialiasing level above 1. The depth buffer uses the same count,
    // since attachments of one frame buffer must agree.
    Driver->RenderbufferStorageMultisample(GL_RENDERBUFFER, 4, InternalFormat, w, h);
    Driver->extGlFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                         MultisampleColorBuffer);
    Driver->extGlBindRenderbuffer(GL_RENDERBUFFER, 0);
    Driver->extGlBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  Driver->extGlGenFramebuffers(1, &ColorFrameBuffer);
  Driver->extGlBindFramebuffer(GL_FRAMEBUFFER, ColorFrameBuffer);
  const bool es = Driver->isGLES2();
  // OpenGL ES 2 has no glDrawBuffer.
  if (!es) glDrawBuffer(GL_COLOR_ATTACHMENT0);
  genName();
  const ITexture* previous = Driver->getCurrentTexture(0);
  Driver->setActiveTexture(0, this);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, Filtering);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, Filtering);
  // ES targets repeat, as their textures do.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, es ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, es ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  // Null data allocates storage only; the contents are undefined until something is drawn.
  glTexImage2D(GL_TEXTURE_2D, 0, InternalFormat, w, h, 0, PixelFormat, PixelType, 0);
  Driver->extGlFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, TextureName, 0);
  // A target does not stay bound on unit 0 after being built, as sampling a texture while drawing
  // into it is undefined in GL.
  Driver->setActiveTexture(0, previous == this ? 0 : previous);
  Driver->extGlBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Clears each name after deletion, so calling it again deletes nothing twice and bindRTT does not
// bind a dead frame buffer.
void COpenGLFBOTexture::deleteFrameBuffers() {
  Driver->forgetTexture(this);
  if (MultisampleColorBuffer) Driver->extGlDeleteRenderbuffers(1, &MultisampleColorBuffer);
  if (MultisampleFrameBuffer) Driver->extGlDeleteFramebuffers(1, &MultisampleFrameBuffer);
  if (ColorFrameBuffer) Driver->extGlDeleteFramebuffers(1, &ColorFrameBuffer);
  deleteName();
  MultisampleColorBuffer = MultisampleFrameBuffer = ColorFrameBuffer = TextureName = 0;
}

// The new depth texture is grabbed before the old one is dropped: setting the same one again could
// otherwise free it. Null just releases the current one.
void COpenGLFBOTexture::setDepthTexture(COpenGLFBODepthTexture* depth) {
  if (depth) depth->grab();
  if (DepthTexture) DepthTexture->drop();
  DepthTexture = depth;
}

// Drawing goes to the multisampled frame buffer when there is one. The texture then receives the
// result only in unbindRTT.
void COpenGLFBOTexture::bindRTT() {
  if (MultisampleFrameBuffer)
    Driver->extGlBindFramebuffer(GL_FRAMEBUFFER, MultisampleFrameBuffer);
  else if (ColorFrameBuffer)
    Driver->extGlBindFramebuffer(GL_FRAMEBUFFER, ColorFrameBuffer);
  if (!Driver->isGLES2()) glDrawBuffer(GL_COLOR_ATTACHMENT0);
}

void COpenGLFBOTexture::unbindRTT() {
  if (MultisampleFrameBuffer) {
    Driver->extGlBindFramebuffer(GL_READ_FRAMEBUFFER, MultisampleFrameBuffer);
    Driver->extGlBindFramebuffer(GL_DRAW_FRAMEBUFFER, ColorFrameBuffer);
    if (Driver->hasFramebufferBlit()) {
      const GLint w = (GLint)TextureSize.Width, h = (GLint)TextureSize.Height;
      // A multisample resolve needs equal rectangles on both sides. Only colour is copied, not
      // depth.
      Driver->BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
      // The companions of further targets drawn together with this one.
      for (u32 i = 0; i < ExtraTargets.size(); ++i) {
        COpenGLFBOTexture* other = ExtraTargets[i];
        if (!other) continue;
        // Entry i sits on attachment i + 1, as attachment 0 is this target's own. Each is resolved
        // into the other target's own colour frame buffer.
        glReadBuffer(GL_COLOR_ATTACHMENT0 + i + 1);
        Driver->extGlBindFramebuffer(GL_DRAW_FRAMEBUFFER, other->ColorFrameBuffer);
        Driver->BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
      }
      // The read buffer is state of the multisampled frame buffer, so it must point at attachment
      // 0 again for the first copy of the next resolve.
      if (!ExtraTargets.empty()) glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
  }
  if (ColorFrameBuffer) Driver->extGlBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Puts the other target's colour storage on attachment `index` of the frame buffer this one draws
// into, and leaves that frame buffer bound. Index 0 is refused, being this target's own, and sizes
// must match. The other target is not grabbed, so call detachExtraTargets before it is destroyed
// or rebuilt.
bool COpenGLFBOTexture::attachExtraTarget(u32 index, COpenGLFBOTexture* other) {
  if (index == 0 || !other || other == this || other->TextureSize != TextureSize) return false;
  if (MultisampleFrameBuffer && !other->MultisampleColorBuffer) return false;  // sample counts must agree
  const GLuint frameBuffer = MultisampleFrameBuffer ? MultisampleFrameBuffer : ColorFrameBuffer;
  if (!frameBuffer) return false;
  Driver->extGlBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
  if (MultisampleFrameBuffer)
    Driver->extGlFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + index, GL_RENDERBUFFER,
                                         other->MultisampleColorBuffer);
  else
    Driver->extGlFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + index, GL_TEXTURE_2D,
                                      other->TextureName, 0);
  // Skipped slots become null, which the loops over the list pass over. Attaching index 3 first
  // gives three entries: null, null and the target.
  if (ExtraTargets.size() < index) {
    const u32 old = ExtraTargets.size();
    ExtraTargets.set_used(index);
    for (u32 i = old; i < index; ++i) ExtraTargets[i] = 0;
  }
  ExtraTargets[index - 1] = other;
  return true;
}

// Attaching object 0 empties each used slot. Unlike attachExtraTarget, this puts the caller's
// frame buffer binding back.
void COpenGLFBOTexture::detachExtraTargets() {
  if (ExtraTargets.empty()) return;
  const GLuint frameBuffer = MultisampleFrameBuffer ? MultisampleFrameBuffer : ColorFrameBuffer;
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  Driver->extGlBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
  for (u32 i = 0; i < ExtraTargets.size(); ++i) {
    if (!ExtraTargets[i]) continue;
    if (MultisampleFrameBuffer)
      Driver->extGlFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i + 1, GL_RENDERBUFFER, 0);
    else
      Driver->extGlFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i + 1, GL_TEXTURE_2D, 0, 0);
  }
  Driver->extGlBindFramebuffer(GL_FRAMEBUFFER, (GLuint)bound);
  ExtraTargets.clear();
}

// Rebuilds a screen-scaled target at the current screen size; other targets return false
// untouched. The old pixels and the depth attachment are lost, so a depth texture must be attached
// again afterwards.
bool COpenGLFBOTexture::resizeToScreen() {
  if (!ScreenSizedTarget) return false;
  if (DepthTexture) {
    // The driver is told before the drop, while the pointer is still valid.
    Driver->removeDepthTexture(DepthTexture);
    DepthTexture->drop();
    DepthTexture = 0;
  }
  deleteFrameBuffers();
  ImageSize = TextureSize = qd2video::ScreenScaledSize(Driver->getScreenSize());
  DebugTrace("Create FBO Texture:%s\n", getName().getPath().c_str());
  DebugTrace("(%d x %d)\n", (int)TextureSize.Width, (int)TextureSize.Height);
  buildFrameBuffers();
  DebugTrace("resize done..\n");
  return true;
}

// ---------------------------------------------------------------------------

COpenGLFBODepthTexture::COpenGLFBODepthTexture(const core::dimension2d<u32>& size,
                                               const io::path& name, COpenGLDriver* driver)
    : COpenGLTexture(name, driver), DepthRenderBuffer(0) {
  // Depth lives in a renderbuffer and no texture name is made, so lock gives null and
  // uploadTexture returns early.
  ImageSize = size;
  TextureSize = size;
  InternalFormat = GL_RGBA;
  PixelFormat = GL_RGBA;
  PixelType = GL_UNSIGNED_BYTE;
  HasMipMaps = false;
  Driver->extGlGenRenderbuffers(1, &DepthRenderBuffer);
  Driver->extGlBindRenderbuffer(GL_RENDERBUFFER, DepthRenderBuffer);
  // The same test as in buildFrameBuffers, so that depth and colour have equal sample counts; a
  // mismatch would make the frame buffer incomplete.
  if (Driver->getAntiAlias() > 1 && Driver->RenderbufferStorageMultisample && !Driver->isGLES2())
    Driver->RenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH_COMPONENT, (GLsizei)size.Width,
                                           (GLsizei)size.Height);
  else
    Driver->extGlRenderbufferStorage(GL_RENDERBUFFER, Driver->isGLES2() ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT,
                                     (GLsizei)size.Width,
                                     (GLsizei)size.Height);
  Driver->extGlBindRenderbuffer(GL_RENDERBUFFER, 0);
}

COpenGLFBODepthTexture::~COpenGLFBODepthTexture() {
  if (DepthRenderBuffer) Driver->extGlDeleteRenderbuffers(1, &DepthRenderBuffer);
}

// Binds the target through bindRTT, so depth lands on the multisampled frame buffer when there is
// one, the one actually drawn into. The target takes its reference only once the frame buffer is
// complete. After a bind, both outcomes leave frame buffer 0 bound.
bool COpenGLFBODepthTexture::attach(ITexture* renderTarget) {
  if (!renderTarget) return false;
  COpenGLTexture* target = static_cast<COpenGLTexture*>(renderTarget);
  // static_cast checks nothing at run time, so this must be asked before the cast to
  // COpenGLFBOTexture.
  if (!target->isFrameBufferObject()) return false;
  COpenGLFBOTexture* fbo = static_cast<COpenGLFBOTexture*>(target);
  fbo->bindRTT();
  Driver->extGlFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                       DepthRenderBuffer);
  if (!checkFBOStatus(Driver)) {
    os::Printer::log("FBO incomplete");
    Driver->extGlBindFramebuffer(GL_FRAMEBUFFER, 0);
    return false;
  }
  fbo->setDepthTexture(this);
  Driver->extGlBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

// Judges the frame buffer bound at the moment, so the caller must bind the one it means first. A
// known failure logs its cause and then the general error; an unknown status logs only the latter.
bool checkFBOStatus(COpenGLDriver* driver) {
  const GLenum status = driver->extGlCheckFramebufferStatus(GL_FRAMEBUFFER);
  switch (status) {
    case GL_FRAMEBUFFER_COMPLETE:
      return true;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
      os::Printer::log("FBO has one or several incomplete image attachments", ELL_ERROR);
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
      os::Printer::log("FBO missing an image attachment", ELL_ERROR);
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
      os::Printer::log("FBO has one or several image attachments with different dimensions", ELL_ERROR);
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
      os::Printer::log("FBO has one or several image attachments with different internal formats",
                       ELL_ERROR);
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
      os::Printer::log("FBO has invalid draw buffer", ELL_ERROR);
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
      os::Printer::log("FBO has invalid read buffer", ELL_ERROR);
      break;
    case GL_FRAMEBUFFER_UNSUPPORTED:
      os::Printer::log("FBO format unsupported", ELL_ERROR);
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
      os::Printer::log("FBO wrong multisample setup", ELL_ERROR);
      break;
    default:
      break;
  }
  os::Printer::log("FBO error", ELL_ERROR);
  return false;
}

}  // namespace video
}  // namespace irr
