// The render object: the frame's steps in order through recording fakes at
// the module globals, the 2D set-up tables, channels, and palette effects on
// the render-owned overlays, drawn for real.
#include "game/render/render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3dx9/standin.h"
#include "framework/fiber/frame_services.h"
#include "game/render/draw2d.h"
#include "game/render/effect.h"
#include "game/render/frame_modules.h"
#include "game/render/palette.h"
#include "game/render/sprite_pool.h"
#include "game/render/texture_manager.h"
#include "render_fixture.h"

namespace {

using picturetool::EncodePng;
using picturetool::Rgba;
using qdtest::Backend;
using qdtest::Near;
using qdtest::Pixel;

// Checks the render object's frame from two sides. For the order of steps, fakes placed in the
// module globals append their names to one shared trace, and a test compares or counts the entries
// after a Draw. For the picture, a display is opened on each back end and the tests look at node
// fields, cache sizes and, under OpenGL, pixels read back. The trace is global and outlives a
// test, so it has to be cleared before each Draw whose entries are examined alone. The last tests
// cover the letterbox, the coordinate mapping and channel membership.
std::vector<std::string> g_trace;
void Trace(const std::string& s) { g_trace.push_back(s); }

struct Step : IFrameStep {
  explicit Step(std::string n) : name(std::move(n)) {}
  void FrameStep() override { Trace(name); }
  std::string name;
};
struct Steps2 : IFrameSteps2 {
  explicit Steps2(std::string n) : name(std::move(n)) {}
  void FirstStep() override { Trace(name + ".1"); }
  void SecondStep() override { Trace(name + ".2"); }
  std::string name;
};
struct Movie : IMovieFrame {
  void FrameStep() override { Trace("movie.step"); }
  void FrameEnd() override { Trace("movie.end"); }
};
// Both questions are answered with false and leave no trace, so any busy state seen in a test
// comes from somewhere else, such as a room set's state.
struct Background : IBackgroundFrame {
  void Init() override { Trace("background.init"); }
  void UpdateLayers() override { Trace("background.update"); }
  bool IsBusy() override { return false; }
  bool IsChanging() override { return false; }
};
struct RoomSet : IRoomSetFrame {
  explicit RoomSet(std::string n) : name(std::move(n)) {}
  void FrameStep() override { Trace(name); }
  // The question itself is traced along with the state asked for, so the trace shows which states
  // the render object tests and in what order.
  bool IsInState(std::int32_t s) override {
    Trace(name + ".state" + std::to_string(s));
    return s == state;
  }
  std::string name;
  int state = 0;
};
struct Director : IDirectorFrame {
  std::int32_t CurrentScreenType() override {
    Trace("director.type");
    return type;
  }
  void NoiseAndChannelStep() override { Trace("director.noise"); }
  int type = 0;
};
struct Ending : IEndingFrame {
  void FrameStep() override { Trace("ending.step"); }
  bool IsRunning() override {
    Trace("ending.running");
    return running;
  }
  bool running = true;
};
struct Carried : ICarriedItemsFrame {
  void FrameStep(bool busy) override { Trace(std::string("carried.") + (busy ? "busy" : "idle")); }
};
// The base update is not called, so this fake needs no sprite entries; the palette below does
// forward to the real Apply after leaving its trace.
struct Holder : CSpriteH {
  void Update() override { Trace("holder"); }
};
struct TracedPalette : CPalette {
  void Apply() override {
    Trace("palette");
    CPalette::Apply();
  }
};
// Closes another screen from inside its own draw step.
struct ClosingScreen : IFrameStep {
  void FrameStep() override {
    Trace("screen.items");
    // The table entry is cleared while the render object is still walking through the screens,
    // which is the case the skipping test needs.
    GetFrameModules().screens[kScreenMap] = nullptr;
  }
};

// The names follow the index order of the screens table, because InstallFakes gives name i to
// screen i. A reordered screen index needs the same change here.
const char* const kScreenNames[kFrameScreenCount] = {"items", "flow", "map",    "file",    "save",
                                                     "top",   "escape", "start", "options", "preview"};

std::vector<ArchiveWriterEntry> Entries() {
  std::vector<ArchiveWriterEntry> e = qdtest::ShaderEntries();
  e.push_back({"pic/white.png", EncodePng(qdtest::SolidPicture(64, 64, Rgba{255, 255, 255, 255}))});
  return e;
}

class RenderTest : public ::testing::TestWithParam<Backend> {
 protected:
  // The archive is opened once for the whole suite, while the display and the render object are
  // made anew for each test.
  static void SetUpTestSuite() { qdtest::OpenArchive("render", Entries()); }
  static void TearDownTestSuite() { ArchiveClose(); }
  void SetUp() override {
    // The tagged heap is started before IRender::Create, and the display is opened before it too,
    // so the render object is created with both in place.
    TaggedHeapStartUp();
    d3dx9standin::Reset();
    qdtest::OpenDisplay(GetParam(), 960, 544);
    g_pRender = IRender::Create();
    ASSERT_NE(g_pRender, nullptr);
    // Whatever an earlier test left in the global trace would otherwise break the exact
    // comparisons.
    g_trace.clear();
  }
  void TearDown() override {
    // The module tables and the two globals point at members of this fixture, so they are cleared
    // before the members are destroyed. The render object goes next, while the display is still
    // open.
    GetFrameModules() = FrameModules{};
    GetFrameServices() = FrameServices{};
    g_pSpriteH = nullptr;
    g_pPalette = nullptr;
    IRender::Destroy(g_pRender);
    qdtest::CloseDisplay();
  }
  // Fakes for every module global; the director answers `type`.
  void InstallFakes() {
    FrameModules& m = GetFrameModules();
    m.movie = &movie_;
    m.flagStore = &flags_;
    m.debug = &debug_;
    m.roomSet1 = &room1_;
    m.roomSet2 = &room2_;
    m.roomCharacters = &characters_;
    m.guideBar = &guide_;
    m.background = &background_;
    m.ending = &ending_;
    // The fake only leaves a trace and does not touch the ending pointer. When a test finds that
    // pointer null after a Draw, the render object has cleared it.
    m.destroyEnding = [] { Trace("ending.destroyed"); };
    m.namedAnimations = &animations_;
    m.novelTextBox = &novel_;
    m.director = &director_;
    m.carriedItems = &carried_;
    // The vector is filled completely before any address is taken in the next loop. Taking
    // addresses while it grows would leave dangling pointers in the module table after a
    // reallocation.
    for (int i = 0; i < kFrameScreenCount; ++i) {
      screens_.emplace_back(std::string("screen.") + kScreenNames[i]);
    }
    for (int i = 0; i < kFrameScreenCount; ++i) m.screens[i] = &screens_[i];
    m.click = &click_;
    m.padFrameStep = [] { Trace("pad"); };
    g_pSpriteH = &holder_;
    g_pPalette = &palette_;
    // The pad update traces as "tick", which sets it apart from the pad frame step, traced as
    // "pad".
    GetFrameServices().padUpdate = [] { Trace("tick"); };
  }

  Movie movie_;
  Step flags_{"flags"}, debug_{"debug"}, novel_{"novel"}, click_{"click"};
  RoomSet room1_{"room1"}, room2_{"room2"};
  Steps2 characters_{"characters"}, guide_{"guide"}, animations_{"animations"};
  Background background_;
  Ending ending_;
  Director director_;
  Carried carried_;
  std::vector<Step> screens_;
  Holder holder_;
  TracedPalette palette_;
};

TEST_P(RenderTest, DrawStepsEveryModuleInOrderThenPresents) {
  InstallFakes();
  // With state 3 the room set answers false for state 1 and true for state 3. Both questions
  // therefore appear in the trace, and the carried items are stepped as busy although the
  // background reports idle.
  room2_.state = 3;
  g_pRender->Draw();
  // The order is the contract here. Modules with two steps are split around others: the guide
  // bar's first step comes before the background and its second after the animations. The holder
  // and the palette run after the last screen and the click step, and the pad update runs before
  // the pad frame step.
  const std::vector<std::string> expected = {
      "movie.step", "flags", "debug", "room1", "room2", "director.type", "characters.1", "guide.1",
      "background.update", "ending.step", "ending.running", "animations.1", "characters.2", "animations.2",
      "guide.2", "novel", "director.noise", "room2.state1", "room2.state3", "carried.busy", "screen.items",
      "screen.flow", "screen.map", "screen.file", "screen.save", "screen.top", "screen.escape", "screen.start",
      "screen.options", "screen.preview", "click", "holder", "palette", "tick", "pad"};
  EXPECT_EQ(g_trace, expected);
  EXPECT_FALSE(static_cast<CRender*>(g_pRender)->presented()) << "EndFrame cleared it";
}

TEST_P(RenderTest, RoomCharactersRunOnlyForSomeDirectorScreens) {
  struct Case {
    bool director;
    int type;
    bool runs;
  };
  InstallFakes();
  // Without a director the characters run whatever the type says. With one they run for types 0,
  // 5, 8 and 11, while 3 and 7 represent the types that stop them.
  for (const Case& c : {Case{false, 0, true}, Case{true, 0, true}, Case{true, 5, true}, Case{true, 11, true},
                        Case{true, 8, true}, Case{true, 3, false}, Case{true, 7, false}}) {
    GetFrameModules().director = c.director ? &director_ : nullptr;
    director_.type = c.type;
    g_trace.clear();
    g_pRender->Draw();
    // Both halves are counted, since a change that gates only one of the two calls would leave the
    // characters half stepped.
    const int first = int(std::count(g_trace.begin(), g_trace.end(), "characters.1"));
    const int second = int(std::count(g_trace.begin(), g_trace.end(), "characters.2"));
    EXPECT_EQ(first, c.runs ? 1 : 0) << c.director << " " << c.type;
    EXPECT_EQ(second, c.runs ? 1 : 0) << c.director << " " << c.type;
  }
}

TEST_P(RenderTest, ScreenClosedMidFrameIsSkippedAndAFinishedEndingIsDestroyed) {
  InstallFakes();
  ClosingScreen closing;
  // This replaces the fake screen that runs first, so the map screen is closed two places before
  // its own turn.
  GetFrameModules().screens[kScreenItems] = &closing;
  ending_.running = false;
  g_pRender->Draw();
  // A count of 0 shows that the table entry is read again at the screen's turn and not from a copy
  // taken at the start of the frame. The flow screen between the two still runs once.
  EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "screen.map"), 0);
  EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "screen.flow"), 1);
  EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "ending.destroyed"), 1);
  EXPECT_EQ(GetFrameModules().ending, nullptr);
  // The second frame shows that a destroyed ending stays gone: its step must not be called through
  // the old pointer.
  g_trace.clear();
  g_pRender->Draw();
  EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "ending.step"), 0);
}

TEST_P(RenderTest, MovieOnlyModeYieldsWithoutSteppingOrDrawing) {
  InstallFakes();
  g_pRender->SetMovieOnly(1);
  // An unchanged count means that no Direct3D scene was begun during the frame.
  const int drawsBefore = d3d9standin::GetStats().beginScenes;
  g_pRender->Draw();
  EXPECT_EQ(g_trace, (std::vector<std::string>{"movie.step", "tick"}));
  EXPECT_TRUE(static_cast<CRender*>(g_pRender)->presented());
  EXPECT_EQ(d3d9standin::GetStats().beginScenes, drawsBefore);
  g_trace.clear();
  // In this mode Draw leaves the presented flag set, and the separate EndFrame call ends the
  // movie's frame and clears the flag.
  g_pRender->EndFrame();
  EXPECT_EQ(g_trace, (std::vector<std::string>{"movie.end"}));
  EXPECT_FALSE(static_cast<CRender*>(g_pRender)->presented());
}

TEST_P(RenderTest, PaletteLevelsTintAndBrightReachTheOverlays) {
  IPalette* palette = IPalette::Create();
  g_pPalette = palette;
  const RenderNodes& n = GetRenderNodes();
  n.currentPicture->Load("pic/white.png", false, false);
  // The 64 x 64 picture now spans x 100 to 163, so (120, 20) lies on it and (20, 20) lies beside
  // it.
  n.currentPicture->x = 100;
  // The fade's alpha becomes 1 - 16 / 31 = 0.4839. Black at that alpha over white leaves 255 *
  // 0.5161, about 132, in each component.
  palette->SetLevel(8, 0, 16);
  g_pRender->Draw();
  EXPECT_NEAR(n.mainFade->alpha, 0.4839f, 1e-4);
  EXPECT_FALSE(n.mainFlash->visible);
  if (GetParam() == Backend::kOpenGL) {
    EXPECT_TRUE(Near(qdtest::ReadPixel(120, 20), Pixel{132, 132, 132, 0})) << qdtest::ReadPixel(120, 20);
  }

  // The first three words are the tint colour. Strength 4096 goes halfway from 255 to each: (255 +
  // 112) / 2, (255 + 66) / 2 and (255 + 20) / 2 truncate to 183, 160 and 137.
  const int32_t record[6] = {112, 66, 20, 0, 0, 0};
  palette->SetEffectRecordMain(reinterpret_cast<const uint8_t*>(record));
  palette->SetEffectSlot(0, kPaletteTint, 2, 4096);
  palette->SetLevel(8, 0, 32);
  g_pRender->Draw();
  EXPECT_EQ((std::vector<int>(n.currentPicture->modulate, n.currentPicture->modulate + 3)),
            (std::vector<int>{183, 160, 137}));
  EXPECT_EQ((std::vector<int>(n.previousPicture->modulate, n.previousPicture->modulate + 3)),
            (std::vector<int>{183, 160, 137}));
  EXPECT_EQ(n.mainFade->alpha, 0.0f);
  if (GetParam() == Backend::kOpenGL) {
    EXPECT_TRUE(Near(qdtest::ReadPixel(120, 20), Pixel{183, 160, 137, 0}, 1)) << qdtest::ReadPixel(120, 20);
  }

  // The bright effect goes into the same slot 2 and so replaces the tint, which is why the
  // pictures' modulation returns to 255.
  palette->SetEffectSlot(0, kPaletteBright, 2, 1);
  palette->SetLevel(8, 0, 31);
  g_pRender->Draw();
  EXPECT_TRUE(n.mainFlash->visible);
  EXPECT_EQ(n.mainFlash->alpha, 1.0f);
  EXPECT_EQ((std::vector<int>(n.currentPicture->modulate, n.currentPicture->modulate + 3)),
            (std::vector<int>{255, 255, 255}));
  if (GetParam() == Backend::kOpenGL) {
    EXPECT_EQ(qdtest::ReadPixel(20, 20), (Pixel{255, 255, 255, 0})) << "the white flash covers the screen";
  }
  IPalette::Destroy(palette);
}

TEST_P(RenderTest, LayerRecordsFollowChannelMembership) {
  auto* r = static_cast<CRender*>(g_pRender);
  struct Case {
    int channel;
    bool main, sub;
  };
  const int32_t zero[2] = {0, 0};
  for (const Case& c : {Case{8, true, false}, Case{9, false, true}, Case{10, true, true}, Case{11, false, false},
                        Case{2, true, false}, Case{5, false, true}}) {
    // Channel 10 belongs to both layers, so one call zeroes the main and the sub record before
    // each case.
    r->SetLayerPoint(10, 1, zero);
    // The two coordinates get opposite signs, so x read from the main layer and y read from the
    // sub layer cannot be confused.
    const int32_t p[2] = {c.channel, -c.channel};
    r->SetLayerPoint(c.channel, 1, p);
    EXPECT_EQ(r->LayerPoint(0, 1)[0], c.main ? c.channel : 0) << c.channel;
    EXPECT_EQ(r->LayerPoint(1, 1)[1], c.sub ? -c.channel : 0) << c.channel;
    r->ClearLayerMode(10);
    r->SetLayerMode(c.channel);
    EXPECT_EQ(r->LayerMode(0), c.main ? 2 : 0) << c.channel;
    EXPECT_EQ(r->LayerMode(1), c.sub ? 2 : 0) << c.channel;
  }
  const int32_t scroll[2] = {3, 4};
  // The scroll is stored negated as the point of kind 2: (3, 4) becomes (-3, -4).
  r->SetLayerScroll(8, scroll);
  EXPECT_EQ((std::vector<int>{r->LayerPoint(0, 2)[0], r->LayerPoint(0, 2)[1]}), (std::vector<int>{-3, -4}));
  r->SaveLayerState(1);
  r->SetLayerPoint(8, 2, zero);
  r->RestoreLayerState(1);
  EXPECT_EQ(r->LayerPoint(0, 2)[0], -3) << "restored from save slot 1";
  r->SaveLayerState(2);  // no such slot: nothing
  r->SetLayerPoint(8, 7, scroll);  // no such kind: nothing

  const int32_t words[4] = {1, 2, 3, 4};
  // For the sub channel the first two words go to record 1 and the last two to record 3; record 0
  // stays untouched.
  r->SetLayerHandlers(9, words);
  EXPECT_EQ((std::vector<int>{r->HandlerRecord(1)[0], r->HandlerRecord(1)[1], r->HandlerRecord(3)[0],
                              r->HandlerRecord(3)[1]}),
            (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(r->HandlerRecord(0)[0], 0);

  const RenderNodes& n = GetRenderNodes();
  // Each field gets a value that the reset has to change, as a field already at its default would
  // prove nothing.
  n.currentPicture->x = 50;
  n.currentPicture->drawOrder = 7;
  n.previousPicture->drawOrder = 8;
  n.layer2->y = 9;
  r->ResetBackgroundLayers();
  EXPECT_EQ(n.currentPicture->x, 0.0f);
  EXPECT_EQ(n.layer2->y, 0.0f);
  // Lower orders are drawn first, so 30 and 40 put the current picture above the previous one.
  EXPECT_EQ(n.previousPicture->drawOrder, 30);
  EXPECT_EQ(n.currentPicture->drawOrder, 40);
  EXPECT_EQ(r->LayerPoint(0, 2)[0], 0);
  EXPECT_EQ(r->LayerPoint(1, 2)[0], 0);
}

TEST_P(RenderTest, SpritesShareACachedTextureThatLeavesWithinAFrameOfTheirRelease) {
  g_pTextureManager = ITextureManager::Create();
  auto* cache = static_cast<CTextureManager*>(g_pTextureManager);
  {
    CSprite1 a, b;
    // The archive holds only pic/white.png. The .dat and .png names still make two cache entries,
    // because the entry is found by the name that was passed in.
    a.Load("pic/white.dat", false, false);
    b.Load("pic/white.png", false, false);
    CSprite1 c;
    c.Load("pic/white.dat", false, false);
    EXPECT_EQ(a.texture.get(), c.texture.get());
    EXPECT_NE(a.texture.get(), b.texture.get()) << "the cache key is the name as given";
    ASSERT_EQ(cache->size(), 2u);
    g_pRender->Draw();
    EXPECT_EQ(cache->size(), 2u) << "both still held";
    // Releasing one holder must not drop the entry; it goes in the first Draw after its last
    // holder has let go. Sprite b lets go when this block ends, and the Draw after the block
    // empties the cache.
    a.Release();
    g_pRender->Draw();
    EXPECT_EQ(cache->size(), 2u) << "c still holds pic/white.dat";
    c.Release();
    g_pRender->Draw();
    EXPECT_EQ(cache->size(), 1u) << "gone after one frame";
  }
  g_pRender->Draw();
  EXPECT_EQ(cache->size(), 0u);
  ITextureManager::Destroy(g_pTextureManager);
}

INSTANTIATE_TEST_SUITE_P(Backends, RenderTest, ::testing::Values(Backend::kOpenGL, Backend::kDirect3D),
                         [](const auto& info) { return std::string(qdtest::BackendName(info.param)); });

// The letterbox of the 960 x 544 screen and its publication.
class ViewportTest : public ::testing::TestWithParam<std::tuple<Backend, int>> {
 protected:
  void TearDown() override { qdtest::CloseDisplay(); }
};

struct ViewportCase {
  int windowWidth, windowHeight;
  Viewport expected;
};
// The 960 : 544 shape is fitted into the window and sizes truncate. For 1920 x 1080 the width is
// 1080 * 960 / 544 = 1905 and the left bar (1920 - 1905) / 2 = 7. For 1024 x 768 the height is
// 1024 * 544 / 960 = 580 and the top bar 94.
const ViewportCase kViewports[] = {
    {1920, 1080, {7, 0, 1905, 1080}}, {1024, 768, {0, 94, 1024, 580}}, {960, 544, {0, 0, 960, 544}}};

TEST_P(ViewportTest, LetterboxIsCentredAndPublished) {
  const Backend backend = std::get<0>(GetParam());
  const ViewportCase& c = kViewports[std::get<1>(GetParam())];
  const Viewport v = ComputeViewport(c.windowWidth, c.windowHeight);
  EXPECT_EQ((std::vector<int>{v.x, v.y, v.width, v.height}),
            (std::vector<int>{c.expected.x, c.expected.y, c.expected.width, c.expected.height}));
  qdtest::OpenDisplay(backend, c.windowWidth, c.windowHeight);
  SetUp2D();
  if (backend == Backend::kOpenGL) {
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    // OpenGL counts y from the bottom edge of the window, so the expected origin is the height of
    // the lower bar; Direct3D below counts from the top.
    EXPECT_EQ((std::vector<int>{vp[0], vp[1], vp[2], vp[3]}),
              (std::vector<int>{v.x, c.windowHeight - v.y - v.height, v.width, v.height}));
  } else {
    const D3DVIEWPORT9 vp = d3d9standin::GetStats().viewport;
    EXPECT_EQ((std::vector<unsigned>{vp.X, vp.Y, vp.Width, vp.Height}),
              (std::vector<unsigned>{unsigned(v.x), unsigned(v.y), unsigned(v.width), unsigned(v.height)}));
  }
  int x = v.x, y = v.y;
  WindowToScreen(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // The far corner of the letterbox must come out as the far corner of the logical screen, within
  // one unit.
  x = v.x + v.width;
  y = v.y + v.height;
  WindowToScreen(&x, &y);
  EXPECT_NEAR(x, 960, 1) << "float scale, truncated";
  EXPECT_NEAR(y, 544, 1);
}

INSTANTIATE_TEST_SUITE_P(Windows, ViewportTest,
                         ::testing::Combine(::testing::Values(Backend::kOpenGL, Backend::kDirect3D),
                                            ::testing::Values(0, 1, 2)),
                         [](const auto& info) {
                           const ViewportCase& c = kViewports[std::get<1>(info.param)];
                           return std::string(qdtest::BackendName(std::get<0>(info.param))) + "_" +
                                  std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight);
                         });

TEST(RenderMapping, PictureSpaceMapsIntoTheCentredArea) {
  struct Case {
    int x, y, ex, ey;
  };
  // Both axes scale by 544 / 192 = 2.83, x then adds a left margin of 117, and the result
  // truncates. For x = 128 that is 362.67 + 117 = 479, one less than the screen's centre.
  for (const Case& c : {Case{0, 0, 117, 0}, Case{256, 192, 842, 544}, Case{128, 96, 479, 272}, Case{1, 1, 119, 2}}) {
    int32_t p[2] = {c.x, c.y};
    MapToScreen(p);
    EXPECT_EQ(p[0], c.ex) << c.x << "," << c.y;
    EXPECT_EQ(p[1], c.ey) << c.x << "," << c.y;
  }
}

TEST(RenderChannels, MembershipOfChannels0To11) {
  // main: 0-3, 8, 10; sub: 4-7, 9, 10; 11 neither.
  const bool mainLayer[12] = {1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0};
  const bool subLayer[12] = {0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 0};
  for (int ch = 0; ch < 12; ++ch) {
    EXPECT_EQ(ChannelInMainLayer(ch), mainLayer[ch]) << ch;
    EXPECT_EQ(ChannelInSubLayer(ch), subLayer[ch]) << ch;
  }
  EXPECT_FALSE(ChannelInMainLayer(-1));
  EXPECT_FALSE(ChannelInSubLayer(-1));
}

}  // namespace
