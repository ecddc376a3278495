// The face behind a font: character to glyph number, the ascender of a
// pixel size, glyph bitmaps and metrics, kerning of glyph pairs.  In reading
// mode everything comes from the glyph-cache file "<font path>.<NN>.dat";
// in rasterizing mode FreeType answers, every answer is recorded and
// finish() writes the cache file.  A damaged cache file leaves an empty
// face (as a missing one) and one log line naming it.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CBinarySerializer;

struct SCachedGlyph {
  std::vector<irr::u8> data;  // LZMA-packed bitmap, {0} for an empty one
  irr::s32 advanceX = 0, advanceY = 0;
  irr::s8 left = 0, top = 0;
  irr::u16 numGrays = 0;
  irr::u8 pixelMode = 0;
  irr::u8 rows = 0, width = 0, pitch = 0;
};

struct SGlyphCacheSize {
  irr::s32 ascender = 0;
  std::vector<SCachedGlyph> glyphs;  // by glyph number
  std::map<std::pair<irr::u32, irr::u32>, irr::core::vector2di> kerning;
};

// FreeType's face flags that the font reads.
constexpr irr::u32 kFaceScalable = 0x01;
constexpr irr::u32 kFaceHasKerning = 0x40;

class CGlyphCacheFace {
 public:
  ~CGlyphCacheFace();
  CGlyphCacheFace(const CGlyphCacheFace&) = delete;
  CGlyphCacheFace& operator=(const CGlyphCacheFace&) = delete;

  // The cache file of a font file and pixel size: "<path>.%02d.dat".
  static std::string CachePathFor(const std::string& path, irr::u32 pixelSize);

  // Creates the face into `target` (deleting a face there).  Reading mode
  // reads the cache file through `fs`; rasterizing mode opens the font file
  // with FreeType and returns its error (0 = success).
  static int open(irr::io::IFileSystem* fs, const std::string& path, irr::u32 pixelSize, irr::u8 rasterize,
                  CGlyphCacheFace*& target);

  int selectSize(irr::u32 pixelWidth, irr::u32 pixelHeight);
  irr::u32 glyphNumber(irr::u32 c);
  // Fills `glyph`; non-zero when the glyph cannot be loaded.
  int loadGlyph(irr::u32 n, irr::s32 loadFlags);
  irr::core::vector2di kerningOf(irr::u32 left, irr::u32 right);
  // Rasterizing mode: writes the cache file (through `fs` when given).
  void finish();

  // Reads (mode 0) or writes (any other mode) the cache-file layout.
  // Reading false: the bytes are damaged; the face is then empty.
  bool Serialize(CBinarySerializer& s);

  struct SCurrentGlyph {
    irr::s32 advanceX = 0, advanceY = 0;
    std::vector<irr::u8> bitmap;  // rows * pitch bytes
    irr::u16 numGrays = 0;
    irr::u8 pixelMode = 0, rows = 0, width = 0, pitch = 0;
    irr::s32 left = 0, top = 0;
  };

  irr::u32 faceFlags = 0;
  irr::u32 glyphCount = 0;
  std::string familyName, styleName;
  std::map<irr::u32, SGlyphCacheSize> sizes;
  std::map<irr::u32, irr::u32> charMap;
  SCurrentGlyph glyph;
  irr::s32 ascender = 0;
  SGlyphCacheSize* selected = nullptr;
  irr::u32 selectedPixelSize = 0;
  std::string cachePath;  // the tool may point it elsewhere before finish()
  irr::u8 rasterize = 0;

 private:
  CGlyphCacheFace(irr::io::IFileSystem* fs, irr::u8 rasterize);
  void clear();

  irr::io::IFileSystem* fileSystem;
  void* ftFace = nullptr;  // FT_Face
  bool finished = false;
};

// FreeType of the rasterizing mode, shared by all faces.
bool GlyphCacheLibraryReady();
// Initialises FreeType once; false when it cannot be.
bool GlyphCacheInitLibrary();
// Marks the library ready without FreeType (reading mode only).
void GlyphCacheMarkReady();
// Live faces, and the next glyph number rasterizing hands out (never reset).
irr::u32 GlyphCacheLiveFaces();
irr::u32 GlyphCacheNextGlyphNumber();
// For a process that rasterizes many unrelated fonts one after another
// (the fuzz target of FreeType's faces): when no face lives, the numbering
// starts again at 1 and the glyph-index map is emptied.  False, changing
// nothing, while a face lives.
bool GlyphCacheRestartNumbering();
