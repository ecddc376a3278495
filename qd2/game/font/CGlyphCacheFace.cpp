#include "CGlyphCacheFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

#include "GlyphBitmapLzma.h"
#include "hooks/SysHooks.h"
#include "qd2/mesh/CBinarySerializer.h"

using irr::s32;
using irr::u16;
using irr::u32;
using irr::u8;

namespace {

// Module state shared by every face.
struct SModule {
  FT_Library library = nullptr;
  bool ready = false;
  u32 liveFaces = 0;
  u32 nextGlyphNumber = 1;
  std::map<u32, FT_UInt> freeTypeIndex;  // glyph number -> FreeType glyph index
};

SModule& Module() {
  static SModule m;
  return m;
}

// The face's own transfers over the serializer record: mode 0 reads, any
// other mode writes.  Reads never pass the loaded bytes: a read that would
// sets the serializer's failure state and stores zeros.
class Transfer {
 public:
  explicit Transfer(CBinarySerializer& s) : s(s), reading(s.Mode == 0) {}
  bool Reading() const { return reading; }
  bool Failed() const { return s.Failed; }
  u32 Left() const { return s.Position < s.Length ? s.Length - s.Position : 0; }

  void Bytes(void* p, u32 n) {
    if (n == 0) return;
    if (!reading) {
      const u32 mode = s.Mode;
      s.Mode = ESM_WRITE;
      s.SerializeBytes(p, n);
      s.Mode = mode;
      return;
    }
    if (s.Failed || Left() < n) {
      s.Failed = true;
      std::memset(p, 0, n);
      return;
    }
    std::memcpy(p, s.Buffer + s.Position, n);
    s.Position += n;
  }
  template <class T>
  void Int(T& v) {
    if (!reading) {
      typename std::make_unsigned<T>::type u = static_cast<typename std::make_unsigned<T>::type>(v);
      for (size_t i = 0; i < sizeof(T); ++i) s.AppendByte(static_cast<u8>(u >> (8 * i)));
      return;
    }
    u8 b[sizeof(T)];
    Bytes(b, sizeof(T));
    typename std::make_unsigned<T>::type u = 0;
    for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<decltype(u)>(b[i]) << (8 * i);
    v = static_cast<T>(u);
  }
  // A count of elements of at least `minBytes` each: refused (failure) when
  // they cannot fit in what is left.
  u32 Count(u32 count, u32 minBytes) {
    Int(count);
    if (reading && static_cast<u64>(count) * minBytes > Left()) {
      s.Failed = true;
      return 0;
    }
    return count;
  }
  void String(std::string& str) {
    u32 n = static_cast<u32>(str.size());
    n = Count(n, 1);
    if (reading) {
      str.clear();
      str.resize(n);
    }
    Bytes(&str[0], n);
  }
  // u16 length and the bytes; reading a length of 0 keeps the buffer.
  void Buffer(std::vector<u8>& data) {
    u16 n = static_cast<u16>(data.size());
    Int(n);
    if (reading) {
      if (n == 0) return;
      if (n > Left()) {
        s.Failed = true;
        return;
      }
      data.resize(n);
    }
    Bytes(data.data(), n);
  }

 private:
  using u64 = unsigned long long;
  CBinarySerializer& s;
  bool reading;
};

constexpr u32 kGlyphRecordBytes = 18;

// Bytes a bitmap row needs for its width in the pixel mode.
u32 RowBytes(u8 pixelMode, u8 width) { return pixelMode == 1 ? (width + 7u) / 8u : width; }

}  // namespace

bool GlyphCacheLibraryReady() { return Module().ready; }

bool GlyphCacheInitLibrary() {
  SModule& m = Module();
  if (!m.library && FT_Init_FreeType(&m.library) != 0) {
    m.library = nullptr;
    return false;
  }
  m.ready = true;
  return true;
}

void GlyphCacheMarkReady() { Module().ready = true; }
u32 GlyphCacheLiveFaces() { return Module().liveFaces; }
u32 GlyphCacheNextGlyphNumber() { return Module().nextGlyphNumber; }

bool GlyphCacheRestartNumbering() {
  SModule& m = Module();
  if (m.liveFaces) return false;
  m.nextGlyphNumber = 1;
  m.freeTypeIndex.clear();
  return true;
}

std::string CGlyphCacheFace::CachePathFor(const std::string& path, u32 pixelSize) {
  char size[16];
  std::snprintf(size, sizeof size, ".%02u.dat", pixelSize);
  return path + size;
}

CGlyphCacheFace::CGlyphCacheFace(irr::io::IFileSystem* fs, u8 raster) : rasterize(raster), fileSystem(fs) {
  if (fileSystem) fileSystem->grab();
  ++Module().liveFaces;
}

CGlyphCacheFace::~CGlyphCacheFace() {
  finish();
  if (fileSystem) fileSystem->drop();
}

void CGlyphCacheFace::clear() {
  faceFlags = 0;
  glyphCount = 0;
  familyName.clear();
  styleName.clear();
  sizes.clear();
  charMap.clear();
  selected = nullptr;
  selectedPixelSize = 0;
  ascender = 0;
}

int CGlyphCacheFace::open(irr::io::IFileSystem* fs, const std::string& path, u32 pixelSize, u8 rasterize,
                          CGlyphCacheFace*& target) {
  const std::string cachePath = CachePathFor(path, pixelSize);
  FT_Face ft = nullptr;
  int error = 0;
  if (rasterize) {
    if (!GlyphCacheInitLibrary())
      error = FT_Err_Cannot_Open_Resource;
    else
      error = FT_New_Face(Module().library, path.c_str(), 0, &ft);
  }
  CGlyphCacheFace* face = new CGlyphCacheFace(fs, rasterize);
  face->cachePath = cachePath;
  if (rasterize && error == 0) {
    face->ftFace = ft;
    face->faceFlags = static_cast<u32>(ft->face_flags);
    face->glyphCount = static_cast<u32>(ft->num_glyphs);
    face->familyName = ft->family_name ? ft->family_name : "";
    face->styleName = ft->style_name ? ft->style_name : "";
  }
  delete target;
  target = face;
  if (!rasterize && fs) {
    irr::io::IReadFile* file = fs->createAndOpenFile(cachePath.c_str());
    if (file) {
      CBinarySerializer s;
      const bool whole = s.LoadFile(file);
      file->drop();
      s.Mode = 0;
      s.Position = 0;
      if (!whole || !face->Serialize(s)) {
        SysDebugPrintf("glyph cache \"%s\" is damaged: no glyphs from it\n", cachePath.c_str());
        face->clear();
      }
    }
  }
  return error;
}

bool CGlyphCacheFace::Serialize(CBinarySerializer& s) {
  Transfer t(s);
  const bool reading = t.Reading();
  if (reading) clear();
  if (!reading) {
    u32 longest = 1;
    for (auto& kv : sizes) longest = std::max<u32>(longest, static_cast<u32>(kv.second.glyphs.size()));
    glyphCount = longest;
  }
  t.Int(faceFlags);
  t.Int(glyphCount);
  t.String(familyName);
  t.String(styleName);

  const u32 chars = t.Count(static_cast<u32>(charMap.size()), 8);
  if (reading) {
    for (u32 i = 0; i < chars && !t.Failed(); ++i) {
      u32 c = 0, n = 0;
      t.Int(c);
      t.Int(n);
      // A number beyond the face's glyphs names no glyph.
      charMap[c] = n <= glyphCount ? n : 0;
    }
  } else {
    for (auto& kv : charMap) {
      u32 c = kv.first, n = kv.second;
      t.Int(c);
      t.Int(n);
    }
  }

  const u32 sizeCount = t.Count(static_cast<u32>(sizes.size()), 16);
  auto one = [&](u32 pixelSize, SGlyphCacheSize& size) {
    t.Int(pixelSize);
    t.Int(size.ascender);
    const u32 records = t.Count(static_cast<u32>(size.glyphs.size()), kGlyphRecordBytes);
    if (reading) size.glyphs.assign(records, SCachedGlyph());
    for (u32 i = 0; i < records && !t.Failed(); ++i) {
      SCachedGlyph& g = size.glyphs[i];
      t.Int(g.rows);
      t.Int(g.width);
      t.Int(g.pitch);
      t.Buffer(g.data);
      t.Int(g.numGrays);
      t.Int(g.pixelMode);
      t.Int(g.advanceX);
      t.Int(g.advanceY);
      t.Int(g.left);
      t.Int(g.top);
    }
    const u32 pairs = t.Count(static_cast<u32>(size.kerning.size()), 16);
    if (reading) {
      for (u32 i = 0; i < pairs && !t.Failed(); ++i) {
        u32 l = 0, r = 0;
        s32 x = 0, y = 0;
        t.Int(l);
        t.Int(r);
        t.Int(x);
        t.Int(y);
        size.kerning[{l, r}] = irr::core::vector2di(x, y);
      }
    } else {
      for (auto& kv : size.kerning) {
        u32 l = kv.first.first, r = kv.first.second;
        s32 x = kv.second.X, y = kv.second.Y;
        t.Int(l);
        t.Int(r);
        t.Int(x);
        t.Int(y);
      }
    }
    return pixelSize;
  };
  if (reading) {
    for (u32 i = 0; i < sizeCount && !t.Failed(); ++i) {
      SGlyphCacheSize size;
      const u32 pixelSize = one(0, size);
      sizes[pixelSize] = std::move(size);
    }
  } else {
    for (auto& kv : sizes) one(kv.first, kv.second);
  }
  if (reading && t.Failed()) {
    clear();
    return false;
  }
  if (reading) {
    // Files name as many glyphs as their longest list holds: a larger count
    // would only make the font allocate records no glyph can fill.
    u32 longest = 1;
    for (auto& kv : sizes) longest = std::max<u32>(longest, static_cast<u32>(kv.second.glyphs.size()));
    if (glyphCount > longest) {
      glyphCount = longest;
      for (auto& kv : charMap)
        if (kv.second > glyphCount) kv.second = 0;
    }
  }
  return true;
}

int CGlyphCacheFace::selectSize(u32 pixelWidth, u32 pixelHeight) {
  const u32 key = pixelWidth ? pixelWidth : pixelHeight;
  int error = 0;
  if (rasterize && ftFace) {
    FT_Face ft = static_cast<FT_Face>(ftFace);
    error = FT_Set_Pixel_Sizes(ft, pixelWidth, pixelHeight);
    if (key != selectedPixelSize && !sizes.count(key)) sizes[key].ascender = static_cast<s32>(ft->size->metrics.ascender);
  }
  selectedPixelSize = key;
  selected = &sizes[key];
  ascender = selected->ascender;
  return error;
}

u32 CGlyphCacheFace::glyphNumber(u32 c) {
  if (rasterize && ftFace && !charMap.count(c)) {
    SModule& m = Module();
    const u32 n = m.nextGlyphNumber++;
    m.freeTypeIndex[n] = FT_Get_Char_Index(static_cast<FT_Face>(ftFace), c);
    charMap[c] = n;
  }
  return charMap[c];
}

int CGlyphCacheFace::loadGlyph(u32 n, s32 loadFlags) {
  if (!selected) selectSize(selectedPixelSize, 0);
  int error = 0;
  if (rasterize && ftFace) {
    FT_Face ft = static_cast<FT_Face>(ftFace);
    SModule& m = Module();
    error = FT_Load_Glyph(ft, m.freeTypeIndex.count(n) ? m.freeTypeIndex[n] : 0, loadFlags);
    if (selected->glyphs.size() < n + 1) selected->glyphs.resize(n + 1);
    SCachedGlyph& r = selected->glyphs[n];
    r = SCachedGlyph();
    const FT_GlyphSlot slot = ft->glyph;
    const FT_Bitmap& b = slot->bitmap;
    r.advanceX = static_cast<s32>(slot->advance.x);
    r.advanceY = static_cast<s32>(slot->advance.y);
    r.left = static_cast<irr::s8>(slot->bitmap_left);
    r.top = static_cast<irr::s8>(slot->bitmap_top);
    r.numGrays = static_cast<u16>(b.num_grays);
    r.pixelMode = b.pixel_mode;
    const u32 bytes = b.rows * static_cast<u32>(b.pitch < 0 ? -b.pitch : b.pitch);
    std::vector<u8> packed;
    if (bytes) packed = PackGlyphBitmap(b.buffer, bytes);
    if (b.rows > 255 || b.width > 255 || b.pitch < 0 || b.pitch > 255 || packed.size() > 65535) {
      SysDebugPrintf("glyph %u of %s is too big for the glyph cache: stored empty\n", n, cachePath.c_str());
      r.data.assign(1, 0);
    } else {
      r.rows = static_cast<u8>(b.rows);
      r.width = static_cast<u8>(b.width);
      r.pitch = static_cast<u8>(b.pitch);
      r.data = bytes ? std::move(packed) : std::vector<u8>(1, 0);
    }
  }
  // The number must lie in the selected size's list, and the pitch must
  // hold a row of the width.
  if (n >= selected->glyphs.size()) return error ? error : -1;
  const SCachedGlyph& r = selected->glyphs[n];
  if (r.rows && r.width && r.pitch < RowBytes(r.pixelMode, r.width)) return error ? error : -1;
  glyph.advanceX = r.advanceX;
  glyph.advanceY = r.advanceY;
  glyph.rows = r.rows;
  glyph.width = r.width;
  glyph.pitch = r.pitch;
  glyph.numGrays = r.numGrays;
  glyph.pixelMode = r.pixelMode;
  glyph.left = r.left;
  glyph.top = r.top;
  glyph.bitmap.clear();
  const u32 bytes = u32(r.rows) * r.pitch;
  // A stream that does not decode to exactly the bitmap gives a blank glyph.
  if (bytes && !UnpackGlyphBitmap(r.data, bytes, glyph.bitmap)) glyph.bitmap.assign(bytes, 0);
  return error;
}

irr::core::vector2di CGlyphCacheFace::kerningOf(u32 left, u32 right) {
  if (!selected) selectSize(selectedPixelSize, 0);
  const auto key = std::make_pair(left, right);
  if (rasterize && ftFace && !selected->kerning.count(key)) {
    SModule& m = Module();
    FT_Vector v{0, 0};
    const FT_UInt l = m.freeTypeIndex.count(left) ? m.freeTypeIndex[left] : 0;
    const FT_UInt r = m.freeTypeIndex.count(right) ? m.freeTypeIndex[right] : 0;
    FT_Get_Kerning(static_cast<FT_Face>(ftFace), l, r, FT_KERNING_DEFAULT, &v);
    selected->kerning[key] = irr::core::vector2di(static_cast<s32>(v.x), static_cast<s32>(v.y));
  }
  return selected->kerning[key];
}

void CGlyphCacheFace::finish() {
  if (finished) return;
  finished = true;
  if (rasterize && ftFace) {
    CBinarySerializer s;
    s.Mode = ESM_WRITE;
    Serialize(s);
    if (fileSystem) {
      irr::io::IWriteFile* file = fileSystem->createAndWriteFile(cachePath.c_str());
      if (file) {
        s.SaveFile(file);
        file->drop();
      }
    } else if (std::FILE* f = std::fopen(cachePath.c_str(), "wb")) {
      std::fwrite(s.Buffer, 1, s.Length, f);
      std::fclose(f);
    }
    FT_Done_Face(static_cast<FT_Face>(ftFace));
    ftFace = nullptr;
  }
  SModule& m = Module();
  if (m.liveFaces) --m.liveFaces;
  // FreeType goes with the last face, whatever that face's mode.
  if (m.ready && m.liveFaces == 0) {
    if (m.library) FT_Done_FreeType(m.library);
    m.library = nullptr;
    m.ready = false;
  }
}
