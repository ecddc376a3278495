// Glyph pages on the Direct3D 9 driver (headless stand-in): the first
// refresh makes the page's texture, a later one copies the page into the
// locked texture, and an 8-bit page reads as white with the page's value as
// its alpha.
#include <gtest/gtest.h>

#include "../video/d3d9_test_support.h"
#include "font/SGlyphPage.h"

namespace {

using qdtest::D3D9Test;

irr::u32 TexelAt(irr::video::ITexture* texture, irr::u32 x, irr::u32 y) {
  const irr::u8* p = static_cast<const irr::u8*>(texture->lock(irr::video::ETLM_READ_ONLY));
  EXPECT_NE(p, nullptr);
  if (!p) return 0;
  irr::video::SColor c(0);
  const irr::u8* at = p + y * texture->getPitch() + x * irr::video::IImage::getBitsPerPixelFromFormat(
                                                             texture->getColorFormat()) / 8;
  switch (texture->getColorFormat()) {
    case irr::video::ECF_A8R8G8B8: c.color = *reinterpret_cast<const irr::u32*>(at); break;
    case irr::video::ECF_A1R5G5B5: c = irr::video::A1R5G5B5toA8R8G8B8(*reinterpret_cast<const irr::u16*>(at)); break;
    default: ADD_FAILURE() << "format " << texture->getColorFormat();
  }
  texture->unlock();
  return c.color;
}

TEST_F(D3D9Test, GlyphPageRefreshCopiesThePageIntoTheLockedTexture) {
  open();
  ASSERT_NE(driver, nullptr);
  {
    SGlyphPage page(driver, "TTFontGlyphPage_Test.Regular.20_0", irr::core::dimension2du(64, 64), 30);
    ASSERT_NE(page.image, nullptr);
    irr::u8* bytes = static_cast<irr::u8*>(page.image->lock());
    bytes[3 * 64 + 2] = 0xFF;
    page.image->unlock();
    page.changed = true;
    GlyphPageList pages{&page};
    RefreshGlyphPages(pages);
    irr::video::ITexture* texture = page.texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getDriverType(), irr::video::EDT_DIRECT3D9);
    EXPECT_EQ(TexelAt(texture, 2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(TexelAt(texture, 5, 5) >> 24, 0u) << "an empty page texel is transparent";

    // A glyph that arrives later reaches the same texture through a copy.
    bytes = static_cast<irr::u8*>(page.image->lock());
    bytes[5 * 64 + 5] = 0xFF;
    page.image->unlock();
    page.changed = true;
    RefreshGlyphPages(pages);
    EXPECT_EQ(page.texture, texture);
    EXPECT_EQ(TexelAt(texture, 5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(TexelAt(texture, 2, 3), 0xFFFFFFFFu);
  }
}

}  // namespace
