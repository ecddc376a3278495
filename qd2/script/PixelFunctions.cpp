#include "PixelFunctions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "CMemory.h"
#include "ScriptLimits.h"
#include "hooks/SysHooks.h"
#include "qd2/platform/memory/SysMemory.h"

namespace {

// A locked texture: its pixels, pitch, bytes a pixel and real size.  Empty
// (null pixels) when the texture is null, has another colour format or
// cannot be locked; the reason is printed once.
class LockedTexture {
 public:
  LockedTexture(irr::video::ITexture* texture, const char* what) : texture_(texture) {
    if (!texture) {
      SysDebugPrintf("%s: no texture\n", what);
      return;
    }
    b = PixelBytes(texture->getColorFormat());
    if (b == 0) {
      SysDebugPrintf("%s: colour format %d is not supported\n", what, static_cast<int>(texture->getColorFormat()));
      return;
    }
    width = texture->getSize().Width;
    height = texture->getSize().Height;
    pitch = texture->getPitch();
    if (static_cast<std::uint64_t>(width) * b > pitch) {
      SysDebugPrintf("%s: texture pitch %u is shorter than a row\n", what, pitch);
      return;
    }
    pixels = static_cast<std::uint8_t*>(texture->lock(irr::video::ETLM_READ_WRITE, 0));
    if (!pixels) SysDebugPrintf("%s: the texture cannot be locked\n", what);
  }
  ~LockedTexture() {
    if (pixels) texture_->unlock();
  }
  LockedTexture(const LockedTexture&) = delete;
  LockedTexture& operator=(const LockedTexture&) = delete;

  std::uint8_t* pixels = nullptr;
  std::uint32_t b = 0, width = 0, height = 0, pitch = 0;

 private:
  irr::video::ITexture* texture_;
};

// The checks every buffer copy makes; false (and one debug line) when the
// w x h pixels of b bytes do not fit the buffer.
bool FitsBuffer(const char* what, CMemory* memory, std::int64_t w, std::int64_t h, std::uint32_t b) {
  if (w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX) {
    SysDebugPrintf("%s: negative size %lld x %lld\n", what, static_cast<long long>(w), static_cast<long long>(h));
    return false;
  }
  if (!memory || !memory->bytes) {
    SysDebugPrintf("%s: no buffer\n", what);
    return false;
  }
  const std::uint64_t need = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * b;
  if (need > memory->size) {
    SysDebugPrintf("%s: %lld x %lld pixels need %llu bytes, the buffer holds %u\n", what,
                   static_cast<long long>(w), static_cast<long long>(h), static_cast<unsigned long long>(need),
                   memory->size);
    return false;
  }
  return true;
}

// Unsigned script sizes above INT32_MAX are negative numbers wrapped.
std::int64_t Signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// Checks for the two texture copies; the texture must be probed before the
// lock so that a refused call does not lock at all.
bool FitsTexture(const char* what, irr::video::ITexture* texture, CMemory* memory, irr::s32 w, irr::s32 h) {
  if (!texture) {
    SysDebugPrintf("%s: no texture\n", what);
    return false;
  }
  const std::uint32_t b = PixelBytes(texture->getColorFormat());
  if (b == 0) {
    SysDebugPrintf("%s: colour format %d is not supported\n", what, static_cast<int>(texture->getColorFormat()));
    return false;
  }
  if (!FitsBuffer(what, memory, w, h, b)) return false;
  const irr::core::dimension2du size = texture->getSize();
  if (static_cast<std::uint32_t>(w) > size.Width || static_cast<std::uint32_t>(h) > size.Height) {
    SysDebugPrintf("%s: %d x %d is larger than the texture (%u x %u)\n", what, w, h, size.Width, size.Height);
    return false;
  }
  return true;
}

}  // namespace

std::uint32_t PixelBytes(irr::s32 colorFormat) {
  switch (colorFormat) {
    case 2:
    case 14:
      return 3;
    case 3:
    case 15:
      return 4;
    default:
      return 0;
  }
}

void TextureSave(irr::video::ITexture* texture, CMemory* memory, irr::s32 w, irr::s32 h) {
  if (!FitsTexture("texture_save", texture, memory, w, h)) return;
  LockedTexture t(texture, "texture_save");
  if (!t.pixels) return;
  const std::size_t b = t.b;
  for (std::size_t j = 0; j < static_cast<std::size_t>(h); ++j)
    for (std::size_t i = 0; i < static_cast<std::size_t>(w); ++i)
      std::memcpy(memory->bytes + (j * w + i) * b, t.pixels + j * t.pitch + i * b, 3);
}

void TextureLoad(irr::video::ITexture* texture, CMemory* memory, irr::s32 w, irr::s32 h) {
  if (!FitsTexture("texture_load", texture, memory, w, h)) return;
  LockedTexture t(texture, "texture_load");
  if (!t.pixels) return;
  const std::size_t b = t.b;
  for (std::size_t j = 0; j < static_cast<std::size_t>(h); ++j) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(w); ++i) {
      const std::uint8_t* src = memory->bytes + (j * w + i) * b;
      std::uint8_t* dst = t.pixels + j * t.pitch + i * b;
      std::memcpy(dst, src, 3);
      // Pure black becomes transparent.
      if (b == 4) dst[3] = (src[0] | src[1] | src[2]) ? 0xFF : 0;
    }
  }
}

std::string CompressPixels(CMemory* memory, std::uint32_t w, std::uint32_t h) {
  if (!FitsBuffer("compress", memory, Signed(w), Signed(h), 4)) return std::string();
  const std::size_t n = static_cast<std::size_t>(w) * h;
  std::string out(n * 3, '\0');
  for (std::size_t k = 0; k < n; ++k) std::memcpy(&out[3 * k], memory->bytes + 4 * k, 3);
  return out;
}

void DecompressPixels(CMemory* memory, std::uint32_t w, std::uint32_t h, const std::string& data) {
  if (!FitsBuffer("decompress", memory, Signed(w), Signed(h), 4)) return;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  if (data.size() < n * 3) {
    SysDebugPrintf("decompress: %zu bytes given, %zu needed\n", data.size(), n * 3);
    return;
  }
  for (std::size_t k = 0; k < n; ++k) {
    std::memcpy(memory->bytes + 4 * k, data.data() + 3 * k, 3);
    memory->bytes[4 * k + 3] = 0;
  }
}

void ClearTexture(irr::video::ITexture* texture) {
  LockedTexture t(texture, "clear2");
  if (!t.pixels) return;
  for (std::size_t j = 0; j < t.height; ++j) std::memset(t.pixels + j * t.pitch, 0, std::size_t{t.width} * t.b);
  SysDevTouch(t.pixels);
}

void Brush(std::uint8_t* pixels, std::uint32_t pitch, std::uint32_t b, std::uint32_t width, std::uint32_t height,
           irr::s32 x, irr::s32 y, irr::s32 r, irr::video::SColor colour) {
  if (r <= 0 || width == 0 || height == 0) return;  // radius 0: the weight is 0 / 0
  const bool erase = colour.getRed() == 0 && colour.getGreen() == 0 && colour.getBlue() == 0;
  const std::int64_t R = r, X = x, Y = y;
  const std::int64_t r2 = R * R;
  // The square of the disc, clamped to the texture.
  const std::int64_t py0 = std::max<std::int64_t>(Y - R, 0), py1 = std::min<std::int64_t>(Y + R, height - 1);
  const std::int64_t px0 = std::max<std::int64_t>(X - R, 0), px1 = std::min<std::int64_t>(X + R, width - 1);
  const float channel[4] = {static_cast<float>(colour.getBlue()), static_cast<float>(colour.getGreen()),
                            static_cast<float>(colour.getRed()), static_cast<float>(colour.getAlpha())};
  for (std::int64_t py = py0; py <= py1; ++py) {
    const std::int64_t dy = py - Y;
    for (std::int64_t px = px0; px <= px1; ++px) {
      const std::int64_t dx = px - X;
      float f = static_cast<float>(r2 - dx * dx - dy * dy) / static_cast<float>(r2);
      if (!(f > 0.f)) continue;
      std::uint8_t* p = pixels + static_cast<std::size_t>(py) * pitch + static_cast<std::size_t>(px) * b;
      if (erase) {
        std::memset(p, 0, b);
        continue;
      }
      f = std::min(f, 1.f);
      const float g = 1.f - f;
      for (std::uint32_t c = 0; c < b && c < 4; ++c) {
        const int v = static_cast<int>(p[c] * g + channel[c] * f);
        p[c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      }
    }
  }
}

void DrawDot(irr::video::ITexture* texture, irr::s32 x, irr::s32 y, irr::s32 r, irr::video::SColor colour) {
  LockedTexture t(texture, "dot");
  if (!t.pixels) return;
  Brush(t.pixels, t.pitch, t.b, t.width, t.height, x, y, r, colour);
}

void DrawLine(irr::video::ITexture* texture, irr::s32 x0, irr::s32 y0, irr::s32 x1, irr::s32 y1, irr::s32 r,
              irr::video::SColor colour) {
  LockedTexture t(texture, "line");
  if (!t.pixels) return;
  // A radius of 0 or less paints nothing (see Brush): no walk at all.
  if (r > 0 && t.width > 0 && t.height > 0) {
    // Bresenham in 64 bits along the major axis a (x when dy < dx, else y),
    // both ends included.  Only the steps whose discs can reach the texture
    // along a are walked: the walk starts at the first of them with the
    // state the full walk would have there, so a line from far outside costs
    // no more than one across the texture.
    const bool xMajor = std::abs(std::int64_t{y1} - y0) < std::abs(std::int64_t{x1} - x0);
    const std::int64_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
    const std::int64_t a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
    const std::int64_t sa = a1 > a0 ? 1 : -1, sb = b1 > b0 ? 1 : -1;
    const std::int64_t da = std::abs(a1 - a0), db = std::abs(b1 - b0);
    const std::int64_t extent = xMajor ? t.width : t.height;
    const std::int64_t lo = -std::int64_t{r}, hi = extent - 1 + r;  // a where a disc can reach
    const std::int64_t first = std::max<std::int64_t>(0, sa > 0 ? lo - a0 : a0 - hi);
    const std::int64_t last = std::min<std::int64_t>(da, sa > 0 ? hi - a0 : a0 - lo);
    if (first <= last) {
      // Each walked step paints up to its disc's square: a radius far beyond
      // the texture would walk and paint for minutes.
      scriptlimits::CheckLineWork("line", static_cast<std::uint64_t>(last - first) + 1, r, t.width, t.height);
      // After k steps b has moved m times, where m keeps the error term
      // e = 2 db k - da - 2 da m in [-2 da, 0); 128 bits hold 2 db k.
      std::int64_t a = a0 + sa * first, b = b0, e = -da;
      if (first > 0) {
        const __int128 v = static_cast<__int128>(2 * db) * first - da;
        const __int128 d = 2 * static_cast<__int128>(da);
        __int128 m = v / d;
        if (v % d != 0 && v < 0) --m;  // floor
        m += 1;
        b = b0 + sb * static_cast<std::int64_t>(m);
        e = static_cast<std::int64_t>(v - d * m);
      }
      for (std::int64_t k = first; k <= last; ++k) {
        const std::int64_t px = xMajor ? a : b, py = xMajor ? b : a;
        // Points whose discs cannot reach the texture are skipped unpainted.
        if (!(px + r < 0 || py + r < 0 || px - r >= t.width || py - r >= t.height))
          Brush(t.pixels, t.pitch, t.b, t.width, t.height, static_cast<irr::s32>(px), static_cast<irr::s32>(py), r,
                colour);
        a += sa;
        e += 2 * db;
        if (e >= 0) {
          b += sb;
          e -= 2 * da;
        }
      }
    }
  }
  SysDevTouch(t.pixels);
}
