// Line layout: one table of the line-breaking cases, plus the trimming of the
// last visible character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/window/text.h"
#include "game/window/text_layout.h"
#include "game/window/text_rules.h"
#include "ruz/tagged_heap.h"
#include "window_fixture.h"

namespace {

using wintest::Sjis;

struct LayoutCase {
  const char* name;
  uint8_t language;  // 0 English, 1 Japanese
  std::string text;  // UTF-8; ⑳ is the control-code prefix
  int width;
  int gap;
  int startX;
  int layoutType;
  std::vector<int> xs;  // glyph positions, then the end x
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::vector<int> Steps(int n, int step, int end) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(i * step);
  v.push_back(end);
  return v;
}

std::vector<LayoutCase> Cases() {
  return {
      {"Empty", 1, "", 200, 0, 7, 0, {7}},
      // Limit 200 - 0 - 2 = 198 with W = 200; use W = 202 for a limit of 200.
      // Nine kana fill to 180; the tenth would reach the limit and moves down,
      // and the line is spread so that its last glyph ends at the limit.
      {"FullJapaneseLineMovesLastGlyphDown", 1, Repeat("あ", 10), 202, 0, 0, 0,
       {0, 22, 45, 67, 90, 112, 135, 157, 180, 180}},
      // The same line ending in a MES_TOP character hangs it past the limit.
      {"MesTopGlyphHangs", 1, Repeat("あ", 9) + "。", 202, 0, 0, 0, Steps(10, 20, 200)},
      // "aaaa bbbb cccc" at limit 120: the word "cccc" goes to the next line.
      {"EnglishBreaksAfterLastFittingSpace", 0, "aaaa bbbb cccc", 122, 0, 0, 0, Steps(10, 10, 100)},
      // Split where it overflows; the split line is spread like any overflowing line.
      {"LongEnglishWordIsSplit", 0, Repeat("a", 15), 102, 0, 0, 0, {0, 11, 22, 33, 45, 56, 67, 78, 90, 90}},
      {"SymbolAdvances40WithoutImage", 1, "あ⑳K3い", 400, 0, 0, 0, {0, 60, 80}},
      {"U1IgnoredInType0", 1, "あ⑳U1い", 400, 0, 0, 0, {0, 20, 40}},
      {"U1BreaksInType2", 1, "あ⑳U1い", 400, 0, 0, 2, {0, 20}},
      {"U1BreaksInType3", 1, "あ⑳U1い", 400, 0, 0, 3, {0, 20}},
      {"U2BreaksInType1", 1, "あ⑳U2い", 400, 0, 0, 1, {0, 20}},
      // Spread line with ―― inside: the second dash keeps its distance 20.
      {"DashesStayJoinedWhenJustified", 1, "あい――う" + Repeat("え", 5), 202, 0, 0, 0,
       {0, 22, 45, 65, 90, 112, 135, 157, 180, 180}},
      // Limit 314: 15 kana to 280 spread by 294 / 280, a ratio that single
      // precision cannot hold; every glyph still lands on a multiple of 21.
      {"JustifiedWithAnInexactRatio", 1, Repeat("あ", 16), 316, 0, 0, 0, Steps(15, 21, 300)},
      {"IdeographicSpaceDroppedBeforeLatin", 1, "　Aあ", 400, 0, 0, 0, {0, 10, 30}},
      {"IdeographicSpaceKeptBeforeKana", 1, "　あ", 400, 0, 0, 0, {0, 20, 40}},
      {"MarkersStopTheLine", 1, "あ▽い", 400, 0, 0, 0, {0, 20}},
      {"PenCodes", 1, "⑳x100あ⑳h5い⑳X7う", 400, 0, 3, 0, {100, 125, 10, 30}},
      {"CrEndsTheLine", 0, "ab\rcd", 400, 0, 0, 0, {0, 10, 20}},
      {"A120GlyphLine", 0, Repeat("a", 130), 2000, 0, 0, 0, Steps(120, 10, 1300)},
  };
}

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {
 protected:
  void SetUp() override { TaggedHeapStartUp(); }
};

TEST_P(LayoutTable, Positions) {
  const LayoutCase& c = GetParam();
  wintest::RulesScope rules(c.language);
  wintest::MemoryFont f(fonttool::WriteFontBlock(wintest::LayoutGlyphs(), 22));
  ASSERT_TRUE(f.ok());
  std::string text = Sjis(c.text);
  int16_t xs[121];
  LayoutParams p;
  p.startX = c.startX;
  p.indent = c.startX;
  p.stopAtMarkers = true;
  p.width = c.width;
  p.gap = c.gap;
  p.font = &f.font();
  p.layoutType = c.layoutType;
  const int n = LayoutLine(p, text.c_str(), xs, nullptr);
  std::vector<int> got(xs, xs + n + 1);
  EXPECT_EQ(got, c.xs);
}

INSTANTIATE_TEST_SUITE_P(Lines, LayoutTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

TEST(LayoutFlags, NoNewlineKeepVoiceAndMouth) {
  TaggedHeapStartUp();
  wintest::RulesScope rules(1);
  wintest::MemoryFont f(fonttool::WriteFontBlock(wintest::LayoutGlyphs(), 22));
  struct Case {
    const char* text;
    LayoutFlags want;
  } cases[] = {{"……。", {0, 0, 0}}, {"あ⑳N", {1, 0, 1}}, {"⑳n…", {0, 1, 0}}};
  for (const Case& c : cases) {
    std::string s = Sjis(c.text);
    int16_t xs[121];
    LayoutParams p;
    p.width = 400;
    p.font = &f.font();
    LayoutFlags got;
    LayoutLine(p, s.c_str(), xs, &got);
    EXPECT_EQ(got.noNewline, c.want.noNewline) << c.text;
    EXPECT_EQ(got.keepVoice, c.want.keepVoice) << c.text;
    EXPECT_EQ(got.mouth, c.want.mouth) << c.text;
  }
}

TEST(TextBrackets, CopiedFromTheTextPoolAndEmptyWithoutOne) {
  TaggedHeapStartUp();
  {
    wintest::RulesScope rules(1);
    CopyTextBrackets();
    EXPECT_EQ(std::string(g_TextOpen), Sjis("「"));
    EXPECT_EQ(std::string(g_TextClose), Sjis("」"));
  }
  CopyTextBrackets();
  EXPECT_STREQ(g_TextOpen, "");
  EXPECT_STREQ(g_TextClose, "");
}

TEST(TextTrimLastChar, Table) {
  TaggedHeapStartUp();
  struct Case {
    const char* source;
    bool dropFullStop;
    const char* want;
    uint8_t sawN;
  } cases[] = {
      {"あい　", false, "あい", 0},
      {"あい。", true, "あい", 0},
      {"あい。", false, "あい。", 0},
      {"あい　▽⑳C1⑳N", false, "あい▽⑳C1⑳N", 1},   // markers and codes after it stay
      {"あ⑳Tキー@", false, "あ⑳Tキー@", 0},           // a name is not a visible character
      {"あ　\rい", false, "あ\rい", 0},                 // the walk ends at CR
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    const std::string src = Sjis(c.source);
    char out[64];
    uint8_t n = 0;
    TextTrimLastChar(src.c_str(), out, sizeof out, &n, c.dropFullStop);
    EXPECT_EQ(std::string(out), Sjis(c.want)) << c.source;
    EXPECT_EQ(n, c.sawN) << c.source;
  }
  // The destination size bounds the copy.
  const std::string src = Sjis("あいうえお");
  char small[5];
  TextTrimLastChar(src.c_str(), small, sizeof small, nullptr, false);
  EXPECT_EQ(std::string(small), src.substr(0, 4));
}

}  // namespace
