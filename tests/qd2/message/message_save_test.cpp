// Save strings of messages and texts: a message restored in the middle of
// a spoken line replays to where it was; damaged strings change nothing.
#include <cmath>

#include "display/CText.h"
#include "message_fixture.h"

namespace {

using MessageSave = qdtest::MessageFixture;

TEST_F(MessageSave, KeyWaitOfASpokenLineRestoresWaiting) {
  Japanese(false);
  CMessage* a = MakeTalking(4000, "");
  voice.isPlaying = true;
  // Ten seconds lies past the last segment at 1000 ms, so the voice position holds back no glyph
  // and two frames reach the key wait.
  voice.seconds = 10.0f;
  g_MessageVoice = &voice;
  a->Talk("ab<K>cd");
  a->syncSegments = {{0, 0, "silB"}, {1000, 4, "silE"}};
  Frame(a);
  Frame(a);
  // With the voice silent the wait passes from following the voice to waiting for the player, and
  // that is the state saved.
  voice.isPlaying = false;
  Frame(a);
  ASSERT_EQ(a->resumePoint, CMessage::RP_KEY_PLAYER);
  const std::string saved = a->SerializeToString();

  // Empties the log of what a put, so the check at the end counts b alone.
  Run("LOG = {}");
  CMessage* b = MakeTalking(4000, "");
  ASSERT_TRUE(b->DeserializeFromString(saved));
  EXPECT_EQ(b->cursor, 3u);
  EXPECT_EQ(b->talking, 1);
  EXPECT_EQ(b->plainText, 0);
  // The restored wait starts in RP_KEY_WAIT, not in the RP_KEY_PLAYER that was saved.
  EXPECT_EQ(b->resumePoint, CMessage::RP_KEY_WAIT);
  ASSERT_NE(b->KeyWaitIcon(), nullptr);
  EXPECT_TRUE(b->KeyWaitIcon()->visible);
  // The icon stands at the pen after a and b, 2 * 10 = 20.
  EXPECT_EQ(b->KeyWaitIcon()->pos, irr::core::vector2df(20.0f, 0.0f));
  b->Render(SDrawContext());
  EXPECT_EQ(Quads(*b), 2u);
  // The wait is active: time alone does not end it, a press does.
  Frame(b, 5000);
  EXPECT_EQ(b->cursor, 3u);
  input.confirmHeld = true;
  Frame(b);
  EXPECT_EQ(b->cursor, 6u);
  // Four puts although only c and d follow the wait: a and b were put again for b as well.
  EXPECT_EQ(Log(), "put put put put resume");
}

// Passing the page drops the text before it from source, so the saved cursor 3 counts c, d and the
// key wait, and the pen starts again at 0.
TEST_F(MessageSave, AfterAPageOnlyTheRestRestores) {
  Japanese(false);
  CMessage* a = MakeTalking(4000, "");
  a->Talk("ab<P>cd<K>ef");
  Frame(a);
  Frame(a);
  ASSERT_EQ(a->cursor, 3u);
  CMessage* b = MakeTalking(4000, "");
  ASSERT_TRUE(b->DeserializeFromString(a->SerializeToString()));
  EXPECT_EQ(b->source, "cd<K>ef");
  EXPECT_EQ(Describe(*b), "c1 d1 K e1 f1 E");
  EXPECT_EQ(b->cursor, 3u);
  EXPECT_EQ(b->Commands()[0].x, 0.0f);
}

// Text set without Talk comes back whole but unplayed: a had passed all 4 commands, b starts at 0.
TEST_F(MessageSave, AfterSetTextCursorIsZero) {
  Japanese(false);
  CMessage* a = MakeTalking(4000, "");
  a->SetText("abc");
  for (int i = 0; i < 3; ++i) Frame(a);
  ASSERT_EQ(a->cursor, 4u);
  CMessage* b = MakeTalking(4000, "");
  ASSERT_TRUE(b->DeserializeFromString(a->SerializeToString()));
  EXPECT_EQ(b->cursor, 0u);
  EXPECT_EQ(Describe(*b), "a1 b1 c1 E");
}

// The list is a, b and the end, so 3 is the furthest a cursor can stand, one past the last
// command.
TEST_F(MessageSave, CursorBeyondTheCommandsIsHeldAtTheEnd) {
  Japanese(false);
  CMessage* a = MakeTalking(4000, "");
  a->Talk("ab");
  a->cursor = 1000;
  CMessage* b = MakeTalking(4000, "");
  ASSERT_TRUE(b->DeserializeFromString(a->SerializeToString()));
  EXPECT_EQ(b->cursor, 3u);
}

// Tries each proper prefix, the empty one included, on the same message, so anything a failed load
// left behind would show. The width 300 differs from the saved 4000 for that reason.
TEST_F(MessageSave, DamagedStringsChangeNothing) {
  Japanese(false);
  CMessage* a = MakeTalking(4000, "");
  a->Talk("ab<K>cd");
  Frame(a);
  const std::string saved = a->SerializeToString();
  CMessage* b = Make(300);
  for (std::size_t n = 0; n < saved.size(); ++n) {
    EXPECT_FALSE(b->DeserializeFromString(saved.substr(0, n))) << n << " bytes";
    EXPECT_TRUE(b->Commands().empty());
    EXPECT_EQ(b->size.Width, 300.0f);
  }
}

class TextSave : public qdtest::MessageFixture {};

// SetScale alone does not resize a text. Were the text loaded before the scale, b would be sized
// at scale 1 to 30 x 11 instead of 3 * 10 * 2 = 60 by 11 * 2 = 22.
TEST_F(TextSave, ScaleComesFirstSoTheSizeMatches) {
  auto* a = new CText();
  irr_ptr<CText> holdA(a);
  a->SetScale(2.0f);
  a->SetText("abc");
  ASSERT_EQ(a->size, irr::core::dimension2df(60.0f, 22.0f));
  const std::string saved = a->SerializeToString();
  auto* b = new CText();
  irr_ptr<CText> holdB(b);
  ASSERT_TRUE(b->DeserializeFromString(saved));
  EXPECT_EQ(b->source, "abc");
  EXPECT_FLOAT_EQ(b->scale, 2.0f);
  EXPECT_EQ(b->size, a->size);
  for (std::size_t n = 0; n < saved.size(); ++n) {
    auto* c = new CText();
    irr_ptr<CText> holdC(c);
    EXPECT_FALSE(c->DeserializeFromString(saved.substr(0, n))) << n << " bytes";
    EXPECT_TRUE(c->source.empty());
    // A prefix can hold the scale and break off later, so a scale already read must not be applied
    // until the whole string has proved good.
    EXPECT_FLOAT_EQ(c->scale, 1.0f);
  }
}

TEST_F(TextSave, ScaleThatIsNoNumberSizesToNothing) {
  // A damaged save can carry such a scale; it reaches the sizing as is.
  auto* t = new CText();
  irr_ptr<CText> hold(t);
  t->SetScale(std::nanf(""));
  t->SetText("abc");
  EXPECT_EQ(t->size, irr::core::dimension2df(0.0f, 0.0f));
  t->SetScale(1e30f);
  // The text has to differ from "abc", as an equal one would not be sized again. The width is
  // about 4 * 10 * 1e30 = 4e31, which a float still holds.
  t->SetText("abcd");
  EXPECT_GT(t->size.Width, 1e30f);
}

}  // namespace
