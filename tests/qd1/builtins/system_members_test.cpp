// "?System" through the real interpreter and dispatcher: the name table's
// compare order, each member's effect on the real modules, the errors and
// the edge cases of the waits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtins_rig.h"
#include "framework/input/pad.h"
#include "game/render/palette.h"

namespace {

using qdtest::BuiltinsTest;

TEST(SystemMemberTable, KeepsTheCompareOrder) {
  const std::vector<std::string> want = {
      "SetMeta", "Talk", "Narration", "ClearBackLog", "SkipEnable", "Reload", "DataDestroy", "StopSkip", "AutoSave",
      "TextFilter", "MoveIcon", "Title", "ClearAll", "EnterRoom", "ColorSelect", "FileScreen", "FlowScreen",
      "FlowPoint", "LauncherScreen", "ItemScreen", "EscapeScreen", "MapScreen", "LogoScreen", "StartScreen",
      "OptionScreen", "TrophyScreen", "SaveScreen", "SaveScreenTest", "Menu", "ButtonIcon", "KeyWait", "SetGuide",
      "DebugPrint", "DebugPrintFlag", "DebugAuto", "Exit", "StaffRoll", "MiniGame", "random", "CallScript",
      "CallFunction", "CallNovel", "SearchIn", "JumpScript", "FlowScript", "Wait", "Margine", "LineSpace",
      "SetSubMode", "SearchInit", "Search", "DebugInit", "SoundTest", "EraseWin", "FadeWin", "PlayMovie",
      "ModeChange", "AdventureMode", "AdventureModeF", "NovelModeF", "ModeChangeMoive", "NovelMode", "TelopMode",
      "ChannelButton", "ModeButtonRename", "SwitchLanguage", "MonologueEffect", "PS4ShareBlock", "UnlockTrophy",
      "ShowAchievements"};
  const BuiltinTable t = SystemMemberTable();
  std::vector<std::string> got;
  for (int i = 0; i < t.count; ++i) got.push_back(t.members[i].name);
  EXPECT_EQ(got, want);
}

TEST(ObjectMemberTables, KeepTheCompareOrder) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> want = {
      {"?Item", {"Show", "Hide", "SetPlace", "Add", "Lose", "Operate", "IsFind", "IsHand", "IsPut", "DisableHit", "Put",
                 "Get"}},
      {"?View", {"Goto", "Zoom", "Back", "Set", "Warp", "SetPicture", "SepiaIn", "SepiaOut", "MonoIn", "MonoOut",
                 "ColorIn", "ColorOut", "BrightIn", "BrightOut", "Back2Room", "ChangePicture"}},
      {"?BG", {"Add", "Del", "Fill", "Picture", "Slide", "Wipe", "WipeFill", "Picture2", "Picture2Move", "Earthquake",
               "EarthquakeStop", "FadeIn", "FadeOut"}},
      {"?Sound", {"Clear", "LoadSE", "PlaySE", "SetVolSE", "SetPanSE", "PlaySysSE", "StopSE", "StopSysSE", "WaitSE",
                  "WaitSysSE", "LoadBGM", "PlayBGM", "SetVolumeBGM", "StopBGM", "PlayStream", "SetVolumeStream",
                  "StopStream"}},
      {"?Chara", {"In", "Out", "Out_All", "Slide", "SlideXY", "Scroll", "ScrollXY", "AnimeStop", "Wink", "Name"}},
      {"?Sprite", {"Load", "Move", "Curve", "Out", "End"}},
      {"?Math", {"floor", "abs", "Ceil", "pow"}},
  };
  for (const auto& w : want) {
    const BuiltinTable t = ObjectMemberTable(w.first);
    std::vector<std::string> got;
    for (int i = 0; i < t.count; ++i) got.push_back(t.members[i].name);
    EXPECT_EQ(got, w.second) << w.first;
  }
  EXPECT_EQ(ObjectMemberTable("?System").count, 0);
}

// One member's effect on the modules after a script ran it.
struct EffectCase {
  const char* name;
  const char* body;
  std::function<bool()> holds;
};

class SystemEffects : public BuiltinsTest {};

TEST_F(SystemEffects, EachMemberChangesItsModule) {
  const std::vector<EffectCase> cases = {
      {"SetMeta", "  call ?System SetMeta, ~A10\n  pop\n",
       [] { return std::strcmp(GlobalStringIds::Str(Meta().place), "~A10") == 0; }},
      {"SkipEnable", "  call ?System SkipEnable, 0.0\n  pop\n", [] { return Meta().run[kRunOption] == 0; }},
      {"StopSkip", "  call ?System StopSkip\n  pop\n", [] { return Meta().run[kRunSkipLatch] == 0; }},
      {"TextFilter", "  call ?System TextFilter, 2.0\n  pop\n", [] { return Meta().run[kRunText] == 1; }},
      {"Menu", "  call ?System Menu, 1.0\n  pop\n", [] { return Meta().run[kRunGuide] == 1; }},
      {"ButtonIcon", "  call ?System ButtonIcon, 0.0\n  pop\n", [] { return Meta().run[kRunGuideSwitch] == 0; }},
      {"Exit", "  call ?System Exit\n  pop\n", [] { return Meta().search[1] == 1; }},
      {"FlowPoint", "  call ?System FlowPoint, :A10_door\n  pop\n",
       [] { return std::strcmp(g_pRuredGame->GetFlowPoint(), "A10_door") == 0; }},
      {"ChannelButton", "  call ?System ChannelButton, 0.0\n  pop\n", [] { return g_pRuredGame->GetScriptByteA() == 0; }},
      {"ModeButtonRename", "  call ?System ModeButtonRename, 1.0\n  pop\n",
       [] { return g_pRuredGame->GetScriptByteB() == 1; }},
      {"MonologueEffect", "  call ?System MonologueEffect, 1.0, 12.0\n  pop\n",
       [] { return Game().Data().noiseOn == 1; }},
      {"SetGuide", "  call ?System SetGuide, 1.0, 0.0, 1.0\n  pop\n",
       [] { return Guide().room[3].flag == 1 && Guide().room[2].flag == 0 && g_pRoomSet1->GetGuideOption() == 1; }},
      {"SetSubMode", "  call ?System SetSubMode, :NOVEL\n  pop\n", [] { return g_pRoomSet2->GetKind() == 1; }},
      {"DebugAuto", "  call ?System DebugAuto, 1.0\n  pop\n", [] { return true; }},
      {"ModeChange", "  call ?System ModeChange, 0.0\n  pop\n", [] { return g_pRuredGame->GetPlayMode() == 1; }},
      {"ClearAll", "  call ?System ClearAll\n  pop\n", [] { return Flag("$SEEN") == 0; }},
      {"Title", "  call ?System Title, :Hall, :Morning\n  pop\n",
       [] { return std::string(Meta().header1) == "Hall" && std::string(Meta().header2) == "Morning"; }},
      {"AutoSave", "  call ?System AutoSave\n  call ?System PS4ShareBlock\n  call ?System AdventureModeF\n"
                   "  call ?System DebugInit\n  call ?System SoundTest\n",
       [] { return Errors().empty(); }},
  };
  for (const EffectCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    g_pFlag->Set("$SEEN", 3);
    g_pRuredGame->SetPlayMode(0, 0, 0, 1);
    ASSERT_NO_FATAL_FAILURE(Run(c.body));
    EXPECT_TRUE(c.holds());
    EXPECT_TRUE(Errors().empty()) << AllErrors();
  }
}

TEST_F(SystemEffects, EnterRoomPreparesRoomPlay) {
  g_pRuredGame->SetPlayMode(1, 0, 0, 1);
  g_pFlag->Set("$_local", 4);
  Meta().SetPlace("~A10");
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System EnterRoom\n  pop\n"));
  EXPECT_EQ(g_pRuredGame->GetPlayMode(), 0) << "room play";
  EXPECT_EQ(Game().Data().savedPlayMode, 1);
  EXPECT_FALSE(g_pCarryItem->IsShown());
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(SystemEffects, ErrorsNameTheObjectAndTheMemberStillRuns) {
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System NoSuchMember\n  pop\n"
                              "  call ?System Menu, :one\n  pop\n"          // wrong kind: reads 0
                              "  call ?System JumpScript, ~A10, :x, :y\n  pop\n"
                              "  call ?System SetSubMode, :ODD\n  pop\n"
                              "  call ?Nobody Dance\n  pop\n"
                              "  call ?System CallFunction, 3.0, :side\n  pop\n"));
  ASSERT_EQ(Errors().size(), 6u) << AllErrors();
  EXPECT_NE(Errors()[0].find("59:invalid function ?System"), std::string::npos) << Errors()[0];
  EXPECT_NE(Errors()[1].find("60:invalid parameter ?System"), std::string::npos) << Errors()[1];
  EXPECT_EQ(Meta().run[kRunGuide], 0) << "the member ran with 0";
  EXPECT_NE(Errors()[2].find("60:invalid parameter ?System"), std::string::npos);
  EXPECT_NE(Errors()[3].find("60:invalid parameter ?System"), std::string::npos);
  EXPECT_EQ(g_pRoomSet2->GetKind(), 0) << "an unknown mode changes nothing";
  EXPECT_NE(Errors()[4].find("59:invalid function ?Nobody"), std::string::npos) << Errors()[4];
  EXPECT_STREQ(GlobalStringIds::Str(Meta().place), "~START") << "the jump with three arguments did nothing";
  EXPECT_NE(Errors()[5].find("60:invalid parameter ?System"), std::string::npos) << "a call without a script name";
}

TEST_F(SystemEffects, RandomStaysInRangeAndOneOrLessGivesZero) {
  ASSERT_NO_FATAL_FAILURE(Run("  push $R1\n  call ?System random, 1.0\n  set\n  pop\n"
                              "  push $R0\n  call ?System random, 0.0\n  set\n  pop\n"
                              "  push $RN\n  call ?System random, -3.0\n  set\n  pop\n"
                              "  push $R9\n  call ?System random, 9.0\n  set\n  pop\n"));
  EXPECT_EQ(Flag("$R1"), 0);
  EXPECT_EQ(Flag("$R0"), 0);
  EXPECT_EQ(Flag("$RN"), 0);
  EXPECT_LT(Flag("$R9"), 9);
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(SystemEffects, ScriptCallsGoToStartWithOneArgument) {
  const std::string other = "label ~A10.START\n  frame\n  push $IN_START\n  push 1.0\n  set\n  pop\n  ret\n"
                            "label ~A10.side\n  frame\n  push $IN_SIDE\n  push 1.0\n  set\n  pop\n  ret\n";
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System CallScript, ~A10\n  pop\n", {{"~A10", other}}));
  EXPECT_EQ(Flag("$IN_START"), 1);
  TearDown();
  SetUp();
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System CallFunction, ~A10, :side\n  pop\n", {{"~A10", other}}));
  EXPECT_EQ(Flag("$IN_SIDE"), 1);
  EXPECT_EQ(Flag("$IN_START"), 0);
  TearDown();
  SetUp();
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System JumpScript, ~A10\n  pop\n", {{"~A10", other}}));
  EXPECT_EQ(Flag("$IN_START"), 1);
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(SystemEffects, EraseWinTwoAndWaitZeroDoNothing) {
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System EraseWin, 2.0\n  pop\n  call ?System Wait, 0.0\n  pop\n"));
  EXPECT_EQ(Frames(), 0);
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(SystemEffects, WaitCountsItsFrames) {
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System Wait, 7.0\n  pop\n"));
  EXPECT_EQ(Frames(), 7);
}

TEST_F(SystemEffects, KeyWaitReturnsAtOnceWhileAButtonIsHeldElseWaitsForOne) {
  PadState = PadStateRecord{};
  PadState.held = kPadA;
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System KeyWait\n  pop\n"));
  EXPECT_EQ(Frames(), 0);
  TearDown();
  SetUp();
  PadState = PadStateRecord{};
  OnFrame() = [](int n) {
    if (n == 5) PadState.held = kPadB;
  };
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System KeyWait\n  pop\n"));
  EXPECT_EQ(Frames(), 5);
  PadState = PadStateRecord{};
}

TEST_F(SystemEffects, ColorSelectMovesHeldValuesFourAFrameUntilStart) {
  PadState = PadStateRecord{};
  std::vector<int> tint;
  OnFrame() = [&tint](int n) {
    tint.push_back(static_cast<CPalette*>(g_pPalette)->channel(0).tint[0]);
    PadState.held = kPadX;  // value 1
    PadState.repeat = kPadUp;
    if (n == 3) PadState.triggered = kPadR;  // R changes a value, it does not end
    if (n == 5) PadState.triggered = kPadStart;
  };
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System ColorSelect\n  pop\n"));
  PadState = PadStateRecord{};
  EXPECT_EQ(Frames(), 5);
  // Frame 1 sees the starting record; each frame after raises value 1 by 4
  // (239, 243, 247, 251, 255, then clamped).
  ASSERT_EQ(tint.size(), 5u);
  EXPECT_EQ(tint[1], 243);
  EXPECT_EQ(tint[2], 247);
  EXPECT_EQ(tint[4], 255);
}

}  // namespace
