// Exact positions of both layouts on the fixed-metric fonts: normal glyphs
// advance 10 px and are 11 px high (English lines 4 + 11 = 15 apart,
// Japanese 11 + 2 = 13), big ones 20 and 21.
#include <array>

#include "message_fixture.h"

namespace {

struct LayoutCase {
  const char* name;
  bool japanese;
  const char* text;
  float width;
  float scale;
  std::vector<std::array<float, 3>> places;  // command index, x, y
};

const LayoutCase kLayouts[] = {
    // English: the break test is pen + width >= W - 20 (180 here).
    {"WordMovesWhole", false, "aaaaaaaaaaaaaaa bbbbb", 200, 1,
     {{14, 140, 0}, {15, 150, 0}, {16, 0, 15}, {17, 10, 15}, {20, 40, 15}}},
    {"OverlongWordBreaksAtTheEdge", false, "aaaaaaaaaaaaaaaaaaaa", 200, 1,
     {{16, 160, 0}, {17, 0, 15}, {19, 20, 15}}},
    {"SpaceHangsPastTheEdge", false, "aaaaaaaaaaaaaaaaa b", 200, 1, {{16, 160, 0}, {17, 170, 0}, {18, 0, 15}}},
    {"ClosingQuotePullsItsWord", false, "aaaaaaaaaaaa \"bb.\"", 200, 1,
     {{13, 130, 0}, {14, 0, 15}, {15, 10, 15}, {16, 20, 15}, {17, 30, 15}}},
    {"TabFromPenZero", false, "\tX", 2000, 1, {{0, 0, 0}, {1, 100, 0}}},
    {"BottomAlignedWithMarks", false, "<F:B>A> aaaaaaaaaaaa bb", 200, 1,
     {{0, 0, 0}, {2, 30, 10}, {13, 140, 10}, {15, 0, 15}, {16, 10, 15}}},
    {"BottomAlignedWithoutMarks", false, "<F:B>A>aaaaaaaaaaaaaaaaa", 200, 1,
     {{0, 0, 0}, {1, 20, 10}, {15, 160, 10}, {16, 0, 25}, {17, 10, 25}}},
    {"NewlineAndPageMoveThePen", false, "ab<N>c<P>d", 2000, 1,
     {{1, 10, 0}, {2, 0, 15}, {3, 0, 15}, {4, 0, 0}, {5, 0, 0}}},
    // Japanese: the break test is pen + width >= W (100 here).
    {"LineStartForbiddenTakesItsNeighbour", true, "あああああああああ。", 100, 1,
     {{7, 70, 0}, {8, 0, 13}, {9, 10, 13}}},
    {"LineEndForbiddenMovesOn", true, "ああああああああ「い", 100, 1, {{7, 70, 0}, {8, 0, 13}, {9, 10, 13}}},
    {"BarsOverlapWithGaps", true, "あ――あ", 400, 1, {{1, 12, 0}, {2, 21.2f, 0}, {3, 33.2f, 0}}},
    {"BarGapsScale", true, "あ――あ", 400, 2, {{1, 24, 0}, {2, 43.2f, 0}, {3, 67.2f, 0}}},
    {"RoomForTheKeyWaitIcon", true, "ああああああああい<K>", 100, 1, {{7, 70, 0}, {8, 0, 13}, {9, 10, 13}}},
    {"NoKeyWaitNoRoomNeeded", true, "ああああああああい", 100, 1, {{8, 80, 0}}},
    {"AlphanumericRunAtTheStart", true, "ABCDEFGHIJK", 100, 1, {{0, 0, 13}, {8, 80, 13}, {9, 0, 26}, {10, 10, 26}}},
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layout : public qdtest::MessageFixture, public testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, Positions) {
  const LayoutCase& c = GetParam();
  Japanese(c.japanese);
  CMessage* m = Make(c.width);
  m->SetScale(c.scale);
  m->SetText(c.text);
  for (const auto& p : c.places) {
    const std::size_t i = static_cast<std::size_t>(p[0]);
    ASSERT_LT(i, m->Commands().size());
    EXPECT_NEAR(m->Commands()[i].x, p[1], 1e-4) << "command " << i;
    EXPECT_NEAR(m->Commands()[i].y, p[2], 1e-4) << "command " << i;
  }
  EXPECT_EQ(m->Commands().back().type, EMCT_END);
  EXPECT_EQ(m->plainText, 1);
  EXPECT_EQ(m->talking, 0);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, Layout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

using LayoutDetails = qdtest::MessageFixture;

TEST_F(LayoutDetails, TabStopsKeepTheAllowance) {
  Japanese(false);
  const std::string font = WriteCache("Wide.ttf", 30, qdtest::WriteGlyphCache(qdtest::FixedMetricCache(
                                                          30, qdtest::MessageFontChars(), 8, 10, 199)));
  CGUITTFont* wide = Load(font, 30);
  ASSERT_NE(wide, nullptr);
  CMessage* m = Make(4000);
  m->SetFont(wide);
  m->Clear();
  m->SetScale(0.5f);
  m->SetText("Y\tX");  // Y ends at 99.5: the tab goes on to 200
  EXPECT_FLOAT_EQ(m->Commands()[1].x, 99.5f);
  EXPECT_FLOAT_EQ(m->Commands()[1].advance, 100.5f);
  EXPECT_FLOAT_EQ(m->Commands()[2].x, 200.0f);
  wide->drop();
}

TEST_F(LayoutDetails, TabWithoutTabWidthIsAGlyph) {
  Run("TAB_WIDTH = 0");
  Japanese(false);
  CMessage* m = Make(2000);
  testing::internal::CaptureStdout();
  m->SetText("\tX\tY");
  testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(m->Commands()[1].x, 10.0f);
  EXPECT_FLOAT_EQ(m->Commands()[3].x, 30.0f);
}

TEST_F(LayoutDetails, ClassesSetTheGlyphFlags) {
  Japanese(false);
  CMessage* m = Make(2000);
  m->SetText("a.*");
  EXPECT_EQ(m->Commands()[0].syncSlip + m->Commands()[0].noVoice, 0);
  EXPECT_EQ(m->Commands()[1].syncSlip, 1);
  EXPECT_EQ(m->Commands()[2].noVoice, 1);
  Japanese(true);
  m->Clear();
  m->SetText("あ。「");
  EXPECT_EQ(m->Commands()[1].syncSlip, 1);
  EXPECT_EQ(m->Commands()[2].noVoice, 1);
}

TEST_F(LayoutDetails, TextSizeCoversEveryLine) {
  Japanese(false);
  CMessage* m = Make(200);
  m->SetText("aaaaaaaaaaaaaaaaaaaa");
  // Widest pen plus the last glyph's width; two lines of 15.
  EXPECT_FLOAT_EQ(m->textSize.Width, 180.0f);
  EXPECT_FLOAT_EQ(m->textSize.Height, 30.0f);
}

TEST_F(LayoutDetails, GlyphWithoutFontMeasuresNothing) {
  Run("FONT.NORMAL = nil");
  Japanese(false);
  CMessage* m = Make(200);
  testing::internal::CaptureStdout();
  m->SetText("ab<F:B>c");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(m->Commands()[1].x, 0.0f);
  EXPECT_FLOAT_EQ(m->Commands()[2].x, 0.0f);
  EXPECT_FLOAT_EQ(m->Commands()[2].advance, 20.0f);
  // Drawn: only the glyph with a font.
  m->cursor = static_cast<std::uint32_t>(m->Commands().size());
  m->Render(SDrawContext());
  EXPECT_EQ(Quads(*m), 1u);
}


// A glyph that may neither begin nor end a line (い here) sets the
// line-start and line-end rules against each other, and the marks move back
// and forth: in "あいあいい" the passes mark commands 3, 2, 1, 0, then 3, 2,
// 1 again.  The last mark comes in the seventh pass, the cap (five glyphs
// plus two): that pass ends as it stands, the mark set but the glyphs
// already placed.  One debug line says so, also when the capped pass asks
// for more restarts than one (the second text).
struct CapCase {
  const char* name;
  const char* text;
  float width;
  std::uint32_t passes;
  std::vector<std::array<float, 3>> places;  // x, y, lineStart of every command
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class LayoutCap : public qdtest::MessageFixture, public testing::WithParamInterface<CapCase> {};

TEST_P(LayoutCap, CappedPassEndsAsItStandsWithOneLine) {
  const CapCase& c = GetParam();
  Run(R"(C_JA_GYOUTOU = "。」い"
C_JA_GYOUMATU = "「い")");
  Japanese(true);
  CMessage* m = Make(c.width);
  testing::internal::CaptureStdout();
  m->SetText(c.text);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(m->layoutPasses, c.passes);
  const std::string line = "restart limit reached";
  ASSERT_NE(out.find(line), std::string::npos) << out;
  EXPECT_EQ(out.find(line, out.find(line) + 1), std::string::npos) << out;
  ASSERT_EQ(m->Commands().size(), c.places.size());
  for (std::size_t i = 0; i < c.places.size(); ++i) {
    const SMessageCommand& cmd = m->Commands()[i];
    EXPECT_FLOAT_EQ(cmd.x, c.places[i][0]) << "command " << i;
    EXPECT_FLOAT_EQ(cmd.y, c.places[i][1]) << "command " << i;
    EXPECT_EQ(cmd.lineStart, c.places[i][2]) << "command " << i;
  }
  EXPECT_EQ(m->Commands().back().type, EMCT_END);
}

const CapCase kCaps[] = {
    // Four glyphs fit a line: 30 + 10 < 44.
    {"MarksMoveBackAndForth", "あいあいい", 44, 7,
     {{0, 13, 1}, {10, 13, 1}, {0, 26, 0}, {10, 26, 0}, {20, 26, 0}, {30, 26, 0}}},
    // The capped pass marks commands 3 and 4 after placing them.
    {"CappedPassAsksTwice", "。いあい「。", 49, 8,
     {{0, 13, 1}, {0, 26, 1}, {10, 26, 0}, {20, 26, 1}, {30, 26, 1}, {0, 39, 0}, {10, 39, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Japanese, LayoutCap, testing::ValuesIn(kCaps),
                         [](const testing::TestParamInfo<CapCase>& i) { return std::string(i.param.name); });

}  // namespace
