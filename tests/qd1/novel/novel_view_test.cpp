// The novel view on a real screen (SDL offscreen, Mesa): pages printed,
// saved and printed again from the saved block.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/game/meta.h"
#include "game/novel/novel_links.h"
#include "game/novel/novel_view.h"
#include "game/save/save_cursor.h"
#include "game/window/text_flow.h"
#include "screen_fixture.h"
#include "table_messages.h"

namespace {

using wintest::Sjis;

using qdtest::TableMessages;

// A frame of an interactive print: nothing to do but count (a cap ends a
// print that never finishes).
int g_printFrames = 0;
std::int32_t CountingFrame(std::int32_t) {
  if (++g_printFrames > 2000) throw std::runtime_error("the print did not end");
  return 0;
}

class NovelViewTest : public qdtest::NovelScreenTest {
 protected:
  void SetUp() override {
    OpenScreen("novel-view");
    messages_.records[1] = {"Narration", "", Sjis("あいう")};
    messages_.records[2] = {"Talk", "ANNA", Sjis("かき") + "\x81\xA4" + Sjis("くけ")};  // a key wait inside the line
    messages_.records[3] = {"Select", "", Sjis("こ")};
    messages_.records[4] = {"Narration", "", ""};
  }
  std::vector<unsigned char> Pixels(CNovelView& view) {
    CCanvas* c = static_cast<CText*>(view.GetTextBox())->canvas();
    if (!c) return {};
    return qdtest::ReadTexture(c->text.texture->glName(), c->text.texture->allocatedWidth(),
                               c->text.texture->allocatedHeight());
  }
  static int Covered(const std::vector<unsigned char>& p) {
    int n = 0;
    for (std::size_t i = 3; i < p.size(); i += 4) n += p[i] != 0;
    return n;
  }

  TableMessages messages_;
};

TEST_F(NovelViewTest, OnlyTalkAndNarrationWithTextJoinThePage) {
  CNovelView view(messages_);
  for (SymbolId s : {1, 2, 3, 4, 9}) view.AddPageMessage(s);
  ASSERT_EQ(view.pageCount, 3);  // the empty narration and the unknown symbol are left out
  EXPECT_EQ(view.page[0].script, 7);
  EXPECT_EQ(view.page[2].message, 3);
  char out[256];
  EXPECT_TRUE(view.Compose(2, out, sizeof out));
  EXPECT_FALSE(view.Compose(3, out, sizeof out));  // a kind that is not printed again
}

TEST_F(NovelViewTest, APageReprintedAfterALoadEqualsThePrintedPage) {
  std::vector<std::uint8_t> image(kSaveImageBytes, 0);
  std::vector<unsigned char> printed;
  {
    CNovelView view(messages_);
    PlayNovelLine(&view, messages_, 1, nullptr);
    // The talk line stops at its first marker, as a print waiting for a key.
    view.AddPageMessage(2);
    char line[512];
    ASSERT_TRUE(view.Compose(2, line, sizeof line));
    view.GetTextBox()->SetText(line, 0, 1, 1, 0);
    EXPECT_EQ(view.GetTextBox()->GetMarkerCount(), 1);
    printed = Pixels(view);
    SaveCursorSet(image.data(), 0);
    view.Save();
    EXPECT_EQ(view.markerProgress, 1);
  }
  ASSERT_GT(Covered(printed), 0);

  CNovelView reloaded(messages_);
  SaveCursorSet(image.data(), 0);
  reloaded.Load();
  EXPECT_EQ(reloaded.pageCount, 2);
  EXPECT_EQ(Pixels(reloaded), printed);

  // Without the cut the rest of the last message draws as well.
  const std::int32_t beyond = 5;
  std::memcpy(&image[4276], &beyond, 4);
  CNovelView whole(messages_);
  SaveCursorSet(image.data(), 0);
  whole.Load();
  EXPECT_GT(Covered(Pixels(whole)), Covered(printed));
}

TEST_F(NovelViewTest, ADamagedBlockIsNotLoaded) {
  std::vector<std::uint8_t> image(kSaveImageBytes, 0);
  const std::int32_t count = 41;
  std::memcpy(&image[4268], &count, 4);
  CNovelView view(messages_);
  view.AddPageMessage(1);
  SaveCursorSet(image.data(), 0);
  view.Load();
  EXPECT_EQ(view.pageCount, 1);
}

// A message printed by its symbol: outside the novel mode the box shows
// the symbol's name, in it the message's own text, each as PrintText draws
// that text.
TEST_F(NovelViewTest, PrintMessageShowsTheNameOrInNovelModeTheText) {
  messages_.names[1] = "Intro";
  const std::string name = "Intro";
  const std::string text = Sjis("あいう");
  for (const bool novel : {false, true}) {
    SCOPED_TRACE(novel ? "novel mode" : "room mode");
    messages_.novelMode = novel;
    CNovelView byText(messages_);
    byText.PrintText(novel ? text.c_str() : name.c_str(), novel ? &CountingFrame : nullptr);
    const std::vector<unsigned char> want = Pixels(byText);
    ASSERT_GT(Covered(want), 0);
    CNovelView byMessage(messages_);
    byMessage.PrintMessage(1, novel ? &CountingFrame : nullptr);
    EXPECT_EQ(Pixels(byMessage), want);
    EXPECT_EQ(byMessage.printing, 0);
  }
}

// Mode 1 keeps the page, its marker progress and the printing flag aside
// and puts them back; mode 0 is left to the page rebuild.
TEST_F(NovelViewTest, SnapshotAndRestoreMode1KeepThePageAside) {
  CNovelView view(messages_);
  view.AddPageMessage(1);
  view.AddPageMessage(2);
  view.markerProgress = 1;
  view.printing = 1;
  view.SnapshotWindow(1);
  view.ClearPage();
  view.AddPageMessage(3);
  view.markerProgress = 4;
  view.printing = 0;
  view.RestoreWindow(1);
  ASSERT_EQ(view.pageCount, 2);
  EXPECT_EQ(view.page[0].message, 1);
  EXPECT_EQ(view.page[1].message, 2);
  EXPECT_EQ(view.markerProgress, 1);
  EXPECT_EQ(view.printing, 1);
}

TEST(VoiceNames, LabelWithoutItsLastTwoCharacters) {
  struct Case {
    const char* label;
    const char* voice;
  };
  const Case cases[] = {{"A01_0203", "A01_02"}, {"abc", "a"}, {"ab", ""}, {"", ""},
                        {"\x82\xA0\x82\xA2\x82\xA4", "\x82\xA0"}};
  for (const Case& c : cases) {
    char out[96];
    VoiceNameOf(c.label, out, sizeof out);
    EXPECT_STREQ(out, c.voice) << c.label;
  }
  char out[96];
  VoiceNameOf(std::string(120, 'a').c_str(), out, sizeof out);
  EXPECT_STREQ(out, "");  // a voice name that does not fit names no voice
}

}  // namespace
