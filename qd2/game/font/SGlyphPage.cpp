/*
 * Places glyph bitmaps from a face into shared 8-bit page images and brings those images to driver
 * textures. SFontGlyph::load builds one glyph in a temporary image, copies it into the next slot
 * of the last page and marks that page changed, touching no texture. RefreshGlyphPages uploads the
 * marked pages and clears the marks, so it must run after loading for new glyphs to show.
 */
#include "SGlyphPage.h"

#include <algorithm>

#include "CGlyphCacheFace.h"

using namespace irr;
using namespace irr::video;

namespace {

// Gives the smallest power of two not below v: 10 gives 16, 16 stays 16, 0 gives 1.
u32 NextPowerOfTwo(u32 v) {
  u32 p = 1;
  while (p < v) p <<= 1;
  return p;
}

}  // namespace

SGlyphPage::SGlyphPage(IVideoDriver* d, const core::stringc& n, core::dimension2du size, u32 slotSize)
    : driver(d), name(n) {
  if (driver) image = driver->createImage(ECF_A8, size);
  if (image) image->fill(SColor(0));
  // Only whole slots count: a 24 pixel font has slots of 36, so a 512 x 512 page holds 14 x 14 =
  // 196. A slot size of 0 gives no slots, which load takes as an unusable page.
  const u32 perRow = slotSize ? size.Width / slotSize : 0;
  const u32 rows = slotSize ? size.Height / slotSize : 0;
  freeSlots = perRow * rows;
}

SGlyphPage::~SGlyphPage() {
  if (image) image->drop();
  if (texture) {
    if (driver)
      driver->removeTexture(texture);
    else
      texture->drop();
  }
}

// Falls back from the font's limit to the driver's, then to 2048 x 2048, when a side is 0. A limit
// with either side below 512 is used whole, so 1024 x 256 stays as it is; larger ones give 512 x
// 512.
core::dimension2du GlyphPageSize(core::dimension2du maxPageSize, IVideoDriver* driver) {
  core::dimension2du limit = maxPageSize;
  if (!limit.Width || !limit.Height) limit = driver ? driver->getMaxTextureSize() : core::dimension2du(0, 0);
  if (!limit.Width || !limit.Height) limit.set(2048, 2048);
  if (limit.Width < 512 || limit.Height < 512) return limit;
  return core::dimension2du(512, 512);
}

// Each option adds bits to 0x4. The monochrome bits already contain 0x2, so hinting makes no
// difference there: false, false, true gives 0x29006.
s32 GlyphLoadFlags(bool hinting, bool autoHinting, bool monochrome) {
  s32 flags = 0x4;
  if (!hinting) flags |= 0x2;
  if (!autoHinting) flags |= 0x8000;
  if (monochrome) flags |= 0x21002;
  return flags;
}

// Whatever can fail comes before the page's image and counters are touched, and `loaded` is set
// last. A failed call thus uses up no slot and a later call tries again, while a call on a loaded
// glyph returns at once.
void SFontGlyph::load(u32 n, CGlyphCacheFace* face, IVideoDriver* driver, u32 pixelSize,
                      core::dimension2du maxPageSize, GlyphPageList& pages, bool hinting, bool autoHinting,
                      bool monochrome) {
  if (loaded || !face || !driver) return;
  face->selectSize(pixelSize, 0);
  if (face->loadGlyph(n, GlyphLoadFlags(hinting, autoHinting, monochrome)) != 0) return;
  const CGlyphCacheFace::SCurrentGlyph& g = face->glyph;
  if (g.pixelMode != 1 && g.pixelMode != 2) return;
  advanceX = g.advanceX;
  advanceY = g.advanceY;
  left = g.left;
  top = g.top;

  // The glyph image, one blank column and row larger than the bitmap.
  core::dimension2du size(g.width + 1u, g.rows + 1u);
  // Rounding comes before squaring: with neither feature, 10 x 20 becomes 16 x 32, then 32 x 32.
  if (!driver->queryFeature(EVDF_TEXTURE_NPOT)) size.set(NextPowerOfTwo(size.Width), NextPowerOfTwo(size.Height));
  if (!driver->queryFeature(EVDF_TEXTURE_NSQUARE)) {
    const u32 side = std::max(size.Width, size.Height);
    size.set(side, side);
  }
  IImage* glyphImage = driver->createImage(ECF_A8, size);
  if (!glyphImage) return;
  glyphImage->fill(SColor(0));
  u8* pixels = static_cast<u8*>(glyphImage->lock());
  // A bitmap shorter than its rows and pitch demand is not read; the glyph stays blank but still
  // takes a slot.
  const bool hasBitmap = g.bitmap.size() >= u32(g.rows) * g.pitch;
  for (u32 r = 0; hasBitmap && r < g.rows; ++r) {
    const u8* row = g.bitmap.data() + r * g.pitch;
    u8* out = pixels + r * size.Width;
    // One-bit rows keep the leftmost pixel in the high bit: column 10 is byte 1, mask 0x20.
    for (u32 c = 0; c < g.width; ++c)
      out[c] = g.pixelMode == 1 ? ((row[c / 8] & (0x80 >> (c % 8))) ? 0xFF : 0x00) : row[c];
  }

  const u32 slot = GlyphSlotSize(pixelSize);
  if (pages.empty() || pages.back()->freeSlots == 0) {
    core::stringc name = "TTFontGlyphPage_";
    name += face->familyName.c_str();
    name += ".";
    name += face->styleName.c_str();
    name += ".";
    name += pixelSize;
    name += "_";
    name += static_cast<u32>(pages.size());
    SGlyphPage* fresh = new SGlyphPage(driver, name, GlyphPageSize(maxPageSize, driver), slot);
    // Also catches a slot size of 0, which would otherwise divide by zero below.
    if (!fresh->image || fresh->freeSlots == 0) {
      delete fresh;
      glyphImage->unlock();
      glyphImage->drop();
      return;
    }
    pages.push_back(fresh);
  }
  SGlyphPage* page = pages.back();
  const core::dimension2du pageSize = page->image->getDimension();
  const u32 columns = pageSize.Width / slot;
  const u32 u = page->usedSlots;
  // Slots fill row by row: with 14 columns of 36 pixels, slot 16 lies at x = 72, y = 36.
  const u32 x = (u % columns) * slot;
  const u32 y = (u / columns) * slot;
  sourceRect = core::rect<s32>(s32(x), s32(y), s32(x + g.width), s32(y + g.rows));

  // The copy stops at the page's edges.
  u8* target = static_cast<u8*>(page->image->lock());
  const u32 copyW = std::min(size.Width, pageSize.Width - x);
  const u32 copyH = std::min(size.Height, pageSize.Height - y);
  for (u32 i = 0; i < copyH; ++i)
    std::copy(pixels + i * size.Width, pixels + i * size.Width + copyW, target + (y + i) * pageSize.Width + x);
  page->image->unlock();
  glyphImage->unlock();
  glyphImage->drop();

  page->changed = true;
  ++page->usedSlots;
  --page->freeSlots;
  loaded = true;
  this->page = static_cast<u32>(pages.size() - 1);
}

// The texture creation flags belong to the driver, not to a page, so they are saved, set for the
// page's format and put back after each page; otherwise textures made elsewhere would inherit
// them.
void RefreshGlyphPages(GlyphPageList& pages) {
  for (SGlyphPage* page : pages) {
    if (!page->changed || !page->image || !page->driver) continue;
    page->changed = false;
    IVideoDriver* driver = page->driver;
    const bool always16 = driver->getTextureCreationFlag(ETCF_ALWAYS_16_BIT);
    const bool always32 = driver->getTextureCreationFlag(ETCF_ALWAYS_32_BIT);
    const bool mipMaps = driver->getTextureCreationFlag(ETCF_CREATE_MIP_MAPS);
    driver->setTextureCreationFlag(ETCF_CREATE_MIP_MAPS, false);
    const bool sixteen = page->image->getColorFormat() == ECF_A1R5G5B5;
    driver->setTextureCreationFlag(ETCF_ALWAYS_16_BIT, sixteen);
    driver->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, !sixteen);
    if (page->texture) {
      if (page->texture->getDriverType() == EDT_DIRECT3D9) {
        if (void* memory = page->texture->lock()) {
          const core::dimension2du size = page->texture->getSize();
          if (page->image->getColorFormat() == ECF_A8 && page->texture->getColorFormat() == ECF_A8R8G8B8) {
            // The texture holds the page as white with the page's value as alpha.
            const core::dimension2du from = page->image->getDimension();
            const u8* src = static_cast<const u8*>(page->image->lock());
            for (u32 y = 0; y < core::min_(from.Height, size.Height); ++y) {
              // Steps by the texture's own pitch in bytes, which may exceed four times its width.
              u32* row = reinterpret_cast<u32*>(static_cast<u8*>(memory) + y * page->texture->getPitch());
              for (u32 x = 0; x < core::min_(from.Width, size.Width); ++x)
                row[x] = (u32)src[y * page->image->getPitch() + x] << 24 | 0x00FFFFFFu;
            }
            page->image->unlock();
          } else {
            page->image->copyToScaling(memory, size.Width, size.Height, page->texture->getColorFormat(),
                                       page->texture->getPitch());
          }
          page->texture->unlock();
        }
      } else {
        page->texture->lock();
        page->texture->unlock();
      }
    } else {
      // The texture lives in the driver's list; the page takes it out of
      // there when it goes.
      page->texture = driver->addTexture(page->name, page->image);
    }
    driver->setTextureCreationFlag(ETCF_ALWAYS_16_BIT, always16);
    driver->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, always32);
    driver->setTextureCreationFlag(ETCF_CREATE_MIP_MAPS, mipMaps);
  }
}
