// The option screen under a pad script: the music level lowered to 0 is
// muted, Right unmutes it to 1, leaving writes the system save with the new
// values; leaving without a change writes nothing; the skip row switches
// with Left, Right and Enter.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/system/save_folder.h"
#include "game/game/room_set.h"
#include "game/render/palette.h"
#include "game/screen/option_screen.h"
#include "pad_script.h"
#include "ruz/tagged_heap.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"

namespace {

qdtest::PadScript g_pad;
std::vector<SystemOptions> g_seen;

std::int32_t Hook(std::int32_t) {
  g_pad.Step();
  g_seen.push_back(LiveOptions());
  return 0;
}

using qdtest::ScriptPad;

class OptionScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TaggedHeapStartUp();
    g_pPalette = IPalette::Create();
    docs_ = qdtest::MakeTempDir("option_screen");
    env_.Set("XDG_DOCUMENTS_DIR", docs_);
    env_.Set("HOME", docs_);
    ASSERT_TRUE(SaveFolderInit());
    LiveOptions() = StoredOptions() = DefaultSystemOptions();
    ResetOptionFailureForTest();
    g_seen.clear();
  }
  void TearDown() override {
    LiveOptions() = StoredOptions() = DefaultSystemOptions();
    PadState = PadStateRecord{};
    SaveFolderClear();
    IPalette::Destroy(g_pPalette);
  }
  int Run(std::vector<PadStateRecord> script) {
    // The fades and the first frame before the loop: 30 + 1 + 15 frames at most.
    std::vector<PadStateRecord> frames(46, ScriptPad(0));
    frames.insert(frames.end(), script.begin(), script.end());
    frames.push_back(ScriptPad(kPadB));
    g_pad.frames = frames;
    g_pad.frame = 0;
    g_pad.cap = 2000;
    IGameScreen* screen = COptionScreen::Create();
    EXPECT_NE(screen, nullptr);
    const int r = screen->Main(&Hook, 0, 0, 0);
    COptionScreen::Destroy(screen);
    return r;
  }
  static std::string FileBytes() {
    std::ifstream in(SaveFilePath(kSystemSaveName), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  qdtest::ScopedEnv env_;
  std::string docs_;
};

TEST_F(OptionScreenTest, MuteByLoweringThenRightAndTheWriteOnLeaving) {
  std::vector<PadStateRecord> s;
  for (int i = 0; i < 3; ++i) s.push_back(ScriptPad(0, kPadDown));  // to the music row
  for (int i = 0; i < 8; ++i) s.push_back(ScriptPad(0, kPadLeft));  // 8 -> 0
  s.push_back(ScriptPad(0));
  EXPECT_EQ(Run(s), 0);
  EXPECT_EQ(LiveOptions().levels[0], 0);
  EXPECT_EQ(LiveOptions().switches[0], 1) << "a level at 0 is muted";
  std::string bytes = FileBytes();
  ASSERT_EQ(bytes.size(), sizeof(SystemOptions)) << "leaving with a change writes";

  s = {ScriptPad(0, kPadDown), ScriptPad(0, kPadDown), ScriptPad(0, kPadDown), ScriptPad(0, kPadRight)};
  EXPECT_EQ(Run(s), 0);
  EXPECT_EQ(LiveOptions().levels[0], 1);
  EXPECT_EQ(LiveOptions().switches[0], 0) << "Right unmutes to 1";
  bytes = FileBytes();
  LiveOptions() = StoredOptions() = DefaultSystemOptions();
  ASSERT_TRUE(AcceptSystemSave(bytes.data(), bytes.size())) << "valid CRC";
  EXPECT_EQ(LiveOptions().levels[0], 1);
  EXPECT_EQ(LiveOptions().switches[0], 0);
}

TEST_F(OptionScreenTest, LeavingUnchangedWritesNothing) {
  EXPECT_EQ(Run({ScriptPad(0, kPadUp), ScriptPad(0, kPadDown)}), 0);
  EXPECT_TRUE(FileBytes().empty());
}

// The skip row (the second) takes Right and Enter as it takes Left: each
// switches it to its other value.
TEST_F(OptionScreenTest, SkipRowSwitchesWithLeftRightAndEnter) {
  const struct {
    std::uint32_t key;
    std::int32_t after;
  } cases[] = {{kPadRight, 0}, {kPadLeft, 0}, {kPadA, 0}};
  for (const auto& c : cases) {
    LiveOptions() = StoredOptions() = DefaultSystemOptions();
    ASSERT_EQ(LiveOptions().option2, 1);
    const bool enter = c.key == static_cast<std::uint32_t>(kPadA);
    const std::uint32_t pressed = enter ? c.key : 0, repeat = enter ? 0 : c.key;
    EXPECT_EQ(Run({ScriptPad(0, kPadDown), ScriptPad(pressed, repeat)}), 0);
    EXPECT_EQ(LiveOptions().option2, c.after) << c.key;
    EXPECT_EQ(LiveOptions().voiceLanguage, 1) << "the voice row stays";
  }
  LiveOptions() = StoredOptions() = DefaultSystemOptions();
  EXPECT_EQ(Run({ScriptPad(0, kPadDown), ScriptPad(kPadA), ScriptPad(0), ScriptPad(0, kPadRight)}), 0);
  EXPECT_EQ(LiveOptions().option2, 1) << "Enter, then Right, back";
}

TEST_F(OptionScreenTest, DefaultsRowRestoresWithA) {
  LiveOptions().levels[2] = 3;
  LiveOptions().voiceLanguage = 0;
  EXPECT_EQ(Run({ScriptPad(0, kPadUp), ScriptPad(kPadA)}), 0);
  EXPECT_EQ(LiveOptions().levels[2], 8);
  EXPECT_EQ(LiveOptions().voiceLanguage, 1);
}

// The room sets' raise gets a frame of its own: the loop's first input is
// read after a frame in which the level was already rising.
COptionScreen* g_screen = nullptr;
int g_inputAfterRaise = -1;  // the cursor seen at the first frame after the raise

std::int32_t RaiseHook(std::int32_t) {
  auto* set = static_cast<CRoomSet*>(g_pRoomSet1);
  if (g_inputAfterRaise < 0 && set->View().levelTarget == 32) g_inputAfterRaise = g_screen->Cursor();
  // Down on every frame until that frame, then B.
  const bool seen = g_inputAfterRaise >= 0;
  PadState = ScriptPad(seen ? std::uint32_t{kPadB} : 0u, seen ? 0u : std::uint32_t{kPadDown});
  if (++g_pad.frame > 2000) throw std::runtime_error("the screen did not end");
  return 0;
}

TEST_F(OptionScreenTest, AFramePassesAfterTheRoomLevelsRiseBeforeTheFirstInput) {
  g_pRoomSet1 = IRoomSet::Create();
  g_pRoomSet2 = IRoomSet::Create();
  g_pad.frame = 0;
  g_inputAfterRaise = -1;
  auto* screen = static_cast<COptionScreen*>(COptionScreen::Create());
  g_screen = screen;
  IGameScreen* s = screen;
  screen->Main(&RaiseHook, 0, 0, 0);
  COptionScreen::Destroy(s);
  IRoomSet::Destroy(g_pRoomSet1);
  IRoomSet::Destroy(g_pRoomSet2);
  EXPECT_EQ(g_inputAfterRaise, 0) << "Down was read before a frame had passed since the raise";
}

}  // namespace
