// Restoring a saved game rebuilds the picture: the background layers the
// place data recorded are replayed (the interpreter's idle wait draws the
// frames until they show) and both palette channels are switched on and
// applied.  Drawn for real with OpenGL on SDL's offscreen driver.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../bg/picture_screen.h"
#include "dorvane/epu.h"
#include "game/bg/bg.h"
#include "game/game/meta.h"
#include "game/game/module_links.h"
#include "game/game/module_pointers.h"
#include "game/game/state_links.h"
#include "game/render/palette.h"
#include "game/save/save_objects.h"
#include "game/save/save_slots.h"

namespace {

using picturetool::EncodePng;
using picturetool::Rgba;
using qdtest::Pixel;
using qdtest::ReadPixel;

std::int32_t DrawOneFrame(std::int32_t) {
  g_pRender->Draw();
  glFinish();
  return 0;
}

class RestoreScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<ArchiveWriterEntry> e = qdtest::ShaderEntries();
    e.push_back({"bg/novel/red.png", EncodePng(qdtest::SolidPicture(960, 544, Rgba{255, 0, 0, 255}))});
    e.push_back({"bg/novel/blue.png", EncodePng(qdtest::SolidPicture(960, 544, Rgba{0, 0, 255, 255}))});
    qdtest::OpenArchive("restore_screen", e);
  }
  static void TearDownTestSuite() { ArchiveClose(); }
  void SetUp() override {
    qdtest::OpenPictureScreen();
    g_pRender->Init();
    InstallModuleLinks();
    InstallSavedObjects();
    g_GameFrameHook = &DrawOneFrame;
    ResetSaveSlotsForTest();
    Build();
  }
  void TearDown() override {
    TearDownModules();
    g_GameFrameHook = nullptr;
    qdtest::ClosePictureScreen();
  }
  // What a restart destroys and makes again.
  void Build() {
    g_pPalette = IPalette::Create();
    g_pBG = IBG::Create();
    g_pMeta = IMeta::Create();
    EpuLinks links = GameStateEpuLinks();
    links.busy = GameBusyForInterpreter();
    links.frameHook = &DrawOneFrame;
    g_pEPU = IEPU::Create(links);
  }
  void TearDownModules() {
    if (g_pEPU) TaggedHeapDestroy(g_pEPU, "EPU");
    IMeta::Destroy(g_pMeta);
    IBG::Destroy(g_pBG);
    IPalette::Destroy(g_pPalette);
  }
  CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }
  CPalette* Palette() { return static_cast<CPalette*>(g_pPalette); }
  void UntilIdle() { g_pEPU->WaitIdle(&DrawOneFrame); }
};

struct LayerCase {
  const char* name;
  bool fill;
  const char* picture;
  std::uint16_t colour;
  Pixel shown;
};

class RestoreLayerTest : public RestoreScreenTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(RestoreLayerTest, TheRecordedLayerShowsAgainAfterARestart) {
  const LayerCase& c = GetParam();
  if (c.fill) g_pBG->Fill(8, c.colour, 1, 1, 0);
  else g_pBG->Picture(8, c.picture, 1, 1, 0, 0);
  UntilIdle();
  ASSERT_EQ(ReadPixel(480, 272), c.shown);
  const BackgroundRecord recorded = Meta()->layers[0];
  ASSERT_EQ(recorded.fill, c.fill ? 1 : 0);
  std::vector<std::uint8_t> image(kSaveImageBytes);
  Store(GetSlotRecord(0), image.data());

  // A restart: the screen is black again, and another picture and switched
  // off palette channels show that Restore sets them.
  TearDownModules();
  Build();
  g_pBG->Picture(8, ":blue", 1, 1, 0, 0);
  UntilIdle();
  ASSERT_EQ(ReadPixel(480, 272), (Pixel{0, 0, 255, 255}));
  g_pPalette->SetEnabled(8, 0);
  g_pPalette->SetEnabled(9, 0);
  g_pPalette->SetLevel(8, 0, 32);  // unchanged, but to be applied
  ASSERT_EQ(Palette()->channel(0).dirty, 1);

  Restore(GetSlotRecord(0), image.data());
  EXPECT_FALSE(g_pBG->IsBusy()) << "the idle waits drew the change to its end";
  EXPECT_EQ(ReadPixel(480, 272), c.shown);
  EXPECT_EQ(Palette()->channel(0).enabled, 1);
  EXPECT_EQ(Palette()->channel(1).enabled, 1);
  EXPECT_EQ(Palette()->channel(0).dirty, 0) << "applied";
  EXPECT_EQ(0, std::memcmp(&Meta()->layers[0], &recorded, sizeof recorded)) << "replaying records the same";
}

INSTANTIATE_TEST_SUITE_P(Layers, RestoreLayerTest,
                         ::testing::Values(LayerCase{"Picture", false, ":red", 0, Pixel{255, 0, 0, 255}},
                                           LayerCase{"Colour", true, nullptr, 0x001F | (0x10 << 5),
                                                     Pixel{248, 128, 0, 255}}),
                         [](const ::testing::TestParamInfo<LayerCase>& i) { return std::string(i.param.name); });

// Applying the first record may rewrite the second (a layer-10 command
// moves record 0 to record 1); Restore applies the second as loaded, and
// hands layer-24 records to the room sets, which skip the second while the
// first is layer 10.
TEST_F(RestoreScreenTest, TheSecondRecordIsAppliedAsLoadedAndRoomViewsGoToTheRoomSets) {
  static std::vector<int> shown;
  shown.clear();
  GetRestoreSteps().showRoomView = [](int set) { shown.push_back(set); };
  struct Case {
    std::int32_t first, second;
    std::vector<int> rooms;
  };
  for (const Case& c : {Case{24, 24, {0, 1}}, Case{10, 24, {}}, Case{8, 24, {1}}}) {
    shown.clear();
    Meta()->layers[0].channel = c.first;
    Meta()->layers[0].fill = 1;
    Meta()->layers[1].channel = c.second;
    const BackgroundRecord second = Meta()->layers[1];
    std::vector<std::uint8_t> image(kSaveImageBytes);
    Store(GetSlotRecord(0), image.data());
    Restore(GetSlotRecord(0), image.data());
    EXPECT_EQ(shown, c.rooms) << c.first << "/" << c.second;
    EXPECT_EQ(0, std::memcmp(&Meta()->layers[1], &second, sizeof second)) << c.first;
  }
  GetRestoreSteps().showRoomView = nullptr;
}

}  // namespace
