// Palette numbers and the sprite pools, without a device.
#include "game/render/palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/render/render.h"
#include "game/render/sprite_pool.h"
#include "ruz/tagged_heap.h"

namespace {

// Checks the palette's clamping, clipping and dirty tracking, then the sprite pools, with no
// display device open. Each palette test gets a fresh palette object, and six plain sprites take
// the place of the overlay and picture nodes. A test changes levels, colours or effect slots
// through the setters, then either reads the channel records back or calls Apply and looks at the
// sprites. Channel 0 is the main screen and channel 1 the sub screen; the level calls name them by
// type 8 and 9.
class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TaggedHeapStartUp();
    palette_ = static_cast<CPalette*>(IPalette::Create());
    ASSERT_NE(palette_, nullptr);
    RenderNodes& n = GetRenderNodes();
    n.mainFade = &mainFade_;
    n.subFade = &subFade_;
    n.mainFlash = &mainFlash_;
    n.subFlash = &subFlash_;
    n.currentPicture = &pictureA_;
    n.previousPicture = &pictureB_;
  }
  void TearDown() override {
    // The node table points at members of this fixture, so it is emptied before they are
    // destroyed.
    GetRenderNodes() = RenderNodes{};
    IPalette* p = palette_;
    IPalette::Destroy(p);
  }
  CPalette* palette_ = nullptr;
  CSprite1 mainFade_, subFade_, mainFlash_, subFlash_, pictureA_, pictureB_;
};

TEST_F(PaletteTest, StartsAtFullLevelsAndNoEffect) {
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(palette_->channel(c).levels[i], 32);
      EXPECT_EQ(palette_->channel(c).slots[i].mode, 0);
      EXPECT_EQ(palette_->channel(c).slots[i].strength, 0);
    }
    EXPECT_EQ(palette_->channel(c).dirty, 0);
    EXPECT_EQ(palette_->channel(c).enabled, 1);
  }
}

TEST_F(PaletteTest, LevelsAreClampedAndBadIndexesIgnored) {
  struct Case {
    int value, stored;
  };
  // Levels are held to 0 to 32: -5 is stored as 0, 40 as 32, and 16 passes unchanged.
  for (const Case& c : {Case{-5, 0}, Case{40, 32}, Case{16, 16}}) {
    palette_->SetLevel(8, 3, c.value);
    EXPECT_EQ(palette_->GetLevel(8, 3), c.stored) << c.value;
  }
  palette_->SetLevel(9, 0, 7);
  EXPECT_EQ(palette_->GetLevel(9, 0), 7) << "type 9 is the sub screen";
  EXPECT_EQ(palette_->GetLevel(8, 0), 32);
  palette_->SetLevel(8, 8, 1);
  palette_->SetLevel(8, -1, 1);
  EXPECT_EQ(palette_->GetLevel(8, 8), 0);
  palette_->SetEffectSlot(2, kPaletteTint, 2, 100);  // no channel 2
  palette_->SetEffectSlot(0, kPaletteTint, 9, 100);  // no slot 9
  EXPECT_EQ(palette_->channel(0).slots[2].mode, 0);
}

TEST_F(PaletteTest, ColourRunsAreClippedToTheTable) {
  std::vector<uint16_t> run(256);
  for (int i = 0; i < 256; ++i) run[i] = uint16_t(i + 1);
  palette_->SetColoursMain(1900, run.data());  // 148 entries fit
  // The filler tells an entry written as 0 from one left untouched.
  std::vector<uint16_t> out(256, 0xEEEE);
  palette_->GetColoursMain(1900, out.data());
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[147], 148);
  EXPECT_EQ(out[148], 0) << "beyond the table reads 0";
  // One mark stands for 16 entries, so entry 1900 falls under mark 118.
  EXPECT_EQ(palette_->channel(0).dirtyMarks[1900 / 16], 1);
  palette_->SetColourSub(-1, 5);
  palette_->SetColourSub(2048, 5);
  // The top bit is kept and each five-bit component of 3 becomes 3 * 8 + 7 = 31, so the result is
  // 0xFFFF. In 0x0001 below, the component 1 becomes 15 and the zero components stay 0.
  palette_->SetColourSubMasked(3, 0x8C63);
  EXPECT_EQ(palette_->channel(1).colours[3], 0x8000 | (0x0C63 << 3) | 0x7 | 0xE0 | 0x1C00);
  palette_->SetColourSubMasked(4, 0x0001);
  EXPECT_EQ(palette_->channel(1).colours[4], 0x000F);
}

TEST_F(PaletteTest, RecordWordIsStoredUnaligned) {
  const uint32_t word = 0xA1B2C3D4u;
  palette_->SetRecordWordSub(&word);
  EXPECT_EQ(palette_->RecordWord(1), word);
  EXPECT_EQ(palette_->RecordWord(0), 0u);
}

TEST_F(PaletteTest, ApplyOnlyWhenDirtyAndTheSubScreenNeverTints) {
  // 4096 lies halfway from 255 to the component, (255 + 112) / 2 = 183.5, truncated; 9000 is past
  // full strength and stops at 112.
  EXPECT_EQ(TintComponent(4096, 112), 183);
  EXPECT_EQ(TintComponent(0, 112), 255);
  EXPECT_EQ(TintComponent(9000, 112), 112);
  // Values that applying the main channel would overwrite, so an unwanted write shows up.
  mainFade_.alpha = 0.25f;
  mainFlash_.alpha = 0.7f;
  palette_->Apply();
  EXPECT_EQ(mainFade_.alpha, 0.25f) << "nothing changed, nothing applied";

  const int32_t record[6] = {112, 66, 20, 0, 0, 0};
  palette_->SetEffectRecordSub(reinterpret_cast<const uint8_t*>(record));
  palette_->SetEffectSlot(1, kPaletteTint, 2, 4096);
  palette_->SetLevel(9, 0, 0);
  palette_->Apply();
  EXPECT_EQ(subFade_.alpha, 1.0f);
  EXPECT_EQ(mainFade_.alpha, 0.25f);
  EXPECT_EQ(pictureA_.modulate[0], 255) << "the sub screen never tints";
  EXPECT_EQ(palette_->channel(1).dirty, 0);

  palette_->SetEffectSlot(1, kPaletteBright, 2, 10);
  // The fade's alpha is 1 - level / 31, so level 31 already gives 0 and leaves only the flash.
  palette_->SetLevel(9, 0, 31);
  palette_->Apply();
  EXPECT_TRUE(subFlash_.visible);
  EXPECT_EQ(subFlash_.alpha, 1.0f);
  EXPECT_EQ(subFade_.alpha, 0.0f);
  EXPECT_TRUE(mainFlash_.visible) << "the main channel was not applied";
  EXPECT_EQ(mainFlash_.alpha, 0.7f);
}

TEST(SpritePools, InitPlacesBothRecordsAndAnEmptyHolderDoesNothing) {
  TaggedHeapStartUp();
  ISpriteBase* pool = CSprite::Create();
  ASSERT_NE(pool, nullptr);
  auto* sprite = static_cast<CSprite*>(pool);
  // Junk goes in first, so that the reset done by Init can be seen.
  sprite->placements[0][0] = 5;
  sprite->resetWord = 9;
  pool->Init();
  EXPECT_EQ(sprite->resetWord, 0);
  for (const auto& p : sprite->placements) {
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 192);
  }
  ISpriteH* holder = ISpriteH::Create();
  ASSERT_NE(holder, nullptr);
  holder->SetMode(1);
  const CSpriteH before = *static_cast<CSpriteH*>(holder);
  holder->Update();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(static_cast<CSpriteH*>(holder)->entry(i).frame, before.entry(i).frame);
    EXPECT_EQ(static_cast<CSpriteH*>(holder)->entry(i).used, 0);
  }
  EXPECT_EQ(static_cast<CSpriteH*>(holder)->mode(), 1);
  TaggedHeapDestroy(pool, "CSprite");
  TaggedHeapDestroy(holder, "CSpriteH");
}

}  // namespace
