// The game director: the screen machine over scripted screens, the
// channel flip's frame count, the shortcut keys, the flow point and the
// room-point conversion.  Frames pass through a counting frame hook that
// runs the director's per-frame step, as the renderer does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/input/pad.h"
#include "game/game/director.h"
#include "game/game/meta.h"
#include "game/game/modules.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/game_restart.h"
#include "framework/movie/movie.h"
#include "game/render/palette.h"
#include "qd1/gamestate/state_rig.h"
#include "support/qd1builtins/recording_modules.h"

namespace {

struct Call {
  int type;
  int a;
  bool operator==(const Call& o) const { return type == o.type && a == o.a; }
};
std::ostream& operator<<(std::ostream& os, const Call& c) { return os << "(" << c.type << "," << c.a << ")"; }

std::vector<Call> g_calls;
std::map<int, std::deque<int>> g_results;
int g_frames = 0;
int g_frameCap = 2000;
int g_destroyed = 0;
bool g_throwRestart = false;
void (*g_duringScreen)() = nullptr;
std::vector<int> g_shown;
bool g_story0 = false, g_story1 = false;

std::int32_t CountingHook(std::int32_t) {
  if (++g_frames > g_frameCap) throw std::runtime_error("frame cap reached");
  if (g_pRuredGame) g_pRuredGame->UpdateChannel();
  if (g_pRoomSet1) g_pRoomSet1->Update();
  if (g_pRoomSet2) g_pRoomSet2->Update();
  return 0;
}

template <int Type>
class ScriptedScreen final : public IGameScreen {
 public:
  std::int32_t Main(FrameFunction hook, std::int32_t a, std::int32_t, std::int32_t) override {
    g_calls.push_back({Type, a});
    EXPECT_EQ(CurrentScreen(), this);
    EXPECT_EQ(static_cast<CGame*>(g_pRuredGame)->Data().screenType, Type);
    hook(0);
    if (g_duringScreen) g_duringScreen();
    if (g_throwRestart) throw GameRestart();
    std::deque<int>& q = g_results[Type];
    if (q.empty()) return 99;
    const int r = q.front();
    q.pop_front();
    return r;
  }
};

template <int Type>
void InstallScripted() {
  ScreenFactoryFor(Type) = ScreenFactory{"CScripted", [] { return static_cast<IGameScreen*>(new ScriptedScreen<Type>); },
                                         [](IGameScreen* s) {
                                           ++g_destroyed;
                                           delete s;
                                         }};
}

class DirectorTest : public qdtest::StateTest {
 protected:
  void SetUp() override {
    std::vector<std::string> names = DefaultNames();
    for (const char* n : {"$USER_ID", "$MEMORY_CALL"}) names.push_back(n);
    LoadStrings(names);
    MakeFlags();
    g_pMeta = IMeta::Create();
    g_pPalette = IPalette::Create();
    ASSERT_NE(g_pMeta, nullptr);
    ASSERT_NE(g_pPalette, nullptr);
    g_pRoomSet1 = IRoomSet::Create();
    g_pRoomSet2 = IRoomSet::Create();
    g_pRoomSet1->Reset(0);
    g_pRoomSet2->Reset(1);
    g_GameFrameHook = &CountingHook;
    InstallScripted<1>();
    InstallScripted<2>();
    InstallScripted<4>();
    InstallScripted<5>();
    InstallScripted<6>();
    InstallScripted<7>();
    InstallScripted<8>();
    InstallScripted<10>();
    InstallScripted<11>();
    InstallScripted<12>();
    InstallScripted<13>();
    InstallScripted<14>();
    InstallScripted<16>();
    ASSERT_NE(IRuredGame::Create(), nullptr);
    g_pRuredGame->Initialize();
    game_ = static_cast<CGame*>(g_pRuredGame);
    g_calls.clear();
    g_results.clear();
    g_frames = 0;
    g_frameCap = 2000;
    g_destroyed = 0;
    g_throwRestart = false;
    g_FlowChartBytes[1] = 0;
    PadState = PadStateRecord{};
  }
  void TearDown() override {
    IRuredGame::Destroy(g_pRuredGame);
    for (int t = 0; t < kScreenTypeCount; ++t) ScreenFactoryFor(t) = ScreenFactory{};
    GetDirectorLinks() = DirectorLinks{};
    IRoomSet::Destroy(g_pRoomSet2);
    IRoomSet::Destroy(g_pRoomSet1);
    IPalette::Destroy(g_pPalette);
    IMeta::Destroy(g_pMeta);
    g_GameFrameHook = nullptr;
    StateTest::TearDown();
  }
  static void FullLevels() {
    for (int type : {8, 9})
      for (int i = 0; i < 8; ++i) g_pPalette->SetLevel(type, i, 32);
  }
  CGame* game_ = nullptr;
};

struct ChainCase {
  const char* name;
  int type;
  int kind;
  std::map<int, std::deque<int>> results;
  std::vector<Call> calls;
  int result;
};
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class ScreenChainTest : public DirectorTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ScreenChainTest, RunsTheScreensInOrder) {
  const ChainCase& c = GetParam();
  g_results = c.results;
  EXPECT_EQ(game_->ShowScreen(c.type, c.kind), c.result);
  EXPECT_EQ(g_calls, c.calls);
  EXPECT_EQ(game_->Data().screenType, 0);
  EXPECT_EQ(g_destroyed, static_cast<int>(c.calls.size())) << "every screen is destroyed once";
  EXPECT_EQ(CurrentScreen(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, ScreenChainTest,
    ::testing::Values(
        ChainCase{"OptionsThenStartKind0", 2, 0, {{4, {9}}}, {{2, 0}, {4, 0}}, 9},
        ChainCase{"OptionsThenStartKind1", 2, 1, {{4, {9}}}, {{2, 0}, {4, 1}}, 9},
        ChainCase{"StartSixGivesOptions", 4, 0, {{4, {6, 9}}}, {{4, 0}, {2, 0}, {4, 0}}, 9},
        ChainCase{"StartOneSavesKind3ThenStart", 4, 0, {{4, {1, 9}}, {10, {1}}}, {{4, 0}, {10, 3}, {4, 1}}, 9},
        ChainCase{"StartFiveSavesKind2ThenStart", 4, 0, {{4, {5, 9}}, {10, {1}}}, {{4, 0}, {10, 2}, {4, 1}}, 9},
        ChainCase{"StartZeroLoadsAndEndsOnZero", 4, 1, {{4, {0}}, {10, {0}}}, {{4, 1}, {10, 4}}, 0},
        ChainCase{"StartZeroLoadBackOnNonZero", 4, 1, {{4, {0, 9}}, {10, {1}}}, {{4, 1}, {10, 4}, {4, 1}}, 9},
        ChainCase{"DirectSaveKind2Ends", 10, 2, {{10, {1}}}, {{10, 2}}, 1},
        ChainCase{"DirectSaveKind3Ends", 10, 3, {{10, {1}}}, {{10, 3}}, 1},
        ChainCase{"DirectSaveKind4Ends", 10, 4, {{10, {1}}}, {{10, 4}}, 1},
        ChainCase{"EscapeRepeatsThenStartKind1", 13, 0, {{13, {1, 1, 0}}, {4, {9}}},
                  {{13, 0}, {13, 0}, {13, 0}, {4, 1}}, 9},
        ChainCase{"StartThreeEscape", 4, 0, {{4, {3, 9}}, {13, {0}}}, {{4, 0}, {13, 0}, {4, 1}}, 9},
        ChainCase{"PreviewThenStartKind1", 4, 0, {{4, {4, 9}}}, {{4, 0}, {14, 0}, {4, 1}}, 9},
        ChainCase{"ItemAnswerOpensFile", 5, 1, {{5, {1}}, {7, {0}}}, {{5, 1}, {7, 1}}, 0},
        ChainCase{"ItemFromCalculatorSide", 5, -1, {{5, {0}}}, {{5, 0}}, 0},
        ChainCase{"LogoEnds", 1, 0, {{1, {7}}}, {{1, 0}}, 7},
        ChainCase{"TrophyHasNoScreen", 3, 0, {}, {}, 0},
        ChainCase{"TypeAboveSixteenHasNoScreen", 17, 0, {}, {}, 0},
        ChainCase{"TypeZeroHasNoScreen", 0, 0, {}, {}, 0}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

TEST_F(DirectorTest, QuitAnsweringZeroKeepsItsTypeAndSkipsFadeInAndPadReset) {
  FullLevels();
  PadState.held = 0x40;
  g_results[16] = {0};
  EXPECT_EQ(game_->ShowScreen(kTypeQuit, 0), 0);
  EXPECT_EQ(game_->Data().screenType, kTypeQuit);
  EXPECT_EQ(PadState.held, 0x40u) << "no pad reset";
  EXPECT_EQ(g_pPalette->GetLevel(8, 0), 0) << "no fade-in";
  EXPECT_EQ(g_pFlag->Get("$RESTART_A01", 7), 0);

  // Answering non-zero fades back in and clears the pad.
  g_results[16] = {1};
  EXPECT_EQ(game_->ShowScreen(kTypeQuit, 0), 1);
  EXPECT_EQ(game_->Data().screenType, 0);
  EXPECT_EQ(PadState.held, 0u);
  EXPECT_TRUE(g_pRoomSet1->GetLevel() == 0 && g_pRoomSet2->GetLevel() == 0);
  for (int i = 0; i < 11; ++i) CountingHook(0);
  EXPECT_EQ(g_pPalette->GetLevel(8, 0), 32);
  EXPECT_EQ(g_pPalette->GetLevel(9, 7), 32);
}

TEST_F(DirectorTest, FadesOutInFifteenFramesAndBackThroughTheRoomSets) {
  FullLevels();
  g_results[1] = {0};
  game_->ShowScreen(kTypeLogo, 0);
  EXPECT_EQ(g_frames, 15 + 1 + 1) << "fade, the screen, one frame before the levels rise";
  EXPECT_EQ(g_pPalette->GetLevel(8, 0), 0);
  for (int i = 0; i < 10; ++i) CountingHook(0);
  EXPECT_EQ(g_pPalette->GetLevel(8, 0), 30);
  EXPECT_EQ(g_pPalette->GetLevel(9, 0), 30);
  CountingHook(0);
  EXPECT_EQ(g_pPalette->GetLevel(8, 0), 32);
  // Already black: no fade-out frames.
  g_frames = 0;
  for (int type : {8, 9})
    for (int i = 0; i < 8; ++i) g_pPalette->SetLevel(type, i, 0);
  game_->ShowScreen(kTypeLogo, 0);
  EXPECT_EQ(g_frames, 1 + 1);
}

TEST_F(DirectorTest, AScreenGivesBackTheLayerRecordsAndTheSecondSetFollowsTheStory) {
  auto* meta = static_cast<CMeta*>(g_pMeta);
  meta->layers[0].channel = 8;
  meta->layers[1].channel = 9;
  std::strcpy(meta->layers[1].name, "before");
  meta->run[kRunRoomView] = 1;
  GetDirectorLinks().screenWindowsAway = [](std::int32_t channel, std::int32_t hide) {
    g_calls.push_back({100 + channel, hide});
  };
  GetDirectorLinks().screenWindowsBack = [](std::int32_t channel, std::int32_t show) {
    g_calls.push_back({200 + channel, show});
    // The screen's own records are gone again before the redraw.
    EXPECT_STREQ(static_cast<CMeta*>(g_pMeta)->layers[1].name, "before");
  };
  struct Case {
    int type;
    bool story;
    int windows;
    int secondHalf;
  };
  for (const Case& c : {Case{kTypeOption, true, 1, 1}, Case{kTypeSaveLoad, false, 0, 0}}) {
    SCOPED_TRACE(c.type);
    g_calls.clear();
    if (c.story) game_->LeaveEscape(0);
    else game_->EnterEscape();
    g_results[c.type] = {0};
    g_results[kTypeStartMenu] = {99};
    g_duringScreen = [] { std::strcpy(static_cast<CMeta*>(g_pMeta)->layers[1].name, "screen"); };
    game_->ShowScreen(c.type, 3);
    g_duringScreen = nullptr;
    std::strcpy(meta->layers[1].name, "before");
    ASSERT_GE(g_calls.size(), 2u);
    EXPECT_EQ(g_calls.front(), (Call{110, c.windows}));
    EXPECT_EQ(g_calls.back(), (Call{210, c.windows}));
    EXPECT_EQ(static_cast<CRoomSet*>(g_pRoomSet2)->View().halfLevel, c.secondHalf);
    EXPECT_EQ(static_cast<CRoomSet*>(g_pRoomSet2)->View().levelTarget, 32);
  }
}

// Around a modal screen the room characters keep their state, put their
// windows away (with the hide flag on the first screen's side) and show
// them again (with the show flag); the carried-item bar steps aside and,
// in an escape section only, comes back before and after the windows.
TEST_F(DirectorTest, AroundAScreenTheCharactersAndTheItemBarStepAside) {
  DirectorLinks& links = GetDirectorLinks();
  links.screenWindowsAway = [](std::int32_t channel, std::int32_t hide) { g_calls.push_back({100 + channel, hide}); };
  links.screenWindowsBack = [](std::int32_t channel, std::int32_t show) { g_calls.push_back({200 + channel, show}); };
  links.charactersKeepState = [](std::int32_t mode) { g_calls.push_back({300, mode}); };
  links.charactersHideWindows = [](std::int32_t keep, std::int32_t reset) { g_calls.push_back({400, keep * 10 + reset}); };
  links.charactersShowWindows = [] { g_calls.push_back({600, 0}); };
  links.itemBarSetEnabled = [](std::int32_t on) { g_calls.push_back({500, on}); };
  struct Case {
    int channel;
    int flag;  // hide windows before, show them after
    bool escape;
    std::vector<Call> prepare, restore;
  };
  const Case cases[] = {
      {10, 1, true, {{110, 1}, {300, 0}, {400, 10}, {500, 0}}, {{500, 1}, {210, 1}, {600, 0}, {500, 1}}},
      {8, 1, false, {{108, 1}, {300, 0}, {400, 10}, {500, 0}}, {{208, 1}, {600, 0}}},
      {8, 0, true, {{108, 0}, {300, 0}, {500, 0}}, {{500, 1}, {208, 0}, {500, 1}}},
      {9, 1, true, {{109, 1}, {300, 0}, {500, 0}}, {{500, 1}, {209, 1}, {500, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << c.channel << " flag " << c.flag << " escape " << c.escape);
    if (c.escape) game_->EnterEscape();
    else game_->LeaveEscape(0);
    ASSERT_EQ(game_->IsEscapeActive(0), c.escape);
    g_calls.clear();
    PrepareScreen(c.channel, 0, c.flag);
    EXPECT_EQ(g_calls, c.prepare);
    g_calls.clear();
    RestoreAfterScreen(c.channel, 0, c.flag);
    EXPECT_EQ(g_calls, c.restore);
  }
}

// A fade-out keeps the guide bar's room timers first (even with no frames
// or nothing to fade) and, in an escape section, puts them back after each
// of its steps.
TEST_F(DirectorTest, FadeOutKeepsTheRoomTimersAndPutsThemBackInEscape) {
  GetDirectorLinks().guideSaveRoomTimers = [] { g_calls.push_back({700, g_frames}); };
  GetDirectorLinks().guideRestoreRoomTimers = [] { g_calls.push_back({701, g_frames}); };
  struct Case {
    bool escape;
    bool lit;
    int frames;
    std::vector<Call> calls;
  };
  const Case cases[] = {
      {true, true, 3, {{700, 0}, {701, 0}, {701, 1}, {701, 2}}},
      {false, true, 3, {{700, 0}}},
      {true, true, 0, {{700, 0}}},
      {true, false, 3, {{700, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "escape " << c.escape << " lit " << c.lit << " frames " << c.frames);
    if (c.escape) game_->EnterEscape();
    else game_->LeaveEscape(0);
    for (int type : {8, 9})
      for (int i = 0; i < 8; ++i) g_pPalette->SetLevel(type, i, c.lit ? 32 : 0);
    g_calls.clear();
    g_frames = 0;
    LayerFadeOut(10, c.frames);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(g_frames, c.lit ? c.frames : 0);
  }
}

TEST_F(DirectorTest, ARestartInsideAScreenDestroysItOnce) {
  g_throwRestart = true;
  EXPECT_THROW(game_->ShowScreen(kTypeOption, 0), GameRestart);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(CurrentScreen(), nullptr);
}

// The quit question asked inside an escape room's replay: a screen opened
// from inside another's Main.  Ending the inner one leaves the outer on show,
// and each is destroyed once, also when the teardown destroys the screens on
// show while both run.
TEST_F(DirectorTest, AScreenOpenedInsideAnotherLeavesItOnShowAndEachIsDestroyedOnce) {
  static CGame* game;
  static bool tearDownInside;
  static std::vector<IGameScreen*> seen;  // outer, then inner, then after the inner
  game = game_;
  g_duringScreen = [] {
    seen.push_back(CurrentScreen());
    if (g_calls.size() == 2 && tearDownInside) DestroyScreenOnShow();
    if (g_calls.size() != 1) return;
    game->ShowScreen(kTypeQuit, 0);
    seen.push_back(CurrentScreen());
  };
  for (bool teardown : {false, true}) {
    SCOPED_TRACE(teardown ? "torn down inside" : "ended in turn");
    tearDownInside = teardown;
    seen.clear();
    g_calls.clear();
    g_destroyed = 0;
    g_results = {{kTypeLogo, {7}}, {kTypeQuit, {1}}};
    EXPECT_EQ(game_->ShowScreen(kTypeLogo, 0), 7);
    EXPECT_EQ(g_calls, (std::vector<Call>{{kTypeLogo, 0}, {kTypeQuit, 0}}));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(seen[2], teardown ? nullptr : seen[0]) << "the outer screen is on show again";
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_EQ(CurrentScreen(), nullptr);
  }
  g_duringScreen = nullptr;
}

// The way back to the title fades every sound out with the picture: the
// music, the second music track and the effects over 30 frames.
TEST_F(DirectorTest, ResetToTitleFadesTheMusicBothTracksAndTheEffectsOverThirtyFrames) {
  qdtest::RecordingSound sound;
  g_pSound = &sound;
  game_->ResetToTitle();
  g_pSound = nullptr;
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"StopBGM 500", "StopStream 500", "FadeOutEffects 500"}));
}

TEST_F(DirectorTest, ChannelFlipBlocksThirtyTwoFramesShowingEachPictureTwice) {
  std::vector<int>& shown = g_shown;
  shown.clear();
  g_frameCap = 200;
  g_GameFrameHook = [](std::int32_t a) -> std::int32_t {
    CountingHook(a);
    CGame* g = static_cast<CGame*>(g_pRuredGame);
    int visible = -1;
    for (int i = 0; i < 16; ++i)
      if (g->ChannelSprite(i).visible) visible = i;
    g_shown.push_back(visible);
    return 0;
  };
  game_->SetPlayMode(1, 2, 0, 1);
  EXPECT_EQ(g_frames, 32);
  ASSERT_EQ(shown.size(), 32u);
  for (int f = 0; f + 1 < 32; ++f) EXPECT_EQ(shown[f], f / 2) << f;
  EXPECT_EQ(shown[31], -1) << "everything hidden once the flip ends";
  EXPECT_FALSE(game_->EffectRunning());
  EXPECT_EQ(game_->GetPlayMode(), 1);
  EXPECT_EQ(g_pFlag->Get("$PLAY_MODE_NOVEL", 0), 1);

  // Without an effect the mode changes at once.
  g_frames = 0;
  game_->SetPlayMode(0, 0, 0, 1);
  EXPECT_EQ(g_frames, 0);
  EXPECT_EQ(g_pFlag->Get("$PLAY_MODE_NOVEL", 1), 0);
}

TEST_F(DirectorTest, SandstormWithoutItsMovieEndsTheNextFrame) {
  game_->SetPlayMode(1, 3, 0, 1);
  EXPECT_EQ(g_frames, 1);
  EXPECT_FALSE(game_->EffectRunning());
  EXPECT_EQ(game_->ChannelSprite(15).visible, 0);
}

// A movie player that plays `frames` frames of a named movie, its position
// advancing 1/30 s a frame.
class FakeMovie final : public IMovie {
 public:
  void Open(IMovieSprite*, const char* movie, uint8_t, uint8_t, const char*) override {
    name = movie;
    playing = true;
    position = -0.1f;
    ++opens;
  }
  void Update() override {}
  bool IsPlaying() override { return playing; }
  bool IsReady() override { return playing; }
  void Tick() override {}
  void FrameEnd() override {}
  void Reserved() override {}
  void Close() override {
    playing = false;
    ++closes;
  }
  void Resume() override {}
  void Suspend() override {}
  const char* GetName() override { return name.c_str(); }
  float GetPosition() override { return position; }
  void SetVolume(float) override {}
  // One frame of playing.
  void Advance() {
    if (!playing) return;
    position += 1.0f / 30;
    if (position > length) playing = false;
  }
  std::string name;
  bool playing = false;
  float position = 0.0f;
  float length = 1.5f;
  int opens = 0, closes = 0;
};

FakeMovie* g_fakeMovie = nullptr;

TEST_F(DirectorTest, SandstormRunsWithItsMovieAndEndsWhenItCloses) {
  FakeMovie movie;
  g_fakeMovie = &movie;
  g_pMovie = &movie;
  std::vector<float> alphas;
  static std::vector<float>* seen;
  seen = &alphas;
  g_GameFrameHook = [](std::int32_t a) -> std::int32_t {
    g_fakeMovie->Advance();
    CountingHook(a);
    const CSprite1& sand = static_cast<CGame*>(g_pRuredGame)->ChannelSprite(15);
    if (sand.visible) seen->push_back(sand.alpha);
    return 0;
  };
  game_->SetPlayMode(1, 3, 0, 1);
  g_pMovie = nullptr;
  EXPECT_EQ(movie.name, "sandstorm_60");
  EXPECT_FALSE(game_->EffectRunning());
  // 1.5 s of movie at 30 positions a second, then the frame that sees it closed.
  EXPECT_GE(g_frames, 45);
  EXPECT_LE(g_frames, 49);
  float peak = 0.0f;
  for (float a : alphas) peak = std::max(peak, a);
  EXPECT_FLOAT_EQ(peak, 0.5f) << "effect 3 peaks at half alpha";
  EXPECT_EQ(game_->ChannelSprite(15).visible, 0);
}

TEST_F(DirectorTest, ALoadClosesTheLoopingNoiseInsteadOfWaitingForIt) {
  FakeMovie movie;
  movie.length = 1e9f;  // never ends by itself
  g_fakeMovie = &movie;
  g_pMovie = &movie;
  movie.Open(nullptr, "noise", 0, 1, nullptr);
  g_frameCap = 500;
  // Frames without the director's own step: only the load's wait acts.
  g_GameFrameHook = [](std::int32_t) -> std::int32_t {
    g_fakeMovie->Advance();
    if (++g_frames > g_frameCap) throw std::runtime_error("frame cap reached");
    return 0;
  };
  g_results[10] = {2};
  EXPECT_EQ(game_->ShowScreen(kTypeSaveLoad, 5), 2);
  EXPECT_FALSE(movie.playing);
  EXPECT_LT(g_frames, 40) << "no wait for a movie that never ends";
  // Another movie is waited for until it ends.
  movie.length = 1.0f;
  movie.Open(nullptr, "ending", 0, 0, nullptr);
  g_results[10] = {2};
  g_frames = 0;
  EXPECT_EQ(game_->ShowScreen(kTypeSaveLoad, 5), 2);
  EXPECT_FALSE(movie.playing);
  EXPECT_GE(g_frames, 30) << "waited for the movie's end";
  g_pMovie = nullptr;
}

TEST_F(DirectorTest, TogglePlayModeOnlyFromTheGivenMode) {
  game_->SetPlayMode(0, 0, 0, 1);
  game_->TogglePlayMode(1, 0, 0);
  EXPECT_EQ(game_->GetPlayMode(), 0);
  game_->TogglePlayMode(0, 0, 0);
  EXPECT_EQ(game_->GetPlayMode(), 1);
}

TEST_F(DirectorTest, NoiseWithZeroFramesJumps) {
  game_->SetNoise(0, 0, 1);
  EXPECT_EQ(game_->NoiseAlpha(), 1.0f);
  game_->UpdateChannel();
  EXPECT_EQ(game_->NoiseAlpha(), 0.0f);
  game_->SetNoise(0, 4, 1);
  game_->UpdateChannel();
  EXPECT_FLOAT_EQ(game_->NoiseAlpha(), 0.75f);
}

TEST_F(DirectorTest, FlowPointKeepsSixtyFourCharacters) {
  const std::string longName(100, 'x');
  game_->SetFlowPoint(longName.c_str());
  EXPECT_EQ(std::string(game_->GetFlowPoint()), std::string(64, 'x'));
  game_->SetFlowPoint("A01_start");
  EXPECT_STREQ(game_->GetFlowPoint(), "A01_start");
}

TEST_F(DirectorTest, StoryAndEscapeTests) {
  EXPECT_FALSE(game_->IsStoryActive(0));
  EXPECT_TRUE(game_->IsEscapeActive(0));
  ASSERT_NE(GetPadContext().roomTest, nullptr) << "the pad asks the director";
  EXPECT_TRUE(GetPadContext().roomTest(0));
  game_->LeaveEscape(0);
  EXPECT_TRUE(game_->IsStoryActive(0));
  EXPECT_FALSE(game_->IsEscapeActive(1));
  EXPECT_TRUE(GetPadContext().storyTest(0));
  EXPECT_FALSE(GetPadContext().roomTest(1));
  g_results[8] = {0};
  // During a screen only the "any screen" form or the replay byte answer.
  g_story0 = true;
  g_story1 = false;
  g_GameFrameHook = [](std::int32_t a) -> std::int32_t {
    CountingHook(a);
    if (g_pRuredGame->CurrentScreenType() == kTypeFlowChart) {
      g_story0 = g_pRuredGame->IsStoryActive(0);
      g_story1 = g_pRuredGame->IsStoryActive(1);
    }
    return 0;
  };
  game_->ShowScreen(kTypeFlowChart, 0);
  EXPECT_FALSE(g_story0);
  EXPECT_TRUE(g_story1);
}

struct ShortcutCase {
  const char* name;
  bool story;
  std::uint32_t pressed;
  int allowFlow;
  bool fileOn;
  bool mapOn;
  int memoryCall;
  std::uint8_t abort;
  std::uint8_t replay;
  std::vector<Call> calls;
  bool guideKeys;
};
void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.name; }

class ShortcutTest : public DirectorTest, public ::testing::WithParamInterface<ShortcutCase> {};

bool g_fileOn = false, g_mapOn = false, g_guideKeys = false;

TEST_P(ShortcutTest, OpensTheScreenOfTheKey) {
  const ShortcutCase& c = GetParam();
  if (c.story) game_->LeaveEscape(0);
  g_fileOn = c.fileOn;
  g_mapOn = c.mapOn;
  g_guideKeys = false;
  DirectorLinks& links = GetDirectorLinks();
  links.fileFeature = [] { return g_fileOn; };
  links.mapFeature = [] { return g_mapOn; };
  links.guideKeys = [](std::int32_t) { g_guideKeys = true; };
  g_pFlag->Set("$MEMORY_CALL", c.memoryCall);
  static_cast<CMeta*>(g_pMeta)->run[kRunAbort] = c.abort;
  g_FlowChartBytes[1] = c.replay;
  g_results[16] = {0};
  PadState.triggered = c.pressed;
  HandleMenuShortcuts(c.allowFlow);
  EXPECT_EQ(g_calls, c.calls);
  EXPECT_EQ(g_guideKeys, c.guideKeys);
  if (c.memoryCall && !c.calls.empty()) {
    EXPECT_EQ(static_cast<CMeta*>(g_pMeta)->run[kRunAbort], 1) << "a quit answered 0 aborts the place";
  }
  g_FlowChartBytes[1] = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ShortcutTest,
    ::testing::Values(
        ShortcutCase{"CalculatorWithFileFeature", true, 0x20, 1, true, false, 0, 0, 0, {{11, 0}}, false},
        ShortcutCase{"CalculatorWithoutFileFeature", true, 0x20, 1, false, false, 0, 0, 0, {}, true},
        ShortcutCase{"FlowKey", true, 0x80, 1, false, false, 0, 0, 0, {{8, 1}}, false},
        ShortcutCase{"FlowKeyNotAllowed", true, 0x80, 0, false, false, 0, 0, 0, {}, true},
        ShortcutCase{"FlowKeyDuringReplay", true, 0x80, 1, false, false, 0, 0, 1, {}, false},
        ShortcutCase{"MenuKeySaves", true, 0x8, 1, false, false, 0, 0, 0, {{10, 0}}, false},
        ShortcutCase{"MenuKeyWithMemoryCallQuits", true, 0x8, 1, false, false, 1, 0, 0, {{16, 0}}, false},
        ShortcutCase{"MenuKeyDuringReplay", true, 0x8, 1, false, false, 0, 0, 1, {}, false},
        ShortcutCase{"AbortByteIgnoresEverything", true, 0x8, 1, true, true, 0, 1, 0, {}, false},
        ShortcutCase{"FileKey", true, 0x10, 1, true, false, 0, 0, 0, {{7, 1}}, false},
        ShortcutCase{"MapKey", true, 0x1000, 1, false, true, 0, 0, 0, {{6, 1}}, false},
        ShortcutCase{"MapKeyWithoutFeature", true, 0x1000, 1, false, false, 0, 0, 0, {}, true},
        ShortcutCase{"BackInTheStoryReachesTheGuideBar", true, 0x4, 1, true, true, 0, 0, 0, {}, true},
        ShortcutCase{"EscapeRoomLeavesKeysToTheGuideBar", false, 0x10, 1, true, true, 0, 0, 0, {}, true}),
    [](const ::testing::TestParamInfo<ShortcutCase>& info) { return std::string(info.param.name); });

TEST(DirectorPointsTest, ToRoomPoint) {
  struct Case {
    RoomPoint in, out;
  };
  for (const Case& c : {Case{{480, 272}, {128, 96}}, Case{{0, 0}, {-41, 0}}, Case{{960, 544}, {297, 192}},
                        Case{{117, 100}, {0, 35}}}) {
    const RoomPoint r = ToRoomPoint(c.in);
    EXPECT_EQ(r.x, c.out.x) << c.in.x;
    EXPECT_EQ(r.y, c.out.y) << c.in.y;
  }
}

TEST(DirectorPointsTest, ClickKeepsSigned16BitValues) {
  CClick click;
  click.SetPoint(0x12345, -3);
  EXPECT_EQ(click.X(), 0x2345);
  EXPECT_EQ(click.Y(), -3);
  click.SetPoint(0xFFFF, 0x8000);
  EXPECT_EQ(click.X(), -1);
  EXPECT_EQ(click.Y(), -32768);
}

}  // namespace
