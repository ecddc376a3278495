// The flow screen over a small chart in a test archive, driven by scripted
// pad frames: it opens on the flow point's node, free scrolling stops at
// the camera's limits, a closed node refuses its scene list, B zooms out
// and leaves, a restart at a node leaves its jump request (flags set,
// snapshot taken, slot stored, no restart-after-load flag), after a scene
// replay (its labels run by the real interpreter under the replay byte) the
// screen can no longer be left with B, and on a real screen (SDL offscreen,
// Mesa) the nodes are drawn at their grid places and a line lit by its flag
// differs from an unlit one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "dorvane/epu.h"
#include "framework/archive/Archive.h"
#include "fsb/fsb_assembler.h"
#include "framework/input/pad.h"
#include "game/game/director.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/state_links.h"
#include "qd1/gamestate/script_rig.h"
#include "game/game_restart.h"
#include "game/save/save_image.h"
#include "game/save/save_slots.h"
#include "game/render/render.h"
#include "game/screen/flow_screen.h"
#include "../bg/picture_screen.h"
#include "pad_script.h"
#include "picture/sprite_def.h"
#include "qd1/gamestate/state_rig.h"
#include "support/archive/archive_fixture.h"
#include "support/qd1screens/screen_tables.h"

namespace {

using qdtest::ScriptPad;

qdtest::PadScript g_pad;
std::int32_t g_maxZoom = 0;
CFlowScreen* g_screen = nullptr;

std::int32_t Hook(std::int32_t) {
  g_pad.Step();
  if (g_screen) g_maxZoom = std::max(g_maxZoom, g_screen->View().zoomState);
  return 0;
}

qdtest::FlowPieceSource Dot(const std::string& name, int x, int y) { return {"dot", "", name, x, y, 0, 0}; }

class FlowScreenTest : public qdtest::StateTest {
 protected:
  void SetUp() override {
    std::vector<std::string> names = DefaultNames();
    for (const char* n : {"$OPEN_B", "$FLAG_FLOW_OPEN1", "$SET_BY_A", "$CLEARED_BY_A", "$SET_BY_S1", "$USER_ID",
                          "$PLAY_MODE_NOVEL", "$REPLAYED", "$STARTED", "$REPLAY_BYTE"})
      names.push_back(n);
    LoadStrings(names);
    MakeFlags();
    g_pFlag->Set("$CLEARED_BY_A", 1);
    g_pMeta = IMeta::Create();
    ASSERT_NE(IRuredGame::Create(), nullptr);
    g_pRuredGame->Initialize();
    g_pRuredGame->SetFlowPoint("B");
    const std::vector<ArchiveWriterEntry> files = {
        {"etc/flow.dat", qdtest::FlowDatBytes({{"BASE",
                                                 {Dot("A", 5, 1), {"line", "", "", 5, 1, 5, 3}, Dot("B", 5, 3),
                                                  Dot("C", 6, 4)}}})},
        {"etc/flow_data.dat",
         qdtest::FlowDataBytes({{"A", "A01", "", "Start", "debug A", "", "pa", {{"s1", "A02", "S1_START", "one"}}},
                                {"B", "B01", "B_START", "Closed", "debug B", "$OPEN_B", "pb", {}},
                                {"C", "C01", "C_START", "Third", "debug C", "", "pc", {}}})},
        {"etc/flow_flag.dat", qdtest::FlowFlagBytes({{"A", {{"$SET_BY_A", "TRUE"}, {"$CLEARED_BY_A", "FALSE"}}},
                                                     {"s1", {{"$SET_BY_S1", "7"}}}})},
        {"etc/flow_lock.dat", qdtest::FlowLockBytes({})},
        // The scene's replay label and its start label; the first keeps
        // what the replay byte said while it ran.
        {"scr/A02.fsb", fsbtool::AssembleScript("label ~A02.s1\n  frame\n  push $REPLAYED\n  push 1.0\n  set\n  pop\n"
                                                "  push $REPLAY_BYTE\n  call ?System ReplayByte\n  set\n  pop\n  ret\n"
                                                "label ~A02.S1_START\n  frame\n  push $STARTED\n  push 1.0\n  set\n"
                                                "  pop\n  ret\n",
                                                "~A02")},
    };
    ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive("flow_screen", files, Qd1ArchiveOptions()).c_str()));
    PadState = ScriptPad(0);
    g_maxZoom = 0;
    g_pad.cap = 8000;
  }
  void TearDown() override {
    ArchiveClose();
    IRuredGame::Destroy(g_pRuredGame);
    IMeta::Destroy(g_pMeta);
    PadState = PadStateRecord{};
    GetPartDefaults() = PartDefaults{};
    for (std::uint8_t& b : g_FlowChartBytes) b = 0;
    g_FlowJump = FlowJumpRequest{};
    g_screen = nullptr;
    StateTest::TearDown();
  }
  // Each entry one frame: pressed bits, then an idle frame; transitions
  // take their own frames (16 for a node zoom, 11 for the list, 30 before
  // a row's choice), filled with idle frames after each press.
  static void Script(const std::vector<std::uint32_t>& presses, int idleAfter = 40) {
    g_pad.frames.clear();
    for (std::uint32_t p : presses) {
      g_pad.frames.push_back(ScriptPad(p, p));  // a press is also a repeat in its first frame
      g_pad.frames.insert(g_pad.frames.end(), idleAfter, ScriptPad(0));
    }
    g_pad.frame = 0;
    PadState = ScriptPad(0);
  }
  CFlowScreen* Make() {
    g_screen = static_cast<CFlowScreen*>(CFlowScreen::Create());
    return g_screen;
  }
  void Done() {
    CFlowScreen::Destroy(g_screen);
    g_screen = nullptr;
  }
};

TEST_F(FlowScreenTest, OpensOnTheFlowPointAndBLeavesTheOverview) {
  Script({kPadB});
  CFlowScreen* s = Make();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Main(&Hook, 0, 0, 0), 0);
  EXPECT_EQ(s->View().cursor, 2) << "B, after A and the line";
  EXPECT_EQ(s->View().cursorY, 3);
  EXPECT_EQ(g_maxZoom, 0);
  EXPECT_EQ(g_pad.frame, 1) << "B in the overview leaves in its own frame";
  EXPECT_STREQ(s->PiecePicture(2), "hanena") << "a closed node's picture";
  EXPECT_STREQ(s->PiecePicture(0), "pa");
  EXPECT_STREQ(s->PiecePicture(1), "line_tate_off");
  Done();
  // Without a node at the flow point the cursor stays at (5, 1) on the
  // first piece, a node here.
  g_pRuredGame->SetFlowPoint("NOWHERE");
  Script({kPadB});
  s = Make();
  EXPECT_EQ(s->Main(&Hook, 0, 0, 0), 0);
  EXPECT_EQ(s->View().cursor, 0);
  EXPECT_EQ(s->View().cursorX * 10 + s->View().cursorY, 51);
  Done();
}

TEST_F(FlowScreenTest, FreeScrollingStopsAtTheCameraLimits) {
  struct Case {
    float stick;
    bool open1;
    float target;
  };
  for (const Case& c : {Case{1, false, 3430}, Case{1, true, 4390}, Case{-1, false, 630}}) {
    g_pFlag->Set("$FLAG_FLOW_OPEN1", c.open1 ? 1 : 0);
    g_pad.frames.assign(100, ScriptPad(0));
    for (PadStateRecord& f : g_pad.frames) f.leftY = c.stick;
    g_pad.frames.push_back(ScriptPad(kPadB));
    g_pad.frame = 0;
    PadState = ScriptPad(0);
    CFlowScreen* s = Make();
    EXPECT_EQ(s->Main(&Hook, 0, 0, 0), 0);
    EXPECT_TRUE(s->View().freeScroll);
    EXPECT_EQ(s->View().targetY, c.target) << c.stick << " " << c.open1;
    Done();
  }
}

TEST_F(FlowScreenTest, AClosedNodeRefusesItsListAndBZoomsOutBeforeLeaving) {
  // On B (closed): A zooms in, A is refused, B zooms out, B leaves.
  Script({kPadA, kPadA, kPadB, kPadB});
  CFlowScreen* s = Make();
  EXPECT_EQ(s->Main(&Hook, 0, 0, 0), 0);
  EXPECT_EQ(g_maxZoom, 1);
  EXPECT_EQ(s->View().zoomState, 0);
  EXPECT_EQ(g_pad.frame, 3 * 41 + 1) << "the second B leaves";
  Done();
  // Moving up to A (open) and in twice reaches the scene list.
  Script({kPadUp, kPadA, kPadA, kPadB, kPadB, kPadB});
  s = Make();
  EXPECT_EQ(s->Main(&Hook, 0, 0, 0), 0);
  EXPECT_EQ(g_maxZoom, 2);
  EXPECT_EQ(s->View().cursor, 0);
  Done();
}

TEST_F(FlowScreenTest, APressOnANodeMovesTheCursorAndASecondOneZoomsIn) {
  // Overview: z 0.8, s 150, camera x 750; the camera's y eases to the
  // cursor's row (B at y 3 first: 450, then A at y 1: 150).
  auto press = [](int x, int y) {
    PadStateRecord p = ScriptPad(0);
    p.pressX = static_cast<std::int16_t>(x);
    p.pressY = static_cast<std::int16_t>(y);
    return p;
  };
  g_pad.frames.assign(2, ScriptPad(0));
  g_pad.frames.push_back(press(476, 148));  // A, seen from B's row
  g_pad.frames.insert(g_pad.frames.end(), 100, ScriptPad(0));
  g_pad.frames.push_back(press(600, 268));  // nothing there
  g_pad.frames.push_back(ScriptPad(0));
  g_pad.frames.push_back(press(476, 268));  // A again, now centred
  g_pad.frames.insert(g_pad.frames.end(), 30, ScriptPad(0));
  g_pad.frames.push_back(ScriptPad(kPadB));  // out
  g_pad.frames.insert(g_pad.frames.end(), 30, ScriptPad(0));
  g_pad.frames.push_back(ScriptPad(kPadB));  // leave
  g_pad.frame = 0;
  PadState = ScriptPad(0);
  CFlowScreen* s = Make();
  EXPECT_EQ(s->Main(&Hook, 0, 0, 0), 0);
  EXPECT_EQ(s->View().cursor, 0) << "A";
  EXPECT_EQ(g_maxZoom, 1) << "the second press on the cursor's node zoomed in";
  EXPECT_NEAR(s->View().cameraY, 150.0f, 1.0f);
  Done();
}

TEST_F(FlowScreenTest, ARestartAtANodeLeavesItsJumpRequest) {
  // Up to A, in, list, choose row 0.
  Script({kPadUp, kPadA, kPadA, kPadA});
  CFlowScreen* s = Make();
  g_RestartAfterLoad = 0;
  std::memset(SaveImage(), 0, kSaveImageBytes);
  EXPECT_THROW(s->Main(&Hook, 0, 0, 0), GameRestart);
  EXPECT_EQ(std::memcmp(SaveImage(), kSaveMagic, 8), 0) << "the current game is stored in the save image";
  Done();
  EXPECT_EQ(g_FlowChartBytes[0], 1);
  EXPECT_STREQ(g_FlowJump.script, "~A01");
  EXPECT_STREQ(g_FlowJump.label, "START") << "the node has no start label";
  EXPECT_EQ(g_RestartAfterLoad, 0);
  EXPECT_EQ(g_pRuredGame->GetScriptByteA(), 1);
  EXPECT_EQ(g_pFlag->Get("$SET_BY_A", 0), 1);
  EXPECT_EQ(g_pFlag->Get("$CLEARED_BY_A", 1), 0);
  EXPECT_EQ(g_pFlag->Get("$SET_BY_S1", 0), 0) << "a scene's settings are not the node's";
  // The snapshot holds the settings.
  g_pFlag->Set("$SET_BY_A", 0);
  g_pFlag->RestoreSnapshot();
  EXPECT_EQ(g_pFlag->Get("$SET_BY_A", 0), 1);
}

TEST_F(FlowScreenTest, AReplayRunsTheScenesLabelsInTheInterpreterUnderTheReplayByte) {
  static qdtest::TestMemberDispatcher builtins({{"ReplayByte", [](const EpuCall& call) {
                                                  call.fn->type = kValueNumber;
                                                  call.fn->number = g_FlowChartBytes[1] * kFixedOne;
                                                }}});
  EpuLinks links = GameStateEpuLinks();
  links.builtins = &builtins;
  g_pEPU = IEPU::Create(links);
  ASSERT_NE(g_pEPU, nullptr);
  g_pEPU->LoadScriptByName("~A01");
  Script({kPadUp, kPadA, kPadA, kPadDown, kPadA, kPadB, kPadB});
  g_pad.cap = static_cast<int>(g_pad.frames.size()) + 100;
  CFlowScreen* s = Make();
  EXPECT_THROW(s->Main(&Hook, 0, 0, 0), std::runtime_error);
  Done();
  // (The screen is opened here with no script running, so the context
  // given back afterwards has no code: that is not checked.)
  EXPECT_EQ(g_pFlag->Get("$REPLAYED", 0), 1) << "\"~A02.s1\" ran";
  EXPECT_EQ(g_pFlag->Get("$REPLAY_BYTE", 0), 1) << "under the replay byte";
  EXPECT_EQ(g_pFlag->Get("$STARTED", 0), 1) << "then the scene's start label";
  EXPECT_EQ(g_FlowChartBytes[1], 0);
  TaggedHeapDestroy(g_pEPU, "EPU");
}

TEST_F(FlowScreenTest, AfterAReplayOnlyARestartLeaves) {
  // Up to A, in, list, down to the scene row, choose it; then B keeps
  // failing to leave until the frame cap ends the run.
  Script({kPadUp, kPadA, kPadA, kPadDown, kPadA, kPadB, kPadB});
  g_pad.cap = static_cast<int>(g_pad.frames.size()) + 100;
  // The scene may leave the renderer's two picture sprites in any order.
  CSprite1 front, back;
  front.drawOrder = 7;
  back.drawOrder = 8;
  GetRenderNodes().currentPicture = &front;
  GetRenderNodes().previousPicture = &back;
  CFlowScreen* s = Make();
  EXPECT_THROW(s->Main(&Hook, 0, 0, 0), std::runtime_error);
  GetRenderNodes().currentPicture = GetRenderNodes().previousPicture = nullptr;
  EXPECT_EQ(back.drawOrder, 30) << "the back picture under the front one again";
  EXPECT_EQ(front.drawOrder, 40);
  EXPECT_FALSE(s->BackAllowed());
  EXPECT_EQ(g_FlowChartBytes[1], 0) << "the replay byte is cleared after the replay";
  EXPECT_EQ(g_FlowChartBytes[2], 0);
  EXPECT_STREQ(g_FlowJump.script, "~A02");
  EXPECT_STREQ(g_FlowJump.label, "S1_START");
  EXPECT_EQ(g_pFlag->Get("$SET_BY_S1", 0), 7);
  EXPECT_EQ(s->View().zoomState, 0) << "B zoomed back out to the overview";
  Done();
}

// The chart's pictures as solid squares of 120 chart units (a node) and
// 4 x 4 (a line, stretched to its length), each with its definition.
std::vector<ArchiveWriterEntry> FlowPictures() {
  std::vector<ArchiveWriterEntry> e = qdtest::ShaderEntries();
  const struct {
    const char* name;
    int size;
    picturetool::Rgba colour;
  } pictures[] = {{"pa", 120, {255, 0, 0, 255}},           {"hanena", 120, {0, 0, 255, 255}},
                  {"line_tate_on", 4, {255, 255, 255, 255}}, {"line_tate_off", 4, {96, 96, 96, 255}}};
  for (const auto& p : pictures) {
    const std::string base = std::string("bg/MiniGame/flow/resource/") + p.name;
    e.push_back({base + ".png", picturetool::EncodePng(qdtest::SolidPicture(p.size, p.size, p.colour))});
    e.push_back({base + ".dat", picturetool::WriteSpriteDefinition({0, 0, p.size, p.size, p.size, p.size})});
  }
  return e;
}

// What the frame hook reads back: the window pixel of grid point (x, y)
// through the chart's camera, moved by (dx, dy) window pixels.
struct ChartProbe {
  float x, y;
  int dx, dy;
  qdtest::Pixel seen;
};
std::vector<ChartProbe> g_chartProbes;
int g_probeFrame = 0;

std::int32_t DrawingHook(std::int32_t) {
  const int frame = g_pad.frame;
  g_pad.Step();
  if (!g_screen || frame != g_probeFrame) return 0;
  g_screen->Draw();
  g_pRender->Draw();
  const FlowView& v = g_screen->View();
  for (ChartProbe& p : g_chartProbes) {
    const float wx = (p.x * v.spacing - (v.cameraX + v.offsetX)) * v.zoom / 2 + 480;
    const float wy = (p.y * v.spacing - v.cameraY) * v.zoom / 2 + 272;
    p.seen = qdtest::ReadPixel(static_cast<int>(wx) + p.dx, static_cast<int>(wy) + p.dy);
  }
  return 0;
}

class FlowScreenPixelTest : public FlowScreenTest {
 protected:
  void SetUp() override {
    FlowScreenTest::SetUp();
    ArchiveClose();
    // A above B above C on one column; the line A-B lit by "$SET_BY_A",
    // the line B-C by "$REPLAYED", which stays clear; C is closed.
    std::vector<ArchiveWriterEntry> files = FlowPictures();
    files.push_back({"etc/flow.dat", qdtest::FlowDatBytes({{"BASE",
                                                            {Dot("A", 5, 1), {"line", "$SET_BY_A", "", 5, 1, 5, 3},
                                                             Dot("B", 5, 3), {"line", "$REPLAYED", "", 5, 3, 5, 5},
                                                             Dot("C", 5, 5)}}})});
    files.push_back({"etc/flow_data.dat", qdtest::FlowDataBytes({{"A", "A01", "", "A", "debug A", "", "pa", {}},
                                                                 {"B", "B01", "", "B", "debug B", "", "pa", {}},
                                                                 {"C", "C01", "", "C", "debug C", "$OPEN_B", "pa", {}}})});
    files.push_back({"etc/flow_flag.dat", qdtest::FlowFlagBytes({})});
    files.push_back({"etc/flow_lock.dat", qdtest::FlowLockBytes({})});
    qdtest::OpenArchive("flow_pixels", files);
    g_pFlag->Set("$SET_BY_A", 1);
    g_pRuredGame->SetFlowPoint("B");
    qdtest::OpenPictureModules();
    ASSERT_TRUE(g_pTextureManager && g_pRender && g_pFileManager);
  }
  void TearDown() override {
    qdtest::ClosePictureScreen();
    g_chartProbes.clear();
    FlowScreenTest::TearDown();
  }
};

TEST_F(FlowScreenPixelTest, NodesSitAtTheirGridPlacesAndALitLineShows) {
  // Node pictures are 48 window pixels wide at the overview's zoom: 20
  // pixels from a centre is inside, 40 is outside.
  g_chartProbes = {{5, 1, 0, 0, {}},  {5, 3, 0, 0, {}},  {5, 3, 20, 20, {}}, {5, 3, 40, 0, {}},
                   {5, 5, 0, 0, {}},  {5, 2, 0, 0, {}},  {5, 4, 0, 0, {}}};
  g_probeFrame = 5;
  Script({kPadB}, 0);
  g_pad.frames.insert(g_pad.frames.begin(), 8, ScriptPad(0));
  CFlowScreen* s = Make();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Main(&DrawingHook, 0, 0, 0), 0);
  Done();
  const qdtest::Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
  const qdtest::Pixel lit{255, 255, 255, 255}, unlit{96, 96, 96, 255};
  const struct {
    const char* what;
    qdtest::Pixel expected;
  } expected[] = {{"node A", red},         {"node B", red},          {"inside node B", red}, {"right of node B", black},
                  {"closed node C", blue}, {"the lit line A-B", lit}, {"the unlit line B-C", unlit}};
  for (size_t i = 0; i < g_chartProbes.size(); ++i)
    EXPECT_TRUE(qdtest::Near(g_chartProbes[i].seen, expected[i].expected, 3))
        << expected[i].what << ": " << g_chartProbes[i].seen;
}

}  // namespace
