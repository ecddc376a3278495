// The in-game menu of the sample's novel scene, by pad and pointer on the
// headless harness: Back opens it with its entries named and the cursor on
// an available entry; the read-mode entry cycles and keeps the menu open;
// B and a click on empty space close it with the slide-out; the save entry
// opens the save screen and closes the menu without it; auto reading stops
// on any input; the debug auto-player saves and restarts by itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/meta.h"
#include "game/game/modules.h"
#include "game/guide/guide.h"
#include "game/novel/debug.h"
#include "game/save/save_image.h"
#include "game/save/save_slots.h"
#include "game/save/system_options.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"
#include "support/qd1game/title_steps.h"

namespace {

using qdtest::NovelKeyWait;
using qdtest::ScreenType;

CGuide* Guide() { return static_cast<CGuide*>(g_pGuide); }
bool MenuOpen() { return Guide() && Guide()->Data().menuOpen == 1; }
bool MenuShown() { return MenuOpen() && Guide()->Data().slide == 0; }
std::string EntryName(int i) { return Guide() ? Guide()->NovelPart(i).name : ""; }

class GuideMenuTest : public qdtest::SampleGameTest {
 protected:
  void ToFirstKeyWait() {
    ASSERT_NO_FATAL_FAILURE(StartAtTitle());
    ThroughSlotList();
    ASSERT_TRUE(game_->RunUntil(NovelKeyWait, 900, "the first key wait"));
    ASSERT_NE(Guide(), nullptr);
  }
  void OpenMenu() {
    game_->Tap(kPadSelect);
    ASSERT_TRUE(game_->RunUntil(MenuShown, 60, "the menu slid in"));
    game_->Idle(2);
    RunScript();
  }
  void Press(std::uint32_t button) {
    game_->Tap(button);
    game_->Idle(2);
    RunScript();
  }
  // Runs frames until the menu is closed, answering the slide positions seen.
  std::vector<std::int32_t> RunUntilClosed(int maxFrames) {
    std::vector<std::int32_t> slides;
    game_->RunUntil(
        [&] {
          slides.push_back(Guide()->Data().slide);
          return !MenuOpen();
        },
        maxFrames, "the menu closed");
    return slides;
  }
};

TEST_F(GuideMenuTest, BackOpensTheMenuAndTheReadModeEntryCyclesInIt) {
  ASSERT_NO_FATAL_FAILURE(ToFirstKeyWait());
  g_ReadMode = 0;
  const qdtest::FramePicture before = game_->CaptureFrame();
  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  // The entries are drawn at the bottom once slid in.
  const qdtest::FramePicture open = game_->CaptureFrame();
  ASSERT_EQ(open.width, qdtest::GameHarness::kWidth);
  ASSERT_EQ(before.width, qdtest::GameHarness::kWidth);
  for (int x : {100, 250, 850}) {
    const std::uint8_t* a = before.At(x, 490);
    const std::uint8_t* b = open.At(x, 490);
    EXPECT_TRUE(a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) << "entry at x " << x << " drawn";
  }
  EXPECT_EQ(EntryName(kEntryFile), "file");
  EXPECT_EQ(EntryName(kEntryCalc), "calc");
  EXPECT_EQ(EntryName(kEntryFlow), "flow");
  EXPECT_EQ(EntryName(kEntrySave), "save");
  EXPECT_EQ(EntryName(kEntryMap), "map");
  EXPECT_EQ(EntryName(kEntryReadMode), "stop");
  // The sample sets neither "$FILE_ENABLE" nor a map flag: documents,
  // calculator and map are disabled and the cursor left documents.
  EXPECT_EQ(Guide()->NovelPart(kEntryFile).disabled, 1);
  EXPECT_EQ(Guide()->NovelPart(kEntryMap).disabled, 1);
  EXPECT_EQ(Guide()->NovelPart(kEntrySave).disabled, 0);
  EXPECT_EQ(Guide()->Data().menuCursor, kEntryFlow);
  // Right: save, then past the map to read mode, then wrapping to the flowchart.
  const std::int32_t stops[] = {kEntrySave, kEntryReadMode, kEntryFlow, kEntrySave, kEntryReadMode};
  for (std::int32_t expected : stops) {
    game_->Tap(kPadRight);
    game_->Idle(2);
    RunScript();
    EXPECT_EQ(Guide()->Data().menuCursor, expected);
  }
  // A on read mode: auto, the entry renamed at once, the menu stays.  With
  // the skip option on, the first (unread) line refuses skip: back to normal.
  LiveOptions().option2 = 1;
  Press(kPadA);
  EXPECT_EQ(g_ReadMode, 1);
  EXPECT_EQ(EntryName(kEntryReadMode), "aout");
  EXPECT_TRUE(MenuOpen());
  Press(kPadA);
  EXPECT_EQ(g_ReadMode, 0) << "skip refused over an unread line";
  EXPECT_EQ(EntryName(kEntryReadMode), "stop");
  // With it off skip comes after auto.
  LiveOptions().option2 = 0;
  Press(kPadA);
  Press(kPadA);
  EXPECT_EQ(g_ReadMode, 2);
  EXPECT_EQ(EntryName(kEntryReadMode), "all_skip");
  Press(kPadA);
  EXPECT_EQ(g_ReadMode, 0);
  EXPECT_EQ(EntryName(kEntryReadMode), "stop");
  EXPECT_TRUE(MenuOpen());
  // B closes with the pause and the slide-out to 88.
  game_->Tap(kPadB);
  const std::vector<std::int32_t> slides = RunUntilClosed(60);
  ASSERT_FALSE(slides.empty());
  EXPECT_EQ(Guide()->Data().slide, 88);
  EXPECT_GE(slides.size(), 12u) << "4 frames of pause and 8 of slide";
  EXPECT_EQ(Guide()->Data().menuCursor, kEntryReadMode) << "the cursor is kept for the next opening";
}

TEST_F(GuideMenuTest, AClickOnEmptySpaceClosesAndTheSaveEntryOpensTheSaveScreen) {
  ASSERT_NO_FATAL_FAILURE(ToFirstKeyWait());
  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  // The sample's pictures: a click on the disabled documents entry refuses
  // and keeps the menu; a click on read mode cycles it.
  g_ReadMode = 0;
  LiveOptions().option2 = 0;
  game_->Click(100, 490);
  game_->Idle(2);
  RunScript();
  EXPECT_TRUE(MenuOpen()) << "a disabled entry keeps the menu open";
  game_->Click(850, 490);
  game_->Idle(2);
  RunScript();
  EXPECT_TRUE(MenuOpen());
  EXPECT_EQ(g_ReadMode, 1);
  EXPECT_EQ(Guide()->Data().menuCursor, kEntryReadMode) << "the clicked entry takes the cursor";
  g_ReadMode = 0;
  game_->Click(480, 300);
  const std::vector<std::int32_t> slides = RunUntilClosed(60);
  EXPECT_GE(slides.size(), 12u) << "closed with the slide-out";
  EXPECT_EQ(Guide()->Data().slide, 88);
  game_->Idle(10);
  RunScript();

  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  while (Guide()->Data().menuCursor != kEntrySave) {
    game_->Tap(kPadRight);
    game_->Idle(1);
    RunScript();
  }
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeSaveLoad; }, 60, "the save screen"));
  EXPECT_TRUE(MenuOpen()) << "the menu waits under the screen";
  ASSERT_TRUE(game_->RunUntil(
      [&] {
        if (game_->ScriptDone()) {
          game_->Idle(10);
          game_->Tap(kPadB);
        }
        return ScreenType() == kTypeNone;
      },
      900, "back from the save screen"));
  // The screen's closing redraws the scene's picture first.
  ASSERT_TRUE(game_->RunUntil([] { return !MenuOpen(); }, 60, "the menu closed"));
  EXPECT_EQ(Guide()->Data().slide, 88);
}

TEST_F(GuideMenuTest, UnderMemoryCallTheFifthEntryQuitsAndYesAbortsThePlace) {
  ASSERT_NO_FATAL_FAILURE(ToFirstKeyWait());
  g_pFlag->Set("$MEMORY_CALL", 1);
  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  EXPECT_EQ(EntryName(kEntrySave), "quit");
  while (Guide()->Data().menuCursor != kEntrySave) Press(kPadRight);
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeQuit; }, 60, "the quit question"));
  game_->Idle(20);
  game_->Tap(0);
  game_->Queue(qdtest::PadFrame{kPadUp});
  game_->Idle(4);
  game_->Tap(kPadA);
  auto* meta = static_cast<CMeta*>(g_pMeta);
  ASSERT_TRUE(game_->RunUntil([&] { return meta->run[kRunAbort] == 1; }, 300, "the abort byte after Yes"));
  EXPECT_FALSE(MenuOpen());
}

TEST_F(GuideMenuTest, AutoReadingStopsOnAnyInput) {
  ASSERT_NO_FATAL_FAILURE(ToFirstKeyWait());
  g_ReadMode = 1;
  game_->Idle(3);
  RunScript();
  EXPECT_EQ(g_ReadMode, 1) << "no input, auto goes on";
  game_->Tap(kPadY);
  RunScript();
  EXPECT_EQ(g_ReadMode, 0);
  // Skip over a line not read before stops by itself with the skip option
  // on, and runs on with it off.
  LiveOptions().option2 = 0;
  g_ReadMode = 2;
  game_->Idle(2);
  RunScript();
  EXPECT_EQ(g_ReadMode, 2);
  LiveOptions().option2 = 1;
  game_->Idle(2);
  RunScript();
  EXPECT_EQ(g_ReadMode, 0);
}

// The save counter of a slot file's image (-1 when the file is not whole).
std::int32_t SavedCounter(const std::string& bytes) {
  if (bytes.size() != kSaveImageBytes) return -1;
  SaveImageHeader h;
  std::memcpy(&h, bytes.data(), sizeof h);
  return h.crc == SaveImageCrc(reinterpret_cast<const std::uint8_t*>(bytes.data())) ? h.counter : -1;
}

// Now and then the debug auto-player saves and loads on its own (the
// seeded random source decides the frame): the guide's frame logs
// "save load 0", commits the current slot into the run's save folder and
// restarts from it, so the game goes on from what the slot holds.
TEST_F(GuideMenuTest, TheAutoPlayerCommitsTheSlotAndRestartsFromIt) {
  ASSERT_NO_FATAL_FAILURE(ToFirstKeyWait());
  const std::string slot = game_->SavePath("ZAVE_SaveData01.dat");
  ASSERT_EQ(slot.rfind(game_->Home(), 0), 0u) << "the run saves inside its own folder";
  const std::int32_t counter = SavedCounter(qdtest::ReadFile(slot));
  ASSERT_GE(counter, 1) << "the new game wrote slot 1";
  ASSERT_NE(g_pDebug, nullptr);
  g_pDebug->SetAutoPlay(1);
  const size_t from = game_->Printed().size(), logged = game_->LogText().size();
  ASSERT_TRUE(game_->RunUntil([&] { return game_->Printed().find("save load 0\n", from) != std::string::npos; },
                              6000, "the auto-player's save and load"));
  ASSERT_TRUE(game_->RunUntil(
      [&] { return game_->LogText().find("Start  CGame::Main() Phase 1", logged) != std::string::npos; }, 600,
      "the restart from the slot"));
  EXPECT_NE(game_->LogText().find("Start  ShutdownModules()", logged), std::string::npos) << "the modules were rebuilt";
  const std::string stored = qdtest::ReadFile(slot);
  EXPECT_EQ(SavedCounter(stored), counter + 1) << "slot 1 written once more, whole";
  ASSERT_EQ(stored.size(), kSaveImageBytes);
  for (int i : {kSavedFlags, kSavedPlace, kSavedScene}) {
    const SavedObject& o = SavedObjects()[i];
    EXPECT_EQ(std::memcmp(SaveImage() + o.offset, stored.data() + o.offset, o.size), 0) << o.label << " restored";
  }
  EXPECT_EQ(game_->Printed().find("save load 1\n", from), std::string::npos) << "one save and load so far";
}

}  // namespace
