// The title rows from slot fixtures: which menu rows a set of saved games
// offers, in their order, and where the remembered id puts the cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/save/save_slots.h"
#include "slot_progress.h"
#include "game/screen/start_rows.h"

namespace {

// Slot fixtures: a valid slot with these progress flags set.
void AddSlot(int slot, const std::vector<const char*>& flags) {
  qdtest::AddSlotWithProgress(slot, flags);
  // The shared helper marks only the single slot; the global flag that a valid save exists is set
  // here.
  g_ValidSave = 1;
}

// Joins the row pictures with spaces, so one string comparison checks which rows are offered and
// in what order.
std::string Rows(const StartRows& r) {
  std::string s;
  for (int i = 0; i < r.count; ++i) s += std::string(i ? " " : "") + StartRowPicture(r.ids[i]);
  return s;
}

struct RowsCase {
  const char* name;
  std::vector<std::vector<const char*>> slots;  // one entry per valid slot
  // This is a row id, while cursor is an index into the offered rows: remembered id 6 ("w_option")
  // gives cursor 3 when four rows are offered.
  std::int32_t remembered;
  const char* rows;
  std::int32_t cursor;
};
void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

class StartRowsTest : public ::testing::TestWithParam<RowsCase> {
 protected:
  void SetUp() override {
    ResetSaveSlotsForTest();
    // Every slot starts out absent, so only the slots a case adds can influence the rows.
    std::memset(SaveSlots().exists, 0, sizeof SaveSlots().exists);
    g_ValidSave = 0;
  }
  void TearDown() override {
    ResetSaveSlotsForTest();
    g_ValidSave = 0;
    // The remembered id outlives the test, so it goes back to 0 for whatever runs next.
    RememberedStartId() = 0;
  }
};

TEST_P(StartRowsTest, OffersRowsByTheSavedGames) {
  const RowsCase& c = GetParam();
  // Fixtures go to slots 0, 3, 6 and so on. The gaps make sure that BuildStartRows looks past
  // empty slots instead of stopping at the first one.
  for (std::size_t i = 0; i < c.slots.size(); ++i) AddSlot(static_cast<int>(i) * 3, c.slots[i]);
  RememberedStartId() = c.remembered;
  const StartRows r = BuildStartRows();
  EXPECT_EQ(Rows(r), c.rows);
  EXPECT_EQ(r.cursor, c.cursor);
}

// A flag in one slot is enough: "MemoryInAnotherSlot" sets it only in slot 3 and still gets
// "w_escape", whose id 3 sits at index 2. A remembered id that is not offered, such as 1 without
// saves, puts the cursor on row 0.
INSTANTIATE_TEST_SUITE_P(
    Slots, StartRowsTest,
    ::testing::Values(
        RowsCase{"NoSaves", {}, 0, "w_start w_option", 0},
        RowsCase{"NoSavesContinueRememberedFallsToRow0", {}, 1, "w_start w_option", 0},
        RowsCase{"OneSave", {{}}, 1, "w_continue w_start w_delete w_option", 0},
        RowsCase{"OptionRemembered", {{}}, 6, "w_continue w_start w_delete w_option", 3},
        RowsCase{"MemoryInAnotherSlot", {{}, {"$MEMORY_ENABLE"}}, 3,
                 "w_continue w_start w_escape w_delete w_option", 2},
        RowsCase{"EndingA", {{"$NOVEL_ED_A1"}}, 4, "w_continue w_start w_delete w_preview w_option", 3},
        RowsCase{"EndingBAndMemory", {{"$NOVEL_ED_B1", "$MEMORY_ENABLE"}}, 0,
                 "w_continue w_start w_escape w_delete w_preview w_option", 1},
        RowsCase{"OtherEndingOffersNoPreview", {{"$NOVEL_ED_A2"}}, 0, "w_continue w_start w_delete w_option", 1}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

}  // namespace
