// The first room set on a real screen (SDL offscreen, Mesa): views and their
// objects from room pictures built by the picture tool, the hit test with
// its exclusions and hidden objects, the object limit, the colour channels,
// the shake at the renderer's layer offset, the move-animation frames and
// the view changes with the frames they take and the events they raise.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "framework/archive/Archive.h"
#include "game/game/director.h"
#include "game/game/item.h"
#include "game/game/meta.h"
#include "dorvane/builtins.h"
#include "game/game/state_links.h"
#include "dorvane/epu.h"
#include "fsb/fsb_assembler.h"
#include "framework/achievement/achievement.h"
#include "steam/steam.h"
#include "steam/steam_testing.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"
#include "game/game/search.h"
#include "game/save/save_cursor.h"
#include "game/save/save_image.h"
#include "framework/input/pad.h"
#include "sir/sir_source.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/render/palette.h"
#include "game/render/render.h"
#include "game/render/sprite.h"
#include "game/render/texture.h"
#include "framework/fiber/frame_wait.h"
#include "picture/model_writer.h"
#include "picture/sprite_def.h"
#include "qd1/gamestate/state_rig.h"
#include "render_fixture.h"

namespace {

using picturetool::HitAreaSource;
using picturetool::Rgba;
using picturetool::SpriteDefinitionSource;

// Records the labels run and raised; with `defined` given, only those
// labels exist in the script.
struct RecordedEvents final : IRoomEvents {
  void Run(const char* label, std::int32_t) override { calls.push_back(std::string("run ") + label); }
  bool Request(const char* label) override {
    const bool exists = all || std::find(defined.begin(), defined.end(), label) != defined.end();
    if (exists) calls.push_back(std::string("event ") + label);
    return exists;
  }
  std::vector<std::string> calls;
  bool all = true;
  std::vector<std::string> defined;
};

int g_frames = 0;
// Input that arrives at frame `g_inputAt` and stays.
int g_inputAt = -1;
PadStateRecord g_input{};
// The front layer's blend at each frame of a dissolve.
std::vector<float> g_blends;
bool g_watchBlend = false;
// The picture the upper layer shows at each frame of a move animation.
CSprite1* g_watched = nullptr;
std::vector<std::string> g_shown;
// With `g_readBack` set, each frame is drawn and the screen pixel there read
// back (each change of colour once).
bool g_readBack = false;
const int kReadX = 10, kReadY = 10;
std::vector<qdtest::Pixel> g_screen;
void ReadBack() {
  g_pRender->Draw();
  const qdtest::Pixel p = qdtest::ReadPixel(kReadX, kReadY);
  if (g_screen.empty() || !qdtest::Near(g_screen.back(), p, 8)) g_screen.push_back(p);
}
// Notes the picture of the watched sprite (each change once).
void NoteWatched() {
  if (g_watched && g_watched->texture) {
    const std::string name = g_watched->texture->name();
    if (g_shown.empty() || g_shown.back() != name) g_shown.push_back(name);
  }
}
std::int32_t CountFrame(std::int32_t) {
  ++g_frames;
  if (g_pRoomSet1) g_pRoomSet1->Update();
  if (g_readBack && g_pRender) ReadBack();
  NoteWatched();
  if (g_frames == g_inputAt) {
    PadState.triggered = g_input.triggered;
    PadState.repeat = g_input.repeat;
    PadState.pressX = g_input.pressX;
    PadState.pressY = g_input.pressY;
  }
  if (g_watchBlend && GetRenderNodes().currentPicture) g_blends.push_back(GetRenderNodes().currentPicture->alpha);
  // Lets a background decode finish without a frame per poll.
  SleepMilliseconds(1);
  return 0;
}

const Rgba kViewColour{0, 0, 255, 255};
const Rgba kBoxColour{255, 0, 0, 255};
const Rgba kLampColour{0, 255, 0, 255};
const Rgba kHallColour{255, 255, 0, 255};
const Rgba kShelfColour{0, 255, 255, 255};
// The move frames from "@room" to "@shelf" with the box in the room: 1, 2
// with the box, then 2 backward.
const Rgba kFrameColours[3] = {{255, 255, 255, 255}, {0, 128, 0, 255}, {255, 0, 255, 255}};

// Water frame i in its own red.
Rgba WaterColour(int i) { return Rgba{static_cast<std::uint8_t>(i * 16), 200, 0, 255}; }
int WaterFrameOf(const qdtest::Pixel& p) { return (p.r + 8) / 16; }

qdtest::Pixel Screen(Rgba c) { return qdtest::Pixel{c.r, c.g, c.b, 255}; }
// The room's pictures are DXT1: colours to 5 and 6 bits.
bool Shows(int x, int y, Rgba c) { return qdtest::Near(qdtest::ReadPixel(x, y), Screen(c), 8); }

// A room picture: the ".dds" in one colour and its ".dat" with the
// rectangle and hit areas.
void AddPicture(std::vector<ArchiveWriterEntry>& out, const std::string& stem, int x, int y, int w, int h, Rgba c,
                std::vector<HitAreaSource> areas) {
  out.push_back({stem + ".dds", picturetool::EncodeDds(qdtest::SolidPicture(w, h, c), picturetool::DdsFormat::kDxt1)});
  SpriteDefinitionSource d;
  d.x = x, d.y = y, d.width = w, d.height = h, d.sourceWidth = w, d.sourceHeight = h;
  d.areas = std::move(areas);
  out.push_back({stem + ".dat", picturetool::WriteSpriteDefinition(d)});
}

std::vector<ArchiveWriterEntry> RoomFiles() {
  using picturetool::RectangleArea;
  std::vector<ArchiveWriterEntry> e = qdtest::ShaderEntries();
  // The view: "door" over its left half, "box" where the box object is.
  AddPicture(e, "bg/a10/room", 0, 0, 256, 192, kViewColour,
             {RectangleArea("box", 200, 100, 40, 40), RectangleArea("door", 0, 0, 128, 192),
              RectangleArea("^key", 150, 10, 20, 20)});
  // The box object: its own "box" area lies elsewhere than the view's.
  AddPicture(e, "bg/a10/room_box", 64, 64, 32, 32, kBoxColour, {RectangleArea("box", 64, 64, 32, 32)});
  // The lamp over the box's corner.
  AddPicture(e, "bg/a10/room_lamp", 80, 80, 32, 32, kLampColour, {RectangleArea("lamp", 80, 80, 32, 32)});
  // The hall: "back" everywhere but a corner whose label is too long for
  // the search's label buffer.
  AddPicture(e, "bg/a10/hall", 0, 0, 256, 192, kHallColour,
             {RectangleArea(std::string(120, 'x'), 200, 150, 40, 40), RectangleArea("back", 0, 0, 256, 192)});
  // Move frames from "@room" to "@shelf": 1 and 3 forward, 2 backward;
  // frame 2 forward only with the box visible in the start view.
  const struct {
    const char* name;
    Rgba colour;
  } frames[] = {{"bg/a10/room-shelf#1", kFrameColours[0]},
                {"bg/a10/room-shelf#3", Rgba{128, 128, 128, 255}},
                {"bg/a10/room&box-shelf#2", kFrameColours[1]},
                {"bg/a10/shelf-room#2", kFrameColours[2]}};
  for (const auto& f : frames) AddPicture(e, f.name, 0, 0, 256, 192, f.colour, {});
  AddPicture(e, "bg/a10/shelf", 0, 0, 256, 192, kShelfColour, {});
  // The animated view: fourteen water frames over one square of it.
  AddPicture(e, "bg/a01/home_01", 0, 0, 256, 192, kViewColour, {});
  for (int i = 0; i < kRoomWaterFrames; ++i) {
    char stem[64];
    std::snprintf(stem, sizeof stem, "bg/a01/home_01@water_%02d", i);
    AddPicture(e, stem, 128, 64, 32, 32, WaterColour(i), {});
  }
  // Item models: a square, and a file over the viewer's buffer.
  {
    picturetool::ModelSource m;
    picturetool::ModelTexture t;
    t.palette = {0x0000, 0x001F};
    t.pixels.assign(64, 1);
    m.textures.push_back(t);
    picturetool::ModelNode node;
    picturetool::ModelMesh mesh;
    mesh.groups.push_back({{-4096, 4096, 0, 0, 0}, {4096, 4096, 0, 128, 0}, {4096, -4096, 0, 128, 128},
                           {-4096, -4096, 0, 0, 128}});
    node.meshes.push_back(mesh);
    m.nodes.push_back(node);
    e.push_back({"item/sq.b3d", picturetool::WriteModel(m)});
    e.push_back({"item/big.b3d", picturetool::WriteModel(m) + std::string(100001, '\0')});
  }
  // A room script: the entry warps to "@room", whose MapIn label asks to
  // leave; "@hall" is reached with a Goto.
  e.push_back({"scr/A10.fsb", fsbtool::AssembleScript("label ~A10.MapIn\n  frame\n"
                                                        "  call ?View Warp, @room\n  pop\n"
                                                        "  call ?View Goto, @hall\n  pop\n  ret\n"
                                                        "label @room.MapIn\n  frame\n"
                                                        "  call ?System Exit\n  pop\n  ret\n",
                                                        "~A10")});
  return e;
}

class RoomViewTest : public qdtest::StateTest {
 protected:
  static void SetUpTestSuite() {
    qdtest::StateTest::SetUpTestSuite();
    qdtest::OpenArchive("rooms", RoomFiles());
  }
  static void TearDownTestSuite() { ArchiveClose(); }

  void SetUp() override {
    StateTest::SetUp();
    LoadStrings({"~START", "~A10"});
    qdtest::OpenDisplay(qdtest::Backend::kOpenGL, 960, 544);
    g_pRender = IRender::Create();
    g_pMeta = IMeta::Create();
    g_pPalette = IPalette::Create();
    g_pScene = IScene::Create(&symbols);
    g_pRoomSet1 = IRoomSet::Create();
    ASSERT_TRUE(g_pRender && g_pMeta && g_pPalette && g_pScene && g_pRoomSet1);
    static_cast<CMeta*>(g_pMeta)->place = g_pGlobalString->IdOf("~A10");
    g_pRoomSet1->Reset(0);
    g_pSceneRoomSet1 = Set().ForScene();
    SetRoomSymbols(&symbols);
    SetRoomEvents(&events);
    g_GameFrameHook = &CountFrame;
    g_frames = 0;
    g_watched = nullptr;
    g_shown.clear();
    g_watchBlend = false;
    g_blends.clear();
    g_inputAt = -1;
    g_readBack = false;
    g_screen.clear();
  }
  void TearDown() override {
    g_GameFrameHook = nullptr;
    g_readBack = false;
    SetRoomEvents(nullptr);
    SetRoomSymbols(nullptr);
    IRoomSet::Destroy(g_pRoomSet1);
    IPalette::Destroy(g_pPalette);
    IMeta::Destroy(g_pMeta);
    IRender::Destroy(g_pRender);
    qdtest::CloseDisplay();
    StateTest::TearDown();
  }
  static CRoomSet& Set() { return *static_cast<CRoomSet*>(g_pRoomSet1); }
  SymbolId S(const char* name) { return symbols.FindSymbol(name); }
  std::string Hit(int x, int y) {
    const char* label = Set().HitTest(AreaPoint{x, y}, 1);
    return label ? label : "-";
  }
  // Enters "@room" with the box and the lamp placed (the lamp hidden when
  // asked) and draws it.
  void EnterRoom(bool lampHidden = false) {
    g_pScene->Add(S("@room"), S("_box"), 0);
    g_pScene->Add(S("@room"), S("_lamp"), lampHidden ? 1 : 0);
    Set().EnterMap(S("@room"));
    Set().ShowRoom();
  }

  RecordedEvents events;
};

TEST_F(RoomViewTest, EnterMapRunsMapInAndTakesTheSceneObjects) {
  EnterRoom();
  EXPECT_EQ(events.calls, std::vector<std::string>{"run @room.MapIn"});
  ASSERT_EQ(Set().ObjectRecords().count, 2);
  EXPECT_STREQ(RoomSymbolName(Set().Objects()[0]), "_box");
  EXPECT_TRUE(Set().ObjectRecords().pictures[1].Loaded());
  EXPECT_EQ(Set().GetBaseView(), S("@room"));
  EXPECT_EQ(static_cast<CMeta*>(g_pMeta)->layers[0].channel, 24);
}

TEST_F(RoomViewTest, HitTestPrefersLaterObjectsAndSkipsTheirLabelsInTheView) {
  EnterRoom();
  struct Case {
    int x, y;
    const char* label;
  } cases[] = {
      {70, 70, "box"},    // the box object alone
      {90, 90, "lamp"},   // box and lamp overlap: the lamp came later
      {210, 110, "-"},    // the view's "box" is skipped: an object has that label
      {10, 10, "door"},   // the view's own area
      {300, 10, "-"},     // outside the room: objects never, the view has none there
  };
  for (const Case& c : cases) EXPECT_EQ(Hit(c.x, c.y), c.label) << c.x << "," << c.y;
}

TEST_F(RoomViewTest, HiddenObjectIsDrawnButNeverHit) {
  EnterRoom(/*lampHidden=*/true);
  EXPECT_TRUE(Set().ObjectRecords().pictures[1].Loaded());
  g_pRender->Draw();
  EXPECT_TRUE(Shows(100, 100, kLampColour)) << "drawn " << qdtest::ReadPixel(100, 100);
  EXPECT_EQ(Hit(90, 90), "box");
  EXPECT_EQ(Hit(100, 100), "door");
}

TEST_F(RoomViewTest, CollectLabelsListsObjectsFirst) {
  EnterRoom();
  const char* labels[8] = {};
  ASSERT_EQ(Set().CollectLabels(labels, 8), 5);
  EXPECT_STREQ(labels[0], "box");
  EXPECT_STREQ(labels[1], "lamp");
  EXPECT_STREQ(labels[3], "door");
  EXPECT_EQ(Set().CollectLabels(labels, 4), 2) << "a table that does not fit is left out";
}

TEST_F(RoomViewTest, SeventeenthObjectIsRefusedAndRemovalMovesDown) {
  for (int i = 0; i < 17; ++i) Set().AddObject(S(("_o" + std::to_string(i)).c_str()));
  ASSERT_EQ(Set().ObjectRecords().count, 16);
  EXPECT_TRUE(Set().Changed());
  Set().AddObject(S("_o3"));
  Set().RemoveObject(S("_o0"));
  Set().RemoveObject(S("_missing"));
  ASSERT_EQ(Set().ObjectRecords().count, 15);
  EXPECT_STREQ(RoomSymbolName(Set().Objects()[0]), "_o1");
  EXPECT_EQ(Set().Objects()[15], kSymbolNone);
}

TEST_F(RoomViewTest, ObjectChangesWaitWhileRedrawIsHeld) {
  static_cast<CMeta*>(g_pMeta)->search[3] = 1;
  Set().AddObject(S("_box"));
  EXPECT_FALSE(Set().Changed());
  static_cast<CMeta*>(g_pMeta)->search[3] = 0;
  Set().AddObject(S("_lamp"));
  EXPECT_TRUE(Set().Changed());
  Set().Update();
  EXPECT_FALSE(Set().Changed()) << "Update redraws a changed view";
}

TEST_F(RoomViewTest, ShakeMovesTheLayerOffsetAndEnds) {
  auto* render = static_cast<CRender*>(g_pRender);
  Set().StartShake(4, 4, 1, 1);
  std::vector<int> xs;
  for (int i = 0; i < 6; ++i) {
    Set().Update();
    xs.push_back(render->LayerOrigin(0)[0]);
    EXPECT_EQ(render->LayerOrigin(0)[1], 0);
  }
  EXPECT_EQ(xs, (std::vector<int>{-5, -6, -5, -4, -3, 0}));
  EXPECT_EQ(Set().View().shakeOn, 0);
}

TEST_F(RoomViewTest, ShakeWithoutPeriodDoesNotStart) {
  Set().StartShake(4, 0, 1, 0);
  Set().Update();
  EXPECT_EQ(Set().View().shakeOn, 0);
}

struct ChannelCase {
  const char* name;
  int frames;
  std::vector<int> values;  // after each update
};
void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

class RoomChannelTest : public RoomViewTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(RoomChannelTest, BrightChannelStepsToItsTarget) {
  const ChannelCase& c = GetParam();
  Set().StartBright(12, c.frames, 1);
  std::vector<int> got;
  for (std::size_t i = 0; i < c.values.size(); ++i) {
    EXPECT_TRUE(Set().IsEffectRunning() || i > 0);
    Set().Update();
    got.push_back(Set().ViewState().live[CROOMVIEW::kBright].current);
  }
  EXPECT_EQ(got, c.values);
  EXPECT_FALSE(Set().IsEffectRunning());
}

INSTANTIATE_TEST_SUITE_P(Frames, RoomChannelTest,
                         ::testing::Values(ChannelCase{"NoFrames", 0, {12}}, ChannelCase{"OneFrame", 1, {12}},
                                           ChannelCase{"FourFrames", 4, {4, 8, 12, 12}}),
                         [](const ::testing::TestParamInfo<ChannelCase>& i) { return std::string(i.param.name); });

TEST_F(RoomViewTest, MoveFramesFollowObjectsAndBothDirections) {
  EXPECT_EQ(CollectMoveFrames("a10", "room", "shelf", {"box"}, {}),
            (std::vector<std::string>{"bg/a10/room-shelf#1", "bg/a10/room&box-shelf#2", "bg/a10/shelf-room#2"}));
  EXPECT_EQ(CollectMoveFrames("a10", "room", "shelf", {}, {}),
            (std::vector<std::string>{"bg/a10/room-shelf#1", "bg/a10/room-shelf#3", "bg/a10/shelf-room#2"}));
  EXPECT_TRUE(CollectMoveFrames("a10", "room", "hall", {}, {}).empty());
}

TEST_F(RoomViewTest, OverlongNamesAreRefusedNotCut) {
  const std::string longName = "_" + std::string(300, 'x');
  g_pScene->Add(S("@room"), S(longName.c_str()), 0);
  Set().EnterMap(S("@room"));
  Set().ShowRoom();
  EXPECT_FALSE(Set().ObjectRecords().pictures[0].Loaded());
  EXPECT_FALSE(Set().ShowOutline(longName.c_str()));
}

TEST_F(RoomViewTest, ZoomToTheCurrentViewDoesNothing) {
  EnterRoom();
  events.calls.clear();
  ViewZoom(S("@room"));
  EXPECT_EQ(g_frames, 0);
  EXPECT_TRUE(events.calls.empty());
}

TEST_F(RoomViewTest, GotoWithoutFramesDissolvesAndRaisesMapStart) {
  EnterRoom();
  events.calls.clear();
  g_readBack = true;
  ViewGoto(S("@room"), S("@hall"));
  g_readBack = false;
  ReadBack();
  EXPECT_EQ(g_frames, 14) << "15 blend steps, a frame between each";
  // On the screen: the room's blue, an even mix on the way, the hall's
  // yellow.
  ASSERT_GE(g_screen.size(), 3u) << ::testing::PrintToString(g_screen);
  EXPECT_TRUE(qdtest::Near(g_screen.front(), Screen(kViewColour), 8)) << g_screen.front();
  EXPECT_TRUE(qdtest::Near(g_screen.back(), Screen(kHallColour), 8)) << g_screen.back();
  EXPECT_TRUE(std::any_of(g_screen.begin(), g_screen.end(),
                          [](const qdtest::Pixel& p) { return qdtest::Near(p, qdtest::Pixel{128, 128, 128, 255}, 12); }))
      << ::testing::PrintToString(g_screen);
  EXPECT_EQ(events.calls, (std::vector<std::string>{"run @hall.MapIn", "event @hall.MapStart"}));
  EXPECT_EQ(Set().GetView(), S("@hall"));
  EXPECT_FLOAT_EQ(GetRenderNodes().currentPicture->alpha, 1.0f);
  EXPECT_EQ(GetRenderNodes().previousPicture->texture, nullptr) << "the old view's layer is released";
  EXPECT_EQ(Hit(10, 10), "back");
}

TEST_F(RoomViewTest, GotoWithFramesShowsThemAndUncoversTheTarget) {
  EnterRoom();
  events.calls.clear();
  CSprite1* start = GetRenderNodes().currentPicture;
  g_watched = start;
  // The start view is on the screen before the move; its first frame may
  // be decoded before a frame passes, so that no frame of the move shows it.
  ReadBack();
  NoteWatched();
  g_readBack = true;
  ViewGoto(S("@room"), S("@shelf"));
  g_readBack = false;
  ReadBack();
  // On the screen: the room, the three frames in order, then the shelf.
  const Rgba expected[] = {kViewColour, kFrameColours[0], kFrameColours[1], kFrameColours[2], kShelfColour};
  ASSERT_EQ(g_screen.size(), 5u) << ::testing::PrintToString(g_screen);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(qdtest::Near(g_screen[i], Screen(expected[i]), 8)) << i << " " << g_screen[i];
  // The start view, then the three frames in order, each shown for its
  // 3 frames' wait (and 3 after the last).
  EXPECT_EQ(g_shown, (std::vector<std::string>{"bg/A10/room.dat", "bg/A10/room-shelf#1.dat",
                                               "bg/A10/room&box-shelf#2.dat", "bg/A10/shelf-room#2.dat"}));
  EXPECT_GE(g_frames, 9);
  EXPECT_EQ(start->texture, nullptr) << "the layer that showed the frames is released";
  EXPECT_GT(start->drawOrder, GetRenderNodes().currentPicture->drawOrder) << "the frames were shown in front";
  EXPECT_STREQ(GetRenderNodes().currentPicture->texture->name(), "bg/A10/shelf.dat");
  EXPECT_EQ(events.calls.back(), "event @shelf.MapStart");
  EXPECT_EQ(Set().GetView(), S("@shelf"));
}

TEST_F(RoomViewTest, ZoomDissolvesOverTheOldViewAndRaisesMapStart) {
  EnterRoom();
  CSprite1* old = GetRenderNodes().currentPicture;
  events.calls.clear();
  g_watchBlend = true;
  g_readBack = true;
  ViewZoom(S("@hall"));
  g_readBack = false;
  ReadBack();
  ASSERT_EQ(g_blends.size(), 14u);
  // On the screen the room's blue gives way to the hall's yellow through
  // their even mix.
  ASSERT_GE(g_screen.size(), 3u) << ::testing::PrintToString(g_screen);
  EXPECT_TRUE(qdtest::Near(g_screen.front(), Screen(kViewColour), 8)) << g_screen.front();
  EXPECT_TRUE(qdtest::Near(g_screen.back(), Screen(kHallColour), 8)) << g_screen.back();
  bool mixed = false;
  for (const qdtest::Pixel& p : g_screen) mixed = mixed || qdtest::Near(p, qdtest::Pixel{128, 128, 128, 255}, 12);
  EXPECT_TRUE(mixed) << "the midpoint shows both views half and half: " << ::testing::PrintToString(g_screen);
  EXPECT_FLOAT_EQ(g_blends[0], 0.0f);
  EXPECT_FLOAT_EQ(g_blends[7], 0.5f) << "the midpoint shows both views half and half";
  EXPECT_NE(GetRenderNodes().currentPicture, old) << "the new view is drawn into the other layer";
  EXPECT_GT(GetRenderNodes().currentPicture->drawOrder, old->drawOrder) << "and that layer is in front";
  EXPECT_EQ(old->texture, nullptr);
  EXPECT_EQ(events.calls, (std::vector<std::string>{"run @hall.MapIn", "event @hall.MapStart"}));
  EXPECT_EQ(static_cast<CMeta*>(g_pMeta)->search[3], 0) << "redraws are no longer held";
}

TEST_F(RoomViewTest, RoomViewComesBackAfterAScreen) {
  EnterRoom();
  PrepareScreen(8, 0, 0);
  // The screen draws over the layers.
  GetRenderNodes().currentPicture->Release();
  Set().Reset(0);
  Set().EnterMap(S("@room"));
  RestoreAfterScreen(8, 0, 0);
  CSprite1* front = GetRenderNodes().currentPicture;
  ASSERT_NE(front->texture, nullptr);
  EXPECT_STREQ(front->texture->name(), "bg/A10/room.dat");
  EXPECT_EQ(Hit(90, 90), "lamp");
  g_pRender->Draw();
  EXPECT_TRUE(Shows(10, 10, kViewColour)) << qdtest::ReadPixel(10, 10);
  EXPECT_TRUE(Shows(70, 70, kBoxColour)) << "with its objects " << qdtest::ReadPixel(70, 70);
}

TEST_F(RoomViewTest, BackKeepsTheViewAndRaisesNothing) {
  EnterRoom();
  events.calls.clear();
  ViewBack(1);
  EXPECT_EQ(g_frames, 0);
  EXPECT_FLOAT_EQ(GetRenderNodes().currentPicture->alpha, 1.0f);
  ViewBack(5);
  EXPECT_EQ(g_frames, 4);
  EXPECT_TRUE(events.calls.empty());
  EXPECT_EQ(Set().GetView(), S("@room"));
}

TEST_F(RoomViewTest, ComposedViewShowsItsObjects) {
  EnterRoom();
  GetRenderNodes().previousPicture->visible = 0;
  g_pRender->Draw();
  CSprite1* front = GetRenderNodes().currentPicture;
  ASSERT_NE(front->texture, nullptr);
  int pitch = 0;
  ASSERT_NE(front->GetPixels(&pitch), nullptr);
  // The box's blocks were copied into the view picture: its first texel
  // block is the box colour, not the view's.
  const auto* blocks = reinterpret_cast<const std::uint16_t*>(front->GetPixels(&pitch));
  const int blocksPerRow = 256 / 4;
  const std::uint16_t boxBlock = blocks[(64 / 4 * blocksPerRow + 64 / 4) * 4];
  const std::uint16_t viewBlock = blocks[0];
  EXPECT_NE(boxBlock, viewBlock);
  EXPECT_EQ(viewBlock, 0x001F) << "pure blue in 5:6:5";
  EXPECT_EQ(boxBlock, 0xF800) << "pure red in 5:6:5";
  // And on the screen: the view, the box, the lamp over the box's corner.
  EXPECT_TRUE(Shows(10, 10, kViewColour)) << qdtest::ReadPixel(10, 10);
  EXPECT_TRUE(Shows(70, 70, kBoxColour)) << qdtest::ReadPixel(70, 70);
  EXPECT_TRUE(Shows(90, 90, kLampColour)) << qdtest::ReadPixel(90, 90);
  EXPECT_TRUE(Shows(300, 10, Rgba{0, 0, 0, 255})) << "nothing right of the view " << qdtest::ReadPixel(300, 10);
}

// The number of archive files opened while `run` runs.
int FilesOpenedBy(const std::function<void()>& run) {
  auto handle = [] {
    ArchiveFile* probe = ArchiveFileOpen("bg/a10/room.dat");
    const std::uint32_t h = ArchiveFileHandle(probe);
    ArchiveFileClose(probe);
    return h;
  };
  const std::uint32_t before = handle();
  run();
  return static_cast<int>(handle() - before) - 1;
}

// The water of "@home_01" (place "~A01"): its frames are made when the view
// is drawn, then each third update shows the next one from memory, with no
// file read per update.
TEST_F(RoomViewTest, WaterFramesAreMadeOnceAndPlayEveryThirdUpdate) {
  LoadStrings({"~START", "~A10", "~A01"});
  static_cast<CMeta*>(g_pMeta)->place = g_pGlobalString->IdOf("~A01");
  g_pRuredGame = IRuredGame::Create();  // an escape section on no screen
  ASSERT_NE(g_pRuredGame, nullptr);
  Set().EnterMap(S("@home_01"));
  EXPECT_GT(FilesOpenedBy([] { Set().ShowRoom(); }), kRoomWaterFrames) << "the frames are read with the view";
  GetRenderNodes().previousPicture->visible = 0;
  std::vector<int> shown;
  const int opened = FilesOpenedBy([&] {
    for (int u = 1; u <= 42; ++u) {
      Set().Update();
      g_pRender->Draw();
      shown.push_back(WaterFrameOf(qdtest::ReadPixel(140, 76)));
    }
  });
  EXPECT_EQ(opened, 0) << "no file is read per update";
  std::vector<int> want;
  for (int u = 1; u <= 42; ++u) want.push_back((u / 3) % kRoomWaterFrames);
  EXPECT_EQ(shown, want);
  EXPECT_TRUE(Shows(10, 10, kViewColour)) << "the view around the water";
  IRuredGame::Destroy(g_pRuredGame);
}

// Only the picture of another view: the objects, names and hit areas of
// the current view stay.
TEST_F(RoomViewTest, LoadViewPictureLoadsOnlyThatPicture) {
  EnterRoom();
  Set().LoadViewPicture(S("@hall"));
  GetRenderNodes().previousPicture->visible = 0;
  g_pRender->Draw();
  EXPECT_TRUE(Shows(10, 10, kHallColour)) << qdtest::ReadPixel(10, 10);
  EXPECT_TRUE(Shows(70, 70, kHallColour)) << "no box drawn " << qdtest::ReadPixel(70, 70);
  EXPECT_EQ(Set().GetView(), S("@room"));
  EXPECT_EQ(Set().GetBaseView(), S("@room"));
  EXPECT_EQ(Hit(10, 10), "door");
  EXPECT_EQ(Set().ObjectRecords().count, 2);
}

// --- The room search -------------------------------------------------------

const char* const kStages[16] = {
    "$PASS_STAGE_A01", "$PASS_STAGE_A11", "$PASS_STAGE_A12", "$PASS_STAGE_A21", "$PASS_STAGE_A31", "$PASS_STAGE_A32",
    "$PASS_STAGE_A41", "$PASS_STAGE_A42", "$PASS_STAGE_B11", "$PASS_STAGE_B12", "$PASS_STAGE_B21", "$PASS_STAGE_B31",
    "$PASS_STAGE_B32", "$PASS_STAGE_C21", "$PASS_STAGE_C31", "$PASS_STAGE_C32"};

class SearchTest : public RoomViewTest {
 protected:
  void SetUp() override {
    RoomViewTest::SetUp();
    std::vector<std::string> names = {"~START",        "~A10",         "$CLICK_COUNT", "$GETITEM_IGNORE",
                                      "$FILE_ENABLE",  "$MEMORY_CALL", "$PASS_STAGE_A10"};
    names.insert(names.end(), std::begin(kStages), std::end(kStages));
    LoadStrings(names);
    CMeta* meta = static_cast<CMeta*>(g_pMeta);
    meta->place = g_pGlobalString->IdOf("~A10");
    meta->view = S("@room");
    MakeFlags();
    g_pRoomSet2 = IRoomSet::Create();
    g_pTotalItem = TaggedHeapCreate<CTotalItem>("CTotalItem");
    g_pCarryItem = TaggedHeapCreate<CCarryItem>("CCarryItem");
    g_pSearch = TaggedHeapCreate<CSearch>("CSearch");
    ASSERT_TRUE(g_pRoomSet2 && g_pTotalItem && g_pCarryItem && g_pSearch);
    items_ = std::make_unique<qdtest::RelocatedBlock>(sirtool::AssembleSirBlock(
        "root t\nt:\nptr p\nptr l\nnull\nnull\nl:\nptr k\nptr k\nptr k\nzero 16\nnull\nnull\nnull\nzero 16\n"
        "p:\nstr \"A10\"\nk:\nstr \"^key\"\n",
        sirtool::SirFormat::kSir0));
    ASSERT_TRUE(g_pTotalItem->TakeTable(items_->root(), items_->begin(), items_->end()));
    g_pTotalItem->LoadPlaceItems();
    g_pScene->Add(S("@room"), S("_box"), 0);
    NoInput();
    events.all = false;
  }
  void TearDown() override {
    NoInput();
    TaggedHeapDestroy(g_pSearch, "CSearch");
    TaggedHeapDestroy(g_pCarryItem, "CCarryItem");
    TaggedHeapDestroy(g_pTotalItem, "CTotalItem");
    IRoomSet::Destroy(g_pRoomSet2);
    RoomViewTest::TearDown();
  }
  static void NoInput() {
    PadState.triggered = PadState.numberTriggered = 0;
    PadState.pressX = PadState.pressY = -1;
  }
  // Runs the three start calls; the search then waits in its frame step.
  void Started() {
    g_pSearch->SearchInit();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(g_pSearch->Search(), 0);
    events.calls.clear();
  }
  // One call with a click at window pixel (x, y) (-1: none) and buttons.
  std::int32_t Step(int x = -1, int y = -1, std::uint32_t buttons = 0) {
    PadState.pressX = static_cast<std::int16_t>(x);
    PadState.pressY = static_cast<std::int16_t>(y);
    PadState.triggered = buttons;
    const std::int32_t r = g_pSearch->Search();
    NoInput();
    return r;
  }
  // The window pixel of room point (rx, ry).
  static int WindowX(int rx) { return (rx + 41) * 544 / 192 + 2; }
  static int WindowY(int ry) { return ry * 544 / 192 + 2; }
  int Clicks() { return g_pFlag->Get("$CLICK_COUNT", 0); }

  std::unique_ptr<qdtest::RelocatedBlock> items_;
};

TEST_F(SearchTest, StartTakesThreeCallsThenRunsFrames) {
  g_pSearch->SearchInit();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g_pSearch->Search(), 0);
  }
  EXPECT_EQ(g_pSearch->resumePoint, kResumeSnapshot);
  EXPECT_EQ(Set().GetView(), S("@room"));
  EXPECT_EQ(events.calls, std::vector<std::string>{"run @room.MapIn"});
  const int before = g_frames;
  EXPECT_EQ(g_pSearch->Search(), 0);
  EXPECT_EQ(g_frames, before + 1) << "the fourth call runs one frame step";
  EXPECT_EQ(g_pSearch->resumePoint, kResumeFrame);
}

TEST_F(SearchTest, ClickPathsRaiseTheirLabelsAndCountEveryClick) {
  events.defined = {"~A10.Click", "@room.door"};
  Started();
  // Nothing under the pointer: one click counted, the place click raised.
  EXPECT_EQ(Step(WindowX(250), WindowY(180)), 0);
  EXPECT_EQ(events.calls, std::vector<std::string>{"event ~A10.Click"});
  EXPECT_EQ(g_pSearch->resumePoint, kResumeAfterPlaceClick);
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(g_pSearch->resumePoint, kResumeFrame);
  // An object label runs, then the place click, one more click.
  events.calls.clear();
  EXPECT_EQ(Step(WindowX(10), WindowY(10)), 0);
  EXPECT_EQ(g_pSearch->resumePoint, kResumeAfterObject);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(events.calls, (std::vector<std::string>{"event @room.door", "event ~A10.Click"}));
  EXPECT_EQ(Clicks(), 2);
  // The room point of the click is the converted window point.
  EXPECT_EQ(g_pSearch->clickPoint[0], 10);
}

TEST_F(SearchTest, ItemClickTakesTheItemUnlessTheScriptIgnoresIt) {
  events.defined = {"^key.Click", "@room.Click", "@room^key.AfterGet", "~A10.Click"};
  Started();
  EXPECT_EQ(Step(WindowX(155), WindowY(15)), 0);
  EXPECT_EQ(g_pSearch->resumePoint, kResumeAfterItemClick);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(g_pSearch->resumePoint, kResumeAfterViewClick);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(g_pSearch->resumePoint, kResumeAfterGet);
  EXPECT_EQ(g_pCarryItem->HeldItem(), 0) << "the item is taken and in hand";
  EXPECT_EQ(g_pTotalItem->Entry(0)->state, 1);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(events.calls, (std::vector<std::string>{"event ^key.Click", "event @room.Click",
                                                    "event @room^key.AfterGet", "event ~A10.Click"}));

  // The item click's label sets "$GETITEM_IGNORE": the item stays.
  g_pCarryItem->Clear();
  g_pTotalItem->Entry(0)->state = 0;
  events.calls.clear();
  Step();
  EXPECT_EQ(Step(WindowX(155), WindowY(15)), 0);
  g_pFlag->SetGlobal("$GETITEM_IGNORE", 1);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(g_pCarryItem->Count(), 0);
  EXPECT_EQ(events.calls, (std::vector<std::string>{"event ^key.Click", "event @room.Click", "event ~A10.Click"}));
}

TEST_F(SearchTest, DirectionsRaiseTheirLabelsAndFallThroughWhenMissing) {
  events.defined = {"@room.TEXT_RIGHT", "@room.TEXT_DOWN", "~A10.Click"};
  Started();
  EXPECT_EQ(Step(-1, -1, kPadR), 0);
  EXPECT_EQ(g_pSearch->resumePoint, kResumeAfterRight);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(g_pSearch->resumePoint, kResumeFrame);
  // L has no label: the click of the same frame is handled.
  EXPECT_EQ(Step(WindowX(250), WindowY(180), kPadL), 0);
  EXPECT_EQ(g_pSearch->resumePoint, kResumeAfterPlaceClick);
  // DOWN with "$MEMORY_CALL" set opens nothing and goes on to the click.
  Step();
  g_pFlag->SetGlobal("$MEMORY_CALL", 1);
  EXPECT_EQ(Step(WindowX(250), WindowY(180), kPadDown), 0);
  EXPECT_EQ(g_pSearch->resumePoint, kResumeAfterPlaceClick);
  EXPECT_EQ(Clicks(), 2);
  EXPECT_EQ(events.calls,
            (std::vector<std::string>{"event @room.TEXT_RIGHT", "event ~A10.Click", "event ~A10.Click"}));
  // B raises the down word's label; the click of its frame waits.
  Step();
  events.calls.clear();
  EXPECT_EQ(Step(WindowX(250), WindowY(180), kPadB), 0);
  EXPECT_EQ(g_pSearch->resumePoint, kResumeAfterDown);
  EXPECT_EQ(events.calls, std::vector<std::string>{"event @room.TEXT_DOWN"});
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(g_pSearch->resumePoint, kResumeFrame);
  EXPECT_EQ(Clicks(), 2);
  // Y without items does nothing.
  Step();
  events.calls.clear();
  EXPECT_EQ(Step(-1, -1, kPadY), 0);
  EXPECT_TRUE(events.calls.empty());
  EXPECT_EQ(g_pSearch->resumePoint, kResumeFrame);
}

TEST_F(SearchTest, ExitLeavesAtTheEndOfTheStep) {
  events.defined = {"~A10.Click"};
  Started();
  static_cast<CMeta*>(g_pMeta)->search[1] = 1;
  // The click's event runs first; the search leaves after it.
  EXPECT_EQ(Step(WindowX(250), WindowY(180)), 0);
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(g_pSearch->resumePoint, kResumeStart);
  EXPECT_EQ(Set().GetView(), kSymbolNone) << "the room set is reset";
  EXPECT_EQ(g_pCarryItem->Count(), 0);
}

// Runs Steam's callbacks until `done` or ten seconds (a loaded machine).
bool PumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    compat::steam::RunCallbacks();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

TEST_F(SearchTest, StageClearIsStoredOnlyOnExitWithoutMemoryCall) {
  namespace st = compat::steam::testing;
  qdtest::ScopedEnv env;
  env.Set("XDG_DATA_HOME", qdtest::MakeTempDir("stage_clear"));
  st::Reset();
  compat::steam::AppDefinition def;
  def.appId = 0x1234567;
  def.storageName = "qd1";
  for (int i = 0; i < kAchievementNameCount; ++i) def.achievements.push_back(AchievementNameById(i));
  compat::steam::SetAppDefinition(def);
  ASSERT_TRUE(compat::steam::Init());
  ASSERT_TRUE(AchievementsStart());
  ASSERT_TRUE(PumpUntil([] { return AchievementIndexByName("ACH_ZOZI_07") >= 0; }));
  const int index = AchievementIndexByName("ACH_ZOZI_07");
  auto stats = [] {
    return std::filesystem::exists(st::StatsFilePath()) ? qdtest::ReadFile(st::StatsFilePath()) : std::string();
  };
  auto leave = [&] {
    Started();
    static_cast<CMeta*>(g_pMeta)->search[1] = 1;
    return Step();
  };
  for (int i = 0; i < 15; ++i) g_pFlag->SetGlobal(kStages[i], 1);
  EXPECT_EQ(leave(), 1);
  g_pFlag->SetGlobal(kStages[15], 1);
  g_pFlag->SetGlobal("$MEMORY_CALL", 1);
  EXPECT_EQ(leave(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  compat::steam::RunCallbacks();
  EXPECT_FALSE(AchievementIsUnlocked(index)) << "a stage flag missing, then a memory call";
  g_pFlag->SetGlobal("$MEMORY_CALL", 0);
  EXPECT_EQ(leave(), 1);
  EXPECT_TRUE(PumpUntil([&] { return stats().find("ACH_ZOZI_07 1") != std::string::npos; })) << stats();
  AchievementsStop();
  st::Reset();
}

TEST_F(SearchTest, OneHeldItemShowsItsNameUntilTimeoutOrOtherInput) {
  struct Case {
    const char* what;
    int at;
    std::uint32_t buttons;
    int pressX;
    int frames;
  } cases[] = {
      {"no input: 59 frames after the icon's two", -1, 0, -1, 61},
      {"UP does not close it", 12, kPadUp, -1, 61},
      {"another button closes it", 12, kPadB, -1, 12},
      {"a click closes it", 20, 0, 300, 20},
  };
  g_pTotalItem->GetItem(S("^key"));
  for (const Case& c : cases) {
    NoInput();
    PadState.repeat = 0;
    g_frames = 0;
    g_inputAt = c.at;
    g_input = PadStateRecord{};
    g_input.triggered = g_input.repeat = c.buttons;
    g_input.pressX = g_input.pressY = static_cast<std::int16_t>(c.pressX);
    g_pCarryItem->CycleHeldItem();
    EXPECT_EQ(g_frames, c.frames) << c.what;
    EXPECT_EQ(g_pCarryItem->HeldItem(), 0) << c.what;
    EXPECT_EQ(g_pCarryItem->slideOffset, 0) << c.what;
    EXPECT_EQ(PadState.triggered, c.at < 0 ? 0u : c.buttons) << "the closing input is left for the caller";
  }
  g_inputAt = -1;
  PadState.repeat = 0;
}

TEST_F(SearchTest, AHitLabelTooLongForTheBufferIsRefusedNotCut) {
  static_cast<CMeta*>(g_pMeta)->view = S("@hall");
  Started();
  events.all = true;
  EXPECT_EQ(Step(WindowX(210), WindowY(160)), 0);
  EXPECT_EQ(events.calls, std::vector<std::string>{"event ~A10.Click"}) << "no event for a cut label";
  EXPECT_STREQ(g_pSearch->label, "");
}

TEST_F(SearchTest, SavedResumePointIsKeptAndAnUnknownOneEndsTheSearch) {
  events.defined = {"~A10.Click"};
  Started();
  ASSERT_EQ(Step(WindowX(250), WindowY(180)), 0);
  std::vector<std::uint8_t> image(kSaveImageBytes, 0);
  SaveCursorSet(image.data(), 0);
  g_pSearch->Save();
  EXPECT_EQ(SaveCursorOffset(), 6u);
  EXPECT_EQ(image[4] | image[5] << 8, kResumeAfterPlaceClick);
  g_pSearch->SearchInit();
  SaveCursorSet(image.data(), 0);
  g_pSearch->Load();
  EXPECT_EQ(g_pSearch->resumePoint, kResumeAfterPlaceClick);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(g_pSearch->resumePoint, kResumeFrame);
  g_pSearch->resumePoint = 1400;
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(g_pSearch->resumePoint, kResumeStart);
}

TEST_F(RoomViewTest, ScriptMovesBetweenViewsThroughTheInterpreter) {
  SetRoomEvents(nullptr);
  SetRoomSymbols(nullptr);
  EpuLinks links = GameStateEpuLinks();
  links.builtins = MemberDispatcher();
  g_pEPU = IEPU::Create(links);
  ASSERT_NE(g_pEPU, nullptr);
  static_cast<CMeta*>(g_pMeta)->SetPlace("~A10");
  g_pMeta->RunPlaceEntry(&CountFrame);
  EXPECT_EQ(static_cast<CMeta*>(g_pMeta)->search[1], 1) << "the view's MapIn label ran at once";
  EXPECT_STREQ(RoomSymbolName(Set().GetView()), "@hall");
  EXPECT_EQ(g_frames, 14) << "the Goto dissolved";
  EXPECT_EQ(Hit(10, 10), "back");
  TaggedHeapDestroy(g_pEPU, "EPU");
}

TEST_F(RoomViewTest, ItemViewerLoadsModelsButNotForDashOrOversizedFiles) {
  g_pTotalItem = TaggedHeapCreate<CTotalItem>("CTotalItem");
  ASSERT_NE(g_pTotalItem, nullptr);
  qdtest::RelocatedBlock table(sirtool::AssembleSirBlock(
      "root t\nt:\nptr p\nptr l\nnull\nnull\nl:\n"
      "ptr a\nptr a\nptr ma\nzero 16\nptr b\nptr b\nptr mb\nzero 16\nptr c\nptr c\nptr mc\nzero 16\n"
      "null\nnull\nnull\nzero 16\np:\nstr \"A10\"\na:\nstr \"^a\"\nb:\nstr \"^b\"\nc:\nstr \"^c\"\n"
      "ma:\nstr \"sq\"\nmb:\nstr \"-\"\nmc:\nstr \"big\"\n",
      sirtool::SirFormat::kSir0));
  ASSERT_TRUE(g_pTotalItem->TakeTable(table.root(), table.begin(), table.end()));
  g_pTotalItem->LoadPlaceItems();
  ASSERT_EQ(g_pTotalItem->count, 3);
  {
    CItem3DView viewer;
    viewer.Load(0);
    EXPECT_TRUE(viewer.HasModel());
    viewer.Update(1);
    EXPECT_EQ(viewer.Sprite()->visible, 0) << "not shown yet";
    viewer.Show();
    viewer.Update(1);
    EXPECT_EQ(viewer.Sprite()->visible, 1);
    // The square's palette colour is pure red, in the middle of the screen.
    g_pRender->Draw();
    EXPECT_TRUE(qdtest::Near(qdtest::ReadPixel(480, 272), qdtest::Pixel{248, 0, 0, 255}, 8))
        << qdtest::ReadPixel(480, 272);
    viewer.Update(0);
    EXPECT_EQ(viewer.Sprite()->visible, 0);
    for (int dashOrBig : {1, 2}) {
      viewer.Load(dashOrBig);
      viewer.Show();
      viewer.Update(1);
      EXPECT_FALSE(viewer.HasModel()) << dashOrBig;
      EXPECT_EQ(viewer.Sprite()->visible, 0) << dashOrBig;
      g_pRender->Draw();
      EXPECT_TRUE(qdtest::Near(qdtest::ReadPixel(480, 272), qdtest::Pixel{0, 0, 0, 0}, 8))
          << "nothing drawn " << dashOrBig << " " << qdtest::ReadPixel(480, 272);
    }
  }
  TaggedHeapDestroy(g_pTotalItem, "CTotalItem");
}

TEST(RoomPointTest, WindowPixelsMapToRoomPoints) {
  struct Case {
    int window, room;
  } xs[] = {{116, -1}, {117, 0}}, ys[] = {{543, 191}, {0, 0}};
  for (const Case& c : xs) EXPECT_EQ(ToRoomPoint(RoomPoint{c.window, 0}).x, c.room) << c.window;
  for (const Case& c : ys) EXPECT_EQ(ToRoomPoint(RoomPoint{0, c.window}).y, c.room) << c.window;
}

}  // namespace
