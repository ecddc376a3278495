// Fonts drawn for real (SDL offscreen on Mesa): caches built by the
// glyph-cache builder are packed into an archive, fonts come from the
// graphics object's "loadFont" path, text is drawn as the Text object draws
// its batches, and the read-back must show the cache bitmaps at their pen
// positions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/video/device_in_folder.h"
#include "CGraphics.h"
#include "COpenGLTexture.h"
#include "font/CGUITTFont.h"
#include "font/CGlyphCacheFace.h"
#include "glyphcache/glyph_cache_builder.h"
#include "support/qd2game/zip_writer.h"
#include "support/video/gl_readback.h"

namespace {

constexpr int kW = 320, kH = 80;

std::string Build(const std::string& fontFile, const std::u32string& chars, const std::string& out) {
  EXPECT_EQ(glyphcache::BuildGlyphCache(fontFile, 26, chars, out), "");
  std::ifstream in(out, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class FontGL : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qdfontglXXXXXX";
    folder = mkdtemp(pattern);
    const std::string latin = Build("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", U"Helo!", folder + "/a.dat");
    const std::string kana =
        Build("/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf", U"こんにちは", folder + "/b.dat");
    std::ofstream(folder + "/fonts.zip", std::ios::binary)
        << qdtest::MakeStoredZip({{"font/DejaVuSans.ttf.26.dat", latin}, {"font/VL-Gothic-Regular.ttf.26.dat", kana}});

    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_OPENGL;
    p.WindowSize.set(kW, kH);
    p.LoggingLevel = irr::ELL_NONE;
    device = qdtest::video::CreateDeviceIn(QD2_DEMO_DIR, p);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->getFileSystem()->addFileArchive((folder + "/fonts.zip").c_str(), false, false,
                                                        irr::io::EFAT_ZIP));
    SetGraphicsDeviceFactory([this](const irr::SIrrlichtCreationParameters&) -> irr::IrrlichtDevice* {
      device->grab();
      return device;
    });
    graphics.reset(new CGraphics(LaunchSettings{}));
    SetGraphicsDeviceFactory(nullptr);
  }
  void TearDown() override {
    graphics.reset();
    if (device) device->drop();
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
  }

  CGUITTFont* LoadFont(const char* name) { return dynamic_cast<CGUITTFont*>(graphics->LoadFont(name, 26)); }

  // Draws `text` at (x, y) as the Text object does: its batches with the
  // object's colour, alpha on.
  void Draw(CGUITTFont* font, const std::u16string& text, float x, float y) {
    TextBatchList batches;
    font->appendText(batches, text, irr::core::rect<irr::f32>(x, y, x + 100, y + 40), 0xFFFFFFFF, 1.f);
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    for (const STextBatch& b : batches)
      driver->draw2DMeshBuffer(b.texture, b.mesh->GetMeshBuffer(), irr::core::vector2df(0, 0), 0,
                               irr::video::SColorf(1, 1, 1, 1), true, irr::core::IdentityMatrix);
  }

  // The expected grey levels: each glyph's cache bitmap blended over black
  // at its pen position, read from the cache face alone.
  void Compose(CGUITTFont* font, const std::u32string& text, int x, int y, std::vector<int>& grey) {
    CGlyphCacheFace* face = font->getCacheFace();
    face->selectSize(26, 0);
    const int ascender = face->ascender / 64;
    int pen = x;
    irr::u32 previous = 0;
    for (char32_t c : text) {
      const irr::u32 n = face->glyphNumber(c);
      ASSERT_NE(n, 0u);
      if (previous) pen += face->kerningOf(face->glyphNumber(previous), n).X / 64;
      ASSERT_EQ(face->loadGlyph(n, 0), 0);
      const auto& g = face->glyph;
      for (int r = 0; r < g.rows; ++r)
        for (int col = 0; col < g.width; ++col) {
          const int px = pen + g.left + col, py = y + ascender - g.top + r;
          if (px < 0 || py < 0 || px >= kW || py >= kH) continue;
          const int v = g.bitmap[r * g.pitch + col];
          int& d = grey[py * kW + px];
          d = v + d * (255 - v) / 255;
        }
      pen += g.advanceX / 64;
      previous = c;
    }
  }

  void Expect(const std::vector<int>& grey, const std::string& name) {
    const qdtest::Picture picture = qdtest::ReadGLPixels(0, 0, kW, kH);
    const std::string diff = qdtest::ComparePicture(
        picture, name,
        [&](int x, int y) {
          const uint32_t v = static_cast<uint32_t>(grey[y * kW + x]);
          return 0xFF000000u | (v << 16) | (v << 8) | v;
        },
        3);
    EXPECT_EQ(diff, "");
  }

  std::string folder;
  irr::IrrlichtDevice* device = nullptr;
  std::unique_ptr<CGraphics> graphics;
};

TEST_F(FontGL, LatinAndKanaDrawTheirCacheBitmaps) {
  CGUITTFont* latin = LoadFont("font/DejaVuSans.ttf");
  CGUITTFont* kana = LoadFont("font/VL-Gothic-Regular.ttf");
  ASSERT_NE(latin, nullptr);
  ASSERT_NE(kana, nullptr);
  ASSERT_GT(latin->getAscender(), 0);
  irr::video::IVideoDriver* driver = device->getVideoDriver();

  driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
  driver->beginPass2D(0);
  Draw(latin, u"Hello", 4, 2);
  Draw(kana, u"こんにちは", 4, 40);
  std::vector<int> grey(kW * kH, 0);
  Compose(latin, U"Hello", 4, 2, grey);
  Compose(kana, U"こんにちは", 4, 40, grey);
  Expect(grey, "font_first_frame");
  driver->endScene();

  // A page samples as (1, 1, 1, coverage) for any material that reads it.
  const GLuint name = static_cast<irr::video::COpenGLTexture*>(latin->getPages()[0]->texture)->getOpenGLTextureName();
  glBindTexture(GL_TEXTURE_2D, name);
  GLint swizzle[4] = {};
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  EXPECT_EQ(std::vector<GLint>(swizzle, swizzle + 4), (std::vector<GLint>{GL_ONE, GL_ONE, GL_ONE, GL_ALPHA}));

  // Next frame: '!' is new and goes onto the page that already has a
  // texture; the texture shows it.
  irr::video::ITexture* page = latin->getPages()[0]->texture;
  driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
  driver->beginPass2D(0);
  Draw(latin, u"Hello!", 4, 2);
  EXPECT_EQ(latin->getPages().size(), 1u);
  EXPECT_EQ(latin->getPages()[0]->texture, page);
  std::vector<int> second(kW * kH, 0);
  Compose(latin, U"Hello!", 4, 2, second);
  Expect(second, "font_later_glyph");
  driver->endScene();
}

}  // namespace
