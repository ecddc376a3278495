// Slot operations of the sample game through its title: a new game writes
// slot 1, continue restarts from it, deleting the last slot says so, and
// failed reads and writes show their messages.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dorvane/epu.h"
#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/room_set.h"
#include "game/game/modules.h"
#include "game/novel/novel_view.h"
#include "game/render/render.h"
#include "game/save/save_image.h"
#include "game/save/save_slots.h"
#include "game/save/system_save.h"
#include "game/screen/save_screen.h"
#include "game/window/text.h"
#include "support/qd1game/frame_colours.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"
#include "support/qd1game/title_steps.h"

namespace {

using qdtest::OnTitle;
using qdtest::ScreenType;

class SaveFlowTest : public qdtest::SampleGameTest {
 protected:
  // Runs the queued script through the save screen and back to the title.
  void ThroughSaveScreen(const char* what) {
    ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeSaveLoad; }, 300, what));
    RunScript();
    // A new game reads its opening scene first (waiting at its choice, so
    // that the scene goes on to its end without the escape room).
    ASSERT_TRUE(qdtest::ReadUntil(*game_, OnTitle, 6000, what, 1));
    game_->Idle(60);  // its fades
    RunScript();
  }
  // A system message shown since `from` (the log's length then).
  bool Shown(const std::string& key, size_t from = 0) const {
    return game_->LogText().find("\tSystem message " + key + "\n", from) != std::string::npos;
  }
  // Answers "Yes" to the question on show (its default is "No").
  void AnswerYes() {
    game_->Idle(8);
    game_->Tap(kPadUp);
    game_->Idle(2);
    game_->Tap(kPadA);
  }
  // From the title: the chosen row, the list's header wait, A on the shown
  // slot and "Yes".
  // `messagesFirst` messages to dismiss come before the list.
  void ChooseRowThenSlot(int downs, int rights = 0, int messagesFirst = 0) {
    for (int i = 0; i < downs; ++i) game_->Tap(kPadDown);
    game_->Tap(kPadA);
    for (int i = 0; i < messagesFirst; ++i) {
      game_->Idle(60);
      game_->Tap(kPadA);
    }
    game_->Idle(60);  // the fades, then the header message
    game_->Tap(kPadA);
    game_->Idle(10);
    for (int i = 0; i < rights; ++i) game_->Tap(kPadRight);
    game_->Idle(4);
    game_->Tap(kPadA);
    AnswerYes();
  }
  std::string SlotFile(int slotNumber) const {
    char name[32];
    std::snprintf(name, sizeof name, "ZAVE_SaveData%02d.dat", slotNumber);
    return game_->SavePath(name);
  }
  // The image in a slot file is whole and its CRC right.
  static ::testing::AssertionResult ValidSlotFile(const std::string& path) {
    const std::string bytes = qdtest::ReadFile(path);
    if (bytes.size() != kSaveImageBytes) return ::testing::AssertionFailure() << bytes.size() << " bytes";
    const auto* image = reinterpret_cast<const std::uint8_t*>(bytes.data());
    SaveImageHeader h;
    std::memcpy(&h, image, sizeof h);
    if (h.crc != SaveImageCrc(image)) return ::testing::AssertionFailure() << "CRC";
    return ::testing::AssertionSuccess();
  }

};

// The save screen's pictures hang under its group node on the drawn root;
// its eight progress pictures are loaded and never drawn, and its
// screen-sized picture waits hidden over everything.
TEST_F(SaveFlowTest, TheSaveScreensPicturesHangUnderItsGroupNode) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  game_->Tap(kPadA);  // new game
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeSaveLoad && CurrentScreen(); }, 300, "the save screen"));
  game_->RunFrames(40);
  const auto* screen = dynamic_cast<const CSaveScreen*>(CurrentScreen());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->GroupNode().parent(), GetRenderNodes().mainRoot);
  EXPECT_TRUE(screen->GroupNode().visible);
  EXPECT_EQ(screen->Background().sprite.parent(), &screen->GroupNode());
  EXPECT_TRUE(screen->Background().sprite.visible);
  for (int i = 0; i < CSaveScreen::kProgressPictures; ++i) {
    const SpritePart& p = screen->ProgressPicture(i);
    EXPECT_EQ(p.name, "save_move_0" + std::to_string(i));
    EXPECT_EQ(p.x, 232);
    EXPECT_EQ(p.y, 168);
    EXPECT_EQ(p.sprite.parent(), &screen->GroupNode());
    EXPECT_FALSE(p.sprite.visible) << p.name;
  }
  EXPECT_EQ(screen->ScreenPicture().parent(), GetRenderNodes().mainRoot);
  EXPECT_EQ(screen->ScreenPicture().drawOrder, 1300);
  EXPECT_FALSE(screen->ScreenPicture().visible);
}

TEST_F(SaveFlowTest, NewGameInSlotOneThenContinueRestartsFromIt) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  // No saves yet: the rows are "new game" and "options"; the list starts at slot 1.
  ChooseRowThenSlot(0);
  game_->Idle(40);
  game_->Tap(kPadA);  // past "START_CREATE"
  ASSERT_NO_FATAL_FAILURE(ThroughSaveScreen("the new game"));
  EXPECT_TRUE(Shown("SAVE_SELECT_NODATA"));
  EXPECT_TRUE(Shown("START_CREATE"));
  ASSERT_TRUE(ValidSlotFile(SlotFile(1)));
  const std::string stored = qdtest::ReadFile(SlotFile(1));

  // Continue is now the first row; the load list shows slot 1.
  game_->Idle(30);
  const size_t before = game_->LogText().size();
  ChooseRowThenSlot(0);
  game_->Idle(40);
  game_->Tap(kPadA);  // past "CONTINUE2"
  ASSERT_TRUE(game_->RunUntil(
      [&] { return game_->LogText().find("Start  CGame::Main() Phase 1", before) != std::string::npos; }, 1500,
      "the restart from slot 1"));
  EXPECT_TRUE(Shown("LOAD_SELECT", before));
  EXPECT_NE(game_->LogText().find("Start  ShutdownModules()", before), std::string::npos) << "restarted";
  // The blocks the restart restored are the ones the slot holds.
  const auto* file = reinterpret_cast<const std::uint8_t*>(stored.data());
  for (int i : {kSavedFlags, kSavedPlace, kSavedScene}) {
    const SavedObject& o = SavedObjects()[i];
    EXPECT_EQ(std::memcmp(SaveImage() + o.offset, file + o.offset, o.size), 0) << o.label;
  }
  ASSERT_TRUE(qdtest::ReadUntil(*game_, OnTitle, 6000, "the title after the restart (and the scene)", 1));
  EXPECT_EQ(game_->Finish(), 0);
}

// The opening scene's line waiting for its key (novel mode).
bool InTextKeyWait() {
  if (!g_pNovelView) return false;
  const auto* box = static_cast<const CText*>(g_pNovelView->GetTextBox());
  return box && box->state().inKeyWait == 1;
}

// A new game in slot 1 whose opening scene plays in novel mode; at its
// first key wait the menu key opens the save screen, which writes slot 2;
// the scene goes on to the title, and continuing slot 2 restarts from it
// with the blocks it stored.
TEST_F(SaveFlowTest, SavedToSlotTwoAtAKeyWaitThenContinuedFromTheTitle) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle("", QD1_NOVEL_START_ARCHIVE));
  ChooseRowThenSlot(0);
  game_->Idle(40);
  game_->Tap(kPadA);  // past "START_CREATE"
  RunScript();
  ASSERT_TRUE(game_->RunUntil(InTextKeyWait, 1500, "the opening scene's key wait"));
  ASSERT_TRUE(ValidSlotFile(SlotFile(1)));
  EXPECT_EQ(g_pRuredGame->GetPlayMode(), 1);

  const size_t beforeSave = game_->LogText().size();
  game_->Tap(kPadStart);
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeSaveLoad; }, 60, "the save screen from the menu key"));
  game_->Idle(60);
  game_->Tap(kPadA);  // past "SAVE_SELECT"
  game_->Idle(10);
  game_->Tap(kPadRight);  // slot 1 to slot 2
  game_->Idle(4);
  game_->Tap(kPadA);
  AnswerYes();
  game_->Idle(40);
  game_->Tap(kPadA);  // past "SAVE_COMPLETE"
  game_->Idle(30);
  game_->Tap(kPadB);  // "No" to the end-game question
  RunScript();
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() != kTypeSaveLoad && InTextKeyWait(); }, 600,
                              "the key wait again after the save screen"));
  EXPECT_TRUE(Shown("SAVE_COMPLETE", beforeSave));
  ASSERT_TRUE(ValidSlotFile(SlotFile(2)));
  EXPECT_EQ(GetCurrentSlot(), 1) << "slot 2 is the current slot";
  const std::string stored = qdtest::ReadFile(SlotFile(2));

  // A now and then reads the scene on to its end and the title.
  for (int i = 0; i < 1500 && !OnTitle(); ++i) {
    game_->Queue(qdtest::PadFrame{i % 20 == 19 ? kPadA : 0u});
    ASSERT_TRUE(game_->Frame());
  }
  ASSERT_TRUE(OnTitle());
  game_->Idle(60);
  RunScript();
  const size_t before = game_->LogText().size();
  ChooseRowThenSlot(0);  // continue: the list shows the current slot
  game_->Idle(40);
  game_->Tap(kPadA);  // past "CONTINUE2"
  ASSERT_TRUE(game_->RunUntil(
      [&] { return game_->LogText().find("Start  CGame::Main() Phase 1", before) != std::string::npos; }, 1500,
      "the restart from slot 2"));
  EXPECT_NE(game_->LogText().find("Start  ShutdownModules()", before), std::string::npos) << "restarted";
  const auto* file = reinterpret_cast<const std::uint8_t*>(stored.data());
  for (int i : {kSavedFlags, kSavedDirector, kSavedPlace, kSavedInterpreter, kSavedNovelView, kSavedScene}) {
    const SavedObject& o = SavedObjects()[i];
    EXPECT_EQ(std::memcmp(SaveImage() + o.offset, file + o.offset, o.size), 0) << o.label;
  }
  // Slot 1 (written before the scene, in adventure mode) differs there.
  const std::string first = qdtest::ReadFile(SlotFile(1));
  const SavedObject& director = SavedObjects()[kSavedDirector];
  EXPECT_NE(std::memcmp(first.data() + director.offset, file + director.offset, director.size), 0);
  // The game goes on where it was saved: the scene's line waits again, in novel mode.
  ASSERT_TRUE(game_->RunUntil(InTextKeyWait, 600, "the saved key wait after the restart"));
  EXPECT_EQ(g_pRuredGame->GetPlayMode(), 1) << "novel mode comes back with the slot";
  EXPECT_EQ(game_->Finish(), 0);
}

// Reading marks of the flag store: line 3999 read (a line the sample never
// reaches) and one choice taken there.
void MarkReadingRecords() {
  FlagData& f = static_cast<CFlag*>(g_pFlag)->Data();
  f.pages[998] = 0x80;
  const std::uint16_t pair[2] = {3999, 1};
  std::memcpy(f.choices, pair, sizeof pair);
  const std::int32_t count = 1;
  std::memcpy(f.choices + 512, &count, sizeof count);
}
bool ReadingRecordsClear() {
  const FlagData& f = static_cast<CFlag*>(g_pFlag)->Data();
  std::int32_t count = -1;
  std::memcpy(&count, f.choices + 512, sizeof count);
  return f.pages[998] == 0 && count == 0;
}

// A new game starts clean: no text read and no choice taken, both room
// sets reset (the second no longer follows the room-view byte), and the
// slot written inside the title's call carries the interpreter's saving
// flag, so that continuing it skips that call; the running interpreter's
// flag is clear again.
TEST_F(SaveFlowTest, ANewGameStartsWithCleanReadingRecordsAndRoomSets) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  MarkReadingRecords();
  g_pRoomSet2->SetKind(1);
  ChooseRowThenSlot(0);
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeSaveLoad; }, 300, "the new game's list"));
  RunScript();
  ASSERT_TRUE(game_->RunUntil([] { return ScreenType() != kTypeSaveLoad; }, 600, "the new game"));
  EXPECT_TRUE(ReadingRecordsClear());
  EXPECT_EQ(g_pRoomSet2->GetKind(), 0);
  ASSERT_TRUE(ValidSlotFile(SlotFile(1)));
  const std::string bytes = qdtest::ReadFile(SlotFile(1));
  const std::size_t skip = SavedObjects()[kSavedInterpreter].offset + offsetof(EPU_DATA, skipNextCall);
  EXPECT_EQ(bytes[skip], 1) << "the saving flag in the slot";
  EXPECT_EQ(static_cast<EPU*>(g_pEPU)->Data().skipNextCall, 0) << "and clear in the running game";
}

// The slot a new game writes ("Prologue") is never saved in play: the
// player leaves the opening scene at its first line, either by ending the
// program or by quitting to the title from the menu (the save list
// cancelled, "Yes" to ending the game).  Continuing that slot starts the
// new game it stands for: its opening scene (line mark 3, after the title's
// call) in novel mode over its picture, not the title again.
TEST_F(SaveFlowTest, ContinuingTheNewGamesSlotStartsItsOpeningScene) {
  for (const bool newRun : {true, false}) {
    SCOPED_TRACE(newRun ? "continued in a new run" : "continued after quitting to the title");
    ASSERT_NO_FATAL_FAILURE(StartAtTitle());
    ThroughSlotList();
    ASSERT_TRUE(game_->RunUntil(qdtest::NovelKeyWait, 900, "the opening scene's first line"));
    ASSERT_EQ(qdtest::NovelLastLine(), 3);
    ASSERT_TRUE(ValidSlotFile(SlotFile(1)));
    if (newRun) {
      const std::string home = game_->Home();
      game_->Finish();
      game_.reset();
      ASSERT_NO_FATAL_FAILURE(StartAtTitle(home));
    } else {
      game_->Tap(kPadStart);
      ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeSaveLoad; }, 60, "the save list from the menu"));
      game_->Idle(60);
      game_->Tap(kPadA);  // past "SAVE_SELECT"
      game_->Idle(10);
      game_->Tap(kPadB);  // no save
      game_->Idle(30);
      AnswerYes();  // end the game
      ASSERT_TRUE(game_->RunUntil(OnTitle, 900, "the title after quitting"));
      game_->Idle(60);
      RunScript();
    }
    const size_t before = game_->LogText().size();
    ThroughSlotList();  // continue is the first row; slot 1 is shown
    EXPECT_TRUE(Shown("CONTINUE2", before));
    bool titleAgain = false;
    ASSERT_TRUE(game_->RunUntil(
        [&] {
          const bool restarted = game_->LogText().find("Start  CGame::Main() Phase 1", before) != std::string::npos;
          titleAgain = titleAgain || (OnTitle() && restarted);
          return titleAgain || (restarted && ScreenType() == kTypeNone && qdtest::NovelKeyWait());
        },
        1500, "a key wait or the title after the continue"));
    ASSERT_FALSE(titleAgain) << "the continue came back to the title";
    EXPECT_EQ(qdtest::NovelLastLine(), 3) << "the opening scene's first line";
    EXPECT_EQ(g_pRuredGame->GetPlayMode(), 1) << "novel mode";
    EXPECT_EQ(ScreenType(), kTypeNone);
    game_->Idle(40);
    RunScript();
    const qdtest::Rgb sky = qdtest::At(game_->CaptureFrame(), 36, 36);
    EXPECT_TRUE(qdtest::Near(sky, qdtest::Rgb{240, 120, 20})) << "the scene's picture " << sky;
    EXPECT_EQ(game_->Finish(), 0);
    game_.reset();
  }
}

const CSaveScreen* SaveScreenOnShow() {
  return ScreenType() == kTypeSaveLoad ? dynamic_cast<const CSaveScreen*>(CurrentScreen()) : nullptr;
}

// Damaged slot files beside a new game's slot 1: slot 2 with a wrong CRC
// (one byte of its blocks changed), slot 3 cut short; in the first case slot
// 4 is a whole copy of slot 1.  The next run reports the damage with
// DATA_CORRUPT as soon as a slot list opens (Continue when a good slot is
// left, else the new game's list), before the list's own message; the load
// list skips the damaged slots (it starts at the newest good one and Left
// goes straight to slot 1), the new game's list shows them as "No Data".
// Leaving the list without a choice keeps every file as it was.
TEST_F(SaveFlowTest, DamagedSlotsAreReportedAndKeptUntilThePlayerChoosesThem) {
  for (const bool goodSlotLeft : {true, false}) {
    SCOPED_TRACE(goodSlotLeft ? "a good slot is left" : "only damaged slots");
    ASSERT_NO_FATAL_FAILURE(StartAtTitle());
    ThroughSlotList();
    ASSERT_TRUE(game_->RunUntil(qdtest::NovelKeyWait, 900, "the new game's first line"));
    const std::string home = game_->Home();
    std::vector<std::string> path{""};  // by slot number
    for (int n = 1; n <= 4; ++n) path.push_back(SlotFile(n));
    game_->Finish();
    game_.reset();

    const std::string good = qdtest::ReadFile(path[1]);
    ASSERT_TRUE(ValidSlotFile(path[1]));
    std::string wrongCrc = good;
    wrongCrc[SavedObjects()[kSavedPlace].offset + 40] ^= 0x21;
    qdtest::WriteFile(path[2], wrongCrc);
    qdtest::WriteFile(path[3], good.substr(0, 5000));
    if (goodSlotLeft) qdtest::WriteFile(path[4], good);
    else std::filesystem::remove(path[1]);
    // The slot files there ("" for none).
    const auto slotFiles = [&path] {
      std::vector<std::string> files;
      for (int n = 1; n <= 4; ++n)
        files.push_back(std::filesystem::exists(path[n]) ? qdtest::ReadFile(path[n]) : "");
      return files;
    };
    const std::vector<std::string> files = slotFiles();

    ASSERT_NO_FATAL_FAILURE(StartAtTitle(home));
    EXPECT_EQ(g_ValidSave != 0, goodSlotLeft) << "continue is offered only for a good slot";
    const size_t before = game_->LogText().size();
    game_->Tap(kPadA);  // continue, or the new game without good slots
    ASSERT_TRUE(game_->RunUntil([&] { return Shown("DATA_CORRUPT", before); }, 300, "the damaged-save message"));
    game_->RunFrames(20);
    // No slot is shown yet, so none of its ending medals (64 x 64 at (163, 36), gold within).
    const qdtest::Rgb medal = qdtest::At(game_->CaptureFrame(), 163 + 15, 36 + 15);
    EXPECT_FALSE(qdtest::Near(medal, qdtest::Rgb{230, 190, 60})) << medal;
    game_->Tap(kPadA);
    const char* header = goodSlotLeft ? "LOAD_SELECT" : "SAVE_SELECT_NODATA";
    ASSERT_TRUE(game_->RunUntil([&] { return Shown(header, before); }, 120, header));
    EXPECT_LT(game_->LogText().find("DATA_CORRUPT", before), game_->LogText().find(header, before));
    game_->Idle(10);
    game_->Tap(kPadA);
    game_->Idle(14);
    RunScript();
    ASSERT_NE(SaveScreenOnShow(), nullptr);
    if (goodSlotLeft) {
      EXPECT_EQ(SaveScreenOnShow()->ShownSlot(), 3) << "the newest good slot";
      game_->Tap(kPadLeft);
      game_->Idle(4);
      RunScript();
      EXPECT_EQ(SaveScreenOnShow()->ShownSlot(), 0) << "past both damaged slots";
    } else {
      EXPECT_EQ(SaveScreenOnShow()->ShownSlot(), 0);
      for (int i = 0; i < 2; ++i) {
        game_->Tap(kPadRight);
        game_->Idle(4);
      }
      RunScript();
      EXPECT_EQ(SaveScreenOnShow()->ShownSlot(), 2) << "a save list steps onto a damaged slot";
      EXPECT_FALSE(IsSlotUsed(1));
      EXPECT_FALSE(IsSlotUsed(2)) << "shown as \"No Data\"";
    }
    game_->Tap(kPadB);
    ASSERT_TRUE(game_->RunUntil(OnTitle, 300, "the title after leaving the list"));
    EXPECT_EQ(game_->LogText().find("Start  CGame::Main() Phase 1", before), std::string::npos);
    EXPECT_TRUE(slotFiles() == files) << "every slot file is as it was";
    EXPECT_EQ(game_->Finish(), 0);
    game_.reset();
  }
}

// A player's folder: a good save as slot 4, a copy of it with its middle
// byte changed as slot 5 and one cut to 1000 bytes as slot 6 (damaged slots
// after the good one, none before it).  The start-up finds both damaged;
// Continue opens with the damaged-save message on screen before the list's
// own, the list holds slot 4 alone, and every file stays as it was.
TEST_F(SaveFlowTest, DamagedSlotsAfterTheGoodOneAreReportedOnContinue) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ThroughSlotList();
  ASSERT_TRUE(game_->RunUntil(qdtest::NovelKeyWait, 900, "the new game's first line"));
  const std::string home = game_->Home();
  const std::string first = SlotFile(1), good = SlotFile(4), flipped = SlotFile(5), cut = SlotFile(6);
  game_->Finish();
  game_.reset();

  std::string bytes = qdtest::ReadFile(first);
  ASSERT_TRUE(ValidSlotFile(first));
  std::filesystem::remove(first);
  qdtest::WriteFile(good, bytes);
  std::string changed = bytes;
  changed[11008] = static_cast<char>(~changed[11008]);
  qdtest::WriteFile(flipped, changed);
  qdtest::WriteFile(cut, bytes.substr(0, 1000));

  ASSERT_NO_FATAL_FAILURE(StartAtTitle(home));
  for (int slot : {4, 5}) EXPECT_EQ(SaveSlots().records[slot].corrupt, 1) << "found damaged: " << slot + 1;
  ASSERT_TRUE(g_ValidSave) << "continue is offered for slot 4";
  const size_t before = game_->LogText().size();
  game_->Tap(kPadA);  // continue
  ASSERT_TRUE(game_->RunUntil([&] { return Shown("DATA_CORRUPT", before); }, 300, "the damaged-save message"));
  game_->RunFrames(20);
  ASSERT_NE(SaveScreenOnShow(), nullptr);
  EXPECT_TRUE(SaveScreenOnShow()->Message().IsOpen()) << "the message stays until a key";
  game_->Tap(kPadA);
  ASSERT_TRUE(game_->RunUntil([&] { return Shown("LOAD_SELECT", before); }, 120, "the list's message"));
  EXPECT_LT(game_->LogText().find("DATA_CORRUPT", before), game_->LogText().find("LOAD_SELECT", before));
  game_->Idle(10);
  game_->Tap(kPadA);
  game_->Idle(14);
  RunScript();
  ASSERT_NE(SaveScreenOnShow(), nullptr);
  EXPECT_EQ(SaveScreenOnShow()->ShownSlot(), 3) << "slot 4";
  for (const std::uint32_t key : {kPadRight, kPadLeft}) {
    game_->Tap(key);
    game_->Idle(4);
    RunScript();
    EXPECT_EQ(SaveScreenOnShow()->ShownSlot(), 3) << "no other slot holds a game";
  }
  for (int slot : {4, 5}) EXPECT_FALSE(IsSlotUsed(slot)) << slot + 1;
  game_->Tap(kPadB);
  ASSERT_TRUE(game_->RunUntil(OnTitle, 300, "the title after leaving the list"));
  EXPECT_EQ(qdtest::ReadFile(flipped), changed);
  EXPECT_EQ(qdtest::ReadFile(cut), bytes.substr(0, 1000));
  EXPECT_EQ(game_->Finish(), 0);
}

TEST_F(SaveFlowTest, DeletingTheLastSlotSaysSoAndAFailedReadCancelsTheContinue) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  ChooseRowThenSlot(0);
  game_->Idle(40);
  game_->Tap(kPadA);
  ASSERT_NO_FATAL_FAILURE(ThroughSaveScreen("the new game"));
  ASSERT_TRUE(ValidSlotFile(SlotFile(1)));

  // The slot file is damaged behind the game's back: continue cannot read it.
  std::string bytes = qdtest::ReadFile(SlotFile(1));
  bytes[400] ^= 0x5A;
  qdtest::WriteFile(SlotFile(1), bytes);
  game_->Idle(30);
  size_t before = game_->LogText().size();
  ChooseRowThenSlot(0);
  ASSERT_NO_FATAL_FAILURE(ThroughSaveScreen("the failed continue"));
  EXPECT_TRUE(Shown("CONTINUE_CANCEL", before));
  EXPECT_EQ(game_->LogText().find("Start  CGame::Main() Phase 1", before), std::string::npos);

  // A good file again; delete is the third row (continue, new game,
  // delete, options).  The failed read left the slot marked damaged, which
  // the save screen reports first.
  bytes[400] ^= 0x5A;
  qdtest::WriteFile(SlotFile(1), bytes);
  game_->Idle(30);
  before = game_->LogText().size();
  MarkReadingRecords();
  ChooseRowThenSlot(2, 0, 1);
  game_->Idle(40);
  game_->Tap(kPadA);  // past "DELETE_ALL_DONE"
  ASSERT_NO_FATAL_FAILURE(ThroughSaveScreen("the delete"));
  EXPECT_TRUE(Shown("DATA_CORRUPT", before));
  EXPECT_TRUE(Shown("DELETE_ALL_DONE", before));
  struct stat gone {};
  EXPECT_NE(stat(SlotFile(1).c_str(), &gone), 0) << "the file is deleted";
  EXPECT_TRUE(ReadingRecordsClear()) << "the erase forgets the text read";
  EXPECT_EQ(game_->Finish(), 0);
}

// A save folder the game cannot write: the new game shows SAVE_FAIL_CREATE
// and the slot table is as it was; the options show SAVE_FAIL once a run.
TEST_F(SaveFlowTest, UnwritableFilesShowTheFailureMessages) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  // A folder where a file should be makes every write of it fail (also for root).
  std::filesystem::create_directories(SlotFile(1));
  std::filesystem::create_directories(game_->SavePath(kSystemSaveName));
  ChooseRowThenSlot(0);
  game_->Idle(40);
  game_->Tap(kPadA);  // past "SAVE_FAIL_CREATE"
  ASSERT_NO_FATAL_FAILURE(ThroughSaveScreen("the failed new game"));
  EXPECT_TRUE(Shown("SAVE_FAIL_CREATE"));
  EXPECT_FALSE(IsSlotUsed(0)) << "the table is restored";

  for (int visit = 0; visit < 2; ++visit) {
    // Options: the last row (Up wraps there the first time; the title then
    // remembers it).  Left on the first row switches to Japanese voices the
    // first time (a second Left would switch back); the live options then
    // differ from the stored ones at both visits and each leave tries to
    // write.
    const size_t before = game_->LogText().size();
    if (visit == 0) game_->Tap(kPadUp);
    game_->Tap(kPadA);
    ASSERT_TRUE(game_->RunUntil([] { return ScreenType() == kTypeOption; }, 600, "the options"));
    game_->Idle(80);
    if (visit == 0) game_->Tap(kPadLeft);
    game_->Idle(4);
    game_->Tap(kPadB);
    game_->Idle(60);
    game_->Tap(kPadA);
    ASSERT_TRUE(game_->RunUntil([] { return OnTitle(); }, 1500, "the title after the options"));
    game_->Idle(60);
    RunScript();
    EXPECT_EQ(Shown("SAVE_FAIL", before), visit == 0) << "visit " << visit;
    EXPECT_EQ(LiveOptions().voiceLanguage, 0);
    EXPECT_EQ(StoredOptions().voiceLanguage, 1) << "the stored options stay";
  }
  EXPECT_EQ(game_->Finish(), 0);
}

// The save screen of one kind standing in for the logo screen, so that a
// run can reach a flow the sample's script does not open.
template <int Kind>
class SaveScreenOfKind final : public IGameScreen {
 public:
  SaveScreenOfKind() : inner_(CSaveScreen::Create()) {}
  ~SaveScreenOfKind() override { CSaveScreen::Destroy(inner_); }
  std::int32_t Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) override {
    return inner_->Main(hook, Kind, 0, 0);
  }
  void Draw() override { inner_->Draw(); }

 private:
  IGameScreen* inner_;
};
// Call after Start and before the first frame (the game fiber has not run).
template <int Kind>
void SaveScreenInPlaceOfTheLogo() {
  ScreenFactoryFor(kTypeLogo) = ScreenFactory{"SaveScreenOfKind",
                                              [] { return static_cast<IGameScreen*>(new SaveScreenOfKind<Kind>); },
                                              [](IGameScreen* s) { delete s; }};
}

// Kind 6 (a damaged card) shows its message and waits for the rest of the
// run; closing the window still ends the program, and the teardown destroys
// the screen.
TEST(DamagedCardTest, WaitsUntilTheWindowCloses) {
  qdtest::GameHarness game({QD1_SAMPLE_ARCHIVE});
  ASSERT_TRUE(game.Start());
  SaveScreenInPlaceOfTheLogo<6>();
  game.RunFrames(600);
  game.Tap(kPadA);
  game.Tap(kPadB);
  game.RunFrames(100);
  EXPECT_EQ(ScreenType(), kTypeLogo) << "still waiting";
  EXPECT_NE(game.LogText().find("\tSystem message CARD_CORRUPT\n"), std::string::npos);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(game.RunToExit(5), 0);
  EXPECT_TRUE(game.ShutdownRanOnMainFiber());
  EXPECT_EQ(qdtest::GameHarness::PoolBlocksInUse(), 0u) << "the screen went with the teardown";
}

// Saving from the game (kind 0): Right moves the list to slot 2, "Yes"
// writes it; the end-game question is answered "No".  With slot 2's file
// blocked the write fails: SAVE_FAIL, and the table is as before.
TEST(SaveFromGameTest, WritesSlotTwoOrReportsTheFailure) {
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "blocked" : "writable");
    qdtest::GameHarness game({QD1_SAMPLE_ARCHIVE});
    ASSERT_TRUE(game.Start());
    SaveScreenInPlaceOfTheLogo<0>();
    const std::string slot2 = game.SavePath("ZAVE_SaveData02.dat");
    if (blocked) std::filesystem::create_directories(slot2);
    game.Idle(60);
    game.Tap(kPadA);  // past "SAVE_SELECT"
    game.Idle(10);
    game.Tap(kPadRight);
    game.Idle(4);
    game.Tap(kPadA);
    game.Idle(8);
    game.Tap(kPadUp);  // "Yes"
    game.Tap(kPadA);
    game.Idle(40);
    game.Tap(kPadA);  // past the result
    game.Idle(30);
    game.Tap(kPadB);  // "No" to the end-game question
    ASSERT_TRUE(game.RunUntil([] { return ScreenType() == kTypeStartMenu; }, 1500, "the title after the save"));
    const std::string log = game.LogText();
    EXPECT_EQ(log.find("\tSystem message SAVE_COMPLETE\n") != std::string::npos, !blocked);
    EXPECT_EQ(log.find("\tSystem message SAVE_FAIL\n") != std::string::npos, blocked);
    EXPECT_NE(log.find(blocked ? "\tSystem message END_GAME2\n" : "\tSystem message END_GAME1\n"), std::string::npos);
    EXPECT_EQ(IsSlotUsed(1), !blocked);
    EXPECT_EQ(GetCurrentSlot(), blocked ? 0 : 1);
    if (!blocked) {
      const std::string bytes = qdtest::ReadFile(slot2);
      ASSERT_EQ(bytes.size(), kSaveImageBytes);
      SaveImageHeader h;
      std::memcpy(&h, bytes.data(), sizeof h);
      EXPECT_EQ(h.crc, SaveImageCrc(reinterpret_cast<const std::uint8_t*>(bytes.data())));
    }
    EXPECT_EQ(game.Finish(), 0);
  }
}

}  // namespace
