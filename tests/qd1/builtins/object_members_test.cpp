// The other built-in objects through the real interpreter and dispatcher:
// "?Call" and script functions as events, "?Item" on the item table and the
// scene, "?View", "?BG" and "?Sound" arguments, "?Math", "?trace" and the
// timeline objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "builtins_rig.h"
#include "dorvane/builtin_args.h"
#include "dorvane/builtin_math.h"
#include "game/game/flag.h"
#include "game/render/render.h"
#include "dorvane/flash.h"
#include "support/qd1builtins/flash_double.h"
#include "support/qd1builtins/recording_modules.h"

namespace {

using qdtest::BuiltinsTest;

// Owns the recording modules but does not install them; a test that needs one sets the global
// pointer itself, and TearDown clears both pointers before the base fixture goes down.
class ObjectMembers : public BuiltinsTest {
 protected:
  void TearDown() override {
    g_pSound = nullptr;
    g_pBG = nullptr;
    BuiltinsTest::TearDown();
  }
  qdtest::RecordingSound sound;
  qdtest::RecordingBG bg;
};

TEST_F(ObjectMembers, CallRaisesTheCommonEventAndTakesItsResult) {
  const std::string common = "label ~Common.Twice\n  frame\n  push ?4\n  push ?0\n  push ?1\n  add\n  set\n  pop\n  ret\n";
  // The target flag is pushed before the call, so the value the call leaves on the stack is what
  // "set" stores. The label adds its two arguments into ?4, giving 1 + 2 = 3.
  ASSERT_NO_FATAL_FAILURE(Run("  push $SUM\n  call ?Call Twice, 1.0, 2.0\n  set\n  pop\n", {{"~Common", common}}));
  EXPECT_EQ(Flag("$SUM"), 3);
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(ObjectMembers, MoreThanFourArgumentsPassFourReportAndStillRaise) {
  const std::string common = "label ~Common.Last\n  frame\n  push $THIRD\n  push ?2\n  set\n  pop\n  ret\n";
  // The label copies its third argument, ?2, into the flag. A 3 there shows that the event ran
  // with its arguments in place although the fifth one caused a report.
  ASSERT_NO_FATAL_FAILURE(Run("  call ?Call Last, 1.0, 2.0, 3.0, 4.0, 5.0\n  pop\n", {{"~Common", common}}));
  EXPECT_EQ(Flag("$THIRD"), 3);
  ASSERT_EQ(Errors().size(), 1u) << AllErrors();
  EXPECT_NE(Errors()[0].find("60:invalid parameter ?Call"), std::string::npos);
}

TEST_F(ObjectMembers, TheReturnSlotStartsAtZeroWhateverTheFourthArgument) {
  // "?3" reads the return slot, which a frame starts as 0: a four-argument
  // function that sets no result returns 0, not its fourth argument.
  const std::string common = "label ~Common.Four\n  frame\n  push $FOURTH\n  push ?3\n  set\n  pop\n  ret\n"
                             "label ~Common.Sum\n  frame\n  push ?4\n  push ?0\n  push ?2\n  add\n  set\n  pop\n  ret\n";
  // $FOURTH is set to 7 first, so the 0 checked below must have been written by the label and
  // cannot come from a flag nobody touched. Sum adds ?0 and ?2, 1 + 3 = 4, and ignores the fourth
  // argument 9. Missing has no label, which accounts for the single error.
  ASSERT_NO_FATAL_FAILURE(Run("  push $FOURTH\n  push 7.0\n  set\n  pop\n"
                              "  push $RESULT\n  call ?Call Four, 1.0, 2.0, 3.0, 4.0\n  set\n  pop\n"
                              "  push $SUM\n  call ?Call Sum, 1.0, 2.0, 3.0, 9.0\n  set\n  pop\n"
                              "  push $GOT\n  call ?Call Missing, 1.0, 2.0, 3.0, 9.0\n  set\n  pop\n",
                              {{"~Common", common}}));
  EXPECT_EQ(Flag("$FOURTH"), 0) << "the return slot, not the fourth argument";
  EXPECT_EQ(Flag("$RESULT"), 0) << "no result set: 0";
  EXPECT_EQ(Flag("$SUM"), 4) << "a result set in the slot is returned";
  ASSERT_EQ(Errors().size(), 1u) << AllErrors();
  EXPECT_NE(Errors()[0].find("3:undefined label"), std::string::npos) << Errors()[0];
}

TEST_F(ObjectMembers, AnEmptyMemberRaisesTheObjectsName) {
  // The first "ret" ends the main label, so ?Helper runs only through the call. With no member
  // given, the object's own name serves as the label to raise.
  const std::string body = "  call ?Helper, 6.0\n  pop\n  ret\n"
                           "label ?Helper\n  frame\n  push $GOT\n  push ?0\n  set\n  pop\n";
  ASSERT_NO_FATAL_FAILURE(Run(body));
  EXPECT_EQ(Flag("$GOT"), 6);
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(ObjectMembers, ALabelTooLongForTheEventRaisesNothing) {
  // No label of this name exists, so raising it would report an undefined label. The single error
  // 61 shows that the call stopped before that point.
  const std::string name(120, 'x');
  ASSERT_NO_FATAL_FAILURE(Run("  call ?Call " + name + "\n  pop\n"));
  ASSERT_EQ(Errors().size(), 1u) << AllErrors();
  EXPECT_NE(Errors()[0].find("61:error ?Call"), std::string::npos);
}

TEST_F(ObjectMembers, ItemMembersWorkOnTheItemTableAndTheScene) {
  // The place is set before its items are loaded, since loading depends on the place that is
  // current.
  Meta().SetPlace("~A10");
  g_pTotalItem->LoadPlaceItems();
  // The leading "ret" makes Run load the script without using any item. The "symbol" line only
  // brings the name @hall into the symbol table, so that the map can be entered before the item
  // label runs.
  ASSERT_NO_FATAL_FAILURE(Run("  ret\n  symbol @hall\nlabel ~START.items\n  frame\n"
                              "  call ?Item Add, ^I1\n  pop\n"
                              "  push $HAND\n  call ?Item IsHand, ^I1\n  set\n  pop\n"
                              "  push $FOUND\n  call ?Item IsFind, ^I1\n  set\n  pop\n"
                              "  push $NOTFOUND\n  call ?Item IsFind, ^I2\n  set\n  pop\n"
                              "  call ?Item SetPlace, @NONE, ^I3, 0.0\n  pop\n"
                              "  push $PUT\n  call ?Item IsPut, ^I3\n  set\n  pop\n"
                              "  call ?Item Lose, ^I1\n  pop\n"
                              "  push $HAND_AFTER\n  call ?Item IsHand, ^I1\n  set\n  pop\n"
                              "  call ?Item Operate, ^I1, ^I2, ^I3, ^I4\n  pop\n"
                              "  call ?Item Hide\n  pop\n"
                              "  call ?Item Fly\n  pop\n"
                              "  ret\n"));
  g_pRoomSet1->EnterMap(Sym("@hall"));
  RunLabel("~START.items");
  EXPECT_EQ(Flag("$HAND"), 1);
  EXPECT_EQ(Flag("$FOUND"), 1);
  EXPECT_EQ(Flag("$NOTFOUND"), 0);
  EXPECT_EQ(Flag("$PUT"), 1);
  EXPECT_EQ(Flag("$HAND_AFTER"), 0);
  // The script gave @NONE as the view, and the item is found in @hall, the map entered above:
  // @NONE stands for the shown one.
  EXPECT_NE(g_pScene->Find(Sym("@hall"), Sym("^I3")), nullptr);
  // Operate's arguments land in the values in order; the first and the last are checked.
  EXPECT_EQ(Meta().values[0], Sym("^I1"));
  EXPECT_EQ(Meta().values[3], Sym("^I4"));
  EXPECT_FALSE(g_pCarryItem->IsShown());
  ASSERT_EQ(Errors().size(), 1u) << AllErrors();
  EXPECT_NE(Errors()[0].find("60:invalid parameter ?Item"), std::string::npos) << "an unknown ?Item member reports";
}

TEST_F(ObjectMembers, ViewSetAndNoneStandsForTheShownView) {
  // SetPicture has no argument here and must leave the view that Set has just chosen.
  ASSERT_NO_FATAL_FAILURE(Run("  call ?View Set, @hall\n  pop\n  call ?View SetPicture\n  pop\n"));
  EXPECT_EQ(Meta().view, Sym("@hall"));
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

// The channel a colour effect starts on a room set: target and frames, or
// untouched (target 0, frames 0).
struct ChannelState {
  int target, frames;
};
// Any channel other than the three named ones falls through to brightness. The cast needs the
// global to hold a real CRoomSet, so this helper does not work with a substitute room set.
ChannelState StateOf(IRoomSet* set, int channel) {
  const RoomViewData& v = static_cast<CRoomSet*>(set)->View();
  const RoomChannel& c = channel == CROOMVIEW::kMono     ? v.mono
                         : channel == CROOMVIEW::kColour ? v.colour
                         : channel == CROOMVIEW::kSepia  ? v.sepia
                                                         : v.bright.channel;
  return {c.target, c.frames};
}

TEST_F(ObjectMembers, ViewColourEffectsStartTheChannelOfTheTargetedRoomSets) {
  struct Case {
    const char* call;
    int channel;
    ChannelState first, second;
  };
  // The first argument picks the sets: 0 the first, 1 the second, 3 both, and 2 neither. The "In"
  // effects aim at 32, except ColorIn, whose target is kept in units of 1/256, 32 * 256 = 8192.
  // The "Out" effects aim at 0, so only the frame count tells them from an untouched channel: {0,
  // 6} was started, {0, 0} was not.
  const std::vector<Case> cases = {
      {"SepiaIn, 0.0, 12.0", CROOMVIEW::kSepia, {32, 12}, {0, 0}},
      {"SepiaOut, 1.0, 6.0", CROOMVIEW::kSepia, {0, 0}, {0, 6}},
      {"MonoIn, 3.0, 9.0", CROOMVIEW::kMono, {32, 9}, {32, 9}},
      {"MonoOut, 3.0, 4.0", CROOMVIEW::kMono, {0, 4}, {0, 4}},
      {"MonoIn, 2.0, 9.0", CROOMVIEW::kMono, {0, 0}, {0, 0}},  // 2 selects no set
      {"ColorIn, 1.0, 5.0, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0", CROOMVIEW::kColour, {0, 0}, {32 * 256, 5}},
      {"ColorOut, 0.0, 7.0", CROOMVIEW::kColour, {0, 7}, {0, 0}},
      {"BrightIn, 3.0, 8.0, 2.0", CROOMVIEW::kBright, {32, 8}, {32, 8}},
      {"BrightOut, 0.0, 8.0, 1.0", CROOMVIEW::kBright, {0, 8}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Without a rebuilt fixture, a channel started by one case would still be running in the next,
    // and "untouched" could not be checked.
    TearDown();
    SetUp();
    g_pRoomSet2->Reset(1);
    ASSERT_NO_FATAL_FAILURE(Run(std::string("  call ?View ") + c.call + "\n  pop\n"));
    const ChannelState first = StateOf(g_pRoomSet1, c.channel), second = StateOf(g_pRoomSet2, c.channel);
    EXPECT_EQ(first.target, c.first.target);
    EXPECT_EQ(first.frames, c.first.frames);
    EXPECT_EQ(second.target, c.second.target);
    EXPECT_EQ(second.frames, c.second.frames);
    EXPECT_TRUE(Errors().empty()) << AllErrors();
  }
}

TEST_F(ObjectMembers, ViewColourRecordsReachThePaletteOfEachSide) {
  g_pRoomSet2->Reset(1);
  // Each effect goes to the two sides with different values, so a record written to the wrong side
  // shows up.
  ASSERT_NO_FATAL_FAILURE(Run("  call ?View ColorIn, 1.0, 5.0, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0\n  pop\n"
                              "  call ?View ColorOut, 0.0, 5.0\n  pop\n"
                              "  call ?View BrightIn, 0.0, 5.0, 1.0, 16.0, 32.0, 48.0\n  pop\n"
                              "  call ?View BrightIn, 1.0, 5.0, 1.0\n  pop\n"));
  const auto& palette = *static_cast<CPalette*>(g_pPalette);
  // The first three of the six colour values fill this tint, so index 0 holds 10 and index 2 holds
  // 30.
  EXPECT_EQ(palette.channel(1).tint[0], 10) << "the six values of ColorIn on the second side";
  EXPECT_EQ(palette.channel(1).tint[2], 30);
  EXPECT_EQ(palette.channel(0).tint[0], 239) << "ColorOut's fixed colour on the first side";
  EXPECT_EQ(palette.channel(0).tint[1], 66);
  // The three colour bytes are packed with the first one lowest: 16, 32 and 48 give 0x302010.
  EXPECT_EQ(palette.RecordWord(0), 16u | 32u << 8 | 48u << 16) << "six arguments: their colour";
  EXPECT_EQ(palette.RecordWord(1), 0xFFFFFFu) << "three arguments: white";
  EXPECT_EQ(static_cast<CRoomSet*>(g_pRoomSet1)->View().bright.range, 1);
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(ObjectMembers, BackgroundShakeAndLevelsWorkOnTheRoomSets) {
  auto view = [](IRoomSet* set) -> RoomViewData& { return static_cast<CRoomSet*>(set)->View(); };
  // Each label ends in its own "ret", so the four steps can be run one at a time with checks in
  // between.
  ASSERT_NO_FATAL_FAILURE(Run("  call ?BG Earthquake, 1.0, 4.0, 8.0, 2.0, 1.0\n  pop\n  ret\n"
                              "label ~START.stop\n  frame\n  call ?BG EarthquakeStop, 3.0\n  pop\n  ret\n"
                              "label ~START.levels\n  frame\n  call ?BG FadeIn\n  pop\n  ret\n"
                              "label ~START.out\n  frame\n  call ?BG FadeOut, 6.0\n  pop\n  ret\n"));
  EXPECT_EQ(view(g_pRoomSet1).shakeOn, 0) << "target 1: the second set only";
  EXPECT_EQ(view(g_pRoomSet2).shakeOn, 1);
  // The shake offset is kept in 1/256 units, so the argument 4 is stored as 1024.
  EXPECT_EQ(view(g_pRoomSet2).shakeOffset, 4 * 256);
  EXPECT_EQ(view(g_pRoomSet2).shakePeriod, 8);
  EXPECT_EQ(view(g_pRoomSet2).shakeSwings, 2);
  EXPECT_EQ(view(g_pRoomSet2).shakeType, 1);
  // The first set is shaken directly, because the script shook only the second; target 3 then has
  // two running shakes to stop.
  g_pRoomSet1->StartShake(2, 4, 0, 0);
  RunLabel("~START.stop");
  EXPECT_EQ(view(g_pRoomSet1).shakeOn, 0);
  EXPECT_EQ(view(g_pRoomSet2).shakeOn, 0);
  RunLabel("~START.levels");
  EXPECT_EQ(g_pRoomSet1->GetLevel(), 32);
  EXPECT_EQ(g_pRoomSet2->GetLevel(), 32);
  // The count is cleared so that the 6 below belongs to FadeOut alone.
  Frames() = 0;
  RunLabel("~START.out");
  EXPECT_EQ(Frames(), 6) << "both screens fade to black over the frames";
  EXPECT_EQ(g_pRoomSet1->GetLevel(), 0);
  EXPECT_EQ(g_pRoomSet2->GetLevel(), 0);
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(ObjectMembers, BackgroundArgumentsReachTheModule) {
  g_pBG = &bg;
  // Screen arguments 0, 1 and 3 reach the module as 8, 9 and 10. The last call names a member that
  // does not exist and must leave neither a record nor an error.
  ASSERT_NO_FATAL_FAILURE(Run("  call ?BG Fill, 1.0, 248.0, 128.0, 8.0, 10.0, 2.0\n  pop\n"
                              "  call ?BG Picture, 3.0, :bg_room, 5.0, 6.0, 7.0\n  pop\n"
                              "  call ?BG Slide, 0.0, 40.0, 12.0\n  pop\n"
                              "  call ?BG Picture2Move, 1.0, 1.0, 2.0, 3.0, 4.0, 9.0\n  pop\n"
                              "  call ?BG Wipe, 1.0, :bg_hall, 1.0, 20.0, 3.0\n  pop\n"
                              "  call ?BG WipeFill, 3.0, 8.0, 16.0, 255.0, 1.0, 15.0, 2.0\n  pop\n"
                              "  call ?BG Picture2, 0.0, :bg_wide, 30.0, 1.0, 2.0, 3.0, 4.0\n  pop\n"
                              "  call ?BG Dance\n  pop\n"));
  // Colours arrive with five bits per part, the first part lowest, and each byte is divided by 8.
  // 248, 128 and 8 become 31, 16 and 1, packed as 31 + 512 + 1024 = 1567. For WipeFill, 8, 16 and
  // 255 become 1, 2 and 31, packed as 1 + 64 + 31744 = 31809.
  const std::vector<std::string> want = {
      "Fill 9 " + std::to_string(31 | 16 << 5 | 1 << 10) + " 1 10 2", "Picture 10 :bg_room 1 5 6 7",
      "Slide 8 40 12", "Picture2Move 9 1 2 3 4 9", "Wipe 9 :bg_hall 1 20 3",
      "WipeFill 10 " + std::to_string(1 | 2 << 5 | 31 << 10) + " 1 15 2", "Picture2 8 :bg_wide 30 1 2 3 4"};
  EXPECT_EQ(bg.calls, want);
  EXPECT_TRUE(Errors().empty()) << "an unknown ?BG member is silent: " << AllErrors();
}

TEST_F(ObjectMembers, SoundArgumentsReachTheModuleAndWaitsEnd) {
  g_pSound = &sound;
  sound.playing = "SE_DOOR";
  // The effect counts as playing for four frames, which is what WaitSysSE has to wait out; the
  // wait itself leaves no entry in the call list.
  sound.playingFrames = 4;
  ASSERT_NO_FATAL_FAILURE(Run("  call ?Sound PlaySE, :SE_DOOR, 100.0, 5.0\n  pop\n"
                              "  call ?Sound WaitSysSE, :SE_DOOR\n  pop\n"
                              "  call ?Sound StopSE, :SE_DOOR, 30.0\n  pop\n"
                              "  call ?Sound PlayBGM, :BGM_1, 127.0, 0.0\n  pop\n"
                              "  call ?Sound Dance\n  pop\n"));
  // Effects and music are loaded before they are played, so one script call gives two entries
  // here.
  const std::vector<std::string> want = {"LoadSE SE_DOOR", "PlaySE SE_DOOR 100 5", "StopByName SE_DOOR 30",
                                         "LoadBGM BGM_1", "PlayBGM 127 0"};
  EXPECT_EQ(sound.calls, want);
  EXPECT_EQ(Frames(), 4) << "WaitSysSE waited while the effect played";
  EXPECT_TRUE(Errors().empty()) << "an unknown ?Sound member is silent: " << AllErrors();
}

TEST_F(ObjectMembers, WaitsDoNotWaitOnALoopingEffect) {
  g_pSound = &sound;
  sound.playing = "SE_RAIN";
  // If the looping state were ignored, the waits would run for a million frames; the expected
  // count is 0 for both kinds of wait.
  sound.playingFrames = 1000000;
  sound.looping = true;
  ASSERT_NO_FATAL_FAILURE(Run("  call ?Sound WaitSysSE, :SE_RAIN\n  pop\n  call ?Sound WaitSE, :SE_RAIN\n  pop\n"));
  EXPECT_EQ(Frames(), 0);
}

// ---- "?Math" ---------------------------------------------------------------

struct MathCase {
  const char* member;
  std::vector<EpuValue> args;
  EpuValue want;
};

// Script numbers are fixed point with 1024 to the unit, so 2.75 becomes 2816. The cast cuts toward
// zero, but the values used in the table are exact multiples of 1/1024.
EpuValue Num(double v) { return EpuValue::Number(static_cast<std::int32_t>(v * 1024)); }

TEST_F(ObjectMembers, MathResults) {
  // Nothing is executed beyond "ret"; the "symbol" lines enter the names that the direct calls
  // below look up.
  ASSERT_NO_FATAL_FAILURE(Run("  ret\n  symbol ?Math\n  symbol floor\n  symbol Ceil\n  symbol abs\n  symbol pow\n"));
  // The result slot starts as the function value itself, so a member that writes nothing hands
  // this value back.
  const EpuValue untouched = EpuValue::Of(kValueMember, Sym("?Math"), Sym("floor"));
  // Rounding works by integer division, which cuts toward zero: floor of -1.5 is -1536 / 1024 =
  // -1, not -2. Ceil adds 1023 first: 1280 + 1023 = 2303 gives 2, and -1536 + 1023 = -513 gives 0.
  // For INT32_MAX that sum wraps to a negative number, and the result is -2147482624. INT32_MIN
  // has no positive counterpart and stays as it is, and a negative exponent gives 1.
  const std::vector<MathCase> cases = {
      {"floor", {Num(-1.5)}, Num(-1.0)},
      {"floor", {Num(2.75)}, Num(2.0)},
      {"floor", {EpuValue::Wide(int64_t{5} << 32)}, EpuValue::Wide(int64_t{5} << 32)},
      {"floor", {EpuValue::Of(kValueString, Sym("?Math"), kSymbolNone)}, untouched},
      {"Ceil", {Num(1.25)}, Num(2.0)},
      {"Ceil", {Num(-1.5)}, Num(0.0)},
      {"Ceil", {EpuValue::Number(INT32_MAX)}, EpuValue::Number(static_cast<std::int32_t>(0x7FFFFFFFu + 1023u) / 1024 * 1024)},
      {"abs", {Num(-3.5)}, Num(3.5)},
      {"abs", {EpuValue::Number(INT32_MIN)}, EpuValue::Number(INT32_MIN)},
      {"abs", {EpuValue::Wide(-(int64_t{3} << 31))}, EpuValue::Wide(int64_t{3} << 31)},
      {"pow", {Num(3.0), Num(4.0)}, Num(81.0)},
      {"pow", {Num(5.0), Num(0.0)}, Num(1.0)},
      {"pow", {Num(5.0), Num(-2.0)}, Num(1.0)},
      {"pow", {Num(2.0), Num(31.0)}, EpuValue::Number(0)},  // 2^31 x 1024 wraps to 0
  };
  for (const MathCase& c : cases) {
    SCOPED_TRACE(c.member);
    // The slot starts as the call's own value; "floor" of a text keeps it.
    const EpuValue got = CallDirect("?Math", c.member, c.args);
    // Type and both number fields are compared separately, so a wide result is checked in full and
    // cannot pass for a plain number with the same low part.
    EXPECT_EQ(got.type, c.want.type);
    EXPECT_EQ(got.number, c.want.number);
    EXPECT_EQ(got.high, c.want.high);
  }
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

// The fast power is compared with plain repeated multiplication. Unsigned arithmetic wraps by
// definition, so the slow loop is a valid reference even when it overflows.
TEST(MathPow, MatchesRepeatedMultiplicationModTwoToThe32) {
  const std::uint32_t bases[] = {0, 1, 2, 3, 7, 1023, 65537, 0x7FFFFFFF, 0xFFFFFFFF};
  // Exponents 31, 32 and 33 lie around the word size: 2^31 still fits in 32 bits, while 2^32 and
  // 2^33 wrap to 0 there but stay exact in 64 bits.
  const std::int32_t exponents[] = {0, 1, 2, 5, 31, 32, 33, 1000};
  for (std::uint32_t a : bases) {
    for (std::int32_t b : exponents) {
      std::uint32_t slow = 1;
      for (std::int32_t i = 0; i < b; ++i) slow *= a;
      EXPECT_EQ(PowWrapped32(a, b), slow) << a << "^" << b;
      std::uint64_t slow64 = 1;
      for (std::int32_t i = 0; i < b; ++i) slow64 *= a;
      EXPECT_EQ(PowWrapped64(a, b), slow64) << a << "^" << b;
    }
  }
  // The largest exponent returns at once (log2 steps).
  EXPECT_EQ(PowWrapped32(1, 0x7FFFFFFF), 1u);
  // Every power of two from 2^32 up has its low 32 bits clear, so the result is 0.
  EXPECT_EQ(PowWrapped32(2, 0x7FFFFFFF), 0u);
  EXPECT_EQ(PowWrapped32(3, -5), 1u);
}

TEST_F(ObjectMembers, PowIsWideWhileTheCalculatorIsOpen) {
  // Static because Calc is a local class, and such a class cannot use the automatic variables of
  // the function around it.
  static EpuValue result;
  struct Calc final : IGameScreen {
    std::int32_t Main(FrameFunction, std::int32_t, std::int32_t, std::int32_t) override {
      // The call is made from inside the screen's own Main, which is the time during which the
      // calculator counts as open.
      result = CallDirect("?Math", "pow", {Num(10.0), Num(10.0)});
      return 9;
    }
  };
  ScreenFactoryFor(kTypeCalculator) =
      ScreenFactory{"CCalc", [] { return static_cast<IGameScreen*>(new Calc()); }, [](IGameScreen* s) { delete s; }};
  // The script is loaded before the screen is shown, because Main already needs the two names.
  ASSERT_NO_FATAL_FAILURE(Run("  ret\n  symbol ?Math\n  symbol pow\n"));
  g_pRuredGame->ShowScreen(kTypeCalculator, 0);
  ASSERT_EQ(result.type, kValueWide);
  EXPECT_EQ(result.WideValue(), 10000000000LL) << "10^10 does not fit 32 bits; wide it stays exact";
  const EpuValue outside = CallDirect("?Math", "pow", {Num(10.0), Num(10.0)});
  EXPECT_EQ(outside.type, kValueNumber);
  // Outside the calculator the value wraps twice. 10^10 cut to 32 bits is 1410065408, and that
  // times 1024 wraps again to 797966336.
  EXPECT_EQ(outside.number, static_cast<std::int32_t>(static_cast<std::uint32_t>(10000000000ULL) * 1024u));
}

// ---- "?trace" and the timeline objects -------------------------------------

struct TraceRecord {
  std::vector<std::string> traced;
  std::vector<std::string> methods;
};
// The player is created through IFlash::Create and may be deleted before the checks run, so its
// records are kept outside it, in one shared object that SetUp empties.
TraceRecord& Traced() {
  static TraceRecord r;
  return r;
}

// A timeline player that takes the member calls of "?this" and writes
// "$FLASH_RESULT" after three frames of its scene.
class ScriptedFlash final : public qdtest::FlashDouble {
 public:
  bool Play(GlobalStringId, std::int32_t parameter, FrameFunction hook) override {
    // The flag is written only after the three frames, so a hook running during the scene still
    // sees the old result.
    for (int i = 0; i < 3; ++i) WaitFrame(hook, 20);
    g_pFlag->Set("$FLASH_RESULT", parameter);
    return true;
  }
  // Returning false declines the call. Only ?this and ?clip are accepted and recorded.
  bool CallMethod(SymbolId object, SymbolId member, const EpuCall& call) override {
    const std::string o = call.epu->SymbolName(object);
    if (o != "?this" && o != "?clip") return false;
    Traced().methods.push_back(o + "." + call.epu->SymbolName(member));
    return true;
  }
  void Trace(const char* text) override { Traced().traced.push_back(text); }
};

class TimelineObjects : public ObjectMembers {
 protected:
  void SetUp() override {
    ObjectMembers::SetUp();
    Traced() = TraceRecord{};
    qdtest::FlashDouble::Install<ScriptedFlash>();
  }
  // The player is destroyed while the double is still installed, and the base fixture goes down
  // last.
  void TearDown() override {
    IFlash::Destroy(g_pFlash);
    qdtest::FlashDouble::Uninstall();
    ObjectMembers::TearDown();
  }
};

TEST_F(TimelineObjects, TraceSetsResultsPlaysAndStopsSoundsAndReachesThePlayer) {
  g_pSound = &sound;
  g_pFlash = IFlash::Create();
  // $AFTER_SUCCESS copies the result between the two calls, since :failed then sets it back to 0.
  // Without that copy the 1 from :success could not be checked.
  ASSERT_NO_FATAL_FAILURE(Run("  call ?trace, :success\n  pop\n"
                              "  push $AFTER_SUCCESS\n  push $FLASH_RESULT\n  set\n  pop\n"
                              "  call ?trace, :failed\n  pop\n"
                              "  call ?trace, \":set:7\"\n  pop\n"
                              "  call ?trace, \":sound:SE_SYS_OK\"\n  pop\n"
                              "  call ?trace, \":sound:SE_BELL\"\n  pop\n"
                              "  call ?trace, \":soundstop:30SE_X\"\n  pop\n"
                              "  call ?trace, \":soundstop:SE_X\"\n  pop\n"
                              "  call ?trace, \":soundstop:12\"\n  pop\n"
                              "  call ?trace, 5.0\n  pop\n"
                              "  call ?this gotoAndPlay, 2.0\n  pop\n"
                              "  call ?getNextHighestDepth\n  pop\n"));
  EXPECT_EQ(Flag("$AFTER_SUCCESS"), 1);
  EXPECT_EQ(Flag("$FLASH_RESULT"), 0);
  EXPECT_EQ(Flag("$FLASH_ANSWER_PATTERN"), 7);
  // SE_SYS_OK is played without being loaded, whereas SE_BELL is loaded first. The leading number
  // of the stop text is converted on the way, 30 arriving as 500; a text lacking the number or the
  // name stops nothing.
  const std::vector<std::string> sounds = {"PlayCancel", "PlaySE SE_SYS_OK 127 0", "LoadSE SE_BELL",
                                           "PlaySE SE_BELL 127 0", "StopByName SE_X 500"};
  EXPECT_EQ(sound.calls, sounds) << "malformed stop texts do nothing";
  // The player receives each text, even the malformed ones, but not the call whose argument is the
  // number 5.
  const std::vector<std::string> traced = {":success", ":failed", ":set:7", ":sound:SE_SYS_OK", ":sound:SE_BELL",
                                           ":soundstop:30SE_X", ":soundstop:SE_X", ":soundstop:12"};
  EXPECT_EQ(Traced().traced, traced);
  EXPECT_EQ(Traced().methods, std::vector<std::string>{"?this.gotoAndPlay"});
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(TimelineObjects, UnknownObjectsReportWithOrWithoutAPlayer) {
  // No player is created in this test, so even ?this, which the scripted player would accept, is
  // reported.
  ASSERT_NO_FATAL_FAILURE(Run("  call ?clip play\n  pop\n  call ?this stop\n  pop\n"));
  ASSERT_EQ(Errors().size(), 2u) << AllErrors();
  EXPECT_NE(Errors()[0].find("59:invalid function ?clip"), std::string::npos);
  EXPECT_NE(Errors()[1].find("59:invalid function ?this"), std::string::npos);
}

TEST_F(TimelineObjects, MiniGamePlaysTheSceneAndLeavesTheRoomRaised) {
  std::vector<int> resultAt;
  OnFrame() = [&resultAt](int n) {
    if (g_pFlag->Get("$FLASH_RESULT", 0) == 5 && resultAt.empty()) resultAt.push_back(n);
  };
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System MiniGame, ~A51_anagram, 5.0\n  pop\n"));
  EXPECT_EQ(Flag("$FLASH_RESULT"), 5);
  EXPECT_EQ(g_pFlash, nullptr) << "the player is deleted after its scene";
  // The anagram skips the fade: the scene's three frames come first.
  EXPECT_GE(Frames(), 3);
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

// Frames 0 to 29 are the fade and 30 to 32 the scene, 33 in all. In the room one more frame
// follows, at index 33, which makes 34.
TEST_F(TimelineObjects, MiniGameFadesPlaysThenShowsTheRoomOrCoversIt) {
  // At each frame: the palette's level, whether the player exists, the
  // result flag and the background calls so far.
  struct Frame {
    int level;
    bool player;
    int result, fills;
  };
  struct Case {
    bool inRoom;
    int frames;
  };
  // bg is not emptied between the cases. The room case comes first because it leaves no calls
  // behind; a case placed after the story one would start with its Fill already recorded.
  for (const Case& c : {Case{true, 34}, Case{false, 33}}) {
    SCOPED_TRACE(c.inRoom ? "in the room" : "in the story");
    TearDown();
    SetUp();
    g_pBG = &bg;
    // The fixture starts in the escape section, so leaving it is all it takes to get the story
    // case.
    if (!c.inRoom) g_pRuredGame->LeaveEscape(0);
    std::vector<Frame> seen;
    OnFrame() = [&](int) {
      seen.push_back({g_pPalette->GetLevel(8, 0), g_pFlash != nullptr, Flag("$FLASH_RESULT"),
                      static_cast<int>(bg.calls.size())});
    };
    ASSERT_NO_FATAL_FAILURE(Run("  call ?System MiniGame, ~A20_lock, 5.0\n  pop\n"));
    ASSERT_EQ(static_cast<int>(seen.size()), c.frames) << "30 of the fade, 3 of the scene, one in the room";
    EXPECT_EQ(seen[0].level, 32);
    EXPECT_LT(seen[15].level, 32) << "fading to black";
    // Index 29 is the last frame of the fade, so the player must not exist before the screen is
    // dark.
    EXPECT_FALSE(seen[29].player) << "the scene waits for the fade";
    for (int f = 30; f < 33; ++f) {
      EXPECT_TRUE(seen[f].player) << f;
      EXPECT_EQ(seen[f].fills, 0) << f;
    }
    if (c.inRoom) {
      EXPECT_FALSE(seen[33].player) << "the room's frame after the scene";
      EXPECT_EQ(seen[33].result, 5);
      EXPECT_TRUE(bg.calls.empty()) << "the room is shown, not covered";
    } else {
      EXPECT_EQ(bg.calls, std::vector<std::string>{"Fill 10 0 1 0 2"}) << "covered in black after the scene";
    }
    // Only the target is checked: it is raised after the last frame, before the displayed level
    // has had a frame to follow.
    EXPECT_EQ(static_cast<CRoomSet*>(g_pRoomSet1)->View().levelTarget, 32) << "raised at the end";
    EXPECT_EQ(g_pFlash, nullptr);
    EXPECT_TRUE(Errors().empty()) << AllErrors();
  }
}

TEST_F(ObjectMembers, TheErrorHelperHasFourForms) {
  ASSERT_NO_FATAL_FAILURE(Run("  ret\n  symbol ?Sound\n"));
  EpuValue fn = EpuValue::Of(kValueMember, Sym("?Sound"), kSymbolNone);
  // The call is built by hand with no arguments, since the helper needs only the function value
  // for the name and the interpreter to report through.
  const EpuCall call{&fn, 0, nullptr, static_cast<EPU*>(g_pEPU), &CountFrame};
  // Kinds 0 to 3 give the codes 59 to 62, and kind 4 falls into the last form, so it repeats 62.
  for (int kind = 0; kind < 5; ++kind) ReportBuiltinError(call, kind);
  ASSERT_EQ(Errors().size(), 5u);
  const char* want[] = {"59:invalid function ?Sound", "60:invalid parameter ?Sound", "61:error ?Sound",
                        "62:error ?Sound", "62:error ?Sound"};
  for (int kind = 0; kind < 5; ++kind) EXPECT_NE(Errors()[kind].find(want[kind]), std::string::npos) << Errors()[kind];
}

}  // namespace
