// Background changes drawn for real through the render object with OpenGL on
// SDL's offscreen driver (Mesa), read back pixel by pixel.  The window is
// 960 x 544, so logical and window pixels coincide.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "picture/sprite_def.h"
#include "picture_screen.h"
#include "game/bg/bg.h"
#include "game/render/render.h"
#include "game/render/texture_manager.h"
#include "support/picture_links.h"

namespace {

using picturetool::EncodePng;
using picturetool::Rgba;
using qdtest::Near;
using qdtest::Pixel;
using qdtest::ReadPixel;
using qdtest::SolidPicture;

const Pixel kRed{255, 0, 0, 255};
const Pixel kBlue{0, 0, 255, 255};
const Pixel kGreen{0, 255, 0, 255};

// The shader entries come first because the render object draws with them. Pictures are stored as
// .png although names resolve to .dat: ":red" becomes bg/novel/red.dat and still shows red.png.
// The wide picture is green on its left 960 pixels and yellow on its right, so one pixel tells
// which half is on screen.
std::vector<ArchiveWriterEntry> Entries() {
  std::vector<ArchiveWriterEntry> e = qdtest::ShaderEntries();
  e.push_back({"bg/novel/red.png", EncodePng(SolidPicture(960, 544, Rgba{255, 0, 0, 255}))});
  e.push_back({"bg/novel/blue.png", EncodePng(SolidPicture(960, 544, Rgba{0, 0, 255, 255}))});
  e.push_back({"bg/novel/green.png", EncodePng(SolidPicture(960, 544, Rgba{0, 255, 0, 255}))});
  picturetool::Picture wide(1920, 544);
  wide.Fill(0, 0, 960, 544, Rgba{0, 255, 0, 255});
  wide.Fill(960, 0, 960, 544, Rgba{255, 255, 0, 255});
  e.push_back({"bg/A10/wide.png", EncodePng(wide)});
  e.push_back({"bg/A10/flat.png", EncodePng(SolidPicture(512, 192, Rgba{9, 9, 9, 255}))});
  e.push_back({"bg/A10/tall.png", EncodePng(SolidPicture(256, 384, Rgba{9, 9, 9, 255}))});
  // A room view: its definition places it at the room's x of 117.
  e.push_back({"bg/A10/view.png", EncodePng(SolidPicture(728, 544, Rgba{0, 0, 255, 255}))});
  e.push_back({"bg/A10/view.dat", picturetool::WriteSpriteDefinition({117, 0, 728, 544, 0, 0})});
  return e;
}

// Drives channel 8 through g_pBG and watches the layer behind it, main(). The archive is opened
// once for the suite, while screen and background object are made anew for each test, so no
// picture carries over. Tests count frames with Frame() or, where no drawing is wanted, call
// Update() directly for exactly one step.
class BgScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qdtest::OpenArchive("bg_screen", Entries()); }
  static void TearDownTestSuite() { ArchiveClose(); }
  void SetUp() override {
    // The screen comes first and the background object exists before the render object's Init;
    // TearDown goes the other way and destroys the backgrounds while the screen is still there.
    qdtest::OpenPictureScreen();
    g_pBG = IBG::Create();
    g_pRender->Init();
  }
  void TearDown() override {
    IBG::Destroy(g_pBG);
    qdtest::ClosePictureScreen();
  }
  CRenderBG& main() { return static_cast<CBG*>(g_pBG)->layer(0); }
  // One frame; while a picture decodes, the decode thread gets a moment.
  Pixel Frame() {
    // Step 2 is the wait for the decoder. The 1 ms pause also gives the 3000-frame limits below
    // about three seconds of real time, instead of letting them run out in a fast loop.
    if (main().running() && main().step() == 2) SDL_Delay(1);
    // Drawing also advances the backgrounds, which is why the loops below end without calling
    // Update.
    g_pRender->Draw();
    glFinish();
    return ReadPixel(480, 272);
  }
  // Frames until the main layer's picture has loaded (bounded).
  void UntilLoaded() {
    // Step 3 is the first one after loading, so a test that counts frames from here leaves out the
    // decoding time, which varies.
    for (int i = 0; i < 3000 && main().running() && main().step() < 3; ++i) Frame();
    ASSERT_FALSE(main().loading);
  }
  // Frames until the backgrounds are idle; the frames drawn.
  int UntilIdle() {
    int n = 0;
    for (; n < 3000 && g_pBG->IsBusy(); ++n) Frame();
    EXPECT_FALSE(g_pBG->IsBusy()) << "step " << main().step() << " loading " << int(main().loading)
                                  << " mover " << int(main().mover.active) << " running " << main().running();
    return n;
  }
  void Show(const char* name) {
    g_pBG->Picture(8, name, 1, 1, 0, 0);
    UntilIdle();
  }

  qdtest::FakeScript script_;
  qdtest::FakePlaceLinks place_;
  qdtest::FakeFlow flow_;
  // Declared after the fakes it points to: members are destroyed in reverse order, so the links go
  // before their targets do.
  qdtest::ScopedLinks links_{&script_, &place_, nullptr, &flow_};
};

TEST_F(BgScreenTest, OneFramePictureShowsAtOnce) {
  EXPECT_EQ(Frame(), (Pixel{0, 0, 0, 255}));
  g_pBG->Picture(8, ":red", 1, 1, 0, 0);
  EXPECT_TRUE(g_pBG->IsBusy());
  for (int i = 0; i < 3000 && g_pBG->IsBusy(); ++i) {
    const Pixel p = Frame();
    if (g_pBG->IsBusy()) {
      EXPECT_EQ(p, (Pixel{0, 0, 0, 255})) << "nothing until it is loaded";
    }
  }
  EXPECT_EQ(ReadPixel(480, 272), kRed) << "no transition: the frame it ends shows it";
  EXPECT_STREQ(main().pictureName, "bg/novel/red.dat");
  EXPECT_STREQ(place_.records[0].name, ":red");
}

TEST_F(BgScreenTest, CrossFadeWaitsForTheScriptThenMixesBothPictures) {
  Show(":red");
  // With defers set, the command holds until the counter differs from its value when the command
  // was given, here 5.
  script_.defers = true;
  script_.counter = 5;
  g_pBG->Picture(8, ":blue", 1, 30, 0, 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Frame(), kRed) << "waits for the next message, frame " << i;
  EXPECT_TRUE(g_pBG->IsBusy());
  script_.counter = 6;
  UntilLoaded();
  Pixel mid{};
  int frames = 0;
  for (; frames < 100 && g_pBG->IsBusy(); ++frames) {
    const Pixel p = Frame();
    // Frame 15 of 30 is the middle, about 127.5 of each colour. One frame changes a channel by
    // 8.5, so the tolerance of 4 also catches a fade that is one frame off.
    if (main().frame == 15) mid = p;
  }
  EXPECT_NEAR(frames, 30, 2) << "a 30-frame fade";
  EXPECT_TRUE(Near(mid, Pixel{128, 0, 127, 255}, 4)) << mid;
  EXPECT_EQ(ReadPixel(480, 272), kBlue);
}

TEST_F(BgScreenTest, FillWipeAndSkipping) {
  // Five bits per channel, red lowest, each multiplied by 8: 31 gives 248 and 16 gives 128, so
  // full red does not reach 255.
  g_pBG->Fill(8, 0x001F | (0x10 << 5), 1, 1, 0);  // red 31, green 16
  UntilIdle();
  EXPECT_EQ(ReadPixel(480, 272), (Pixel{248, 128, 0, 255}));
  EXPECT_EQ(place_.records[0].fill, 1);

  g_pBG->Wipe(8, ":blue", 1, 20, 0);
  UntilLoaded();
  EXPECT_EQ(Frame(), kBlue) << "a wipe shows the new picture from its first frame";
  EXPECT_TRUE(g_pBG->IsBusy()) << "but takes its length";
  EXPECT_GE(UntilIdle(), 15);

  flow_.skipping = true;
  g_pBG->Picture(8, ":green", 1, 30, 0, 0);
  UntilLoaded();
  EXPECT_LE(UntilIdle(), 2) << "skipping jumps to the end";
  EXPECT_EQ(ReadPixel(480, 272), kGreen);
}

TEST_F(BgScreenTest, NewCommandDuringAFadeRestartsAndLayerOneIgnoresCommands) {
  Show(":red");
  g_pBG->Picture(8, ":blue", 1, 30, 0, 0);
  UntilLoaded();
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(main().frame, 10);
  g_pBG->Picture(8, ":green", 1, 30, 0, 0);
  EXPECT_EQ(main().step(), 0) << "back to the start";
  UntilLoaded();
  // Carrying on from frame 10 would leave only about 20 frames, which the limit of 25 rules out.
  EXPECT_GE(UntilIdle(), 25) << "the new fade runs its whole length";
  EXPECT_EQ(ReadPixel(480, 272), kGreen);

  for (int channel : {9, 4, 7}) {
    g_pBG->Picture(channel, ":red", 1, 1, 0, 0);
    EXPECT_FALSE(g_pBG->IsBusy()) << channel;
  }
  EXPECT_EQ(Frame(), kGreen);
}

TEST_F(BgScreenTest, SlideSetUpFollowsThePictureShape) {
  struct Case {
    const char* name;
    int direction, x, y;
  } cases[] = {{":A10/flat", 1, 100, 0}, {":A10/tall", 2, 0, 100}};
  // The slide argument of 100 becomes a horizontal scroll for the 512 x 192 picture and a vertical
  // one for the 256 x 384 picture.
  for (const Case& c : cases) {
    g_pBG->Picture(8, c.name, 1, 1, 100, 0);
    UntilIdle();
    EXPECT_EQ(main().slideDirection, c.direction) << c.name;
    EXPECT_EQ(main().scroll[0], c.x) << c.name;
    EXPECT_EQ(main().scroll[1], c.y) << c.name;
  }
}

TEST_F(BgScreenTest, SlideMovesInEqualStepsAndThePictureFollows) {
  g_pBG->Picture(8, ":A10/wide", 1, 1, 0, 0);
  UntilIdle();
  EXPECT_EQ(Frame(), kGreen);
  g_pBG->Slide(8, 200, 4);
  std::vector<int> xs;
  // Four steps take five updates, since the first one still shows the start: 200 / 4 = 50 for each
  // of the others.
  for (int i = 0; i < 5; ++i) {
    g_pBG->Update();
    xs.push_back(main().scroll[0]);
  }
  EXPECT_EQ(xs, (std::vector<int>{0, 50, 100, 150, 200}));
  EXPECT_FALSE(g_pBG->IsBusy());
  EXPECT_EQ(place_.records[0].slide, 200);

  g_pBG->Slide(8, 960, 0);  // no frames: one step
  g_pBG->Update();
  EXPECT_EQ(main().scroll[0], 200);
  g_pBG->Update();
  EXPECT_EQ(main().scroll[0], 960);
  // With a scroll of 960, the pixel read at x 480 is the picture's x 1440, in the yellow half.
  EXPECT_EQ(Frame(), (Pixel{255, 255, 0, 255})) << "the right half is on screen";

  // The first two values become the scroll. Over two steps x moves by (50 - 10) / 2 = 20 and y
  // likewise.
  const std::int32_t from[4] = {10, 20, 256, 192}, to[4] = {50, 60, 256, 192};
  g_pBG->Picture2(8, ":A10/wide", 1, from);
  UntilIdle();
  g_pBG->Picture2Move(8, to, 2);
  std::vector<std::pair<int, int>> steps;
  for (int i = 0; i < 3; ++i) {
    g_pBG->Update();
    steps.push_back({main().scroll[0], main().scroll[1]});
  }
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{10, 20}, {30, 40}, {50, 60}}));
}

TEST_F(BgScreenTest, DrawOrdersFollowTheOrderArgument) {
  struct Case {
    int order, current, previous;
  } cases[] = {{1, 210, 40}, {1, 210, 209}, {2, 310, 210}, {0, 40, 310}, {7, 310, 40}};
  RenderNodes& n = GetRenderNodes();
  Show(":red");
  for (const Case& c : cases) {
    g_pBG->Picture(8, ":blue", 1, 1, 0, c.order);
    UntilIdle();
    EXPECT_EQ(n.currentPicture->drawOrder, c.current) << c.order;
    EXPECT_EQ(n.previousPicture->drawOrder, c.previous) << c.order;
  }
}

}  // namespace

namespace {

// The room draws its views into the picture sprites with their definitions
// (at x 117); a scene picture shown after the room fills the screen from its
// left edge again.
TEST_F(BgScreenTest, APictureAfterTheRoomsViewsIsNotShiftedByTheirPlacement) {
  RenderNodes& n = GetRenderNodes();
  // Both sprites get the placement, so the test does not depend on which one the next picture
  // uses.
  for (CSprite1* s : {n.currentPicture, n.previousPicture}) {
    s->Load("bg/A10/view.dat", true, true);
    ASSERT_EQ(s->offsetX, 117.0f);
  }
  Frame();
  EXPECT_EQ(ReadPixel(60, 272), (Pixel{0, 0, 0, 255})) << "left of the room's view";
  Show(":red");
  EXPECT_EQ(ReadPixel(60, 272), kRed);
  EXPECT_EQ(ReadPixel(2, 2), kRed);
  // The view covered x 117 to 844. The pixels at 2 and 60 would stay black with a leftover offset,
  // and this one with a leftover width of 728.
  EXPECT_EQ(ReadPixel(957, 541), kRed);
}

TEST_F(BgScreenTest, RoomViewNamesShowAViewInsteadOfAPicture) {
  Show(":red");
  // The calling script belongs to room A10, so the name is kept as it is and not turned into a
  // file name.
  script_.calling = "@A10";
  g_pBG->Picture(8, ":#A10_hall", 1, 1, 0, 0);
  UntilIdle();
  EXPECT_EQ(flow_.views, (std::vector<std::string>{"@hall"})) << "the view named from the seventh character";
  EXPECT_EQ(main().roomView, 1);
  EXPECT_EQ(place_.records[0].channel, 8);
  EXPECT_STREQ(place_.records[0].name, ":#A10_hall");
}

}  // namespace
