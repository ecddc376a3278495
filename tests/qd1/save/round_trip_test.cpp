/*
 * Takes a game state through a save and a restart and checks that nothing stored is lost on the
 * way. The fixture builds the live modules, the test sets them to unusual values, and storing
 * gathers them into the shared image that SaveImage() returns. Destroying and rebuilding the
 * modules stands for the restart; Restore then fills them again from slot 0's record, and a second
 * store must give the same bytes. A second test lets a built-in called from a script trigger the
 * restart, which leaves the interpreter as an exception.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorvane/epu.h"
#include "framework/archive/Archive.h"
#include "framework/sound/SoundManager.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/scene.h"
#include "game/game/state_links.h"
#include "game/game_links.h"
#include "game/game_restart.h"
#include "game/save/save_slots.h"
#include "game/sound/sound.h"
#include "fsb/fsb_assembler.h"
#include "qd1/save/slot_fixture.h"
#include "support/archive/archive_fixture.h"
#include "support/sound/tone_ogg.h"

namespace {

class RoundTripTest : public qdtest::SlotTest {
 protected:
  // Looping music for the sound module's block.
  static void SetUpTestSuite() {
    SlotTest::SetUpTestSuite();
    qdtest::sound::OggTone tone;
    tone.runs = {{44100 * 2, 440, 0.5}};
    const std::vector<ArchiveWriterEntry> entries = {
        {"sound/bgm/loop.ogg", qdtest::sound::BuildToneOgg(tone), true, false},
        {"sound/bgm/loop.meta", "LOOP 1\n", true, false}};
    ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive("round_trip", entries, Qd1ArchiveOptions()).c_str()));
  }
  static void TearDownTestSuite() { ArchiveClose(); }
  void SetUp() override {
    SlotTest::SetUp();
    // The save link is set before Build and cleared after TearDownModules, so it is in place for
    // the whole life of the modules.
    GetGameLinks().save = SaveCursorForModules();
    Build();
  }
  void TearDown() override {
    TearDownModules();
    GetGameLinks().save = nullptr;
    SlotTest::TearDown();
  }
  // The modules a restart destroys and makes again.
  void Build() {
    MakeFlags();
    // SlotTest::SetUp has already made the place data, so the first Build keeps it; after
    // TearDownModules this line makes it anew.
    if (!g_pMeta) g_pMeta = IMeta::Create();
    g_pScene = IScene::Create(&symbols);
    g_pEPU = IEPU::Create(GameStateEpuLinks());
    manager_ = ISoundManager::Create();
    ASSERT_NE(manager_, nullptr);
    ISound::Create(manager_);
    ASSERT_NE(g_pSound, nullptr);
  }
  void TearDownModules() {
    // The sound module was created on top of manager_, so it has to go before the manager does.
    if (g_pSound) ISound::Destroy(g_pSound);
    ISoundManager::Destroy(manager_);
    if (g_pEPU) TaggedHeapDestroy(g_pEPU, "EPU");
    IScene::Destroy(g_pScene);
    IMeta::Destroy(g_pMeta);
    IFlag::Destroy(g_pFlag);
  }
  // The saved image without its first 16 bytes. The CRC field at byte 8 lies in the part left out,
  // so the comparison covers the contents from byte 16 on.
  std::string ImageFrom16() {
    return std::string(reinterpret_cast<const char*>(SaveImage()) + 16, kSaveImageBytes - 16);
  }

  ISoundManager* manager_ = nullptr;
};

TEST_F(RoundTripTest, StoreReadRestartRestoreStoreGivesTheSameImage) {
  // Non-default states.
  g_pFlag->Set("$PASS_STAGE_A11", 3);
  g_pFlag->Set("$NOVEL_ED_A1", 1);
  g_pFlag->Set("$_local", 4);
  static_cast<CFlag*>(g_pFlag)->Data().pages[10] = 0x42;
  CMeta* m = Meta();
  m->SetPlace("$X");
  m->escape[1] = -7;
  std::strcpy(m->layers[0].name, "bg/hall");
  std::strcpy(m->header1, "Hall");
  std::strcpy(m->header2, "Chapter 1");
  g_pScene->Add(symbols.FindSymbol("Hall"), symbols.FindSymbol("Key"), 0);
  g_pScene->SetPicture(symbols.FindSymbol("Hall"), symbols.FindSymbol("Dark"));
  static_cast<EPU*>(g_pEPU)->Data().messageCounter = 12;
  static_cast<EPU*>(g_pEPU)->Data().sourceLine = 33;
  const SoundParams half{64, 0};
  g_pSound->LoadBGM("bgm/loop");
  g_pSound->PlayBGM(&half);
  // The music must be playing before the store, otherwise the check after Restore would prove
  // nothing.
  ASSERT_TRUE(g_pSound->IsPlaying("bgm/loop"));

  StoreCurrent();
  BeginSlotWrite(GetCurrentSlot() < 0 ? 0 : GetCurrentSlot());
  SetCurrentSlot(0);
  ASSERT_TRUE(CommitCurrent());
  // Copied now because the later read and store both work on the same shared image.
  const std::string first = ImageFrom16();
  ASSERT_TRUE(ReadCurrentSlot());

  // A restart: every module goes and comes back; only the image survives.
  TearDownModules();
  Build();
  // The rebuilt modules must have lost the old state, so that what is found after Restore can come
  // from the saved record alone.
  EXPECT_EQ(g_pFlag->Get("$PASS_STAGE_A11", 0), 0);
  EXPECT_FALSE(g_pSound->IsPlaying("bgm/loop"));
  Restore(SaveSlots().records[0]);
  EXPECT_TRUE(g_pSound->IsPlaying("bgm/loop"));
  EXPECT_EQ(g_pFlag->Get("$PASS_STAGE_A11", 0), 3);
  EXPECT_EQ(Meta()->escape[1], -7);
  EXPECT_STREQ(Meta()->header2, "Chapter 1");
  // One Add and one SetPicture were made above, which gives two scene entries.
  EXPECT_EQ(static_cast<CScene*>(g_pScene)->count, 2);

  StoreCurrent();
  const std::string second = ImageFrom16();
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "offset " << i + 16;
}

TEST_F(RoundTripTest, ARestartThrownInsideAScriptCallUnwinds) {
  // A built-in that loads a slot and restarts, as the save screen does.
  Store(SaveSlots().records[0]);
  BeginSlotWrite(0);
  SetCurrentSlot(0);
  ASSERT_TRUE(CommitCurrent());
  // The interpreter from Build has no test built-ins in its links, so it is replaced by one that
  // has.
  TaggedHeapDestroy(g_pEPU, "EPU");
  struct RestartingBuiltins final : IEpuBuiltins {
    void Dispatch(const EpuCall&) override {
      // The slot committed above makes this read succeed; if it failed, Dispatch would return
      // normally and the expected exception would not come.
      if (ReadCurrentSlot()) RestartWithCurrentSlot();
    }
  } builtins;
  EpuLinks links = GameStateEpuLinks();
  links.builtins = &builtins;
  g_pEPU = IEPU::Create(links);
  const std::string script =
      fsbtool::AssembleScript("label ~S.main\n  frame\n  call ?Test Out, 1.0\n  pop\n  ret\n", "~S");
  ASSERT_TRUE(static_cast<EPU*>(g_pEPU)->LoadImageBytes(script.data(), script.size(), false));
  g_RestartAfterLoad = 0;
  EXPECT_THROW(g_pEPU->Run("~S.main", 0, 0, nullptr), GameRestart);
  EXPECT_EQ(g_RestartAfterLoad, 1);
  // The flag is global, so it is cleared again for the tests that follow.
  g_RestartAfterLoad = 0;
}

}  // namespace
