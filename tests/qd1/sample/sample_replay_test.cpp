// The sample game played as a player would, from pad scripts beside this
// file: from the logo through the title, the options, a new game, the
// opening scene and its choice, the escape room and the ending back to the
// title; a second run continues the saved game.  A run with the keyboard
// and the mouse only plays it too.  Another run quits to the
// title from a game and reads on by itself (auto, then skip).  The scripts'
// parser is checked first, so a broken script fails with its line; a
// stalled step and a key wait whose line a picture covers fail theirs.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "game/game/flag.h"
#include "game/game/item.h"
#include "game/novel/debug.h"
#include "game/novel/question.h"
#include "game/render/render.h"
#include "game/save/save_image.h"
#include "game/save/system_options.h"
#include "game/save/system_save.h"
#include "pad_script.h"
#include "replay_runner.h"
#include "support/qd1game/game_harness.h"
#include "support/qd1game/novel_reading.h"
#include "support/test_env.h"

namespace {

using qdtest::replay::Condition;
using qdtest::replay::PadScript;
using qdtest::replay::ParsePadScript;
using qdtest::replay::StepKind;

TEST(PadScriptTest, StepsAreReadWithTheirArguments) {
  PadScript script;
  std::string error;
  ASSERT_TRUE(ParsePadScript("# the run\n"
                             "limit 900\n"
                             "wait screen logo within 30   # the first picture\n"
                             "read flag $GAME_STARTED -2 row 1\n"
                             "wait place The Dark Shore within 5\n"
                             "press A+up\r\n"
                             "hold R 12\n"
                             "\n"
                             "click 959 543\n"
                             "marker 10 20 #FF8000 within 40\n"
                             "save ZAVE_SaveData01.dat\n"
                             "wait menu flow within 30\n",
                             &script, &error))
      << error;
  EXPECT_EQ(script.frameLimit, 900);
  ASSERT_EQ(script.steps.size(), 9u);
  EXPECT_EQ(script.steps[0].kind, StepKind::kWait);
  EXPECT_EQ(script.steps[0].condition, Condition::kScreen);
  EXPECT_EQ(script.steps[0].number, 1);
  EXPECT_EQ(script.steps[0].within, 30);
  EXPECT_EQ(script.steps[0].line, 3);
  EXPECT_EQ(script.steps[1].kind, StepKind::kRead);
  EXPECT_EQ(script.steps[1].name, "$GAME_STARTED");
  EXPECT_EQ(script.steps[1].number, -2);
  EXPECT_EQ(script.steps[1].row, 1);
  EXPECT_EQ(script.steps[1].within, 600);
  EXPECT_EQ(script.steps[2].name, "The Dark Shore");
  EXPECT_EQ(script.steps[2].within, 5);
  EXPECT_EQ(script.steps[3].buttons, static_cast<std::uint32_t>(kPadA | kPadUp));
  EXPECT_EQ(script.steps[3].text, "press A+up");
  EXPECT_EQ(script.steps[4].frames, 12);
  EXPECT_EQ(script.steps[5].x, 959);
  EXPECT_EQ(script.steps[5].y, 543);
  EXPECT_EQ(script.steps[6].rgb[0], 0xFF);
  EXPECT_EQ(script.steps[6].rgb[1], 0x80);
  EXPECT_EQ(script.steps[6].rgb[2], 0x00);
  EXPECT_EQ(script.steps[6].within, 40);
  EXPECT_EQ(script.steps[5].within, 1) << "a click waits for nothing";
  EXPECT_EQ(script.steps[7].name, "ZAVE_SaveData01.dat");
  EXPECT_EQ(script.steps[8].condition, Condition::kMenu);
  EXPECT_EQ(script.steps[8].number, 4) << "the flowchart's entry";
}

TEST(PadScriptTest, AKeysRunReadsKeysAndTheWheelAndRefusesThePad) {
  PadScript script;
  std::string error;
  ASSERT_TRUE(ParsePadScript("input keys\nlimit 90\nkey Return\nkey Q 3\nwheel -2\nclick 40 260\ntap Escape\n"
                             "chara &Rin\nchara &Sou within 30\n",
                             &script, &error))
      << error;
  EXPECT_TRUE(script.keysOnly);
  ASSERT_EQ(script.steps.size(), 7u);
  EXPECT_EQ(script.steps[5].kind, StepKind::kChara);
  EXPECT_EQ(script.steps[5].name, "&Rin");
  EXPECT_EQ(script.steps[5].within, 1);
  EXPECT_EQ(script.steps[6].name, "&Sou");
  EXPECT_EQ(script.steps[6].within, 30);
  EXPECT_EQ(script.steps[4].kind, StepKind::kTap);
  EXPECT_EQ(script.steps[4].key, SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(script.steps[0].kind, StepKind::kKey);
  EXPECT_EQ(script.steps[0].key, SDL_SCANCODE_RETURN);
  EXPECT_EQ(script.steps[0].frames, 1);
  EXPECT_EQ(script.steps[1].key, SDL_SCANCODE_Q);
  EXPECT_EQ(script.steps[1].frames, 3);
  EXPECT_EQ(script.steps[2].kind, StepKind::kWheel);
  EXPECT_EQ(script.steps[2].notches, -2);
  ASSERT_TRUE(ParsePadScript("limit 90\npress A\n", &script, &error)) << error;
  EXPECT_FALSE(script.keysOnly) << "a pad run by default";
}

TEST(PadScriptTest, FaultsNameTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"wait title\n", "no \"limit\""},
      {"limit 10\nlimit 20\n", "line 2: a second \"limit\""},
      {"limit 10\njump\n", "line 2: unknown step \"jump\""},
      {"limit 10\nwait\n", "line 2: \"wait\" needs a condition"},
      {"limit 10\nwait sunrise\n", "line 2: unknown condition \"sunrise\""},
      {"limit 10\nwait screen garden\n", "line 2: a screen must be"},
      {"limit 10\nwait title within\n", "line 2: \"within\" needs a number"},
      {"limit 10\nwait title within 0\n", "line 2: \"within\" must be a whole number from 1"},
      {"limit 10\nwait title row 2\n", "line 2: unexpected \"row\""},
      {"limit 10\nwait flag START 1\n", "line 2: a flag name begins with '$'"},
      {"limit 10\nwait flag $START\n", "line 2: the condition \"flag\" needs a value"},
      {"limit 10\nwait flag $START 99999999999\n", "line 2: a flag value must be"},
      {"limit 10\nwait view hall\n", "line 2: a view name begins with '@'"},
      {"limit 10\nwait place within 4\n", "line 2: the condition \"place\" needs the place's text"},
      {"limit 10\nwait menu\n", "line 2: the condition \"menu\" needs an entry"},
      {"limit 10\nwait menu quit\n", "line 2: a menu entry must be toggle, file"},
      {"limit 10\npress A+Z\n", "line 2: unknown button \"Z\""},
      {"limit 10\npress A B\n", "line 2: \"press\" takes 1 argument(s)"},
      {"limit 10\nhold A\n", "line 2: \"hold\" takes 2 argument(s)"},
      {"limit 10\nclick 960 0\n", "line 2: x must be a whole number from 0 to 959"},
      {"limit 10\nclick 10 12y\n", "line 2: y must be"},
      {"limit 10\nmarker 1 1 #12345\n", "line 2: a colour is written #rrggbb"},
      {"limit 10\nmarker 1 1 #12345g\n", "line 2: a colour is written #rrggbb"},
      {"limit 10\nmarker 1 1 #123456 within\n", "line 2: \"marker\" takes 3 argument(s)"},
      {"limit 10\nmarker 1 1 #123456 within x\n", "line 2: \"within\" must be"},
      {"limit 10\nsave ../ZAVE.dat\n", "line 2: a save file is named without a folder"},
      {"idle 3\nlimit 10\n", "line 2: \"limit\" comes before the first step"},
      {"input keys\nlimit 10\npress A\n", "line 3: \"press\" uses the pad"},
      {"input keys\nlimit 10\nhold B 4\n", "line 3: \"hold\" uses the pad"},
      {"limit 10\nidle 1\ninput keys\n", "line 3: \"input\" comes before the first step"},
      {"input pad\nlimit 10\n", "line 1: the input must be \"keys\""},
      {"limit 10\nkey Home\n", "line 2: unknown key \"Home\""},
      {"limit 10\nkey Q 0\n", "line 2: the frame count must be"},
      {"limit 10\nkey Q 2 3\n", "line 2: \"key\" takes 2 argument(s)"},
      {"limit 10\ntap Q 2\n", "line 2: \"tap\" takes 1 argument(s)"},
      {"limit 10\ntap Home\n", "line 2: unknown key \"Home\""},
      {"limit 10\nwait row",  "line 2: the condition \"row\" needs a row"},
      {"limit 10\nwait row quit\n", "line 2: a title row must be new, continue"},
      {"limit 10\nwheel 0\n", "line 2: the wheel turns by at least one notch"},
      {"limit 10\nwheel up\n", "line 2: the wheel's notches must be"},
      {"limit 10\nchara Rin\n", "line 2: a character's key begins with '&'"},
      {"limit 10\nchara\n", "line 2: \"chara\" takes 1 argument(s)"},
      {"limit 10\nchara &Rin within\n", "line 2: \"chara\" takes 1 argument(s)"},
  };
  for (const auto& c : cases) {
    PadScript script;
    std::string error;
    EXPECT_FALSE(ParsePadScript(c.text, &script, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
  }
}

class SampleReplayTest : public ::testing::Test {
 protected:
  // Plays `script` (a file beside this test) in a run over the sample
  // archive in `home`; the run is left open for checks.
  void Play(const std::string& script, const std::string& home) {
    PadScript pad;
    ASSERT_TRUE(qdtest::replay::LoadPadScript(std::string(QD1_PAD_SCRIPTS) + "/" + script, &pad));
    game_ = std::make_unique<qdtest::GameHarness>(qdtest::GameHarness::Options{QD1_SAMPLE_ARCHIVE, home});
    clock_ = std::make_unique<qdtest::FrameEndingClock>(*game_);
    ASSERT_TRUE(game_->Start());
    ASSERT_TRUE(qdtest::replay::PlayPadScript(*game_, pad, script, QD1_REPLAY_OUT));
  }
  void TearDown() override {
    clock_.reset();
    game_.reset();
  }
  // Plays `pad` on the run in `game_`, which must fail it exactly once; the
  // failure's message.
  std::string PlayToItsFailure(const PadScript& pad, const std::string& name, const std::string& folder) {
    ::testing::TestPartResultArray failures;
    bool played = true;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      played = qdtest::replay::PlayPadScript(*game_, pad, name, folder);
    }
    EXPECT_FALSE(played);
    EXPECT_EQ(failures.size(), 1);
    return failures.size() > 0 ? failures.GetTestPartResult(0).message() : std::string();
  }

  std::unique_ptr<qdtest::GameHarness> game_;
  std::unique_ptr<qdtest::FrameEndingClock> clock_;
};

// The save header of a slot file (an empty one when the file is missing).
SaveImageHeader SlotHeader(const std::string& path) {
  SaveImageHeader h{};
  const std::string bytes = qdtest::ReadFile(path);
  if (bytes.size() >= sizeof h) std::memcpy(&h, bytes.data(), sizeof h);
  return h;
}

int ProgressIndex(const char* flag) {
  for (int i = 0; i < static_cast<int>(kProgressFlags); ++i)
    if (std::strcmp(kProgressFlagNames[i], flag) == 0) return i;
  return -1;
}

TEST_F(SampleReplayTest, PlaysFromTheLogoToTheEndingThenContinues) {
  const std::string home = qdtest::MakeTempDir("sample_replay");
  ASSERT_NO_FATAL_FAILURE(Play("playthrough.pad", home));
  EXPECT_EQ(game_->RunToExit(600), 0) << "B and \"Yes\" on the title end the program";
  const std::string saves = game_->SaveFolder();

  // The slot saved from the in-game menu in the room shows the room's texts.
  const SaveImageHeader room = SlotHeader(saves + "ZAVE_SaveData02.dat");
  EXPECT_TRUE(qdtest::replay::WholeSaveFile(saves + "ZAVE_SaveData02.dat"));
  EXPECT_STREQ(room.text1, "The hall");
  EXPECT_STREQ(room.text2, "The locked room");
  const int ending = ProgressIndex("$NOVEL_ED_A1");
  ASSERT_GE(ending, 0);
  EXPECT_EQ(room.progress[ending], 0) << "saved before the ending";
  // The save after the ending holds the ending's progress flag and the
  // scene's title.
  const SaveImageHeader after = SlotHeader(saves + "ZAVE_SaveData03.dat");
  EXPECT_TRUE(qdtest::replay::WholeSaveFile(saves + "ZAVE_SaveData03.dat"));
  EXPECT_NE(after.progress[ending], 0);
  // Back from the room, the scene's title again.
  EXPECT_STREQ(after.text2, "Prologue");
  EXPECT_STREQ(after.text1, "NONE");
  // The options screen wrote the faster pointer into the system save.
  const std::string system = qdtest::ReadFile(saves + "ZAVE_SystemSaveData.dat");
  ASSERT_EQ(system.size(), sizeof(SystemOptions));
  SystemOptions stored;
  std::memcpy(&stored, system.data(), sizeof stored);
  EXPECT_EQ(stored.option3, 2) << "pointer speed fast";
  EXPECT_EQ(stored.option2, DefaultSystemOptions().option2);
  TearDown();

  // A second run continues slot 2: back at the desk with the key on its
  // ribbon in hand.
  ASSERT_NO_FATAL_FAILURE(Play("continue.pad", home));
  ASSERT_TRUE(g_pCarryItem && g_pTotalItem);
  EXPECT_EQ(g_pCarryItem->Count(), 1);
  EXPECT_EQ(g_pCarryItem->HeldItem(), g_pTotalItem->FindItem("^key_ring"));
  // The choice memory remembers the answer taken at the scene's choice
  // (line mark 13): its first row, "Look around", and not the second.
  EXPECT_EQ(GameChoiceWorld().TakenMask(13), 1u);
  EXPECT_EQ(game_->Finish(), 0);
}

// The same game with the keyboard and the mouse only (SDL key, wheel and
// mouse events, no pad button): the room is finished with the keys the
// README gives and the arrows beside the view, and the cleared room's
// replay is offered on the title.
TEST_F(SampleReplayTest, PlaysTheWholeGameWithKeysAndTheMouse) {
  const std::string home = qdtest::MakeTempDir("sample_keys");
  ASSERT_NO_FATAL_FAILURE(Play("keys_and_mouse.pad", home));
  EXPECT_EQ(game_->Finish(), 0);
}

// Quitting to the title from a game (the save, then "Yes") brings the title
// back and a new game starts; the read modes auto and skip read on without
// a key.
TEST_F(SampleReplayTest, QuitsToTheTitleThenReadsOnByItself) {
  const std::string home = qdtest::MakeTempDir("sample_quit");
  ASSERT_NO_FATAL_FAILURE(Play("quit_and_read.pad", home));
  EXPECT_EQ(g_ReadMode, 2) << "skip reached the staff roll, not auto";
  EXPECT_EQ(game_->Finish(), 0);
}

// A step that does not come true fails the test once, naming its line and
// what it waited for, and leaves the last frame as a PNG.
TEST_F(SampleReplayTest, AStalledStepNamesItsLineAndLeavesTheLastFrame) {
  PadScript pad;
  std::string error;
  ASSERT_TRUE(ParsePadScript("limit 600\nwait screen logo within 120\nwait screen flow within 40\nidle 5\n", &pad,
                             &error))
      << error;
  game_ = std::make_unique<qdtest::GameHarness>(qdtest::GameHarness::Options{QD1_SAMPLE_ARCHIVE, ""});
  ASSERT_TRUE(game_->Start());
  const std::string folder = qdtest::MakeTempDir("stall");
  EXPECT_THAT(PlayToItsFailure(pad, "stall.pad", folder),
              ::testing::HasSubstr("stall.pad line 3 \"wait screen flow within 40\": not within 40 frames"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/stall.pad-line3.png"));
  EXPECT_LT(game_->FrameCount(), 300) << "the later steps do not run";
  game_->Finish();
}

// A key wait whose line a picture covers fails its step, though the
// interpreter waits as it should: the runner reads the line's letters and
// the caret in the frame.  The same wait passes once the picture goes back
// under the text.
TEST_F(SampleReplayTest, AKeyWaitWhoseLineIsCoveredFailsItsStep) {
  PadScript pad;
  std::string error;
  ASSERT_TRUE(ParsePadScript("input keys\nlimit 3000\nwait title within 1500\nidle 30\nkey Return\n"
                             "wait message SAVE_SELECT_NODATA within 300\nidle 20\nkey Return\nidle 14\n"
                             "key Return\nidle 8\nkey Up\nidle 2\nkey Return\n"
                             "wait message START_CREATE within 300\nidle 20\nkey Return\n"
                             "wait keywait within 1500\n",
                             &pad, &error))
      << error;
  game_ = std::make_unique<qdtest::GameHarness>(qdtest::GameHarness::Options{QD1_SAMPLE_ARCHIVE, ""});
  ASSERT_TRUE(game_->Start());
  const std::string folder = qdtest::MakeTempDir("covered");
  ASSERT_TRUE(qdtest::replay::PlayPadScript(*game_, pad, "opening.pad", folder));

  // The scene's picture drawn above the novel text, as a picture call with
  // the top order puts it.
  CSprite1* picture = GetRenderNodes().currentPicture;
  ASSERT_NE(picture, nullptr);
  const std::int32_t order = picture->drawOrder;
  picture->drawOrder = 310;
  ASSERT_TRUE(ParsePadScript("input keys\nlimit 600\nwait keywait within 10\n", &pad, &error)) << error;
  const std::string failure = PlayToItsFailure(pad, "covered.pad", folder);
  EXPECT_THAT(failure,
              ::testing::HasSubstr("covered.pad line 3 \"wait keywait within 10\": the novel box waits for a key"));
  EXPECT_THAT(failure, ::testing::HasSubstr("the caret is drawn but does not show"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/covered.pad-line3.png"));

  picture->drawOrder = order;
  EXPECT_TRUE(qdtest::replay::PlayPadScript(*game_, pad, "uncovered.pad", folder));
  game_->Finish();
}

}  // namespace
