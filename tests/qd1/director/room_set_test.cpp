// The room sets' picture level: the level operations by kind and room-view
// byte, the 3-per-frame level step and the palette values it hands on,
// Reset, the 156-byte saved blocks, and the screen fade that leaves the
// room sets black.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "game/game/director.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/render/palette.h"
#include "game/save/save_cursor.h"
#include "qd1/gamestate/state_rig.h"

namespace {

// Steps both room sets by one frame and ignores its argument. The fixture installs it as the
// game's frame hook, so code that waits for frames moves the levels on, and the fade test also
// calls it directly to count frames itself. The null checks let it run while either set is absent.
std::int32_t RoomFrame(std::int32_t) {
  if (g_pRoomSet1) g_pRoomSet1->Update();
  if (g_pRoomSet2) g_pRoomSet2->Update();
  return 0;
}

// Set 0 is reset as layer 0 and feeds palette screen 8; set 1 is reset as layer 1 and feeds screen
// 9. The tests rely on that pairing when they read a set's effect back from the palette.
class RoomSetTest : public qdtest::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    g_pMeta = IMeta::Create();
    g_pPalette = IPalette::Create();
    g_pRoomSet1 = IRoomSet::Create();
    g_pRoomSet2 = IRoomSet::Create();
    // A fatal failure here returns from SetUp, so Reset is not called through a null pointer and
    // the hook stays uninstalled.
    ASSERT_TRUE(g_pMeta && g_pPalette && g_pRoomSet1 && g_pRoomSet2);
    g_pRoomSet1->Reset(0);
    g_pRoomSet2->Reset(1);
    g_GameFrameHook = &RoomFrame;
  }
  void TearDown() override {
    // The hook goes first, so that no frame can update a set that is being destroyed; the modules
    // then go in the reverse order of their creation.
    g_GameFrameHook = nullptr;
    IRoomSet::Destroy(g_pRoomSet2);
    IRoomSet::Destroy(g_pRoomSet1);
    IPalette::Destroy(g_pPalette);
    IMeta::Destroy(g_pMeta);
    StateTest::TearDown();
  }
  // The cast is unchecked and opens the concrete fields to the tests. Any n other than 0 selects
  // the second set.
  static CRoomSet& Set(int n) { return *static_cast<CRoomSet*>(n == 0 ? g_pRoomSet1 : g_pRoomSet2); }
  static void SetRoomViewByte(std::uint8_t v) { static_cast<CMeta*>(g_pMeta)->run[kRunRoomView] = v; }
  static std::array<int, 8> Levels(int screen) {
    std::array<int, 8> out{};
    for (int i = 0; i < 8; ++i) out[i] = g_pPalette->GetLevel(screen, i);
    return out;
  }
};

// `kind` and `roomViewByte` are set before the operation; `level`, `target` and `half` are the
// values expected after it.
struct LevelOpCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*op)(IRoomSet&);
  int kind;
  int roomViewByte;
  int level, target, half;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const LevelOpCase& c, std::ostream* os) { *os << c.name; }

class LevelOpTest : public RoomSetTest, public ::testing::WithParamInterface<LevelOpCase> {};

TEST_P(LevelOpTest, SetsLevelTargetAndHalfFlag) {
  const LevelOpCase& c = GetParam();
  CRoomSet& set = Set(0);
  set.SetLevel(16);
  // 7 is neither value the operations write, so a 7 afterwards shows that the flag was left alone.
  // The level of 16 lies between both ends, so a move either way shows.
  set.View().halfLevel = 7;
  set.SetKind(c.kind);
  SetRoomViewByte(static_cast<std::uint8_t>(c.roomViewByte));
  c.op(set);
  EXPECT_EQ(set.View().level, c.level);
  EXPECT_EQ(set.View().levelTarget, c.target);
  EXPECT_EQ(set.View().halfLevel, c.half);
}

// The flag becomes 1 only when the room-view byte is set and, for the operations without "Any",
// the kind is 1 too. RaiseLevel from 16 therefore gives level 16, target 32 and half 1 with kind
// 1, but half 0 with kind 0.
INSTANTIATE_TEST_SUITE_P(
    RoomSet, LevelOpTest,
    ::testing::Values(
        LevelOpCase{"ResetColorFollowsTheRoomViewByteWithKind1", [](IRoomSet& s) { s.ResetColor(); }, 1, 1, 0, 0, 1},
        LevelOpCase{"ResetColorIgnoresItWithKind0", [](IRoomSet& s) { s.ResetColor(); }, 0, 1, 0, 0, 0},
        LevelOpCase{"SetFullWithKind1", [](IRoomSet& s) { s.SetFull(); }, 1, 1, 32, 32, 1},
        LevelOpCase{"SetFullWithKind0", [](IRoomSet& s) { s.SetFull(); }, 0, 1, 32, 32, 0},
        LevelOpCase{"SetFullAnyFollowsTheByteWhateverKind", [](IRoomSet& s) { s.SetFullAny(); }, 0, 1, 32, 32, 1},
        LevelOpCase{"SetLevelKeepsTheHalfFlag", [](IRoomSet& s) { s.SetLevel(20); }, 1, 1, 20, 20, 7},
        LevelOpCase{"SetLevelHoldsTheRange", [](IRoomSet& s) { s.SetLevel(99); }, 0, 0, 32, 32, 7},
        LevelOpCase{"RaiseLevelOnlyMovesTheTarget", [](IRoomSet& s) { s.RaiseLevel(); }, 1, 1, 16, 32, 1},
        LevelOpCase{"RaiseLevelWithKind0ClearsHalf", [](IRoomSet& s) { s.RaiseLevel(); }, 0, 1, 16, 32, 0},
        LevelOpCase{"RaiseLevelAnyTakesTheByte", [](IRoomSet& s) { s.RaiseLevelAny(); }, 0, 1, 16, 32, 1},
        LevelOpCase{"LowerLevelKeepsTheHalfFlag", [](IRoomSet& s) { s.LowerLevel(); }, 1, 1, 16, 0, 7}),
    [](const ::testing::TestParamInfo<LevelOpCase>& info) { return std::string(info.param.name); });

TEST_F(RoomSetTest, LevelStepsThreeAFrameAndHandsChangesToItsPaletteSide) {
  // The palette starts at 32 while the set goes to 0, so a needless hand-over in the first Update
  // would show as a 0.
  g_pPalette->SetLevel(8, 0, 32);
  g_pPalette->SetLevel(9, 0, 32);
  CRoomSet& first = Set(0);
  first.ResetColor();
  first.Update();
  EXPECT_EQ(Levels(8)[0], 32) << "an unchanged level is not handed on";
  first.RaiseLevel();
  std::vector<int> seen;
  // Ten steps of 3 reach 30, the eleventh stops at 32 instead of 33, and the twelfth shows that
  // the level stays there.
  for (int i = 0; i < 12; ++i) {
    first.Update();
    seen.push_back(Levels(8)[5]);
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 32, 32}));
  EXPECT_EQ(Levels(9)[0], 32) << "the second screen is the other set's";
  first.LowerLevel();
  first.Update();
  EXPECT_EQ(Levels(8), (std::array<int, 8>{29, 29, 29, 29, 29, 29, 29, 29}));
  EXPECT_EQ(Levels(9)[0], 32);

  CRoomSet& second = Set(1);
  second.SetLevel(10);
  second.LowerLevel();
  // From 10 the level goes 7, 4, 1, then 0 rather than -2; the fifth update stays at 0.
  for (int i = 0; i < 5; ++i) second.Update();
  EXPECT_EQ(Levels(9)[0], 0) << "clamped at black";
}

struct SlotCase {
  const char* name;
  int level, half, layer;
  std::array<int, 8> slots;
};
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }
// Needs no fixture: RoomLevelSlots gets its inputs as arguments and fills the caller's eight
// values.
class LevelSlotTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(LevelSlotTest, EightValues) {
  const SlotCase& c = GetParam();
  std::int32_t out[8];
  RoomLevelSlots(c.level, static_cast<std::uint8_t>(c.half), c.layer, out);
  EXPECT_EQ(std::vector<int>(out, out + 8), std::vector<int>(c.slots.begin(), c.slots.end()));
}

// Half of 27 is rounded down to 13. Layer 0 halves slots 2 to 7, layer 1 only slots 2 and 3; slots
// 0 and 1 keep the full level on both.
INSTANTIATE_TEST_SUITE_P(RoomSet, LevelSlotTest,
                         ::testing::Values(SlotCase{"FullLayer0", 27, 0, 0, {27, 27, 27, 27, 27, 27, 27, 27}},
                                           SlotCase{"FullLayer1", 27, 0, 1, {27, 27, 27, 27, 27, 27, 27, 27}},
                                           SlotCase{"HalfLayer0", 27, 1, 0, {27, 27, 13, 13, 13, 13, 13, 13}},
                                           SlotCase{"HalfLayer1", 27, 1, 1, {27, 27, 13, 13, 27, 27, 27, 27}}),
                         [](const ::testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

TEST_F(RoomSetTest, HalfLevelReachesThePaletteOnLayer0) {
  SetRoomViewByte(1);
  CRoomSet& first = Set(0);
  first.SetLevel(0);
  first.RaiseLevelAny();
  // Eleven updates are the fewest that bring 0 to 32 in steps of 3.
  for (int i = 0; i < 11; ++i) first.Update();
  EXPECT_EQ(Levels(8), (std::array<int, 8>{32, 32, 16, 16, 16, 16, 16, 16}));
}

TEST_F(RoomSetTest, ResetKeepsKindOnLayer0AndClearsItOnLayer1) {
  for (int layer : {0, 1}) {
    CRoomSet& set = Set(layer);
    // These fields are moved off their reset values first, so the checks below cannot pass on
    // values left from SetUp.
    set.SetKind(1);
    set.SetAutoRefresh(0);
    set.reserved = 5;
    set.SetLevel(32);
    set.View().shakeOn = 1;
    set.View().view = 3;
    set.Objects()[0] = 4;
    set.Reset(layer);
    EXPECT_EQ(set.layer, layer);
    EXPECT_EQ(set.GetKind(), layer == 0 ? 1 : 0) << layer;
    EXPECT_EQ(set.autoRefresh, 1);
    EXPECT_EQ(set.reserved, 0);
    EXPECT_EQ(set.View().levelSlot, -1);
    EXPECT_EQ(set.View().shakeOn, 0);
    EXPECT_EQ(set.View().view, kSymbolNone);
    EXPECT_EQ(set.View().baseView, kSymbolNone);
    EXPECT_EQ(set.Objects()[0], kSymbolNone);
  }
}

TEST_F(RoomSetTest, SavedBlocksRoundTripIn156Bytes) {
  CRoomSet& set = Set(1);
  set.SetKind(1);
  set.unused0[3] = 0xAB;  // bytes no operation names survive too
  set.color[0] = 0x11;
  set.brightColor = 0x01020304;
  set.guideOption = 2;
  set.SetLevel(12);
  // Raising after SetLevel leaves level 12 and target 32, so the two saved fields can be told
  // apart.
  set.RaiseLevel();
  set.View().shakeType = 2;
  set.View().view = 0x0102;
  set.Objects()[15] = 0x0304;

  // The 0xEE fill exposes a write past the end of the saved data, checked at offset 256.
  std::vector<std::uint8_t> image(kSaveImageBytes, 0xEE);
  SaveCursorSet(image.data(), 100);
  set.Save();
  // 156 is 56 bytes of set data, 68 of view data and 16 object names of 2 bytes.
  EXPECT_EQ(SaveCursorOffset(), 100u + 156u);
  EXPECT_EQ(image[100 + 4], 1) << "kind at offset 4";
  EXPECT_EQ(image[100 + 52], 2) << "guide option at offset 52";
  EXPECT_EQ(image[100 + 56 + 2], 12) << "level at the view's offset 2";
  EXPECT_EQ(image[100 + 56 + 4], 32) << "target at the view's offset 4";
  // The low byte of view 0x0102 comes first, as the saved values are little-endian.
  EXPECT_EQ(image[100 + 56 + 64], 0x02);
  EXPECT_EQ(image[100 + 124 + 30], 0x04) << "the last object name";
  EXPECT_EQ(image[100 + 156], 0xEE);

  CRoomSet& other = Set(0);
  SaveCursorSet(image.data(), 100);
  other.Load();
  // The casts to the base limit the comparison to the saved block, leaving out the other members
  // of the set.
  EXPECT_EQ(std::memcmp(static_cast<RoomSetData*>(&other), static_cast<RoomSetData*>(&set), sizeof(RoomSetData)), 0);
  EXPECT_EQ(std::memcmp(&other.View(), &set.View(), sizeof(RoomViewData)), 0);
  EXPECT_EQ(other.Objects()[15], 0x0304);
}

TEST_F(RoomSetTest, ADamagedLevelIsHeldInItsRange) {
  std::vector<std::uint8_t> image(kSaveImageBytes, 0);
  // The view block directly follows the set data in the image.
  std::uint8_t* view = image.data() + sizeof(RoomSetData);
  view[2] = 0xFF, view[3] = 0x7F;  // level 32767
  view[4] = 0x00, view[5] = 0x80;  // target -32768
  SaveCursorSet(image.data(), 0);
  Set(0).Load();
  EXPECT_EQ(Set(0).GetLevel(), 32);
  EXPECT_EQ(Set(0).View().levelTarget, 0);
}

// Channel 8 fades the first set, 9 the second and 10 both; the two flags tell which sets should
// end black.
struct FadeCase {
  const char* name;
  int channel;
  int frames;
  bool firstBlack, secondBlack;
};
void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }
class FadeOutTest : public RoomSetTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeOutTest, LeavesTheMatchingRoomSetsBlack) {
  const FadeCase& c = GetParam();
  for (int n : {0, 1}) {
    Set(n).SetFull();
    // The palette is filled directly because SetFull changes only the set until its next Update.
    for (int i = 0; i < 8; ++i) g_pPalette->SetLevel(8 + n, i, 32);
  }
  LayerFadeOut(c.channel, c.frames);
  EXPECT_EQ(Set(0).GetLevel(), c.firstBlack ? 0 : 32);
  EXPECT_EQ(Set(1).GetLevel(), c.secondBlack ? 0 : 32);
  EXPECT_EQ(Levels(8)[7], c.firstBlack ? 0 : 32);
  EXPECT_EQ(Levels(9)[7], c.secondBlack ? 0 : 32);
  // The screens come back through the room sets.
  RaiseRoomLevels(c.channel);
  // A faded set needs eleven frames to climb from 0 to 32; one that was not faded is already
  // there.
  for (int i = 0; i < 11; ++i) RoomFrame(0);
  EXPECT_EQ(Levels(8)[0], 32);
  EXPECT_EQ(Levels(9)[0], 32);
}

INSTANTIATE_TEST_SUITE_P(RoomSet, FadeOutTest,
                         ::testing::Values(FadeCase{"First", 8, 15, true, false},
                                           FadeCase{"Second", 9, 4, false, true},
                                           FadeCase{"Both", 10, 1, true, true},
                                           FadeCase{"NoFramesNoChange", 10, 0, false, false}),
                         [](const ::testing::TestParamInfo<FadeCase>& info) { return std::string(info.param.name); });

}  // namespace
