// The per-frame walks without a script: which keyframes are evaluated when,
// clip frames and their wrap, composition down the tree and the draw list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash_fixture.h"

namespace {

using qdtest::FlashRig;

// Starts the tagged heap once for the whole suite, before a rig builds its scene.
class FlashWalkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TaggedHeapStartUp(); }
  // Instances() gives a read-only view. The cast lets a test write a field by hand and then see
  // whether the next Update overwrites it or leaves it standing.
  static FlashInstance& At(CFlash* f, std::size_t i) { return const_cast<FlashInstance&>(f->Instances()[i]); }
};

TEST_F(FlashWalkTest, PicturesAreEvaluatedEveryFrameOtherPlacementsOnAFrameChange) {
  FlashRig rig(
      "def 1 3 1 1 0 0 \"./resource/clip\"\ndef 2 2 1 1 0 0 \"./resource/pic\"\ndef 4 4 1 1 0 0 \"./resource/other\"\n"
      "root\nplace 1\nkey 1 1 10 0 0 0 100\nkey 2 1 20 0 0 0 100\n"
      "place 2\nkey 1 1 30 0 0 0 100\nplace 4\nkey 1 1 40 0 0 0 100\n");
  ASSERT_TRUE(rig.accepted);
  CFlash* f = rig.flash;
  f->Update();
  // The kind-3 placement becomes an instance and the other two become draw items, so one scene
  // shows all three rules side by side.
  ASSERT_EQ(f->Instances().size(), 1u);
  EXPECT_EQ(f->Instances()[0].localX, 10);
  ASSERT_EQ(f->DrawItems().size(), 2u);
  EXPECT_EQ(f->DrawItems()[0].localX, 30);
  EXPECT_EQ(f->DrawItems()[1].localX, 40);
  // The root stays at frame 1: from now on nothing changes.
  At(f, 0).localX = 99;
  f->Update();
  EXPECT_EQ(f->Instances()[0].localX, 99) << "an instance keeps its values while its parent's frame stands";
  EXPECT_EQ(f->DrawItems()[0].localX, 30) << "a kind-2 picture is evaluated every frame";
  // The item is still listed, but the position 40 from the first update is not carried over as the
  // instance's 99 is. Without an evaluation it reads 0.
  EXPECT_EQ(f->DrawItems()[1].localX, 0) << "another kind only on a change";
  // A jump of the parent evaluates again.
  f->RootInstance().frame = 2;
  f->Update();
  // Frame 2 falls in the second key of placement 1, which starts at 2 and lasts one frame. Both
  // pictures have a key for frame 1 alone.
  EXPECT_EQ(f->Instances()[0].localX, 20);
  EXPECT_EQ(f->DrawItems().size(), 0u) << "pictures outside every span vanish";
}

TEST_F(FlashWalkTest, AClipWhoseLastKeyframeEndsAt30PlaysFrames1To29AndWraps) {
  FlashRig rig(
      "def 1 3 1 1 0 0 \"./resource/clip\"\n"
      "root\nplace 1\nkey 1 10 0 0 0 0 100\nkey 11 19 0 0 0 0 100\n"
      "list 1\n");
  ASSERT_TRUE(rig.accepted);
  std::vector<int> frames;
  // The frame is read after Update has already advanced it, so i = 0 sees 2 and i = 27 sees 29.
  // The key starting at 11 lasts 19 frames, so it ends before 11 + 19 = 30. 31 updates cover the
  // wrap at i = 28 and two frames beyond it.
  for (int i = 0; i < 31; ++i) {
    rig.flash->Update();
    frames.push_back(rig.flash->Instances()[0].frame);
  }
  for (int i = 0; i < 28; ++i) EXPECT_EQ(frames[static_cast<std::size_t>(i)], i + 2);
  EXPECT_EQ(frames[28], 1) << "29 wraps to 1, not 0 or 30";
  EXPECT_EQ(frames[29], 2);
  // A stopped clip stands.
  At(rig.flash, 0).playing = 0;
  rig.flash->Update();
  EXPECT_EQ(rig.flash->Instances()[0].frame, frames[30]);
}

TEST_F(FlashWalkTest, CompositionAddsParentPlaceAnchorOriginAndMultipliesOwnAlpha) {
  FlashRig rig(
      "def 1 3 1 1 7 9 \"./resource/clip\"\ndef 2 2 1 1 0 0 \"./resource/pic\"\n"
      "root\nplace 1\nkey 1 1 100 50 3 4 50\n"
      "list 1\nplace 2\nkey 1 5 10 20 1 2 80\n");
  ASSERT_TRUE(rig.accepted);
  rig.flash->Update();
  // The second update is needed for the parent's 7 and 9 to reach the child's anchor. The child's
  // key lasts five frames, so it still covers the clip's frame by then.
  rig.flash->Update();
  ASSERT_EQ(rig.flash->DrawItems().size(), 1u);
  const FlashItem& item = rig.flash->DrawItems()[0];
  // Place adds up as 100 + 10 = 110 across and 50 + 20 = 70 down. The anchors do not enter into
  // it.
  EXPECT_EQ(item.screenX, 110);
  EXPECT_EQ(item.screenY, 70);
  EXPECT_EQ(item.alpha, 40) << "80 x the parent's own 50 / 100";
  // The parent's definition is set at its composition; the first frame's
  // child composed before it was composed... the second frame has it.
  EXPECT_EQ(item.anchorX, 1 + 3 + 7);
  EXPECT_EQ(item.anchorY, 2 + 4 + 9);
  EXPECT_EQ(item.parent, &rig.flash->Instances()[0]);
}

TEST_F(FlashWalkTest, TheHelmSceneShiftsItsCompassAndDeeperParentsDrawOnTop) {
  const char* source =
      "def 1 3 1 1 0 0 \"./resource/a\"\ndef 2 3 1 1 0 0 \"./resource/b\"\n"
      "def 3 2 1 1 0 0 \"./resource/bg2_compass\"\ndef 4 2 1 1 0 0 \"./resource/dot\"\n"
      "root\nplace 1\nkey 1 1 0 0 0 0 100\nplace 2\nkey 1 1 0 0 0 0 100\n"
      "list 1\nplace 3\nkey 1 9 10 0 0 0 100\n"
      "list 2\nplace 4\nkey 1 9 10 0 0 0 100\n";
  // The same source runs under two scene names, so a difference in the result can come from the
  // name alone. In the helm scene the compass moves from 10 to 14 while the dot stays at 10.
  for (const char* scene : {"~A42_helm", "~A42_other"}) {
    FlashRig rig(source, scene);
    ASSERT_TRUE(rig.accepted);
    rig.flash->Update();
    ASSERT_EQ(rig.flash->DrawItems().size(), 2u);
    EXPECT_EQ(rig.flash->DrawItems()[0].screenX, std::string(scene) == "~A42_helm" ? 14 : 10) << scene;
    EXPECT_EQ(rig.flash->DrawItems()[1].screenX, 10) << scene;
    EXPECT_EQ(rig.flash->DrawList()[0]->definition->id, 3) << "equal depths keep the item order";
    // Raises the second clip, the parent of picture 4. The picture has no depth set of its own
    // here, so its move to the front of the list shows that the parent's depth counts.
    At(rig.flash, 1).depth = 5;
    rig.flash->Update();
    ASSERT_EQ(rig.flash->DrawList().size(), 4u) << "two pictures, then the two composed clips";
    EXPECT_EQ(rig.flash->DrawList()[0]->definition->id, 4) << "depth 5 first, so it is drawn last";
  }
}

}  // namespace
