// The guide bar's saved block: its start values and the check a slot's
// block passes, alone and as part of a whole slot image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/guide/guide_data.h"
#include "game/save/save_image.h"
#include "game/save/save_slots.h"

namespace {

TEST(GuideDataTest, StartValues) {
  const GuideData d = InitialGuideData();
  EXPECT_EQ(d.enabled, 1);
  EXPECT_EQ(d.allowed, 1);
  EXPECT_EQ(d.circles, 1);
  EXPECT_EQ(d.menuCursor, 2);
  EXPECT_EQ(d.roomBar, 0);
  EXPECT_EQ(d.menuOpen, 0);
  EXPECT_TRUE(GuideDataValid(d));
  EXPECT_FALSE(GuideDataEmpty(d));
}

TEST(GuideDataTest, CheckRefusesDamagedFields) {
  struct Case {
    const char* what;
    void (*damage)(GuideData&);
    bool valid;
  };
  const Case cases[] = {
      {"cursor 1", [](GuideData& d) { d.menuCursor = 1; }, false},
      {"cursor 8", [](GuideData& d) { d.menuCursor = 8; }, false},
      {"cursor 7", [](GuideData& d) { d.menuCursor = 7; }, true},
      {"icon index -1", [](GuideData& d) { d.moveIconIndex = -1; }, false},
      {"icon index 3", [](GuideData& d) { d.moveIconIndex = 3; }, false},
      {"icon index 2", [](GuideData& d) { d.moveIconIndex = 2; }, true},
      {"unterminated text", [](GuideData& d) { std::memset(d.moveIconText, 'a', sizeof d.moveIconText); }, false},
      {"text filling the field", [](GuideData& d) {
         std::memset(d.moveIconText, 'a', sizeof d.moveIconText - 1);
         d.moveIconText[sizeof d.moveIconText - 1] = '\0';
       }, true},
      {"slide -1", [](GuideData& d) { d.slide = -1; }, false},
      {"slide 89", [](GuideData& d) { d.slide = 89; }, false},
      {"slide 88", [](GuideData& d) { d.slide = 88; }, true},
  };
  for (const Case& c : cases) {
    GuideData d = InitialGuideData();
    c.damage(d);
    EXPECT_EQ(GuideDataValid(d), c.valid) << c.what;
  }
}

// A slot image whose blocks are all empty passes; a damaged guide block in
// it fails the slot, a sound one passes.
TEST(GuideDataTest, JoinsTheSlotCheck) {
  std::vector<std::uint8_t> image(kSavedBlocksEnd, 0);
  ASSERT_TRUE(SaveBlocksValid(image.data())) << "a game saved without a guide bar";
  const std::uint32_t at = SavedObjects()[kSavedGuideBar].offset;
  GuideData d = InitialGuideData();
  d.menuCursor = 9;
  std::memcpy(image.data() + at, &d, sizeof d);
  EXPECT_FALSE(SaveBlocksValid(image.data()));
  d = InitialGuideData();
  std::snprintf(d.moveIconText, sizeof d.moveIconText, "%s", "door");
  std::memcpy(image.data() + at, &d, sizeof d);
  EXPECT_TRUE(SaveBlocksValid(image.data()));
}

}  // namespace
