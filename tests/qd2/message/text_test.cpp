// The plain text object: sizing to its text, lazy geometry, the shadow
// pass and the font it falls back to; and both classes as scripts see them.
#include "display/CText.h"
#include "message_fixture.h"

namespace {

// Keeps the texts of a test alive until its end, as the fixture's Make builds messages only.
class Text : public qdtest::MessageFixture {
 protected:
  // The list takes over the reference, so the returned pointer is borrowed and good until
  // TearDown. Growth of the vector moves the holders, not the texts.
  CText* MakeText() {
    auto* t = new CText();
    texts.emplace_back(t);
    return t;
  }
  void TearDown() override {
    // Without this the texts would go only with the fixture object, after the base TearDown,
    // though they refer to fonts and, through self, to Lua objects.
    texts.clear();
    MessageFixture::TearDown();
  }
  std::vector<irr_ptr<CText>> texts;
};

TEST_F(Text, SizesToTheScaledTextOnlyWhenItChanges) {
  CText* t = MakeText();
  EXPECT_EQ(t->color, 0xFFFFFFFFu);
  t->SetText("abc");
  EXPECT_EQ(t->size, irr::core::dimension2df(30.0f, 11.0f));
  t->Render(SDrawContext());
  ASSERT_EQ(Quads(t->batches), 3u);
  // The same text again: no new size, no rebuild.
  t->SetSize(1.0f, 1.0f);
  t->SetText("abc");
  // SetText returned early on the equal text; otherwise the size would be 30 x 11 again.
  EXPECT_EQ(t->size, irr::core::dimension2df(1.0f, 1.0f));
  EXPECT_EQ(t->dirty, 0);
  // The scale waits for the next text.
  t->SetScale(2.0f);
  EXPECT_EQ(t->size, irr::core::dimension2df(1.0f, 1.0f));
  t->SetText("abcd");
  // Four glyphs of 10 x 11 at scale 2 give 80 x 22.
  EXPECT_EQ(t->size, irr::core::dimension2df(80.0f, 22.0f));
  // A new font resizes without marking the geometry.
  t->Render(SDrawContext());
  t->SetFont(fonts[2]);
  // Font 2 has glyphs of 20 x 21, so 4 * 20 * 2 = 160 by 21 * 2 = 42.
  EXPECT_EQ(t->size, irr::core::dimension2df(160.0f, 42.0f));
  EXPECT_EQ(t->dirty, 0);
  EXPECT_EQ(t->GetFont(), fonts[2]);
}

// E3 opens a three-byte sequence and C3 a two-byte one. Each cut sequence becomes a single U+FFFD,
// and the y that broke off the first is kept.
TEST_F(Text, CutSequenceKeepsTheCharactersAfterIt) {
  CText* t = MakeText();
  t->SetText("x\xE3y");
  EXPECT_EQ(t->wideText, u"x\uFFFDy");
  t->SetText("ab\xC3");
  EXPECT_EQ(t->wideText, u"ab\uFFFD");
}

// A font in the script's self table wins over FONT.NORMAL; u has no self and falls back to font 1.
TEST_F(Text, FontFromSelfBeforeTheNormalFont) {
  Run("TEXT_SELF = {font = FONT.BIG}");
  CText* t = MakeText();
  t->self = luabind::globals(CScript::State())["TEXT_SELF"];
  t->SetText("a");
  EXPECT_EQ(t->GetFont(), fonts[2]);
  CText* u = MakeText();
  u->SetText("a");
  EXPECT_EQ(u->GetFont(), fonts[1]);
}

TEST_F(Text, ShadowPassUsesItsOwnTransformAlone) {
  for (bool shadow : {false, true}) {
    SCOPED_TRACE(shadow ? "shadow" : "no shadow");
    driver->draws.clear();
    CText* t = MakeText();
    t->SetText("ab");
    irr::core::matrix4 scaleUp;
    scaleUp.setScale(irr::core::vector3df(3.0f, 3.0f, 1.0f));
    t->SetTransform(scaleUp);
    t->shadow_color = 0x80102030;
    // The shadow colour alone brings no second pass; that takes a shadow_transform other than the
    // identity.
    if (shadow) t->shadow_transform.setTranslation(irr::core::vector3df(2.0f, 2.0f, 0.0f));
    SDrawContext context;
    context.alpha = 128;
    t->Render(context);
    ASSERT_EQ(driver->draws.size(), shadow ? 2u : 1u);
    const qdtest::Drawn2D& last = driver->draws.back();
    EXPECT_EQ(last.matrix, scaleUp);
    EXPECT_EQ(last.position, t->draw_pos);
    if (shadow) {
      const qdtest::Drawn2D& first = driver->draws.front();
      EXPECT_EQ(first.position, t->draw_pos);
      EXPECT_EQ(first.matrix, t->shadow_transform);
      // The context alpha scales only the alpha: (128 * 128) >> 8 = 64, so 64 / 255, while red
      // stays 16 / 255.
      EXPECT_FLOAT_EQ(first.colour.a, static_cast<float>((0x80 * 128) >> 8) / 255.0f);
      EXPECT_FLOAT_EQ(first.colour.r, 0x10 / 255.0f);
    }
  }
}

// Both text classes draw their passes between one begin and one end of
// their draw cache: every draw sees the recording flag, none is left set.
TEST_F(Text, BothClassesDrawInsideTheirDrawCache) {
  CText* t = MakeText();
  t->SetText("ab");
  t->shadow_transform.setTranslation(irr::core::vector3df(2.0f, 2.0f, 0.0f));
  Japanese(false);
  CMessage* m = MakeTalking(4000, "");
  m->Talk("ab");
  Frame(m);
  struct Case {
    const char* name;
    CDisplayObject* object;
  };
  for (const Case& c : {Case{"Text", t}, Case{"Message", m}}) {
    SCOPED_TRACE(c.name);
    driver->draws.clear();
    // The flag is static and shared by all objects, so it is reset before each one; a flag left
    // set would make the draws pass wrongly.
    irr::scene::SCommandCache::Recording = false;
    c.object->Render(SDrawContext());
    ASSERT_EQ(driver->draws.size(), 2u);  // shadow and text
    for (const qdtest::Drawn2D& d : driver->draws) EXPECT_TRUE(d.recording);
    EXPECT_FALSE(irr::scene::SCommandCache::Recording);
  }
}

// A hidden text returns before building its geometry and must stay dirty, or the first visible
// draw would find no batches.
TEST_F(Text, AlphaZeroSkipsTheDrawUntilVisible) {
  CText* t = MakeText();
  t->SetText("ab");
  SDrawContext hidden;
  hidden.alpha = 0;
  t->Render(hidden);
  EXPECT_TRUE(driver->draws.empty());
  EXPECT_TRUE(t->batches.empty());
  EXPECT_EQ(t->dirty, 1);
  t->Render(SDrawContext());
  EXPECT_EQ(driver->draws.size(), 1u);
  EXPECT_EQ(Quads(t->batches), 2u);
}

TEST_F(Text, WithoutAnyFontNothingIsDrawn) {
  Run("FONT.NORMAL = nil");
  CText* t = MakeText();
  testing::internal::CaptureStdout();
  t->SetText("ab");
  t->Render(SDrawContext());
  t->Render(SDrawContext());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(t->size, irr::core::dimension2df(0.0f, 0.0f));
  EXPECT_TRUE(driver->draws.empty());
  // One SetText and two draws print a single line, so the notice does not repeat each frame.
  EXPECT_EQ(out, "text without a font: size 0 x 0, nothing drawn\n");
}

TEST_F(Text, ScriptsReachBothClasses) {
  Run(R"(
t = Text()
t:setText('abc')
w, h = t:getTextArea()
m = Message()
m.maxLines = 3
m:setText('x<K>y')
SIZE = m.textSize
Text.setKinsoku(1)
RESULT = string.format('%d %d %d %d %d', w, h, KINSOKU_MODE, m.maxLines, SIZE.Width)
)");
  lua_State* L = CScript::State();
  // The text measures 3 * 10 = 30 by 11. The last number is 20 because x and y are 10 wide each
  // and the key wait between them adds no width.
  EXPECT_EQ(luabind::object_cast<std::string>(luabind::globals(L)["RESULT"]), "30 11 1 3 20");
  EXPECT_EQ(CKinsokuRule::Global().mode, 1);
  EXPECT_FALSE(g_ScriptErrorMode);
}

}  // namespace
