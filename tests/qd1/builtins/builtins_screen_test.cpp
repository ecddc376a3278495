// Built-ins that change what is on the screen, drawn for real (OpenGL on
// SDL's offscreen driver, Mesa) and read back at the frame hook: the channel
// fade of "FadeWin", the layer blend of "Back2Room" and "ChangePicture", the
// colour of "?BG" "Fill".  The window is 960 x 544; the room pictures lie at
// the top left.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../bg/picture_screen.h"
#include "builtins_rig.h"
#include "dorvane/builtin_steps.h"
#include "framework/movie/movie.h"
#include "framework/movie/movie_host.h"
#include "game/anime/anime.h"
#include "game/anime/sprite_manager.h"
#include "game/bg/bg.h"
#include "game/game/director.h"
#include "game/game/modules.h"
#include "game/guide/guide.h"
#include "game/render/render.h"
#include "game/render/sprite.h"
#include "picture/picture.h"
#include "picture/sprite_def.h"
#include "support/movie/movie_fixture.h"

namespace {

using picturetool::Rgba;
using qdtest::Near;
using qdtest::Pixel;

const Pixel kBlue{0, 0, 255, 255};
const Pixel kYellow{255, 255, 0, 255};
const Pixel kBlack{0, 0, 0, 255};
const Pixel kGrey{128, 128, 128, 255};
const Pixel kHalfBlue{0, 0, 128, 255};

// A room view picture of the place "~START" in one colour.
void AddView(std::vector<ArchiveWriterEntry>& out, const std::string& name, Rgba c) {
  const std::string stem = "bg/start/" + name;
  out.push_back({stem + ".dds", picturetool::EncodeDds(qdtest::SolidPicture(256, 192, c), picturetool::DdsFormat::kDxt1)});
  picturetool::SpriteDefinitionSource d;
  d.width = d.sourceWidth = 256;
  d.height = d.sourceHeight = 192;
  out.push_back({stem + ".dat", picturetool::WriteSpriteDefinition(d)});
}

class ScreenBuiltins : public qdtest::BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    // The render object reads its shaders from the test archive.
    archiveOpened = [this] {
      // The picture screen of the background tests, in the pool the game
      // state already lives in.
      qdtest::OpenDisplay(qdtest::Backend::kOpenGL, 960, 544);
      g_pTextureManager = ITextureManager::Create();
      g_pRender = IRender::Create();
      g_pFileManager = IFileManager::Create();
      g_pBG = IBG::Create();
      for (ISpriteManager*& m : g_pSpriteManager) m = ISpriteManager::Create();
      g_pAnime = IAnime::Create();
      g_pRender->Init();
      screenOpen_ = true;
    };
    archiveExtras = qdtest::ShaderEntries();
    AddView(archiveExtras, "room", Rgba{0, 0, 255, 255});
    AddView(archiveExtras, "hall", Rgba{255, 255, 0, 255});
    AddView(archiveExtras, "study", Rgba{0, 255, 0, 255});
    archiveExtras.push_back({"bg/sprite/star.png", picturetool::EncodePng(qdtest::SolidPicture(20, 20, Rgba{255, 0, 0, 255}))});
    archiveExtras.push_back({"bg/sprite/star.dat", picturetool::WriteSpriteDefinition({0, 0, 20, 20, 20, 20})});
    screen_.clear();
    // Each frame is drawn and the room's middle read back.
    OnFrame() = [this](int) { screen_.push_back(Draw()); };
  }
  void TearDown() override {
    OnFrame() = nullptr;
    builtin::RestoreChannelBlends();
    if (screenOpen_) {
      IAnime::Destroy(g_pAnime);
      for (ISpriteManager*& m : g_pSpriteManager) ISpriteManager::Destroy(m);
      IBG::Destroy(g_pBG);
      qdtest::ClosePictureScreen();
      screenOpen_ = false;
    }
    BuiltinsTest::TearDown();
  }
  static Pixel Draw() {
    g_pRender->Draw();
    glFinish();
    return qdtest::ReadPixel(128, 96);
  }
  // Assembles `label` (run later with RunLabel) and shows the view "@room".
  void EnterRoom(const std::string& label) {
    ASSERT_NO_FATAL_FAILURE(Run("  ret\n  symbol @room\n  symbol @hall\n  symbol @study\n" + label));
    g_pRoomSet1->EnterMap(Sym("@room"));
    g_pRoomSet1->ShowRoom();
    screen_.clear();
  }
  std::vector<Pixel> screen_;
  bool screenOpen_ = false;
};

// Within the tolerance of the room pictures' DXT1 colours and the blend.
bool Shows(const Pixel& p, const Pixel& colour) { return Near(p, colour, 10); }

TEST_F(ScreenBuiltins, FadeWinThreeDimsThePicturesOnlyModesZeroAndOneLeaveThem) {
  struct Case {
    int mode;
    Pixel middle;
  };
  for (const Case& c : {Case{3, kHalfBlue}, Case{1, kBlue}, Case{0, kBlue}}) {
    SCOPED_TRACE(c.mode);
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(
        EnterRoom("label ~START.fade\n  frame\n  call ?System FadeWin, " + std::to_string(c.mode) + ".0, 5.0\n  pop\n  ret\n"));
    RunLabel("~START.fade");
    ASSERT_EQ(screen_.size(), 5u);
    EXPECT_TRUE(Shows(screen_[0], kBlue));
    EXPECT_TRUE(Shows(screen_[2], c.middle)) << screen_[2] << " blend 8 of 16 at the middle step";
    EXPECT_TRUE(Shows(Draw(), kBlue)) << "the channels show again afterwards";
  }
}

TEST_F(ScreenBuiltins, Back2RoomBlendsTheRoomInOverThePictureBehind) {
  ASSERT_NO_FATAL_FAILURE(EnterRoom("label ~START.back\n  frame\n  call ?View Back2Room, 5.0\n  pop\n  ret\n"));
  // A close-up in front; the room comes back over it.
  GetRenderNodes().currentPicture->Load("bg/start/hall.dat", true, true);
  ASSERT_TRUE(Shows(Draw(), kYellow));
  RunLabel("~START.back");
  ASSERT_EQ(screen_.size(), 5u);
  EXPECT_TRUE(Shows(screen_[0], kYellow)) << screen_[0];
  EXPECT_TRUE(Shows(screen_[2], kGrey)) << screen_[2] << " half the room over half the close-up";
  EXPECT_TRUE(Shows(screen_[4], kBlue)) << screen_[4];
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(ScreenBuiltins, ChangePictureBlendsTheNewPictureInWhereTheViewShowsTheOld) {
  struct Case {
    const char* name;
    const char* call;
    bool studyShowsRoom;  // the view "@study" shows the room's picture
    std::vector<Pixel> screen;  // first, middle and last frame, or none
    Pixel after;
    const char* base;
  };
  const std::vector<Case> cases = {
      {"blend", "@room, @hall, 5.0", false, {kBlue, kGrey, kYellow}, kYellow, "@hall"},
      {"default frames", "@room, @hall", false, {kBlue, kYellow}, kYellow, "@hall"},
      {"at once", "@room, @hall, 0.0", false, {}, kYellow, "@hall"},
      {"two pairs", "@study, @hall, @room, @hall", false, {kBlue, kYellow}, kYellow, "@hall"},
      {"old not shown", "@hall, @study, 5.0", false, {}, kBlue, "@room"},
      {"new not of the view", "@room, @hall, 5.0", true, {}, kBlue, "@room"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(Run("  ret\n  symbol @room\n  symbol @hall\n  symbol @study\n"
                                "label ~START.change\n  frame\n  call ?View ChangePicture, " +
                                std::string(c.call) + "\n  pop\n  ret\n"));
    if (c.studyShowsRoom) g_pScene->SetPicture(Sym("@study"), Sym("@room"));
    g_pRoomSet1->EnterMap(Sym(c.studyShowsRoom ? "@study" : "@room"));
    g_pRoomSet1->ShowRoom();
    ASSERT_TRUE(Shows(Draw(), kBlue));
    screen_.clear();
    RunLabel("~START.change");
    if (c.screen.empty()) {
      EXPECT_TRUE(screen_.empty());
    } else {
      ASSERT_GE(screen_.size(), 2u);
      EXPECT_TRUE(Shows(screen_.front(), c.screen.front())) << screen_.front();
      EXPECT_TRUE(Shows(screen_.back(), c.screen.back())) << screen_.back();
      if (c.screen.size() == 3) {
        ASSERT_EQ(screen_.size(), 5u);
        EXPECT_TRUE(Shows(screen_[2], c.screen[1])) << screen_[2] << " half of each at the middle step";
      } else {
        EXPECT_EQ(screen_.size(), 30u);
      }
    }
    EXPECT_TRUE(Shows(Draw(), c.after)) << Draw();
    EXPECT_STREQ(RoomSymbolName(g_pRoomSet1->GetBaseView()), c.base);
    EXPECT_STREQ(RoomSymbolName(g_pRoomSet1->GetView()), c.studyShowsRoom ? "@study" : "@room")
        << "the view keeps its name";
    EXPECT_TRUE(Errors().empty()) << AllErrors();
  }
  // The scene remembers the change: entering the view again shows the new
  // picture.
  g_pRoomSet1->EnterMap(Sym("@room"));
  g_pRoomSet1->ShowRoom();
  EXPECT_TRUE(Shows(Draw(), kYellow));
}

TEST_F(ScreenBuiltins, SpriteMembersDrawMoveFadeAndEndANamedAnimation) {
  const Pixel kRed{255, 0, 0, 255};
  // The star at (300, 200); the hook reads (310, 210) inside it and
  // (510, 210), where the move ends.
  std::vector<std::pair<Pixel, Pixel>> seen;
  std::vector<int> points;
  OnFrame() = [&seen, &points](int) {
    g_pRender->Draw();
    glFinish();
    seen.emplace_back(qdtest::ReadPixel(310, 210), qdtest::ReadPixel(510, 210));
    const AnimeEntry* e = static_cast<CAnime*>(g_pAnime)->Find(":star");
    points.push_back(e ? e->pointCount : -1);
  };
  ASSERT_NO_FATAL_FAILURE(Run("  call ?Sprite Load, 0.0, :star, 300.0, 200.0, 100.0\n  pop\n"
                              "  call ?System Wait, 2.0\n  pop\n"
                              "  call ?Sprite Move, :star, 4.0, 500.0, 200.0\n  pop\n"
                              "  call ?System Wait, 8.0\n  pop\n"
                              "  call ?Sprite Curve, :star, 12.0, 500.0, 300.0\n  pop\n"
                              "  call ?Sprite Out, :star, 4.0\n  pop\n"
                              "  call ?System Wait, 8.0\n  pop\n  ret\n"
                              "label ~START.end\n  frame\n"
                              "  call ?Sprite Load, 0.0, :star, 300.0, 200.0, 100.0\n  pop\n"
                              "  call ?Sprite End, :star\n  pop\n"
                              "  call ?Sprite Dance, :star\n  pop\n"
                              "  call ?System Wait, 2.0\n  pop\n  ret\n"));
  ASSERT_EQ(seen.size(), 18u);
  EXPECT_EQ(seen[1].first, kRed) << "loaded from sprite/star at its place";
  EXPECT_EQ(seen[1].second, kBlack);
  EXPECT_EQ(seen[9].first, kBlack) << "moved away";
  EXPECT_EQ(seen[9].second, kRed) << "to the move's end";
  EXPECT_EQ(seen[17].second, kBlack) << "faded out";
  EXPECT_EQ(points[1], 2) << "the start point twice";
  EXPECT_EQ(points[9], 4) << "and the move's end twice";
  EXPECT_EQ(points[10], 5) << "the curve's point once";
  seen.clear();
  RunLabel("~START.end");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].first, kBlack) << "ended";
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(ScreenBuiltins, BgFillShowsTheColourAsRgb555) {
  ASSERT_NO_FATAL_FAILURE(Run("  call ?BG Fill, 0.0, 248.0, 128.0, 8.0, 1.0, 0.0\n  pop\n"
                              "  call ?System Wait, 3.0\n  pop\n"
                              "  call ?BG Fill, 0.0, 255.0, 7.0, 100.0, 1.0, 0.0\n  pop\n"
                              "  call ?System Wait, 3.0\n  pop\n"));
  ASSERT_EQ(screen_.size(), 6u);
  // 248, 128 and 8 keep their five upper bits each: the same colour.
  EXPECT_EQ(screen_[2], (Pixel{248, 128, 8, 255}));
  EXPECT_EQ(screen_[5], (Pixel{248, 0, 96, 255})) << "the three lower bits are dropped";
  EXPECT_FALSE(g_pBG->IsBusy());
}

// ---- movies ------------------------------------------------------------

// The program's movie host with a millisecond tick that the frames move.
class SteppedMovieHost final : public IMovieHost {
 public:
  bool IsAnyInputHeld() override { return base->IsAnyInputHeld(); }
  void SetPlayMode(int a, int b, int c, int d) override { base->SetPlayMode(a, b, c, d); }
  int EffectLevel() override { return base->EffectLevel(); }
  bool EffectSwitch() override { return base->EffectSwitch(); }
  int MovieVolume() override { return base->MovieVolume(); }
  uint32_t GetTickCount() override { return tick; }
  bool IsDirect3D() override { return base->IsDirect3D(); }
  bool IsEnglish() override { return base->IsEnglish(); }
  bool FileExists(const char* name) override { return base->FileExists(name); }
  IMovieHost* base = GetMovieHost();
  uint32_t tick = 1000;
};

// "PlayMovie" and the waits on movies with the real player: clips made by
// the clip builder (ten frames at 25 a second, so ten game frames of 40 ms),
// the graph on a stepped clock that each frame moves 40 ms.
class MovieBuiltins : public ScreenBuiltins {
 protected:
  void SetUp() override {
    ScreenBuiltins::SetUp();
    shape_ = qdtest::movie::Shape(qdtools::ClipContainer::kAviMpeg4, 640, 360, 10, false);
    archiveExtras.push_back({"movie/clip_010.avi", qdtest::movie::Clip(shape_), true, false});
    archiveExtras.push_back({"movie/youfoundit_010.avi", qdtest::movie::Clip(shape_), true, false});
    archiveExtras.push_back({"bg/novel/bg_after.png", picturetool::EncodePng(qdtest::SolidPicture(960, 544, Rgba{0, 255, 0, 255}))});
    const std::function<void()> screen = archiveOpened;
    archiveOpened = [this, screen] {
      screen();
      SetMovieHost(&host_);
      g_pMovie = IMovie::Create();
    };
    seen_.clear();
    OnFrame() = [this](int) {
      EXPECT_TRUE(qdtest::movie::Step(clock_.get(), 40));
      host_.tick += 40;
      if (g_pMovie) g_pMovie->Update();
      // A background picture decodes on its own thread: it gets a moment.
      if (g_pBG->IsBusy()) SDL_Delay(2);
      Draw();
      const Pixel p = qdtest::ReadPixel(10, 10);
      const bool playing = g_pMovie && g_pMovie->IsPlaying();
      seen_.push_back({p, playing, static_cast<CGuide*>(g_pGuide)->ReadModeIcon().enabled != 0});
    };
  }
  void TearDown() override {
    if (g_pMovie) IMovie::Destroy(g_pMovie);
    SetMovieHost(nullptr);
    ScreenBuiltins::TearDown();
  }
  struct Seen {
    Pixel pixel;
    bool playing, guideShown;
  };
  // The clip's top left corner colour (read at the screen's top left).
  bool ShowsClip(const Pixel& p) const {
    const qdtools::ClipRgb c = qdtools::ClipCornerColour(0);
    return qdtest::movie::Near(c, p.r, p.g, p.b);
  }
  qdtest::movie::SteppedClockScope clock_;
  qdtools::ClipShape shape_;
  SteppedMovieHost host_;
  std::vector<Seen> seen_;
  qdtest::LogCapture log_;
};

TEST_F(MovieBuiltins, PlayMovieShowsTheClipThenTheBackgroundAndHidesTheGuideForTheFoundClip) {
  struct Case {
    const char* movie;
    bool hidesGuide;
  };
  for (const Case& c : {Case{"clip_010", false}, Case{"youfoundit_010", true}}) {
    SCOPED_TRACE(c.movie);
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(Run("  ret\nlabel ~START.movie\n  frame\n  call ?System PlayMovie, :" + std::string(c.movie) +
                                ", :bg_after, 0.0\n  pop\n  call ?System Wait, 2.0\n  pop\n  ret\n"));
    // The guide bar's read-mode icon is up before the movie.
    const_cast<ButtonPart&>(Guide().ReadModeIcon()).Show(true);
    RunLabel("~START.movie");
    ASSERT_GE(seen_.size(), 10u);
    int clipFrames = 0;
    for (const Seen& s : seen_)
      if (s.playing) {
        clipFrames += ShowsClip(s.pixel) ? 1 : 0;
        EXPECT_EQ(s.guideShown, !c.hidesGuide);
      }
    EXPECT_GE(clipFrames, 5) << "the clip's picture while it plays";
    EXPECT_FALSE(seen_.back().playing);
    // The background decodes on its own thread: frames until it shows (a
    // busy machine takes longer).
    for (int i = 0; i < 3000 && g_pBG->IsBusy(); ++i) {
      SDL_Delay(1);
      Draw();
    }
    Draw();
    const Pixel after = qdtest::ReadPixel(10, 10);
    EXPECT_TRUE(Shows(after, Pixel{0, 255, 0, 255})) << after << " the background after it";
    EXPECT_TRUE(Guide().ReadModeIcon().enabled) << "shown again after the movie";
    // The found clip also turns the room bar's circles off; they stay off
    // until the room search turns them on again.
    EXPECT_EQ(Guide().circles, c.hidesGuide ? 0 : 1);
    EXPECT_TRUE(Errors().empty()) << AllErrors();
  }
}

TEST_F(MovieBuiltins, NovelModeAndPlayMovieCloseALoopingMovieInsteadOfWaitingForever) {
  struct Case {
    const char* call;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"NovelMode, 1.0", "NovelMode: the looping movie clip_010 is closed instead of waited for\n"},
      {"NovelMode, 2.0", "NovelMode: the looping movie clip_010 is closed instead of waited for\n"},
      {"PlayMovie, :youfoundit_010, :bg_after, 0.0", "PlayMovie: the looping movie clip_010 is closed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(
        Run("  ret\nlabel ~START.go\n  frame\n  call ?System " + std::string(c.call) + "\n  pop\n  ret\n"));
    CSprite1 loopTarget;
    OpenMovieInto(&loopTarget, "clip_010", 0, 1, "");
    ASSERT_TRUE(g_pMovie->IsPlaying());
    ASSERT_TRUE(g_pMovie->IsLooping());
    log_.Clear();
    RunLabel("~START.go");
    EXPECT_LT(seen_.size(), 40u) << "no wait on the loop";
    EXPECT_TRUE(log_.Has(c.line)) << ::testing::PrintToString(log_.lines());
    const char* name = g_pMovie->GetName();
    EXPECT_FALSE(g_pMovie->IsPlaying() && name && std::string(name) == "clip_010") << "the loop is closed";
    loopTarget.Release();
    EXPECT_TRUE(Errors().empty()) << AllErrors();
  }
}

}  // namespace
