/*
 * Checks the plain-data side of the novel records: read lines, page messages, taken choices, the
 * choice list with its layout, and the checks on saved blocks. The functions work on structures
 * passed in, so no screen is needed and each test starts from zeroed data. Most limits are tried
 * on both sides, since the tables are of fixed size: the line ring and the page drop their oldest
 * entry when full, while the choice memory and the choice list refuse a new one.
 */
#include <gtest/gtest.h>

#include <memory>

#include "game/novel/reading_records.h"

namespace {

// make_unique and the braces zero the data. alreadyRead starts at 7, which is neither answer, so a
// call that leaves it alone can be told from one that writes 0 or 1.
class MarkLineTest : public ::testing::Test {
 protected:
  std::unique_ptr<NovelViewData> view = std::make_unique<NovelViewData>();
  ReadLineTable read{};
  std::uint8_t alreadyRead = 7;
};

TEST_F(MarkLineTest, TheThousandAndFirstLineReplacesTheOldest) {
  for (int n = 1; n <= 1001; ++n) EXPECT_TRUE(MarkLineIn(*view, read, 3, n, &alreadyRead));
  EXPECT_EQ(view->ringStart, 1);
  EXPECT_EQ(view->ringCount, 1000);
  EXPECT_EQ(view->ring[0].line, 1001);
  EXPECT_EQ(view->ring[0].script, 3);
  EXPECT_EQ(RingAt(*view, 0).line, 2);
  EXPECT_EQ(LastRingLine(*view), 1001);
}

TEST_F(MarkLineTest, RangesDecideRingReadBitsAndSlotRefresh) {
  struct Case {
    std::int32_t line;
    bool ring, readBit, refresh;
  };
  const Case cases[] = {
      {0, true, true, true},        {3999, true, true, true},     {4000, true, false, true},
      {9999, true, false, true},    {10000, false, false, false}, {65535, false, false, false},
  };
  for (const Case& c : cases) {
    // The view is shared by the cases, so the growth of the count is checked and not its value.
    const std::int32_t before = view->ringCount;
    alreadyRead = 7;
    EXPECT_EQ(MarkLineIn(*view, read, 1, c.line, &alreadyRead), c.refresh) << c.line;
    EXPECT_EQ(view->ringCount - before, c.ring ? 1 : 0) << c.line;
    EXPECT_EQ(view->lastLine, static_cast<std::uint16_t>(c.line)) << c.line;
    EXPECT_EQ(alreadyRead, c.readBit ? 0 : 7) << c.line;
  }
  EXPECT_EQ(read.words[0], 1);
  EXPECT_EQ(read.words[499], 0x80);
  for (std::uint16_t w : read.words) EXPECT_EQ(w & 0xFF00, 0);
}

TEST_F(MarkLineTest, ARepeatedLineIsAlreadyRead) {
  MarkLineIn(*view, read, 1, 17, &alreadyRead);
  EXPECT_EQ(alreadyRead, 0);
  MarkLineIn(*view, read, 1, 17, &alreadyRead);
  EXPECT_EQ(alreadyRead, 1);
  MarkLineIn(*view, read, 1, 16, &alreadyRead);
  EXPECT_EQ(alreadyRead, 0);
}

TEST(PageMessagesTest, AFortyFirstMessageDropsTheOldest) {
  auto view = std::make_unique<NovelViewData>();
  // Messages 100 to 140 are added; 100 falls out and the others move down one place, so the page
  // stays in order from index 0.
  for (int i = 0; i < 41; ++i) AddPageMessageTo(*view, 2, static_cast<std::uint16_t>(100 + i));
  EXPECT_EQ(view->pageCount, 40);
  EXPECT_EQ(view->page[0].message, 101);
  EXPECT_EQ(view->page[39].message, 140);
}

TEST(ChoiceMemoryTest, TwoPlaysLeaveOnePairWithBothBits) {
  ChoiceMemory memory{};
  RecordChoice(memory, 50, 0);
  RecordChoice(memory, 50, 2);
  RecordChoice(memory, 60, 1);
  EXPECT_EQ(memory.count, 2);
  // The choice number is a bit position: choices 0 and 2 give 1 + 4 = 5. A line with no pair
  // answers 0.
  EXPECT_EQ(TakenMask(memory, 50), 0x5u);
  EXPECT_EQ(TakenMask(memory, 60), 0x2u);
  EXPECT_EQ(TakenMask(memory, 70), 0u);
}

TEST(ChoiceMemoryTest, AFullMemoryAddsNoPair) {
  ChoiceMemory memory{};
  for (int i = 0; i < kChoicePairs; ++i) RecordChoice(memory, static_cast<std::uint16_t>(i), 0);
  RecordChoice(memory, 999, 1);
  EXPECT_EQ(memory.count, kChoicePairs);
  EXPECT_EQ(TakenMask(memory, 999), 0u);
  RecordChoice(memory, 5, 3);  // known lines still gain bits
  EXPECT_EQ(TakenMask(memory, 5), 0x9u);
}

TEST(ChoiceListTest, TheEndMarkIsFoundOnCharacterBoundariesOnly) {
  EXPECT_TRUE(EndsChoiceList("\x81\x88"));
  EXPECT_TRUE(EndsChoiceList("go\x81\x88"));
  EXPECT_FALSE(EndsChoiceList("\x82\x81\x88\x40"));  // the pair straddles two characters
  EXPECT_FALSE(EndsChoiceList("Left"));
  QuestionData q{};
  // The twelfth item is dropped without a sign to the caller; index 10, with the value 10 + 10, is
  // the last one kept.
  for (std::uint32_t i = 0; i < 12; ++i) AddChoiceItem(q, 10 + i);
  EXPECT_EQ(q.count, kChoiceItems);
  EXPECT_EQ(q.items[10], 20u);
}

// The width is the widest text plus 40, but at least 480: 440 still gives 480 and 441 gives 481.
// Rows are 43 high except with seven (41) or eight (35); nine are back at 43.
TEST(ChoiceLayoutTest, RowsAndWidthFollowTheCountAndTheWidestText) {
  struct Case {
    std::int32_t count, textWidth, rowHeight, width;
  };
  const Case cases[] = {{8, 100, 35, 480}, {7, 100, 41, 480}, {6, 100, 43, 480}, {1, 439, 43, 480},
                        {2, 440, 43, 480}, {3, 441, 43, 481}, {9, 700, 43, 740}};
  for (const Case& c : cases) {
    const ChoiceLayout l = LayoutChoices(c.count, c.textWidth);
    EXPECT_EQ(l.rowHeight, c.rowHeight) << c.count;
    EXPECT_EQ(l.width, c.width) << c.textWidth;
    EXPECT_EQ(l.left, 480 - c.width / 2);
    // The halving is whole-number division: three rows give 250 - 129 / 2 = 250 - 64 = 186.
    EXPECT_EQ(l.top, 250 - c.count * c.rowHeight / 2);
  }
  const ChoiceLayout l = LayoutChoices(3, 100);  // top 186, rows of 43
  // The box spans x 240 to 719 and y 186 to 314. The top and left edges belong to it, while y 315
  // and x 720 are already outside and answer -1.
  EXPECT_EQ(ChoiceRowAt(l, 3, 480, 186), 0);
  EXPECT_EQ(ChoiceRowAt(l, 3, 480, 229), 1);
  EXPECT_EQ(ChoiceRowAt(l, 3, 480, 314), 2);
  EXPECT_EQ(ChoiceRowAt(l, 3, 480, 315), -1);
  EXPECT_EQ(ChoiceRowAt(l, 3, 239, 200), -1);
  EXPECT_EQ(ChoiceRowAt(l, 3, 240, 200), 0);
  EXPECT_EQ(ChoiceRowAt(l, 3, 720, 200), -1);
}

TEST(SavedNovelBlocks, ChecksRefuseBrokenCounts) {
  auto view = std::make_unique<NovelViewData>();
  // A zeroed block passes, so each refusal below comes from the one field that was changed.
  EXPECT_TRUE(NovelViewDataValid(*view));
  const struct {
    const char* name;
    void (*apply)(NovelViewData& d);
  } damages[] = {
      {"ring start", [](NovelViewData& d) { d.ringStart = 1000; }},
      {"ring count", [](NovelViewData& d) { d.ringCount = 1001; }},
      {"page count", [](NovelViewData& d) { d.pageCount = 41; }},
      {"negative page count", [](NovelViewData& d) { d.pageCount = -1; }},
      {"marker progress", [](NovelViewData& d) { d.markerProgress = -5; }},
  };
  for (const auto& d : damages) {
    // A fresh block per row keeps one damage from hiding the next.
    auto v = std::make_unique<NovelViewData>();
    d.apply(*v);
    EXPECT_FALSE(NovelViewDataValid(*v)) << d.name;
  }
  QuestionData q{};
  EXPECT_TRUE(QuestionDataValid(q));
  q.count = 12;
  EXPECT_FALSE(QuestionDataValid(q));
  ChoiceMemory m{};
  m.count = 129;
  EXPECT_FALSE(ChoiceMemoryValid(m));
}

}  // namespace
