// The font of qd2: one font file at one pixel size, its glyphs read from
// the glyph-cache file of that file and size (or rasterized by FreeType in
// rasterizing mode, which writes that file).  It measures text and appends
// the quads of a line to caller-owned text batches, one batch per page
// texture and colour; the caller draws them later.  Main thread only.
#pragma once

#include <irrlicht.h>

#include <string>
#include <vector>

#include "CReleasePool.h"
#include "CUnicodeString.h"
#include "SGlyphPage.h"

class CGlyphCacheFace;

// Owns the font's cache face; finishing it writes the cache file in
// rasterizing mode.
struct SGUITTFace : public virtual irr::IReferenceCounted {
  SGUITTFace() = default;
  ~SGUITTFace() override;
  CGlyphCacheFace* face = nullptr;
};

// One batch of text quads: a mesh buffer of one page texture and colour.
struct STextBatch {
  STextBatch(irr::u32 colour, irr::video::ITexture* texture);
  STextBatch(const STextBatch& other);
  STextBatch& operator=(const STextBatch& other);
  ~STextBatch();

  CSafeMesh* mesh;
  irr::u32 colour;
  irr::video::ITexture* texture;  // one reference
};
using TextBatchList = std::vector<STextBatch>;

class CGUITTFont : public virtual irr::IReferenceCounted {
 public:
  // Null when the face cannot be opened (see openFace), FreeType cannot be
  // started in rasterizing mode, or the size's slot does not fit a page.
  static CGUITTFont* create(irr::IrrlichtDevice* device, const irr::core::stringc& path, irr::u32 pixelSize,
                            bool rasterize);
  ~CGUITTFont() override;

  // Glyph number of c (U+FFFD's when c has none; 0: no glyph), loaded into a
  // page on first use.
  irr::u32 glyphFor(irr::u32 c);
  irr::core::vector2di kerning(irr::u32 c, irr::u32 previous);
  irr::s32 kerningWidth(irr::u32 c, irr::u32 previous) { return kerning(c, previous).X; }
  irr::core::dimension2du textSize(const CUnicodeString& text);
  irr::core::dimension2du textSize(const std::u16string& text);
  // Appends the quads of one line; only the rectangle's upper-left corner
  // is used.
  void appendText(TextBatchList& batches, const std::u16string& text, const irr::core::rect<irr::f32>& rect,
                  irr::u32 colour, irr::f32 scale);
  // Unloads every glyph and deletes every page with its texture.
  void reset_images();
  void setInvisibleCharacters(const CUnicodeString& text);
  // The script form: bytes with mark detection (UTF-8 without one).
  void setInvisibleCharacters(const std::string& bytes);

  irr::u32 width(irr::u32 c);
  irr::u32 height(irr::u32 c);

  irr::video::IVideoDriver* getDriver() const { return driver; }
  CGlyphCacheFace* getCacheFace() const { return face ? face->face : nullptr; }
  const GlyphPageList& getPages() const { return pages; }
  const std::vector<SFontGlyph>& getGlyphs() const { return glyphs; }
  irr::s32 getAscender() const { return ascender; }
  irr::u32 getPixelSize() const { return pixelSize; }
  const CUnicodeString& getInvisible() const { return invisible; }

 private:
  CGUITTFont(irr::IrrlichtDevice* device, bool rasterize);
  bool openFace(const irr::core::stringc& path, irr::u32 pixelSize);
  void refreshPages() { RefreshGlyphPages(pages); }

  irr::video::IVideoDriver* driver = nullptr;
  irr::IrrlichtDevice* device;
  irr::core::stringc path;
  SGUITTFace* face = nullptr;
  irr::s32 ascender = 0;
  bool monochrome = false, hinting = true, autoHinting = true, transparency = true;
  irr::u32 pixelSize = 0;
  irr::core::dimension2du maxPageSize{0, 0};
  GlyphPageList pages;
  std::vector<SFontGlyph> glyphs;  // glyph n is element n - 1
  irr::s32 extraKerningX = 0, extraKerningY = 0;
  CUnicodeString invisible;
  bool rasterize;
};

// The graphics object's font maker: CGUITTFont::create in reading mode.
irr::IReferenceCounted* CreateGlyphPageFont(irr::IrrlichtDevice* device, const irr::core::stringc& name,
                                            irr::s32 size);
