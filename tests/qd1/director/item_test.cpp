// The item table from an "etc/item.dat" in relocatable-block text form and
// the carried-item bar: taking items keeps the slots in descending item
// order with the selection and the item in hand following, the full bar,
// removal, pad navigation, icon motions, the held icon, the saved blocks and
// damaged tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game/item.h"
#include "game/game/meta.h"
#include "game/game/room_set.h"
#include "game/render/sprite.h"
#include "game/save/save_cursor.h"
#include "game/save/save_image.h"
#include "qd1/gamestate/state_rig.h"
#include "sir/sir_source.h"

namespace {

// Place "A10" with fourteen items "^I0" .. "^I13"; "A20" with one.
std::string ItemSource(int items = 14) {
  // The place table holds pairs of place name and item list and ends with a null pair. All tables
  // come before the strings, so names of different lengths ("^I9", "^I10") cannot shift a record
  // off its alignment.
  std::string s = "root t\nt:\nptr pa\nptr la\nptr pb\nptr lb\nnull\nnull\n";
  s += "la:\n";
  for (int i = 0; i < items; ++i) {
    const std::string n = std::to_string(i);
    // An item record is three pointers (name, text, model) and four 32-bit words, the first of
    // which is the item's own index here.
    s += "ptr k" + n + "\nptr d" + n + "\nptr m" + n + "\ni32 " + n + "\ni32 0\ni32 0\ni32 4096\n";
  }
  // The closing record has the full size of an item: three null pointers, then 16 zero bytes for
  // the four words.
  s += "null\nnull\nnull\nzero 16\n";
  // The list of "A20" shares the name and text of "^I0" but has the model "-", so a test can tell
  // which place's record it is reading.
  s += "lb:\nptr k0\nptr d0\nptr mx\nzero 16\nnull\nnull\nnull\nzero 16\n";
  s += "pa:\nstr \"A10\"\npb:\nstr \"A20\"\nmx:\nstr \"-\"\n";
  for (int i = 0; i < items; ++i) {
    const std::string n = std::to_string(i);
    s += "k" + n + ":\nstr \"^I" + n + "\"\nd" + n + ":\nstr \"Item " + n + "\"\nm" + n + ":\nstr \"model" + n + "\"\n";
  }
  return s;
}

// Fixture with the item table loaded and the player in "~A10", so item indices 0 to 13 match the
// names "^I0" to "^I13".
class ItemTest : public qdtest::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    LoadStrings({"~START", "~A10", "~A20", "~B00"});
    // The block is a fixture member because the table's records are read in place: it has to stay
    // alive as long as g_pTotalItem uses them.
    block_ = std::make_unique<qdtest::RelocatedBlock>(sirtool::AssembleSirBlock(ItemSource(), sirtool::SirFormat::kSir0));
    ASSERT_NE(block_->root(), nullptr);
    g_pMeta = IMeta::Create();
    g_pScene = IScene::Create(&symbols);
    g_pTotalItem = TaggedHeapCreate<CTotalItem>("CTotalItem");
    g_pCarryItem = TaggedHeapCreate<CCarryItem>("CCarryItem");
    ASSERT_TRUE(g_pMeta && g_pScene && g_pTotalItem && g_pCarryItem);
    ASSERT_TRUE(g_pTotalItem->TakeTable(block_->root(), block_->begin(), block_->end()));
    SetRoomSymbols(&symbols);
    // This comes last because loading a place's items needs the meta object, the global strings
    // and the table taken above.
    EnterPlace("~A10");
  }
  void TearDown() override {
    SetRoomSymbols(nullptr);
    TaggedHeapDestroy(g_pCarryItem, "CCarryItem");
    TaggedHeapDestroy(g_pTotalItem, "CTotalItem");
    IMeta::Destroy(g_pMeta);
    StateTest::TearDown();
  }
  // Sets the place id directly, without running any script, then reloads the item list. The name
  // must be among those given to LoadStrings; the table spells it without the tilde, so "~A10"
  // finds "A10".
  void EnterPlace(const char* place) {
    static_cast<CMeta*>(g_pMeta)->place = g_pGlobalString->IdOf(place);
    g_pTotalItem->LoadPlaceItems();
  }
  SymbolId Item(int i) { return symbols.FindSymbol(("^I" + std::to_string(i)).c_str()); }
  // Item index of each bar slot from the top, with -1 for an empty slot.
  static std::vector<int> SlotItems() {
    std::vector<int> out;
    for (const CarrySlot& s : g_pCarryItem->slots) out.push_back(s.item);
    return out;
  }

  std::unique_ptr<qdtest::RelocatedBlock> block_;
};

TEST_F(ItemTest, TakenItemsAreSortedWithSelectionAndHandFollowing) {
  // A (index 2), B (0), C (5): C, A, B.
  for (int i : {2, 0, 5}) g_pTotalItem->GetItem(Item(i));
  // Twelve slots in descending item order. Item 5 was taken last, so it is also the one in hand,
  // at slot 0.
  EXPECT_EQ(SlotItems(), (std::vector<int>{5, 2, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(g_pCarryItem->GetHeld().slot, 0);
  EXPECT_EQ(g_pCarryItem->HeldItem(), 5);
  EXPECT_EQ(g_pCarryItem->GetSelected().slot, 0);
  // State 1 means carried; losing the item later turns it into 2, which still counts as found.
  EXPECT_EQ(g_pTotalItem->Entry(2)->state, 1);
  EXPECT_TRUE(g_pTotalItem->IsInHand("^I5"));
  EXPECT_TRUE(g_pTotalItem->HasItem("^I0"));
  EXPECT_FALSE(g_pTotalItem->HasItem("^I7"));
  // Taking a lower item leaves the one in hand where the sort puts it.
  g_pCarryItem->SelectByName("^I2");
  g_pCarryItem->ConfirmSelection();
  // Before this the slots are 5, 2, 0 with item 2 in hand. Item 4 sorts into slot 1 and moves item
  // 2 to slot 2, and the new item takes the hand.
  g_pTotalItem->GetItem(Item(4));
  EXPECT_EQ(SlotItems()[1], 4);
  EXPECT_EQ(g_pCarryItem->HeldItem(), 4);
  g_pCarryItem->SelectByName("^I2");
  EXPECT_EQ(g_pCarryItem->GetSelected().slot, 2);
}

TEST_F(ItemTest, RemovingTheHeldItemLeavesNothingInHand) {
  for (int i : {1, 3}) g_pTotalItem->GiveItem(Item(i));
  ASSERT_EQ(g_pCarryItem->HeldItem(), 3);
  // The slots are 3, 1 with item 3 in hand at slot 0. Item 1 then moves up into slot 0, so a hand
  // that kept its slot number would silently hold item 1; hand and selection must both go to -1.
  g_pTotalItem->LoseItem(Item(3));
  EXPECT_EQ(g_pCarryItem->HeldItem(), -1);
  EXPECT_EQ(g_pCarryItem->GetSelected().slot, -1);
  EXPECT_EQ(g_pTotalItem->Entry(3)->state, 2);
  EXPECT_TRUE(g_pTotalItem->IsFound(Item(3)));
  EXPECT_EQ(SlotItems()[0], 1);
}

TEST_F(ItemTest, AThirteenthItemLeavesTheBarButIsCarried) {
  for (int i = 0; i < 12; ++i) g_pTotalItem->GetItem(Item(i));
  EXPECT_FALSE(g_pCarryItem->CanAdd(12));
  // Item 12 would sort to the top, yet a full bar drops none of its items for it. The item is
  // marked carried in the table but has no slot, so the two views can differ.
  g_pTotalItem->GetItem(Item(12));
  EXPECT_EQ(g_pCarryItem->Count(), 12);
  EXPECT_EQ(g_pCarryItem->FindSlotByName("^I12").slot, -1);
  EXPECT_EQ(g_pTotalItem->Entry(12)->state, 1);
}

TEST_F(ItemTest, GivingACarriedItemTakesASecondSlot) {
  g_pTotalItem->GiveItem(Item(6));
  EXPECT_FALSE(g_pCarryItem->CanAddByName("^I6"));
  EXPECT_TRUE(g_pCarryItem->CanAddByName("^I7"));
  // CanAddByName has just refused this item, but GiveItem does not depend on that answer: a caller
  // that wants no duplicates has to ask first.
  g_pTotalItem->GiveItem(Item(6));
  EXPECT_EQ(g_pCarryItem->Count(), 2);
}

TEST_F(ItemTest, NamesOutsideThePlaceChangeNothing) {
  g_pTotalItem->GiveItem(Item(1));
  const std::vector<int> before = SlotItems();
  EXPECT_EQ(g_pTotalItem->FindItem("^nothing"), -1);
  EXPECT_EQ(g_pTotalItem->EntryByName("^nothing"), nullptr);
  // An unknown name must pass through both calls without touching the slots, since the bar is
  // compared as a whole afterwards.
  g_pTotalItem->GetItem(symbols.FindSymbol("^nothing"));
  g_pTotalItem->LoseItem(symbols.FindSymbol("^nothing"));
  EXPECT_EQ(SlotItems(), before);
  EXPECT_FALSE(g_pTotalItem->IsFound(symbols.FindSymbol("^nothing")));
  // A place without items keeps the list it had.
  EnterPlace("~B00");
  EXPECT_EQ(g_pTotalItem->count, 14);
  EnterPlace("~A20");
  EXPECT_EQ(g_pTotalItem->count, 1);
  EXPECT_EQ(g_pTotalItem->Record(0)->model.get()[0], '-');
}

// The cases show groups of four slots: up and down move by one, left and right by four. Right from
// slot 1 gives 5; right from slot 9 would give 13, stops at 11 and finds it empty, so the answer
// is -1.
TEST_F(ItemTest, PadNavigationMovesBetweenGroupsAndSkipsTheHeldSlot) {
  for (int i = 0; i < 10; ++i) g_pTotalItem->GetItem(Item(i));  // slots 0..9 occupied
  struct Case {
    const char* what;
    int held, selected;
    std::uint32_t repeat;
    int slot;
  } cases[] = {
      {"down from row 3 reaches the next group", 9, 3, 0x80, 4},
      {"up from slot 0 gives nothing", 9, 0, 0x40, -1},
      {"left stays in the first group", 9, 1, 0x20, -1},
      {"right moves a group", 9, 1, 0x10, 5},
      {"the held slot is passed over", 4, 3, 0x80, 5},
      {"right from the last group gives slot 11, empty", 9, 9, 0x10, -1},
      {"no direction keeps the selection", 9, 2, 0, -1},
  };
  for (const Case& c : cases) {
    // The hand can only be set through the selection, so the held slot is selected and confirmed
    // first, and the starting selection is set after it.
    g_pCarryItem->Select(CarrySlotRef{static_cast<std::int16_t>(c.held), {}, 0});
    g_pCarryItem->ConfirmSelection();
    g_pCarryItem->Select(CarrySlotRef{static_cast<std::int16_t>(c.selected), {}, 0});
    // The pointer at (-1, -1) is over no icon, which leaves the choice to the pad. A result of -1
    // means no new slot is picked; HitTest does not return the old one.
    EXPECT_EQ(g_pCarryItem->HitTest(-1, -1, c.repeat).slot, c.slot) << c.what;
  }
  // The pointer picks the icon under it, whatever the pad says.
  EXPECT_EQ(g_pCarryItem->HitTest(110, 220, 0x40).slot, 5);
  // With an empty hand the selection no longer matters: left gives slot 0, although left within
  // the first group gave nothing above. Bit 0x1 is no direction and still gives -1.
  g_pCarryItem->ClearHeld();
  EXPECT_EQ(g_pCarryItem->HitTest(-1, -1, 0x20).slot, 0) << "nothing held: any direction gives slot 0";
  EXPECT_EQ(g_pCarryItem->HitTest(-1, -1, 0x1).slot, -1);
}

struct MotionCase {
  const char* name;
  int mode;
  std::vector<std::pair<int, int>> positions;  // slot 4 (108, 126), step by step
};
// Lets GoogleTest print a failing case by name instead of as raw bytes; it has to be in the same
// namespace as MotionCase to be found.
void PrintTo(const MotionCase& c, std::ostream* os) { *os << c.name; }

class MotionTest : public ::testing::TestWithParam<MotionCase> {};

TEST_P(MotionTest, IconGlidesStepByStep) {
  const MotionCase& c = GetParam();
  // The caller keeps the step count and CarryIconMotion advances it, so one variable must live
  // through the whole glide and start at 0.
  std::int32_t step = 0;
  std::vector<std::pair<int, int>> got;
  for (std::size_t i = 0; i < c.positions.size(); ++i) {
    std::int32_t x, y;
    CarryIconMotion(4, c.mode, &step, &x, &y);
    got.emplace_back(x, y);
  }
  EXPECT_EQ(got, c.positions);
}

// Positions are linear and cut to whole pixels. "ToFirst" covers 242 by 114 pixels in 9 steps, so
// step 1 is 108 + 26.9 = 134 and 126 + 12.7 = 138. "Back" takes 7 steps. The repeated last
// positions check that an icon stays at its target once it arrives.
INSTANTIATE_TEST_SUITE_P(
    Modes, MotionTest,
    ::testing::Values(
        MotionCase{"ToFirst", 1,
                   {{108, 126}, {134, 138}, {161, 151}, {188, 164}, {215, 176}, {242, 189}, {269, 202},
                    {296, 214}, {323, 227}, {350, 240}, {350, 240}, {350, 240}}},
        MotionCase{"ToSecond", 2, {{108, 126}, {154, 138}, {201, 151}}},
        MotionCase{"Back", 3,
                   {{140, 80}, {135, 86}, {130, 93}, {126, 99}, {121, 106}, {117, 112}, {112, 119}, {108, 126},
                    {108, 126}}},
        MotionCase{"None", 0, {{108, 126}, {108, 126}}}),
    [](const ::testing::TestParamInfo<MotionCase>& i) { return std::string(i.param.name); });

TEST_F(ItemTest, HeldIconShowsInTheRoomUnlessSkipped) {
  g_pTotalItem->GetItem(Item(3));
  g_pTotalItem->GetItem(Item(1));
  g_pCarryItem->Update(0);
  // Item 1 was taken last and is in hand, but it sorts below item 3, so the held icon is at slot 1
  // and Icon(0) belongs to item 3.
  CSprite1* icon = g_pCarryItem->Icon(g_pCarryItem->GetHeld().slot);
  EXPECT_EQ(icon->visible, 1);
  EXPECT_FLOAT_EQ(icon->x, 8.0f);
  EXPECT_FLOAT_EQ(icon->y, 460.0f);
  EXPECT_EQ(g_pCarryItem->Icon(0)->visible, 0) << "only the held icon";
  const std::uint16_t phase = g_pCarryItem->phase;
  g_pCarryItem->Update(1);
  EXPECT_EQ(icon->visible, 0);
  // The phase moves on by 6 even in an update that skips the icon, and wraps at 256: 252 would
  // become 2.
  EXPECT_EQ(g_pCarryItem->phase, (phase + 6) % 256);
  g_pCarryItem->SetHidden(1);
  g_pCarryItem->Update(0);
  EXPECT_EQ(icon->visible, 0);
  // Hiding the icon does not turn off its hit area.
  EXPECT_TRUE(g_pCarryItem->HitHeldIcon(8, 460));
  EXPECT_FALSE(g_pCarryItem->HitHeldIcon(80, 460));
}

TEST_F(ItemTest, SavedBlocksRoundTripAndDamagedOnesAreRefused) {
  for (int i : {2, 7}) g_pTotalItem->GetItem(Item(i));
  std::vector<std::uint8_t> image(kSaveImageBytes, 0);
  SaveCursorSet(image.data(), 0);
  // Both objects write at one shared cursor, the item table's 908 bytes first and the bar's 216
  // after them. Loading has to follow the same order.
  g_pTotalItem->Save();
  g_pCarryItem->Save();
  EXPECT_EQ(SaveCursorOffset(), 908u + 216u);
  TotalItemData items;
  std::memcpy(&items, image.data(), sizeof items);
  EXPECT_TRUE(TotalItemDataValid(items));
  CarryItemData carried;
  std::memcpy(&carried, image.data() + 908, sizeof carried);
  EXPECT_TRUE(CarryItemDataValid(carried));

  // Both objects are emptied first, so the values checked below can only come from the image.
  g_pCarryItem->Clear();
  g_pTotalItem->ClearStates();
  SaveCursorSet(image.data(), 0);
  g_pTotalItem->Load();
  g_pCarryItem->Load();
  EXPECT_EQ(g_pTotalItem->Entry(7)->state, 1);
  EXPECT_EQ(g_pTotalItem->FindItem("^I7"), 7) << "the list comes back from the saved place";
  EXPECT_EQ(g_pCarryItem->HeldItem(), 7);

  // Each value is one past its range: at most 32 items, states 0 to 2, item indices up to 31 and
  // slots 0 to 11. Offsets into the bar's block start at 908.
  struct Damage {
    const char* what;
    std::size_t at;
    std::int32_t value;
  } damages[] = {
      {"item count 33", offsetof(TotalItemData, count), 33},
      {"item state 3", offsetof(TotalItemData, entries) + offsetof(ItemEntry, state), 3},
      {"slot item 32", 908 + offsetof(CarryItemData, slots), 32},
      {"held slot 12", 908 + offsetof(CarryItemData, held), 12},
  };
  for (const Damage& d : damages) {
    std::vector<std::uint8_t> bad = image;
    // The held slot is a 16-bit field, so only two bytes are written there; four would also change
    // the field behind it.
    std::memcpy(&bad[d.at], &d.value, d.at == 908 + offsetof(CarryItemData, held) ? 2 : 4);
    std::memcpy(&items, bad.data(), sizeof items);
    std::memcpy(&carried, bad.data() + 908, sizeof carried);
    // Each damage hits only one of the two blocks, so it is enough that either check refuses.
    EXPECT_FALSE(TotalItemDataValid(items) && CarryItemDataValid(carried)) << d.what;
  }
}

TEST_F(ItemTest, DamagedTablesAreRefused) {
  CTotalItem& table = *g_pTotalItem;
  const std::string good = sirtool::AssembleSirBlock(ItemSource(2), sirtool::SirFormat::kSir0);
  // Each source has a single fault. "A10" takes 4 bytes with its terminator and keeps what follows
  // aligned, while "AB" takes 3 and pushes the next table off.
  struct Case {
    const char* what;
    std::string source;
  } cases[] = {
      // The unterminated table or list ends the block.
      {"no place terminator", "root t\nl:\nnull\nnull\nnull\nzero 16\np:\nstr \"A10\"\nt:\nptr p\nptr l\n"},
      {"no item terminator", "root t\np:\nstr \"A10\"\nt:\nptr p\nptr l\nnull\nnull\nl:\nptr p\nptr p\nptr p\nzero 16\n"},
      {"item without model", "root t\nt:\nptr p\nptr l\nnull\nnull\nl:\nptr p\nptr p\nnull\nzero 16\nnull\nnull\n"
                             "null\nzero 16\np:\nstr \"A10\"\n"},
      // The game reads records in place: one off its alignment is damage.
      {"item list off its alignment", "root t\nt:\nptr p\nptr l\nnull\nnull\np:\nstr \"AB\"\nl:\nptr p\nptr p\n"
                                      "ptr p\nzero 16\nnull\nnull\nnull\nzero 16\n"},
      {"place table off its alignment", "root t\np:\nstr \"AB\"\nt:\nptr p\nptr l\nnull\nnull\nl:\nptr p\nptr p\n"
                                        "ptr p\nzero 16\nnull\nnull\nnull\nzero 16\n"},
  };
  for (const Case& c : cases) {
    qdtest::RelocatedBlock block(sirtool::AssembleSirBlock(c.source, sirtool::SirFormat::kSir0));
    // The block itself must relocate without error, so that the refusal below comes from the table
    // check.
    ASSERT_NE(block.root(), nullptr) << c.what;
    EXPECT_FALSE(table.TakeTable(block.root(), block.begin(), block.end())) << c.what;
  }
  // A sound table is still accepted after all the refusals, so a failed TakeTable leaves the
  // object usable.
  qdtest::RelocatedBlock block(good);
  EXPECT_TRUE(table.TakeTable(block.root(), block.begin(), block.end()));
}

}  // namespace
