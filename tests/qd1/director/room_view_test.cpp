// The first room set on a real screen (SDL offscreen, Mesa): views and their
// objects from room pictures built by the picture tool, the hit test with
// its exclusions and hidden objects, the object limit, the colour channels,
// the shake at the renderer's layer offset, the move-animation frames and
// the view changes with the frames they take and the events they raise.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/render/palette.h"
#include "game/render/render.h"
#include "game/render/sprite.h"
#include "game/render/texture.h"
#include "framework/fiber/frame_wait.h"
#include "picture/sprite_def.h"
#include "qd1/gamestate/state_rig.h"
#include "render_fixture.h"

namespace {

using picturetool::HitAreaSource;
using picturetool::Rgba;
using picturetool::SpriteDefinitionSource;

struct RecordedEvents final : IRoomEvents {
  void Run(const char* label, std::int32_t) override { calls.push_back(std::string("run ") + label); }
  void Request(const char* label) override { calls.push_back(std::string("event ") + label); }
  std::vector<std::string> calls;
};

int g_frames = 0;
// The picture the upper layer shows at each frame of a move animation.
CSprite1* g_watched = nullptr;
std::vector<std::string> g_shown;
std::int32_t CountFrame(std::int32_t) {
  ++g_frames;
  if (g_pRoomSet1) g_pRoomSet1->Update();
  if (g_watched && g_watched->texture) {
    const std::string name = g_watched->texture->name();
    if (g_shown.empty() || g_shown.back() != name) g_shown.push_back(name);
  }
  // Lets a background decode finish without a frame per poll.
  SleepMilliseconds(1);
  return 0;
}

const Rgba kViewColour{0, 0, 255, 255};
const Rgba kBoxColour{255, 0, 0, 255};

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
             {RectangleArea("box", 200, 100, 40, 40), RectangleArea("door", 0, 0, 128, 192)});
  // The box object: its own "box" area lies elsewhere than the view's.
  AddPicture(e, "bg/a10/room_box", 64, 64, 32, 32, kBoxColour, {RectangleArea("box", 64, 64, 32, 32)});
  // The lamp over the box's corner.
  AddPicture(e, "bg/a10/room_lamp", 80, 80, 32, 32, Rgba{0, 255, 0, 255}, {RectangleArea("lamp", 80, 80, 32, 32)});
  AddPicture(e, "bg/a10/hall", 0, 0, 256, 192, Rgba{255, 255, 0, 255}, {RectangleArea("back", 0, 0, 256, 192)});
  // Move frames from "@room" to "@shelf": 1 and 3 forward, 2 backward;
  // frame 2 forward only with the box visible in the start view.
  for (const char* f : {"bg/a10/room-shelf#1", "bg/a10/room-shelf#3", "bg/a10/shelf-room#2",
                        "bg/a10/room&box-shelf#2"}) {
    AddPicture(e, f, 0, 0, 256, 192, Rgba{255, 255, 255, 255}, {});
  }
  AddPicture(e, "bg/a10/shelf", 0, 0, 256, 192, Rgba{0, 255, 255, 255}, {});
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
  }
  void TearDown() override {
    g_GameFrameHook = nullptr;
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
  EXPECT_EQ(Hit(90, 90), "box");
  EXPECT_EQ(Hit(100, 100), "door");
}

TEST_F(RoomViewTest, CollectLabelsListsObjectsFirst) {
  EnterRoom();
  const char* labels[8] = {};
  ASSERT_EQ(Set().CollectLabels(labels, 8), 4);
  EXPECT_STREQ(labels[0], "box");
  EXPECT_STREQ(labels[1], "lamp");
  EXPECT_STREQ(labels[3], "door");
  EXPECT_EQ(Set().CollectLabels(labels, 3), 2) << "a table that does not fit is left out";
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
  ViewGoto(S("@room"), S("@hall"));
  EXPECT_EQ(g_frames, 14) << "15 blend steps, a frame between each";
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
  ViewGoto(S("@room"), S("@shelf"));
  // The start view, then the three frames in order, each shown for its
  // 3 frames' wait (and 3 after the last).
  EXPECT_EQ(g_shown, (std::vector<std::string>{"bg/A10/room.dat", "bg/A10/room-shelf#1.dat",
                                               "bg/A10/room&box-shelf#2.dat", "bg/A10/shelf-room#2.dat"}));
  EXPECT_GE(g_frames, 9);
  EXPECT_EQ(start->texture, nullptr) << "the layer that showed the frames is released";
  EXPECT_EQ(events.calls.back(), "event @shelf.MapStart");
  EXPECT_EQ(Set().GetView(), S("@shelf"));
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
}

}  // namespace
