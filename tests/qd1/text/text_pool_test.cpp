/*
 * Tests the text pool, which loads lines of keys and values into a fixed number of entries and a
 * fixed text area, sorts them by key and answers lookups. The fixture creates a pool on the tagged
 * heap and feeds it through LoadText, so no archive is needed here. Each load replaces the
 * content. Get answers with the value, with the key itself if there is no such entry, or with "-"
 * before the first load.
 */
#include "game/text/text_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ruz/tagged_heap.h"
#include "texttable/sjis.h"
#include "texttable/text_table.h"

namespace {

using texttable::SjisToUtf8;
using texttable::TextTable;
using texttable::Utf8ToSjis;

class TextPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TaggedHeapStartUp();
    // The cast relies on Create returning a CTextPool; the tests need its type for LoadText,
    // Count, KeyAt and ValueAt.
    pool_ = static_cast<CTextPool*>(ITextPool::Create());
    ASSERT_NE(pool_, nullptr);
  }
  void TearDown() override { TaggedHeapDestroy(pool_, "CTextPool"); }

  // The size is passed along, so a text may contain zero bytes. The two limits are the number of
  // entries and the bytes for keys and values, terminators included.
  bool Load(const std::string& text, int entries = 20, int bytes = 1024) {
    return pool_->LoadText(entries, bytes, text.data(), text.size());
  }
  // The answer is copied at once, so the tests do not depend on how long the pool keeps it.
  std::string Get(const std::string& key) { return pool_->Get(key.c_str()); }
  std::string GetUtf8(const std::string& key) { return SjisToUtf8(pool_->Get(Utf8ToSjis(key).c_str())); }

  CTextPool* pool_ = nullptr;
};

TEST_F(TextPoolTest, ReadsKeysAndValuesAsTheGameTextFileWritesThem) {
  const std::string text = TextTable()
                               .Comment("line-breaking rules")
                               .Entry("MES_TOP", "、。")
                               .Line("MES_TAIL=「（ // opening brackets")
                               .Line("  \tNoMouthAnime\t=\t…ー")
                               .Line("   # indented comment = 1")
                               .Line("/slash = 2")
                               .Line("TEXT_OPEN = 「")
                               .Line("SPACED = a b  ")
                               .Line("NOTHING")
                               .Line("URL = http://x")
                               .Build();
  ASSERT_TRUE(Load(text));
  // The comment line, the indented one and the slash line are left out. NOTHING counts although it
  // has no separator, unlike in the definition reader, which ignores such a line.
  EXPECT_EQ(pool_->Count(), 7);
  EXPECT_EQ(GetUtf8("MES_TOP"), "、。");
  EXPECT_EQ(GetUtf8("MES_TAIL"), "「（ ");  // trailing blank kept, note dropped
  EXPECT_EQ(GetUtf8("NoMouthAnime"), "…ー");
  EXPECT_EQ(GetUtf8("TEXT_OPEN"), "「");
  EXPECT_EQ(Get("SPACED"), "a b  ");
  EXPECT_EQ(Get("NOTHING"), "");
  // Two slashes start a note even inside a value, so the address is cut after its colon.
  // DefTextFind would keep the whole line.
  EXPECT_EQ(Get("URL"), "http:");
  EXPECT_EQ(Get("#"), "#");
  EXPECT_EQ(Get("slash"), "slash");
  EXPECT_EQ(Get("/slash"), "/slash");
}

TEST_F(TextPoolTest, EndMarkersEndTheFile) {
  struct Case {
    const char* what;
    std::string text;
  };
  // B follows the end marker in each row, so getting "B" back shows that reading had stopped. The
  // zero byte row passes its length of 8, because a plain literal would end at its first byte.
  const Case cases[] = {
      {"dollar line", TextTable().Entry("A", "1").End('$').Entry("B", "2").Build()},
      {"eof byte line", TextTable().Entry("A", "1").Raw("\x1A" "B = 2\r\n").Build()},
      {"eof byte inside a line", TextTable().Raw("A = 1\x1A" "B = 2\r\n").Build()},
      {"zero byte", TextTable().Entry("A", "1").Raw(std::string("\0B = 2\r\n", 8)).Build()},
      {"lf endings", TextTable(TextTable::LineEnd::kLf).Entry("A", "1").End('$').Entry("B", "2").Build()},
      {"cr endings", TextTable(TextTable::LineEnd::kCr).Entry("A", "1").End('$').Entry("B", "2").Build()},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(c.text)) << c.what;
    EXPECT_EQ(Get("A"), "1") << c.what;
    EXPECT_EQ(Get("B"), "B") << c.what;
  }
}

TEST_F(TextPoolTest, GetAnswersDashKeyOrValue) {
  EXPECT_EQ(Get("MES_TOP"), "-");  // never loaded
  ASSERT_TRUE(Load(TextTable().Entry("hanKana", "ｱｲｳ").Entry("zenKana", "アイウ").Build()));
  EXPECT_EQ(Get("MISSING"), "MISSING");
  EXPECT_EQ(GetUtf8("hanKana"), "ｱｲｳ");
  // A key that begins with a Shift-JIS character is answered with itself,
  // without a lookup.
  const std::string jp = Utf8ToSjis("アイウ");
  // The pointers are equal: this answer is the caller's own text, not a copy, and lasts only as
  // long as that text does.
  EXPECT_EQ(pool_->Get(jp.c_str()), jp.c_str());
  // The answer is a copy of at most 499 bytes.
  ASSERT_TRUE(Load("LONG = " + std::string(700, 'v') + "\r\n"));
  EXPECT_EQ(Get("LONG"), std::string(499, 'v'));
  // The limit of 499 also applies to a missing key that is handed back.
  EXPECT_EQ(Get(std::string(600, 'k')), std::string(499, 'k'));
}

TEST_F(TextPoolTest, SortedLookupFindsEveryKeyOfAFullTable) {
  TextTable t;
  std::string keys[20];
  for (int i = 0; i < 20; ++i) {
    // 7 and 20 share no factor, so the keys get twenty different first letters in mixed order: a0,
    // h1, o2, b3 and so on. A lookup that relies on sorted keys fails unless the load sorts them.
    keys[i] = std::string(1, static_cast<char>('a' + (i * 7) % 20)) + std::to_string(i);
    t.Entry(keys[i], std::to_string(i * 3));
  }
  t.Entry("OVERFLOW", "x");  // the 21st keyed line has no room
  ASSERT_TRUE(Load(t.Build(), 20, 1024));
  EXPECT_EQ(pool_->Count(), 20);
  for (int i = 1; i < pool_->Count(); ++i) EXPECT_LT(std::strcmp(pool_->KeyAt(i - 1), pool_->KeyAt(i)), 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Get(keys[i]), std::to_string(i * 3)) << keys[i];
  EXPECT_EQ(Get("OVERFLOW"), "OVERFLOW");
  // "a" sorts before the first key, a0, and "z9" after the last, so the search is tried at both
  // ends. The first also shows that the beginning of a key is not a match.
  EXPECT_EQ(Get("a"), "a");
  EXPECT_EQ(Get("z9"), "z9");
}

TEST_F(TextPoolTest, KeysSortAsUnsignedBytes) {
  ASSERT_TRUE(Load("b = 1\r\nB = 2\r\n\x7F = 3\r\nba = 4\r\n", 20, 1024));
  ASSERT_EQ(pool_->Count(), 4);
  // 'B' is 0x42 and 'b' is 0x62, so capitals come first, and a key comes before a longer one that
  // begins with it.
  EXPECT_STREQ(pool_->KeyAt(0), "B");
  EXPECT_STREQ(pool_->KeyAt(1), "b");
  EXPECT_STREQ(pool_->KeyAt(2), "ba");
  EXPECT_STREQ(pool_->KeyAt(3), "\x7F");
}

TEST_F(TextPoolTest, TextBeyondTheAreaIsCutButStillEntered) {
  // Area of 12 bytes: "KEY\0" "value\0" fill 10, then "K2" cut to "K" and
  // its value to "".
  ASSERT_TRUE(Load("KEY = value\r\nK2 = second\r\nK3 = third\r\n", 20, 12));
  // The third entry finds the area full and is counted all the same, so Count says nothing about
  // whether the text fitted.
  EXPECT_EQ(pool_->Count(), 3);
  EXPECT_EQ(Get("KEY"), "value");
  EXPECT_EQ(Get("K"), "");
  EXPECT_EQ(Get("K2"), "K2");
}

TEST_F(TextPoolTest, LinesAreReadUpTo799Bytes) {
  const std::string line = "V = " + std::string(795, 'x') + "yyyy";
  ASSERT_TRUE(Load(line + "\r\nW = 1\r\n", 20, 2048));
  // "V = " and 795 x's make 799 bytes, so the y's are dropped. ValueAt is used because Get would
  // cut the value at 499.
  EXPECT_EQ(pool_->ValueAt(0), std::string(795, 'x'));
  EXPECT_EQ(Get("W"), "1");
}

TEST_F(TextPoolTest, ReloadKeepsTheTablesAndReplacesTheContent) {
  ASSERT_TRUE(Load("A = 1\r\nB = 2\r\n"));
  bool intact = false;
  const size_t blocks = TaggedHeapBlocks(&intact).size();
  // The smaller limits still have room for this text, which needs 4 bytes with its terminators. An
  // equal block count shows that reloading takes no further memory.
  ASSERT_TRUE(Load("C = 3\r\n", 5, 10));
  EXPECT_EQ(TaggedHeapBlocks(&intact).size(), blocks);
  EXPECT_EQ(pool_->Count(), 1);
  EXPECT_EQ(Get("A"), "A");
  EXPECT_EQ(Get("C"), "3");
}

TEST_F(TextPoolTest, DestroyingThePoolReturnsAllItsMemory) {
  TaggedHeapDestroy(pool_, "CTextPool");
  const size_t empty = TaggedHeapBlocks().size();
  ITextPool* pool = ITextPool::Create();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(TaggedHeapTagOf(pool), kTagObject);
  const std::string text = "A = 1\r\n";
  ASSERT_TRUE(static_cast<CTextPool*>(pool)->LoadText(20, 1024, text.data(), text.size()));
  EXPECT_GT(TaggedHeapBlocks().size(), empty);
  TaggedHeapDestroy(pool, "CTextPool");
  // Back at the earlier count, so destroying the pool frees what loading obtained as well as the
  // object itself.
  EXPECT_EQ(TaggedHeapBlocks().size(), empty);
}

}  // namespace
