// Glyph pages: 8-bit page images divided into square slots of 1.5 times
// the pixel size, one loaded glyph a slot, each mirrored into a texture
// named "TTFontGlyphPage_<family>.<style>.<size>_<index>".  Glyphs go only
// to the last page; a refresh brings changed pages to their textures.
#pragma once

#include <irrlicht.h>

#include <vector>

class CGlyphCacheFace;

struct SGlyphPage {
  SGlyphPage(irr::video::IVideoDriver* driver, const irr::core::stringc& name, irr::core::dimension2du size,
             irr::u32 slotSize);
  ~SGlyphPage();
  SGlyphPage(const SGlyphPage&) = delete;
  SGlyphPage& operator=(const SGlyphPage&) = delete;

  irr::video::IImage* image = nullptr;  // one reference
  irr::video::ITexture* texture = nullptr;
  irr::u32 freeSlots = 0, usedSlots = 0;
  bool changed = false;
  irr::core::array<irr::core::vector2df> pendingPositions;
  irr::core::array<irr::core::rect<irr::s32>> pendingRects;
  irr::video::IVideoDriver* driver;
  irr::core::stringc name;
};

using GlyphPageList = std::vector<SGlyphPage*>;

struct SFontGlyph {
  bool loaded = false;
  irr::u32 page = 0;
  irr::core::rect<irr::s32> sourceRect;
  irr::s32 left = 0, top = 0;
  irr::s32 advanceX = 0, advanceY = 0;

  // Loads glyph n from the face into the last page (or a new one).  Leaves
  // the glyph unloaded when the face cannot load it or its pixel mode is
  // neither 1 (one bit a pixel) nor 2 (one byte a pixel).
  void load(irr::u32 n, CGlyphCacheFace* face, irr::video::IVideoDriver* driver, irr::u32 pixelSize,
            irr::core::dimension2du maxPageSize, GlyphPageList& pages, bool hinting, bool autoHinting,
            bool monochrome);
};

// Side of a slot for a pixel size.
inline irr::u32 GlyphSlotSize(irr::u32 pixelSize) { return pixelSize * 15 / 10; }
// The page size for the font's limit (0 components: none) and the driver.
irr::core::dimension2du GlyphPageSize(irr::core::dimension2du maxPageSize, irr::video::IVideoDriver* driver);
// FreeType load flags of rasterizing mode.
irr::s32 GlyphLoadFlags(bool hinting, bool autoHinting, bool monochrome);
// Brings every changed page to its texture (made on first refresh).
void RefreshGlyphPages(GlyphPageList& pages);
