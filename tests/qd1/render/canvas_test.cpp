// Canvas operations of CSprite1 (ring scroll, present, copies, block
// patches, sizes) and the background decode, on OpenGL.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/render/draw2d.h"
#include "game/render/sprite.h"
#include "game/render/texture_manager.h"
#include "picture/sprite_def.h"
#include "render_fixture.h"

namespace {

using picturetool::DdsFormat;
using picturetool::EncodeDds;
using picturetool::EncodePng;
using picturetool::Rgba;
using qdtest::SolidPicture;

// A PNG whose sRGB chunk claims more bytes than the file has left: the
// decoder reads past the end while it skips the chunk.
std::string PngWithOverlongChunk() {
  std::string png = EncodePng(SolidPicture(9, 5, Rgba{255, 0, 0, 255}));
  // A PNG chunk keeps its length in the four big-endian bytes before its type name, so at - 1 is
  // the lowest length byte. The sRGB chunk has one data byte; the change makes it claim 126. The
  // check for at < 4 makes sure a whole length field lies in front.
  const size_t at = png.find("sRGB");
  if (at == std::string::npos || at < 4) return {};
  png[at - 1] = '\x7e';
  return png;
}

std::vector<ArchiveWriterEntry> Entries() {
  picturetool::Picture patch(8, 8);
  patch.Fill(0, 0, 4, 8, Rgba{0, 0, 255, 255});  // left column of blocks blue, right column transparent
  // The tests ask for some of these under another extension: Load("pic/red16.dat") finds the .dds
  // entry, and ReadSpriteDefinition("def/sir1.png") finds the .dat one. The last entry passes its
  // length of 8 explicitly, because a string built from the literal alone would stop at the first
  // zero byte.
  return {
      {"pic/red16.dds", EncodeDds(SolidPicture(16, 16, Rgba{255, 0, 0, 255}), DdsFormat::kDxt1)},
      {"pic/patch.dds", EncodeDds(patch, DdsFormat::kDxt1)},
      {"pic/dxt5.dds", EncodeDds(SolidPicture(8, 8, Rgba{255, 0, 0, 255}), DdsFormat::kDxt5)},
      {"pic/big.png", EncodePng(SolidPicture(1024, 512, Rgba{10, 20, 30, 255}))},
      {"pic/overlong.png", PngWithOverlongChunk()},
      {"def/sir1.dat", picturetool::WriteSpriteDefinition({10, 20, 30, 40, 50, 60}, sirtool::SirFormat::kSir1)},
      {"def/sir0.dat", picturetool::WriteSpriteDefinition({10, 20, 30, 40, 50, 60}, sirtool::SirFormat::kSir0)},
      {"def/sir0u.dat", picturetool::WriteSpriteDefinition({10, 20, 30, 40, 50, 60}, sirtool::SirFormat::kSir0, false)},
      {"def/short.dat", std::string("\x0a\0\0\0\x14\0\0\0", 8)},
  };
}

// The archive is opened once for the whole suite and is only read, while heap and display are set
// up anew for each test, so no canvas or draw state carries over.
class CanvasTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qdtest::OpenArchive("canvas", Entries()); }
  static void TearDownTestSuite() { ArchiveClose(); }
  void SetUp() override {
    TaggedHeapStartUp();
    qdtest::OpenDisplay(qdtest::Backend::kOpenGL, 960, 544);
  }
  void TearDown() override { qdtest::CloseDisplay(); }

  // A w x h canvas whose row r has red r + 1.
  static void RowCanvas(CSprite1& s, int w, int h, bool spare = false) {
    s.CreateCanvas(w, h, spare);
    int pitch = 0;
    uint8_t* p = s.GetPixels(&pitch);
    ASSERT_NE(p, nullptr);
    for (int r = 0; r < h; ++r) {
      for (int x = 0; x < w; ++x) {
        uint8_t* px = p + r * pitch + 4 * x;
        // Red starts at 1 so that 0 can only mean a cleared row. The value has to fit a byte,
        // which limits h to 255.
        px[0] = uint8_t(r + 1);
        px[3] = 255;
      }
    }
    s.Refresh();
  }
  // Takes the row in picture order and ignores verticalScroll, so after a scroll it is not the row
  // seen at that height on the screen.
  static int RowRed(CSprite1& s, int row) {
    int pitch = 0;
    return s.GetPixels(&pitch)[row * pitch];
  }
};

TEST_F(CanvasTest, ScrollCanvasTable) {
  struct Case {
    int rows;
    int scroll;
    std::vector<int> cleared;  // picture rows
  };
  // The canvas is a ring: screen row d shows picture row (scroll + d) % 100. After 5 the bottom
  // five screen rows are picture rows 0 to 4, and those are cleared. After -3 the offset is 97, so
  // rows 97 to 99 come in at the top, and row 96, now the bottom screen row, is cleared too. A
  // scroll by 0 likewise clears the bottom row, 99.
  const Case cases[] = {{5, 5, {0, 1, 2, 3, 4}}, {-3, 97, {96, 97, 98, 99}}, {0, 0, {99}}};
  for (const Case& c : cases) {
    CSprite1 s;
    RowCanvas(s, 4, 100);
    s.ScrollCanvas(c.rows);
    EXPECT_EQ(s.verticalScroll, c.scroll) << c.rows;
    for (int r = 0; r < 100; ++r) {
      const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), r) != c.cleared.end();
      EXPECT_EQ(RowRed(s, r), cleared ? 0 : r + 1) << "rows " << c.rows << ", picture row " << r;
    }
  }
}

TEST_F(CanvasTest, ScrolledCanvasDrawsFromItsRingOffset) {
  CSprite1 s;
  RowCanvas(s, 4, 100);
  s.ScrollCanvas(5);
  OpenGLBeginFrame();
  SetUp2D();
  s.DrawSelf();
  glFinish();
  // Screen row 0 is picture row 5, whose red is 5 + 1. Screen row 97 is picture row (5 + 97) % 100
  // = 2, one of the cleared ones.
  EXPECT_EQ(qdtest::ReadPixel(1, 0).r, 6) << "screen row 0 shows picture row 5";
  EXPECT_EQ(qdtest::ReadPixel(1, 50).r, 56);
  EXPECT_EQ(qdtest::ReadPixel(1, 97).r, 0) << "the cleared rows come in at the bottom";
}

// A canvas shown shorter than its picture (a text box whose picture is
// rounded up to 16 rows) rings over the whole picture, as its drawing
// wraps: rows written through the ring after a scroll show in their order,
// also past the picture's last row.
TEST_F(CanvasTest, AShorterShownCanvasRingsOverItsWholePicture) {
  CSprite1 s;
  RowCanvas(s, 4, 16);
  // Only the shown height becomes 12; the picture and its ring stay at 16 rows.
  s.SetSize(4, 12, false);
  ASSERT_EQ(s.CanvasRows(), 16);
  s.ScrollCanvas(10);
  int pitch = 0;
  std::uint8_t* p = s.GetPixels(&pitch);
  for (int d = 0; d < 12; ++d) {
    // With the offset at 10, d = 5 writes picture row 15 and d = 6 wraps to row 0. A ring of only
    // 12 rows would wrap at d = 2 and put the lines in the wrong places.
    std::uint8_t* px = p + ((s.verticalScroll + d) % s.CanvasRows()) * pitch;
    for (int x = 0; x < 4; ++x) {
      px[4 * x] = static_cast<std::uint8_t>(100 + d);
      px[4 * x + 3] = 255;
    }
  }
  s.Refresh();
  OpenGLBeginFrame();
  SetUp2D();
  s.DrawSelf();
  glFinish();
  for (int d = 0; d < 12; ++d) EXPECT_EQ(qdtest::ReadPixel(1, d).r, 100 + d) << "screen row " << d;
}

TEST_F(CanvasTest, PresentCanvasCopiesOncePerDrawAndSwaps) {
  CSprite1 s;
  RowCanvas(s, 4, 10, true);
  // Raw pointers tell the two pictures apart while the sprite's own pointers to them change
  // places.
  CTexture* front = s.texture.get();
  CTexture* back = s.spareTexture.get();
  s.PresentCanvas();
  EXPECT_EQ(s.texture.get(), back);
  EXPECT_EQ(s.spareTexture.get(), front);
  EXPECT_EQ(RowRed(s, 9), 10) << "the new front picture holds the copy";
  s.PresentCanvas();
  EXPECT_EQ(s.texture.get(), back) << "no second swap before the sprite was drawn";
  // The draw allows one more swap. The sprite is hidden after it, so the refusal below comes from
  // visible alone, and the permission is still there once the sprite is shown again.
  s.DrawSelf();
  s.visible = 0;
  s.PresentCanvas();
  EXPECT_EQ(s.texture.get(), back) << "an invisible sprite does not present";
  s.visible = 1;
  s.PresentCanvas();
  EXPECT_EQ(s.texture.get(), front);
}

TEST_F(CanvasTest, CopyCanvasRectAndSetSizeStayInsideThePicture) {
  CSprite1 s;
  RowCanvas(s, 8, 8);
  int pitch = 0;
  uint8_t* p = s.GetPixels(&pitch);
  s.CopyCanvasRect(6, 6, 40, 40, 0, 0);  // only a 2 x 2 part lies inside
  // The source shrinks to columns and rows 6 to 7, so (0, 0) takes red 7 from row 6 and (1, 1)
  // takes 8 from row 7.
  EXPECT_EQ(p[0], 7);
  EXPECT_EQ(p[pitch + 4], 8);
  EXPECT_EQ(p[2 * pitch], 3) << "row 2 left alone";
  // Three columns fall off the left edge, so source columns 3 to 7 land on columns 0 to 4. Only
  // rows 5 to 7 are left below the destination row, so source rows 0 to 2 are used.
  s.CopyCanvasRect(0, 0, 8, 8, -3, 5);  // clipped at the destination
  EXPECT_EQ(p[5 * pitch], 1) << "(0, 5) from (3, 0)";
  EXPECT_EQ(p[7 * pitch + 4 * 4], 3) << "(4, 7) from (7, 2)";
  EXPECT_EQ(p[7 * pitch + 5 * 4], 8) << "columns beyond the copied width left alone";
  s.CopyCanvasRect(-100, -100, 1000, 1000, 2000, 2000);  // nothing inside

  // A size larger than the picture changes only the shown size; the smaller size further down
  // shrinks the picture as well.
  s.SetSize(100, 200, true);
  EXPECT_EQ(s.width, 100);
  EXPECT_EQ(s.texture->width(), 8) << "the picture keeps its allocated size";
  s.SetSize(4, 2, true);
  EXPECT_EQ(s.texture->width(), 4);
  EXPECT_EQ(s.texture->height(), 2);
}

TEST_F(CanvasTest, PatchBlocksSkipsTransparentBlocksAndClips) {
  CSprite1 room, patch, other;
  room.Load("pic/red16.dat", false, true);
  patch.Load("pic/patch.dat", false, true);
  // The area is x, y, width and height. The patch's blue blocks land on columns 8 to 11 and its
  // transparent ones on columns 12 to 15.
  const int32_t area[4] = {8, 8, 8, 8};
  room.PatchBlocks(patch, area);
  auto px = qdtest::ReadTexture(room.texture->glName(), 16, 16);
  // Returns red and blue of one pixel. It captures px by reference, so it sees the new pixels
  // after px is read again below.
  auto at = [&](int x, int y) { return std::vector<int>{px[(y * 16 + x) * 4], px[(y * 16 + x) * 4 + 2]}; };
  EXPECT_EQ(at(9, 9), (std::vector<int>{0, 255})) << "blue block patched in";
  EXPECT_EQ(at(13, 9), (std::vector<int>{255, 0})) << "transparent block skipped";
  EXPECT_EQ(at(1, 1), (std::vector<int>{255, 0}));

  // Pixel (13, 13) was still red after the first patch, as a transparent block lay over it. Now
  // the patch's first, blue block covers 12 to 15 both ways, and the other three fall outside the
  // 16 x 16 picture.
  const int32_t outside[4] = {12, 12, 8, 8};  // only one block lands inside
  room.PatchBlocks(patch, outside);
  px = qdtest::ReadTexture(room.texture->glName(), 16, 16);
  EXPECT_EQ(at(13, 13), (std::vector<int>{0, 255}));

  qdtest::LogCapture log;
  other.Load("pic/dxt5.dat", false, true);
  room.PatchBlocks(other, area);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"PatchBlocks: both pictures must be DXT1\n"});
}

TEST_F(CanvasTest, APngReadPastItsEndIsRefused) {
  // The helper returns an empty string if the encoder wrote no sRGB chunk; the test would then no
  // longer exercise an overlong one.
  ASSERT_FALSE(PngWithOverlongChunk().empty());
  qdtest::LogCapture log;
  CSprite1 s;
  s.Load("pic/overlong.dat", false, true);
  ASSERT_TRUE(s.texture);
  EXPECT_FALSE(s.texture->HasPicture());
  EXPECT_EQ(s.width, 0);
  EXPECT_TRUE(log.Has("Can't decode picture pic/overlong.png\n"));
}

TEST_F(CanvasTest, BackgroundLoadIsPolledInAndADestroyedSpriteWaitsForItsDecode) {
  CSprite1 s;
  s.StartBackgroundLoad("pic/big.png");
  int polls = 0;
  // IsLoading has to be called repeatedly: the call that finds the decode finished also makes the
  // device texture. The poll limit turns a decode that never ends into a failure instead of a
  // hang.
  while (s.IsLoading()) {
    ASSERT_LT(++polls, 10000);
    SDL_Delay(1);
  }
  ASSERT_NE(s.pendingTexture, nullptr);
  EXPECT_NE(s.pendingTexture->glName(), 0u) << "the device texture is made by the poll that saw the end";
  s.SwapInLoaded();
  EXPECT_EQ(s.width, 1024);
  EXPECT_EQ(s.pendingTexture, nullptr);
  EXPECT_FALSE(s.IsLoading());

  TexturePtr pending;
  {
    auto doomed = std::make_unique<CSprite1>();
    doomed->StartBackgroundLoad("pic/big.png");
    // This second reference keeps the texture alive after the sprite is gone, so its state can
    // still be examined. The full width afterwards shows that the decode ran to its end.
    pending = doomed->pendingTexture;
  }
  EXPECT_FALSE(pending->IsDecoding()) << "the destructor waited for the thread";
  EXPECT_EQ(pending->width(), 1024);
}

TEST_F(CanvasTest, SpriteDefinitionsReadInEitherBlockFormat) {
  struct Case {
    const char* name;
    bool found;
  };
  // Three stored forms of the same six numbers have to read alike; a file that is too short and a
  // missing one both return false.
  for (const Case& c : {Case{"def/sir1.png", true}, Case{"def/sir0.png", true}, Case{"def/sir0u.png", true},
                        Case{"def/short.png", false}, Case{"def/none.png", false}}) {
    SpriteDefinition d{};
    ASSERT_EQ(ReadSpriteDefinition(c.name, &d), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ((std::vector<int>{d.x, d.y, d.width, d.height, d.sourceWidth, d.sourceHeight}),
                (std::vector<int>{10, 20, 30, 40, 50, 60}))
          << c.name;
    }
  }
}

TEST_F(CanvasTest, PictureNameWithoutDotLeavesTheSpriteEmpty) {
  qdtest::LogCapture log;
  CSprite1 s;
  s.Load("nodot", true, false);
  EXPECT_EQ(s.texture, nullptr);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Invalid picture name nodot\n"});
  // Drawing a sprite without a texture has to return without a crash; that is all this last call
  // checks.
  s.DrawSelf();
}

}  // namespace
