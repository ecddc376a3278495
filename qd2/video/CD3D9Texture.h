// Direct3D 9 textures: from images (32-bit under the quality flag, DXT
// blocks copied as they are, 24-bit and 32-bit ETC decoded by EtcDecoder) and render
// targets (the five named targets take the screen-scaled size once, a
// multisampled companion surface when the back buffer is multisampled,
// resolve on leaving, clipped back-buffer copies).  Made by CD3D9Driver.
#pragma once

#include "IImage.h"
#include "IReferenceCounted.h"
#include "ITexture.h"
#include "d3d9/d3d9.h"

namespace irr {
namespace video {

class CD3D9Driver;

// A depth-stencil buffer of the driver's list; entry 0 is the back buffer's.
struct SDepthSurface : public IReferenceCounted {
  IDirect3DSurface9* Surface = 0;
  core::dimension2du Size;
  virtual ~SDepthSurface() {
    if (Surface) Surface->Release();
  }
};

class CD3D9Texture : public ITexture {
 public:
  // From an image.
  CD3D9Texture(IImage* image, CD3D9Driver* driver, u32 flags, const io::path& name);
  // A render target.
  CD3D9Texture(CD3D9Driver* driver, const core::dimension2d<u32>& size, const io::path& name,
               const ECOLOR_FORMAT format = ECF_UNKNOWN);
  virtual ~CD3D9Texture();

  virtual void* lock(E_TEXTURE_LOCK_MODE mode = ETLM_READ_WRITE, u32 mipmapLevel = 0);
  virtual void unlock();
  virtual const core::dimension2d<u32>& getOriginalSize() const { return ImageSize; }
  virtual const core::dimension2d<u32>& getSize() const { return TextureSize; }
  virtual E_DRIVER_TYPE getDriverType() const { return EDT_DIRECT3D9; }
  virtual ECOLOR_FORMAT getColorFormat() const { return ColorFormat; }
  virtual u32 getPitch() const { return Pitch; }
  virtual bool hasMipMaps() const { return false; }
  virtual void regenerateMipMapLevels(void* mipmapData = 0) {}
  virtual bool isRenderTarget() const { return IsRenderTarget; }
  virtual bool isScreenSizedTarget() const { return ScreenScaled != 0; }

  IDirect3DTexture9* getDX9Texture() const { return Texture; }
  // The multisampled companion, else level 0 (borrowed); null when none.
  IDirect3DSurface9* getRenderTargetSurface();
  // (Re)creates the Direct3D objects of a render target.
  void createRenderTarget(const ECOLOR_FORMAT format = ECF_UNKNOWN);
  // Releases them (device reset).
  void releaseRenderTarget();
  // Copies the multisampled companion into level 0.
  bool resolve();
  // Copies a back-buffer rectangle into level 0, clipped to the texture
  // and the screen.
  void copyBackBuffer(s32 dstX, s32 dstY, s32 srcX, s32 srcY, s32 width, s32 height);
  IDirect3DSurface9* getMultisampleSurface() const { return MultisampleSurface; }
  // The Direct3D format holds alpha (an X8R8G8B8 texture has none).
  bool hasAlphaChannel() const {
    return Format == D3DFMT_A8R8G8B8 || Format == D3DFMT_A1R5G5B5 || Format == D3DFMT_DXT3 || Format == D3DFMT_DXT5;
  }
  D3DFORMAT getD3DFormat() const { return Format; }

  SDepthSurface* DepthSurface = 0;

 private:
  bool createTexture(IImage* image, u32 flags);
  bool copyImage(IImage* image);

  IDirect3DDevice9* Device;
  CD3D9Driver* Driver;
  IDirect3DTexture9* Texture = 0;
  IDirect3DSurface9* RTTSurface = 0;
  IDirect3DSurface9* MultisampleSurface = 0;
  core::dimension2d<u32> TextureSize;
  core::dimension2d<u32> ImageSize;
  u32 Pitch = 0;
  ECOLOR_FORMAT ColorFormat = ECF_UNKNOWN;
  ECOLOR_FORMAT RequestedFormat = ECF_UNKNOWN;
  D3DFORMAT Format = D3DFMT_UNKNOWN;
  bool IsRenderTarget = false;
  u8 ScreenScaled = 0;
};

}  // namespace video
}  // namespace irr
