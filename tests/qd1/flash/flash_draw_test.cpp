// One composed frame of a scene drawn for real through the sprite manager
// with OpenGL on SDL's offscreen driver (Mesa) and read back; and the pad
// glyph slots the icons get.
#include <gtest/gtest.h>

#include <string>

#include "../bg/picture_screen.h"
#include "dorvane/flash_player.h"
#include "flash/flash_builder.h"
#include "game/anime/sprite_manager.h"
#include "game/game/meta.h"
#include "game/render/draw2d.h"
#include "game/screen/sprite_part.h"
#include "qd1/gamestate/state_rig.h"

namespace {

using qdtest::Pixel;
using qdtest::ReadPixel;

const Pixel kBlack{0, 0, 0, 255};
const Pixel kRed{255, 0, 0, 255};
const Pixel kYellow{255, 255, 0, 255};

// A clip (origin 5, 5; anchor 2, 3) at 100, 100 holding a red picture at
// 10, 10; a half-alpha blue picture; a green picture under a clip of depth 0
// and a yellow one under a clip made depth 5, both at 400, 100; and white
// pictures that are never drawn ('_', '@', "mask").
const char* const kScene =
    "picture \"red\" 20 20 255 0 0 255\npicture \"blue\" 20 20 0 0 255 255\n"
    "picture \"green\" 20 20 0 255 0 255\npicture \"yellow\" 20 20 255 255 0 255\n"
    "picture \"_under\" 20 20 255 255 255 255\npicture \"@at\" 20 20 255 255 255 255\n"
    "picture \"mask\" 20 20 255 255 255 255\n"
    "picture \"icon_quit_ulvane_d\" 8 8 0 0 0 255\npicture \"icon_reset\" 8 8 0 0 0 255\n"
    "picture \"icon_hint_p\" 8 8 0 0 0 255\npicture \"icon_closed\" 8 8 0 0 0 255\n"
    "def 1 3 1 1 5 5 \"./resource/frame\"\ndef 2 2 20 20 0 0 \"./resource/red\"\n"
    "def 3 2 20 20 0 0 \"./resource/blue\"\ndef 4 3 1 1 0 0 \"./resource/q0\"\ndef 5 3 1 1 0 0 \"./resource/q5\"\n"
    "def 6 2 20 20 0 0 \"./resource/green\"\ndef 7 2 20 20 0 0 \"./resource/yellow\"\n"
    "def 8 2 20 20 0 0 \"./resource/_under\"\ndef 9 2 20 20 0 0 \"./resource/@at\"\n"
    "def 10 2 20 20 0 0 \"./resource/mask\"\n"
    "def 11 2 8 8 0 0 \"./resource/icon_quit_ulvane_d\"\ndef 12 2 8 8 0 0 \"./resource/icon_reset\"\n"
    "def 13 2 8 8 0 0 \"./resource/icon_hint_p\"\ndef 14 2 8 8 0 0 \"./resource/icon_closed\"\n"
    "root\nplace 1\nkey 1 1 100 100 2 3 100\nplace 3\nkey 1 1 300 100 0 0 50\n"
    "place 4\nkey 1 1 400 100 0 0 100\nplace 5\nkey 1 1 400 100 0 0 100\n"
    "place 8\nkey 1 1 500 100 0 0 100\nplace 9\nkey 1 1 550 100 0 0 100\nplace 10\nkey 1 1 600 100 0 0 100\n"
    "place 11\nkey 1 1 10 500 0 0 100\nplace 12\nkey 1 1 30 500 0 0 100\n"
    "place 13\nkey 1 1 50 500 0 0 100\nplace 14\nkey 1 1 70 500 0 0 100\n"
    "list 1\nplace 2\nkey 1 1 10 10 0 0 100\n"
    "list 4\nplace 6\nkey 1 1 0 0 0 0 100\n"
    "list 5\nplace 7\nkey 1 1 0 0 0 0 100\n";

class FlashDrawTest : public qdtest::StateTest {
 protected:
  void SetUp() override {
    std::vector<ArchiveWriterEntry> files = qdtest::ShaderEntries();
    for (const char* scene : {"A51_final", "B32_lockingDevice1", "draw"})
      for (auto& f : flashtool::FlashSceneFiles(flashtool::ParseFlashSource(kScene), scene))
        files.push_back({f.first, f.second});
    qdtest::OpenArchive("flash_draw", files);
    qdtest::OpenPictureScreen();  // starts the tagged pool afresh: the strings come after
    LoadStrings({"~MiniGame", "~A51_final", "~B32_lockingDevice1", "~draw"});
    g_pSpriteManager[0] = ISpriteManager::Create();
    g_pRender->Init();
    g_pMeta = IMeta::Create();
    static_cast<CMeta*>(g_pMeta)->SetPlace("~MiniGame");
    GetPartDefaults().hint = 1;
  }
  void TearDown() override {
    GetPartDefaults().hint = 0;
    IMeta::Destroy(g_pMeta);
    ISpriteManager::Destroy(g_pSpriteManager[0]);
    qdtest::ClosePictureScreen();
    ArchiveClose();
    StateTest::TearDown();
  }
  static CFlash* Make(const char* scene) {
    auto* f = static_cast<CFlash*>(IFlash::Create());
    EXPECT_TRUE(f->LoadScene(GlobalStringIds::Set(scene)));
    return f;
  }
};

TEST_F(FlashDrawTest, OneComposedFrameShowsEachPictureWhereTheTreePutsIt) {
  IFlash* flash = Make("~draw");
  auto* f = static_cast<CFlash*>(flash);
  f->Update();
  // The clip holding the yellow picture goes to depth 5.
  const_cast<FlashInstance&>(f->Instances()[2]).depth = 5;
  f->Update();
  OpenGLBeginFrame();
  SetUp2D();
  f->Draw(1);
  glFinish();
  // The red picture: clip place + its place (110, 110) less the anchor
  // (own 0 + clip's 2, 3 + clip origin 5, 5) = 103, 102.
  EXPECT_EQ(ReadPixel(103, 102), kRed);
  EXPECT_EQ(ReadPixel(122, 121), kRed);
  EXPECT_EQ(ReadPixel(102, 102), kBlack);
  EXPECT_EQ(ReadPixel(123, 121), kBlack);
  EXPECT_TRUE(qdtest::Near(ReadPixel(310, 110), Pixel{0, 0, 128, 255}, 3)) << ReadPixel(310, 110);
  EXPECT_EQ(ReadPixel(410, 110), kYellow) << "depth 5 is drawn over depth 0";
  for (int x : {510, 560, 610}) EXPECT_EQ(ReadPixel(x, 110), kBlack) << "'_', '@' and mask are not drawn at " << x;
  IFlash::Destroy(flash);
}

TEST_F(FlashDrawTest, IconsTakeTheirGlyphSlotsWithTheSceneOffsets) {
  struct Case {
    const char* scene;
    int quitY, resetY;
  } cases[] = {{"~A51_final", -10, 64}, {"~B32_lockingDevice1", 54, -9}};
  for (const Case& c : cases) {
    IFlash* flash = Make(c.scene);
    auto* f = static_cast<CFlash*>(flash);
    f->Update();
    ASSERT_NE(f->GlyphDefinition(1), nullptr) << "icon_quit_ulvane + _d";
    EXPECT_STREQ(f->GlyphDefinition(1)->path.get(), "./resource/icon_quit_ulvane_d");
    EXPECT_EQ(f->Glyph(1).x, 148);
    EXPECT_EQ(f->Glyph(1).y, c.quitY) << c.scene;
    ASSERT_NE(f->GlyphDefinition(9), nullptr);
    EXPECT_EQ(f->Glyph(9).x, 0);
    EXPECT_EQ(f->Glyph(9).y, c.resetY) << c.scene;
    ASSERT_NE(f->GlyphDefinition(14), nullptr) << "icon_hint + _p";
    EXPECT_EQ(f->Glyph(14).x, 125);
    EXPECT_EQ(f->Glyph(14).y, 64);
    for (int s : {0, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13})
      EXPECT_EQ(f->GlyphDefinition(s), nullptr) << "slot " << s << " (icon_closed takes none)";
    IFlash::Destroy(flash);
  }
}

}  // namespace
