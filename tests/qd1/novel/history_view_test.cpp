// The backlog over a ring of recorded lines, on a real screen, with a
// scanner that plays the interpreter's walk and scripted pad input.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/input/pad.h"
#include "game/game/meta.h"
#include "game/novel/history_view.h"
#include "game/novel/reading_records.h"
#include "game/window/text.h"
#include "game/window/text_flow.h"
#include "screen_fixture.h"

namespace {

using wintest::Sjis;

struct Message {
  SymbolId owner;
  std::string speaker, text;
};

class FakeScanner final : public IBacklogScanner {
 public:
  void SaveState() override { ++saves; }
  void RestoreState() override { ++restores; }
  void LoadScript(GlobalStringId script) override { loads.push_back(script); }
  void ScanPage(std::uint16_t line, bool) override {
    for (SymbolId m : lines[line]) {
      if (m == 0) {
        g_pHistoryView->AddBreak();
      } else {
        g_pHistoryView->AddEntry(messages[m].owner, m);
      }
    }
  }
  bool IsNarrationOwner(SymbolId owner) override { return owner == 1; }
  bool Message(SymbolId m, const char** speaker, const char** text) override {
    auto it = messages.find(m);
    if (it == messages.end()) return false;
    *speaker = it->second.speaker.c_str();
    *text = it->second.text.c_str();
    return true;
  }
  const char* DisplayName(const char*) override { return "Anna"; }
  std::int32_t TalkMarkerCount() override { return -1; }
  void Sound(const char* name) override { sounds.push_back(name); }

  std::map<SymbolId, ::Message> messages;
  std::map<std::uint16_t, std::vector<SymbolId>> lines;  // 0: a page break
  std::vector<GlobalStringId> loads;
  std::vector<std::string> sounds;
  int saves = 0, restores = 0;
};

std::vector<PadStateRecord> g_Pads;
std::size_t g_Next = 0;
std::vector<std::pair<std::int32_t, std::int32_t>> g_Seen;  // (current index, top row) per frame
CHistoryView* g_View = nullptr;

std::int32_t PadFrame(std::int32_t) {
  if (g_View) g_Seen.emplace_back(g_View->CurrentIndex(), g_View->TopRow());
  PadState = PadStateRecord{};
  PadState.pressX = PadState.pressY = -1;
  if (g_Next < g_Pads.size()) PadState = g_Pads[g_Next];
  ++g_Next;
  return 0;
}

PadStateRecord Key(std::uint32_t repeat, std::uint32_t triggered = 0) {
  PadStateRecord p{};
  p.pressX = p.pressY = -1;
  p.repeat = repeat;
  p.triggered = triggered;
  return p;
}

class HistoryViewTest : public qdtest::NovelScreenTest {
 protected:
  void SetUp() override {
    OpenScreen("backlog");
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += Sjis("あ");
    scanner_.messages[1] = {1, "", Sjis("あいう")};
    scanner_.messages[2] = {2, "ANNA", Sjis("かき")};
    scanner_.messages[3] = {1, "", longText};
    scanner_.messages[4] = {1, "", Sjis("おわり")};
    scanner_.lines[10] = {1};
    scanner_.lines[20] = {2, 0, 0};
    scanner_.lines[30] = {3, 4};
    block_ = std::make_unique<NovelViewData>();
    ReadLineTable read{};
    std::uint8_t alreadyRead = 0;
    for (std::uint16_t line : {10, 20, 30}) MarkLineIn(*block_, read, 5, line, &alreadyRead);
    g_Pads.clear();
    g_Next = 0;
    g_Seen.clear();
  }
  void TearDown() override {
    g_View = nullptr;
    PadState = PadStateRecord{};
    NovelScreenTest::TearDown();
  }

  FakeScanner scanner_;
  std::unique_ptr<NovelViewData> block_;
};

TEST_F(HistoryViewTest, SectionsHoldTheEntriesOfTheirLinesRowAfterRow) {
  auto view = std::make_unique<CHistoryView>(scanner_, &PadFrame);
  view->SetBlock(block_.get());
  g_pHistoryView = view.get();
  view->FillFrom(0);
  g_pHistoryView = nullptr;
  EXPECT_EQ(scanner_.loads, (std::vector<GlobalStringId>{5}));  // one load for one script
  const HistorySection& first = view->Section(0);
  ASSERT_EQ(first.count, 1);
  EXPECT_EQ(first.entries[0].narration, 1);
  EXPECT_EQ(std::string(first.entries[0].text), "\x87\x53z128\x87\x53x128\x87\x53g" + Sjis("あいう") + "\x81\xA5");
  const HistorySection& talk = view->Section(1);
  ASSERT_EQ(talk.count, 2);  // two page breaks in a row make one break entry
  EXPECT_EQ(talk.entries[1].text[0], 0);
  EXPECT_EQ(talk.entries[1].rows, 1);
  const HistorySection& last = view->Section(2);
  ASSERT_EQ(last.count, 2);
  EXPECT_GE(last.entries[0].rows, 2);  // the long narration wraps
  EXPECT_EQ(last.entries[1].firstRow, last.entries[0].firstRow + last.entries[0].rows);
  EXPECT_EQ(last.Rows(), last.entries[1].firstRow + last.entries[1].rows);
  EXPECT_EQ(view->Section(3).ring, -1);  // past the ring
}

TEST_F(HistoryViewTest, DownIsInertUntilUpWasUsedAndBackClosesClearingThePressedBits) {
  auto view = std::make_unique<CHistoryView>(scanner_, &PadFrame);
  g_View = view.get();
  g_Pads = {Key(0x80), Key(0x40), Key(0x40), Key(0x80), Key(0x80), Key(0x80), Key(0, 0x2)};
  static_cast<CMeta*>(g_pMeta)->Data().run[kRunSkipLatch] = 1;
  view->Run(nullptr, block_.get());
  g_View = nullptr;
  ASSERT_GE(g_Seen.size(), 7u);
  // Opened on the newest line at the row of its last speech block.
  const auto opened = g_Seen[0];
  EXPECT_EQ(opened.first, 2);
  EXPECT_EQ(g_Seen[1], opened);  // down before any up: nothing
  const auto up1 = g_Seen[2];
  const auto up2 = g_Seen[3];
  EXPECT_TRUE(up1 != opened && up2 != up1);
  EXPECT_EQ(g_Seen[4], up1);  // down retraces the rows that up took
  EXPECT_EQ(g_Seen[5], opened);
  EXPECT_EQ(g_Seen[6], opened);  // and stops at the opening row
  EXPECT_EQ(scanner_.sounds, (std::vector<std::string>{"SE_SYS_CANCEL"}));
  EXPECT_EQ(PadState.triggered, 0u);
  EXPECT_EQ(static_cast<CMeta*>(g_pMeta)->Data().run[kRunSkipLatch], 0);
  EXPECT_EQ(scanner_.saves, 1);
  EXPECT_EQ(scanner_.restores, 1);
}

// A step scrolls the box's picture by one row and draws only the entry of
// the row it uncovered; the picture equals the whole box drawn again.
std::vector<unsigned char> BoxPixels(IText* box) {
  CCanvas* c = box ? static_cast<CText*>(box)->canvas() : nullptr;
  if (!c || !c->text.texture) return {};
  return qdtest::ReadTexture(c->text.texture->glName(), c->text.texture->allocatedWidth(),
                             c->text.texture->allocatedHeight());
}
struct StepPicture {
  std::int32_t drawn;
  bool same;
};
std::vector<StepPicture> g_Steps;
std::pair<std::int32_t, std::int32_t> g_Last{-1, -1};

std::int32_t ComparingFrame(std::int32_t n) {
  if (g_View && g_View->Box()) {
    const std::pair<std::int32_t, std::int32_t> now{g_View->CurrentIndex(), g_View->TopRow()};
    if (g_Last.first >= 0 && now != g_Last) {
      const std::int32_t drawn = g_View->DrawnEntries();
      const std::vector<unsigned char> stepped = BoxPixels(g_View->Box());
      g_View->Redraw();
      g_Steps.push_back({drawn, stepped == BoxPixels(g_View->Box())});
    }
    g_Last = now;
  }
  return PadFrame(n);
}

TEST_F(HistoryViewTest, AStepScrollsOneRowAndDrawsOnlyTheUncoveredRow) {
  // More lines than the box holds, so that rows come and go at both edges.
  for (std::uint16_t line = 40; line < 60; line += 2) {
    scanner_.lines[line] = {3};
    ReadLineTable read{};
    std::uint8_t alreadyRead = 0;
    MarkLineIn(*block_, read, 5, line, &alreadyRead);
  }
  auto view = std::make_unique<CHistoryView>(scanner_, &ComparingFrame);
  g_View = view.get();
  g_Steps.clear();
  g_Last = {-1, -1};
  // Up far enough that the rows below the box's last one are still the
  // ring's (the opening row shows the newest line at the top), then down.
  for (int i = 0; i < 16; ++i) g_Pads.push_back(Key(0x40));  // up
  for (int i = 0; i < 4; ++i) g_Pads.push_back(Key(0x80));  // down
  g_Pads.push_back(Key(0, 0x2));
  view->Run(nullptr, block_.get());
  g_View = nullptr;
  ASSERT_EQ(g_Steps.size(), 20u);
  for (std::size_t i = 0; i < g_Steps.size(); ++i) {
    EXPECT_EQ(g_Steps[i].drawn, 1) << "step " << i;
    EXPECT_TRUE(g_Steps[i].same) << "step " << i;
  }
}

TEST_F(HistoryViewTest, AnEmptyRingDoesNotOpen) {
  auto empty = std::make_unique<NovelViewData>();
  CHistoryView view(scanner_, &PadFrame);
  view.Run(nullptr, empty.get());
  EXPECT_EQ(g_Next, 0u);
  EXPECT_EQ(scanner_.saves, 0);
}

}  // namespace
