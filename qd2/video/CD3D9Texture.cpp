/*
 * Builds Direct3D 9 textures in two ways: from an image, or as an empty render target. For an
 * image, createTexture settles size and format and makes a one-level managed texture, then
 * copyImage fills it; if the fill fails the texture is released again. For a target,
 * createRenderTarget makes a default-pool texture and, when the back buffer is multisampled, a
 * matching multisampled surface. Drawing goes to whatever getRenderTargetSurface returns, so with
 * a multisampled surface resolve has to run before the texture shows the result. IsRenderTarget
 * separates the two kinds in release, lock and unlock.
 */
#include "CD3D9Texture.h"

#include <cstring>

#include "CD3D9Driver.h"
#include "CImage.h"
#include "EtcDecoder.h"
#include "GameHooks.h"
#include "ScreenScaledSize.h"
#include "os.h"

namespace irr {
namespace video {

namespace {

bool IsBlock(ECOLOR_FORMAT f) { return f == ECF_DXT1 || f == ECF_DXT3 || f == ECF_DXT5; }
// The four ETC formats: decoded to 32-bit pixels.
bool IsEtc(ECOLOR_FORMAT f) {
  return f == ECF_ETC_RGB || f == ECF_ETC_RGBA || f == ECF_R8G8B8_DMP || f == ECF_A8R8G8B8_DMP;
}

// White pixels whose alpha is the 8-bit image's value.
void ExpandCoverage(IImage* coverage, IImage* white) {
  // The source is stepped by its pitch but the destination by its width, so `white` must be a
  // 32-bit image of the same size without row padding. A coverage byte of 0x80 becomes 0x80FFFFFF.
  const core::dimension2du size = coverage->getDimension();
  const u8* src = (const u8*)coverage->lock();
  u32* dst = (u32*)white->lock();
  for (u32 y = 0; y < size.Height; ++y)
    for (u32 x = 0; x < size.Width; ++x)
      dst[y * size.Width + x] = (u32)src[y * coverage->getPitch() + x] << 24 | 0x00FFFFFFu;
  white->unlock();
  coverage->unlock();
}

// Rounds up: 600 gives 1024, 512 stays 512 and 0 gives 1. The bound at 0x80000000 stops the shift
// from wrapping to 0, which would loop forever.
u32 NextPowerOfTwo(u32 v) {
  u32 p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

const c8* ErrorHint(HRESULT hr) {
  if (hr == D3DERR_INVALIDCALL) return "Invalid Call";
  if (hr == D3DERR_OUTOFVIDEOMEMORY) return "Out of Video Memory";
  if (hr == E_OUTOFMEMORY) return "Out of Memory";
  return 0;
}

}  // namespace

CD3D9Texture::CD3D9Texture(IImage* image, CD3D9Driver* driver, u32 flags, const io::path& name)
    : ITexture(name), Device(driver->getDevice()), Driver(driver) {
  if (Device) Device->AddRef();
  if (!image) {
    os::Printer::log("No image for Direct3D texture.", name, ELL_ERROR);
    return;
  }
  // copyImage runs only on a texture that was created. When it fails, the texture is dropped so
  // that no half-filled one stays behind, and Texture is null.
  if (createTexture(image, flags) && !copyImage(image)) {
    Texture->Release();
    Texture = 0;
  }
}

CD3D9Texture::CD3D9Texture(CD3D9Driver* driver, const core::dimension2d<u32>& size, const io::path& name,
                           const ECOLOR_FORMAT format)
    : ITexture(name), Device(driver->getDevice()), Driver(driver), TextureSize(size), ImageSize(size),
      IsRenderTarget(true) {
  if (Device) Device->AddRef();
  createRenderTarget(format);
}

CD3D9Texture::~CD3D9Texture() {
  // Unbinding comes first, while the object is still whole, so stage 0 does not keep a pointer to
  // a destroyed texture.
  if (Driver->getActiveTexture(0) == this) Driver->setActiveTexture(0, 0);
  // This also releases and clears Texture for a render target, so the next line only has work to
  // do for image textures.
  releaseRenderTarget();
  if (Texture) Texture->Release();
  if (DepthSurface) DepthSurface->drop();
  if (Device) Device->Release();
}

bool CD3D9Texture::createTexture(IImage* image, u32 flags) {
  ImageSize = image->getDimension();
  if (!ImageSize.Width || !ImageSize.Height) {
    os::Printer::log("Invalid size of image for Direct3D texture.", ELL_ERROR);
    return false;
  }
  const ECOLOR_FORMAT source = image->getColorFormat();
  TextureSize = ImageSize;
  if (IsBlock(source)) {
    // The block copy in copyImage has no length check of its own, so short data is refused here,
    // before a texture exists.
    if (image->getImageDataSizeInBytes() < IImage::getDataSizeFromFormat(source, ImageSize)) {
      os::Printer::log("DXT image is shorter than its blocks", getName().getPath(), ELL_ERROR);
      return false;
    }
    ColorFormat = source;
    Format = source == ECF_DXT1 ? D3DFMT_DXT1 : source == ECF_DXT3 ? D3DFMT_DXT3 : D3DFMT_DXT5;
  } else {
    const bool wide = source == ECF_R8G8B8 || source == ECF_A8R8G8B8 || IsEtc(source);
    // The quality flag is tested first and so wins over the 16-bit flags. ETC sources count as
    // wide because they are decoded to 32-bit pixels.
    if (flags & ETCF_OPTIMIZED_FOR_QUALITY) {
      // The game's textures: 32-bit only for 32-bit images.
      ColorFormat = wide ? ECF_A8R8G8B8 : ECF_A1R5G5B5;
    } else if (flags & (ETCF_ALWAYS_16_BIT | ETCF_OPTIMIZED_FOR_SPEED)) {
      ColorFormat = ECF_A1R5G5B5;
    } else if (source == ECF_A1R5G5B5 || source == ECF_R5G6B5) {
      ColorFormat = (flags & ETCF_ALWAYS_32_BIT) ? ECF_A8R8G8B8 : ECF_A1R5G5B5;
    } else {
      // Every other image, the 8-bit glyph pages among them, gets 32 bits.
      ColorFormat = ECF_A8R8G8B8;
    }
    if (flags & ETCF_NO_ALPHA_CHANNEL) ColorFormat = ColorFormat == ECF_A8R8G8B8 ? ECF_R8G8B8 : ECF_R5G6B5;
    Format = Driver->getD3DFormatFromColorFormat(ColorFormat);
    // Mapped back from the Direct3D format so that ColorFormat names what the texture really
    // stores; copyImage converts pixels to ColorFormat.
    ColorFormat = Driver->getColorFormatFromD3DFormat(Format);
  }
  const D3DCAPS9& caps = Driver->getCaps();
  // Only TextureSize grows; ImageSize keeps the source size. A 600x300 image gets a 1024x512
  // texture.
  if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
    TextureSize.Width = NextPowerOfTwo(TextureSize.Width);
    TextureSize.Height = NextPowerOfTwo(TextureSize.Height);
  }
  // Direct3D 9 wants the top level of a DXT texture in whole 4x4 blocks, so a width of 130 becomes
  // 132.
  if (IsBlock(ColorFormat)) TextureSize = core::dimension2du((TextureSize.Width + 3) & ~3u, (TextureSize.Height + 3) & ~3u);
  // The managed pool allows locking and lets the runtime restore the contents after a device
  // reset.
  const HRESULT hr = Device->CreateTexture(TextureSize.Width, TextureSize.Height, 1, 0, Format, D3DPOOL_MANAGED,
                                           &Texture, 0);
  if (hr < 0) {
    Texture = 0;
    os::Printer::log("Could not create DIRECT3D9 Texture.", getName().getPath(), ELL_WARNING);
    return false;
  }
  return true;
}

bool CD3D9Texture::copyImage(IImage* image) {
  D3DLOCKED_RECT rect;
  if (Texture->LockRect(0, &rect, 0, 0) < 0) {
    os::Printer::log("Could not lock DIRECT3D9 Texture.", ELL_ERROR);
    return false;
  }
  // The driver picks the pitch, which may be larger than a row of pixels, so each copy below steps
  // the destination by it.
  Pitch = (u32)rect.Pitch;
  const ECOLOR_FORMAT source = image->getColorFormat();
  bool ok = true;
  // A 130-pixel-wide DXT1 image has (130 + 3) / 4 = 33 blocks per row, or 264 bytes; DXT3 and DXT5
  // take 16 bytes a block, or 528.
  if (IsBlock(source)) {
    // Block rows as they are.
    const u32 rowBytes = ((ImageSize.Width + 3) / 4) * (source == ECF_DXT1 ? 8 : 16);
    const u8* src = (const u8*)image->lock();
    for (u32 y = 0; y < (ImageSize.Height + 3) / 4; ++y)
      std::memcpy((u8*)rect.pBits + y * rect.Pitch, src + y * rowBytes, rowBytes);
    image->unlock();
  } else if (IsEtc(source)) {
    // Decoding goes through a temporary at image size, because the texture may differ from it in
    // both size and pixel format.
    CImage decoded(ECF_A8R8G8B8, ImageSize);
    ok = qd2video::DecodeEtc((const uint8_t*)image->lock(), image->getImageDataSizeInBytes(), ImageSize.Width,
                             ImageSize.Height, source == ECF_ETC_RGBA || source == ECF_A8R8G8B8_DMP,
                             (uint32_t*)decoded.lock());
    image->unlock();
    if (ok) {
      decoded.copyToScaling(rect.pBits, TextureSize.Width, TextureSize.Height, ColorFormat, Pitch);
    } else {
      os::Printer::log("ETC image is shorter than its blocks", getName().getPath(), ELL_ERROR);
    }
  } else if (source == ECF_A8) {
    // Reads as white with the image's value as alpha.
    CImage white(ECF_A8R8G8B8, ImageSize);
    ExpandCoverage(image, &white);
    white.copyToScaling(rect.pBits, TextureSize.Width, TextureSize.Height, ColorFormat, Pitch);
  } else {
    image->copyToScaling(rect.pBits, TextureSize.Width, TextureSize.Height, ColorFormat, Pitch);
  }
  // Reached after a failed decode too: the level must be unlocked before the constructor releases
  // the texture.
  Texture->UnlockRect(0);
  return ok;
}

void CD3D9Texture::createRenderTarget(const ECOLOR_FORMAT format) {
  // ScreenScaled makes this happen once. A target with such a name drops the size given to the
  // constructor for one derived from the screen, and later calls keep the stored size.
  if (!ScreenScaled && qd2video::IsScreenScaledTargetName(getName().getPath().c_str())) {
    TextureSize = ImageSize = qd2video::ScreenScaledSize(Driver->getScreenSize());
    DebugTrace("createRenderTexture Size : VITA -> screenSize (%d, %d)\n", TextureSize.Width, TextureSize.Height);
    ScreenScaled = 1;
  }
  const D3DCAPS9& caps = Driver->getCaps();
  core::dimension2du optimal = TextureSize;
  if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
    optimal = core::dimension2du(NextPowerOfTwo(TextureSize.Width), NextPowerOfTwo(TextureSize.Height));
    if (optimal != TextureSize) os::Printer::log("RenderTarget size has to be a power of two", ELL_INFORMATION);
  }
  // Squaring follows the power-of-two step, so 1024x512 becomes 1024x1024. The device maximums are
  // applied last and therefore win.
  if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) optimal.Width = optimal.Height = core::max_(optimal.Width, optimal.Height);
  optimal.Width = core::min_(optimal.Width, (u32)caps.MaxTextureWidth);
  optimal.Height = core::min_(optimal.Height, (u32)caps.MaxTextureHeight);
  TextureSize = optimal;

  // The format is remembered, so a later call with ECF_UNKNOWN repeats the earlier choice. If none
  // was ever given, the back buffer's format is used.
  if (format != ECF_UNKNOWN) RequestedFormat = format;
  if (RequestedFormat == ECF_UNKNOWN) {
    IDirect3DSurface9* back = 0;
    D3DSURFACE_DESC desc;
    Format = D3DFMT_A8R8G8B8;
    if (Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) >= 0) {
      if (back->GetDesc(&desc) >= 0) Format = desc.Format;
      back->Release();
    }
    // X8R8G8B8 has no stored alpha; the switch gives the target an alpha channel.
    if (Format == D3DFMT_X8R8G8B8) Format = D3DFMT_A8R8G8B8;
  } else {
    Format = Driver->getD3DFormatFromColorFormat(RequestedFormat);
  }
  ColorFormat = Driver->getColorFormatFromD3DFormat(Format);

  // A multisampled companion when the back buffer is multisampled.
  IDirect3DSurface9* back = 0;
  if (Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) >= 0) {
    D3DSURFACE_DESC desc;
    // Values 0 and 1 are "none" and "non-maskable", so only real sample counts pass. Type and
    // quality are copied from the back buffer because Direct3D 9 needs the depth surface to match
    // the target's multisampling. If creation fails, drawing falls back to the plain texture.
    if (back->GetDesc(&desc) >= 0 && desc.MultiSampleType > 1) {
      const HRESULT hr = Device->CreateRenderTarget(TextureSize.Width, TextureSize.Height, Format,
                                                    desc.MultiSampleType, desc.MultiSampleQuality, FALSE,
                                                    &MultisampleSurface, 0);
      if (hr < 0) {
        MultisampleSurface = 0;
        os::Printer::log("Could not create render target texture", ErrorHint(hr), ELL_ERROR);
      } else {
        DebugTrace("createRenderTexture : success\n");
      }
    }
    back->Release();
  }

  // Direct3D 9 allows render-target usage only in the default pool, and a texture cannot itself be
  // multisampled, hence the separate surface above.
  const HRESULT hr = Device->CreateTexture(TextureSize.Width, TextureSize.Height, 1, D3DUSAGE_RENDERTARGET, Format,
                                           D3DPOOL_DEFAULT, &Texture, 0);
  if (hr < 0) {
    Texture = 0;
    if (const c8* hint = ErrorHint(hr)) {
      os::Printer::log("Could not create render target texture", hint, ELL_ERROR);
    } else {
      os::Printer::log("Could not create render target texture", ELL_ERROR);
    }
  }
}

// Default-pool resources must be gone before a device reset can succeed. Image textures are
// managed, so their Texture is left alone.
void CD3D9Texture::releaseRenderTarget() {
  if (RTTSurface) RTTSurface->Release();
  RTTSurface = 0;
  if (MultisampleSurface) MultisampleSurface->Release();
  MultisampleSurface = 0;
  if (IsRenderTarget && Texture) {
    Texture->Release();
    Texture = 0;
  }
}

// The object keeps ownership: no reference is added for the caller, and the pointer is good only
// until releaseRenderTarget. The texture's own surface is fetched on first use and cached.
IDirect3DSurface9* CD3D9Texture::getRenderTargetSurface() {
  if (!IsRenderTarget) return 0;
  if (MultisampleSurface) return MultisampleSurface;
  if (!RTTSurface && Texture && Texture->GetSurfaceLevel(0, &RTTSurface) < 0) RTTSurface = 0;
  return RTTSurface;
}

// False does not always mean an error: without a multisampled surface, drawing went straight into
// the texture and there is nothing to copy.
bool CD3D9Texture::resolve() {
  if (!MultisampleSurface || !Texture) return false;
  IDirect3DSurface9* level = 0;
  if (Texture->GetSurfaceLevel(0, &level) < 0) {
    os::Printer::log("Could not get texture surface level for copy texture", ELL_WARNING);
    return false;
  }
  const bool ok = Device->StretchRect(MultisampleSurface, 0, level, 0, D3DTEXF_LINEAR) >= 0;
  if (!ok) os::Printer::log("Could not StretchRect", ELL_WARNING);
  level->Release();
  return ok;
}

void CD3D9Texture::copyBackBuffer(s32 dstX, s32 dstY, s32 srcX, s32 srcY, s32 width, s32 height) {
  if (!Texture) return;
  const core::dimension2du& screen = Driver->getScreenSize();
  // With a 256-wide texture, an 800-wide screen and srcX 700, a width of 256 is cut to 100. If
  // dstX is 200, the second clamp below cuts it to 56.
  width = core::min_(width, (s32)TextureSize.Width, (s32)screen.Width - srcX);
  height = core::min_(height, (s32)TextureSize.Height, (s32)screen.Height - srcY);
  // Nothing to copy: never a negative size.
  if (width <= 0 || height <= 0 || srcX < 0 || srcY < 0 || dstX < 0 || dstY < 0) return;
  width = core::min_(width, (s32)TextureSize.Width - dstX);
  height = core::min_(height, (s32)TextureSize.Height - dstY);
  if (width <= 0 || height <= 0) return;
  IDirect3DSurface9* back = 0;
  if (Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) < 0) {
    os::Printer::log("Could not get back buffer surface for copy texture", ELL_WARNING);
    return;
  }
  IDirect3DSurface9* level = 0;
  if (Texture->GetSurfaceLevel(0, &level) < 0) {
    os::Printer::log("Could not get texture surface level for copy texture", ELL_WARNING);
    back->Release();
    return;
  }
  // Right and bottom edges are exclusive. Both rectangles have the same size, so the copy does not
  // scale and needs no filter.
  const RECT source = {srcX, srcY, srcX + width, srcY + height};
  const RECT dest = {dstX, dstY, dstX + width, dstY + height};
  if (Device->StretchRect(back, &source, level, &dest, D3DTEXF_NONE) < 0)
    os::Printer::log("Could not StretchRect", ELL_WARNING);
  // GetSurfaceLevel and GetBackBuffer each added a reference; keeping the back buffer's would make
  // a later device reset fail.
  level->Release();
  back->Release();
}

// Only level 0 exists, and default-pool targets cannot be locked, so other requests get null. The
// lock mode is ignored. Callers must step rows by Pitch, which is refreshed here.
void* CD3D9Texture::lock(E_TEXTURE_LOCK_MODE, u32 mipmapLevel) {
  if (!Texture || mipmapLevel != 0 || IsRenderTarget) return 0;
  D3DLOCKED_RECT rect;
  if (Texture->LockRect(0, &rect, 0, 0) < 0) {
    os::Printer::log("Could not lock DIRECT3D9 Texture.", ELL_ERROR);
    return 0;
  }
  Pitch = (u32)rect.Pitch;
  return rect.pBits;
}

void CD3D9Texture::unlock() {
  // The same conditions as in lock, so a call after a refused lock on a render target does
  // nothing.
  if (Texture && !IsRenderTarget) Texture->UnlockRect(0);
}

}  // namespace video
}  // namespace irr
