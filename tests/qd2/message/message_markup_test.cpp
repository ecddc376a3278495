// The markup of both dialects: tags, the attribute stack, font slots and
// what a second parse keeps of the first.
#include "message_fixture.h"

namespace {

// One text and the command list its parse must give. In the list a glyph is followed by the digit
// of its font, characters beyond ASCII are given by decimal code point, and K, P, N and E are the
// key wait, page, newline and end.
struct MarkupCase {
  const char* name;
  bool japanese;
  const char* text;
  const char* commands;
};

// The font digit is style times three plus size: <S:B> while the size is 2 gives 1 * 3 + 2 = 5,
// and <S:I> at size 1 gives 2 * 3 + 1 = 7. A tag pushes the attributes in force and a later
// bracket pops them, so the bracket in "<K>x>y" vanishes while the one in "a>b", with nothing to
// pop, is a glyph.
const MarkupCase kMarkup[] = {
    {"KeyWaitBetweenGlyphs", false, "A<K>B", "A1 K B1 E"},
    {"PageNewlineAndEnd", false, "a<P>b<N>c<E>", "a1 P b1 N c1 E E"},
    {"BigClosedByBracketKeepsSize", false, "<F:B>abc>de<S:B>x", "a2 b2 c2 d1 e1 x5 E"},
    {"StrayBracketIsAGlyph", false, "a>b", "a1 >1 b1 E"},
    {"BracketPopsTheKeyWaitPush", false, "<K>x>y", "K x1 y1 E"},
    {"NameEndedByBlank", false, "<F:S x>y", "x0 y1 E"},
    {"SizeIsNotRestoredByTheBracket", false, "<S:I>a<F:S>b>>c<S:N>d", "a7 b6 c1 d0 E"},
    {"UnknownTagStillPushes", false, "<Q>z>w", "z1 w1 E"},
    {"OpenBracketAtEnd", false, "ab<", "a1 b1 E"},
    {"TagNamesAreCaseSensitive", false, "<k>a", "a1 E"},
    {"JapaneseBigAndSmall", true, "<F:B>a><F:S>b", "a2 b0 E"},
    {"JapaneseNormalSizeTagChangesNothing", true, "<F:B>a<F:N>b", "a2 b2 E"},
    {"JapaneseStyleTagsChangeNothing", true, "<S:B>a", "a1 E"},
    {"JapaneseKeyWait", true, "あ<K>い", "U+12354" "1 K U+12356" "1 E"},
    {"CutSequenceKeepsTheGlyphAfterIt", false, "x\xE3y", "x1 U+65533" "1 y1 E"},
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the case's name instead
// of its raw bytes.
void PrintTo(const MarkupCase& c, std::ostream* os) { *os << c.name; }

class Markup : public qdtest::MessageFixture, public testing::WithParamInterface<MarkupCase> {};

TEST_P(Markup, Commands) {
  const MarkupCase& c = GetParam();
  Japanese(c.japanese);
  CMessage* m = Make(4000);
  m->SetText(c.text);
  EXPECT_EQ(Describe(*m), c.commands);
  EXPECT_EQ(m->source, c.text);
}

// GoogleTest needs unique names made of letters, digits and underscores, so the names in the table
// must keep to that.
INSTANTIATE_TEST_SUITE_P(BothDialects, Markup, testing::ValuesIn(kMarkup),
                         [](const testing::TestParamInfo<MarkupCase>& i) { return std::string(i.param.name); });

using MarkupState = qdtest::MessageFixture;

// The bracket brings back font 1 but leaves sizeIndex at 2. At the end r is parsed with sizeIndex
// 1 yet listed as r0, because the unclosed <F:S> left font 0 in force.
TEST_F(MarkupState, BigTagLeavesSizeIndexForLaterStyle) {
  Japanese(false);
  CMessage* m = Make(4000);
  m->SetText("<F:B>abc>de");
  EXPECT_EQ(m->sizeIndex, 2);
  EXPECT_EQ(Slot(m->current.font.get()), 1);
  // A new parse resets size and style, but not the font in force.
  m->SetText("<F:S>q");
  EXPECT_EQ(m->sizeIndex, 0);
  EXPECT_EQ(Slot(m->current.font.get()), 0);
  m->SetText("r");
  EXPECT_EQ(m->sizeIndex, 1);
  EXPECT_EQ(Describe(*m), "a2 b2 c2 d1 e1 q0 r0 E");
}

TEST_F(MarkupState, SecondParseReplacesTheEndAndTheSource) {
  Japanese(false);
  CMessage* m = Make(4000);
  m->SetText("ab");
  m->SetText("cd");
  EXPECT_EQ(Describe(*m), "a1 b1 c1 d1 E");
  EXPECT_EQ(m->source, "cd");
  // Later parses continue at the pen where the first ended.
  EXPECT_FLOAT_EQ(m->Commands()[2].x, 20.0f);
}

TEST_F(MarkupState, RemovedEndMovesAPositionThatPassedIt) {
  Japanese(false);
  CMessage* m = Make(4000);
  m->SetText("ab");
  // The commands are a, b and the end, so 3 lies one past the end. Once the end is removed c takes
  // index 2, and a position left at 3 would skip it.
  m->cursor = 3;  // the end command was played
  m->meshedCount = 3;
  m->SetText("c");
  EXPECT_EQ(m->cursor, 2u);
  EXPECT_EQ(m->meshedCount, 2u);
  // One that has not reached the end stays where it is.
  m->cursor = 3;
  m->meshedCount = 1;
  m->SetText("d");
  // Index 3 was the end itself, not yet played; it now names d, which is therefore the next to
  // play.
  EXPECT_EQ(m->cursor, 3u);
  EXPECT_EQ(m->meshedCount, 1u);
  EXPECT_EQ(Describe(*m), "a1 b1 c1 d1 E");
}

TEST_F(MarkupState, ClearSetFontAndScale) {
  Japanese(false);
  CMessage* m = Make(4000);
  m->SetText("<F:B>ab");
  m->Clear();
  EXPECT_TRUE(m->Commands().empty());
  EXPECT_EQ(Slot(m->current.font.get()), 1);
  EXPECT_FLOAT_EQ(m->penX, 0.0f);
  m->SetFont(fonts[2]);
  // Cleared so that only the second call can set it: giving the same font again still marks the
  // message dirty.
  m->dirty = 0;
  m->SetFont(fonts[2]);
  EXPECT_EQ(m->dirty, 1);
  EXPECT_EQ(m->Font(1), fonts[2]);
  // The font in force stays; the next "clear" takes the new slot.
  m->SetText("x");
  EXPECT_EQ(Describe(*m), "x1 E");
  m->SetScale(2.0f);
  m->SetText("y");
  // The end after x was removed, so y is command 1; its advance is 10 * 2 = 20.
  EXPECT_FLOAT_EQ(m->Commands()[1].advance, 20.0f);
}

TEST_F(MarkupState, ConstructionReadsTheGlobals) {
  // This has to run before Make, since the values are read during construction. A nil font leaves
  // its own slot null and raises no script error.
  Run("FONT.BIG = nil TAB_WIDTH = 64 MESSAGE_LINE_SPACING = 3 ENABLE_TEXT_SYNC = true TEXT_END_TIME_DIFF = 7");
  CMessage* m = Make(100);
  EXPECT_EQ(m->Font(2), nullptr);
  EXPECT_EQ(m->Font(1), fonts[1]);
  EXPECT_FLOAT_EQ(m->tabWidth, 64.0f);
  EXPECT_FLOAT_EQ(m->lineSpacing, 3.0f);
  EXPECT_TRUE(m->enableTextSync);
  EXPECT_EQ(m->textEndTimeDiff, 7);
  EXPECT_EQ(m->name, "text");
  EXPECT_EQ(m->dot_by_dot, 1);
  EXPECT_EQ(CKinsokuRule::Global().langJapanese, 1);
  EXPECT_TRUE(CKinsokuRule::In(CKinsokuRule::Global().enQuote, '"'));
  EXPECT_FALSE(g_ScriptErrorMode);
}

TEST_F(MarkupState, WrongTypedGlobalEndsTheRun) {
  Run("TAB_WIDTH = 'wide'");
  // The capture must surround Make, because the error that names the global is printed during
  // construction.
  testing::internal::CaptureStdout();
  Make(100);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(g_ScriptErrorMode);
  EXPECT_NE(out.find("TAB_WIDTH"), std::string::npos);
}

}  // namespace
