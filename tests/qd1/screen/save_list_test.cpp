// The save list's arrows per mode over a slot table with data in slots 2,
// 5 and 29: load and delete lists step over empty slots, the others step
// one by one and stop at 0 and 29; an arrow without a target is dimmed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/save/save_slots.h"
#include "game/screen/save_list.h"

namespace {

// Each case names a list mode, the slot shown, a direction of 1 or -1 and the slot the arrow
// should lead to, with -1 for none. The fixture fills the shared slot table before each case and
// resets it afterwards, since the target function reads that table and takes no slots as
// arguments. One test body checks the target and the arrow's alpha together, so the two cannot
// disagree. A separate test covers the texts chosen by mode.
struct ArrowCase {
  const char* name;
  std::int32_t mode, shown, direction, target;
};
void PrintTo(const ArrowCase& c, std::ostream* os) { *os << c.name; }

class SaveListTest : public ::testing::TestWithParam<ArrowCase> {
 protected:
  void SetUp() override {
    ResetSaveSlotsForTest();
    // Clears the whole array so that the three slots set next are the only ones with data.
    std::memset(SaveSlots().exists, 0, sizeof SaveSlots().exists);
    for (int s : {2, 5, 29}) SaveSlots().exists[s] = 1;
  }
  void TearDown() override { ResetSaveSlotsForTest(); }
};

TEST_P(SaveListTest, ArrowTargets) {
  const ArrowCase& c = GetParam();
  EXPECT_EQ(SaveListTarget(c.mode, c.shown, c.direction), c.target);
  // Slot 0 is a real target, so the test for one is >= 0. A live arrow with a target has alpha 1,
  // and 0.5 otherwise.
  EXPECT_EQ(SaveListArrowAlpha(c.mode, c.shown, c.direction, true), c.target >= 0 ? 1.0f : 0.5f);
  EXPECT_EQ(SaveListArrowAlpha(c.mode, c.shown, c.direction, false), 0.5f) << "dimmed while not live";
}

// Loading from slot 2 to the right passes the empty 3 and 4 and lands on 5, while saving from 2
// stops at the empty 3. Deleting from 29 to the left passes 28 down to 6.
INSTANTIATE_TEST_SUITE_P(
    Modes, SaveListTest,
    ::testing::Values(ArrowCase{"LoadRightSkipsEmpty", kListLoad, 2, 1, 5},
                      ArrowCase{"LoadRightToLast", kListLoad, 5, 1, 29},
                      ArrowCase{"LoadRightNothingAfterLast", kListLoad, 29, 1, -1},
                      ArrowCase{"LoadLeftNothingBeforeFirst", kListLoad, 2, -1, -1},
                      ArrowCase{"DeleteLeftSkipsEmpty", kListDelete, 29, -1, 5},
                      ArrowCase{"SaveRightOneByOne", kListSave, 2, 1, 3},
                      ArrowCase{"SaveRightStopsAt29", kListSave, 29, 1, -1},
                      ArrowCase{"SaveLeftStopsAt0", kListSave, 0, -1, -1},
                      ArrowCase{"NewLeftOneByOne", kListNew, 5, -1, 4},
                      ArrowCase{"NoDataRightOneByOne", kListNewNoData, 0, 1, 1},
                      ArrowCase{"EndingSaveLeftOneByOne", kListEndingSave, 29, -1, 28}),
    [](const ::testing::TestParamInfo<ArrowCase>& info) { return std::string(info.param.name); });

// Keys and plates are C strings, so their characters are compared and not their pointers.
TEST(SaveListKeysTest, KeysAndPlatesByMode) {
  EXPECT_STREQ(KeysOfList(kListLoad).header, "LOAD_SELECT");
  EXPECT_STREQ(KeysOfList(kListLoad).confirmation, "LOAD_CONFIRM");
  EXPECT_STREQ(KeysOfList(kListDelete).confirmation, "DELETE1");
  EXPECT_STREQ(KeysOfList(kListDelete).plate, "stm_sc_delete");
  EXPECT_STREQ(KeysOfList(kListNewNoData).header, "SAVE_SELECT_NODATA");
  EXPECT_STREQ(KeysOfList(kListEndingSave).header, "SAVE_SELECT_ENDING");
  EXPECT_STREQ(KeysOfList(kListEndingSave).plate, "stm_sc_save");
}

}  // namespace
