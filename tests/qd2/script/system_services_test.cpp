// The system services reached from Lua under a temporary HOME: the save job
// and data_read, preloading a DDS and a pack file, a voice on OpenAL Soft's
// null device, and trophies through the Steam stand-in.
#include <gtest/gtest.h>

#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Achievement.h"
#include "CLzoReader.h"
#include "IrrFile.h"
#include "JobEngine.h"
#include "SaveFlags.h"
#include "irr_ptr.h"
#include "pack_writer.h"
#include "script_fixture.h"
#include "sound_manager.h"
#include "steam/SavePath.h"
#include "steam/steam_testing.h"
#include "support/qd2files/dds_writer.h"
#include "support/services/scoped_env.h"
#include "support/heap_bytes.h"
#include "support/sound/loopback_rig.h"
#include "support/sound/tone_ogg.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
namespace steam = compat::steam;

// A null device whose file system is the program's file layer, with the
// working folder in a fresh temporary folder and the script globals FS and
// VIDEO set.
class SystemServices : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    env_.Set("XDG_DOCUMENTS_DIR", qdtest::MakeTempDir("docs"));
    env_.Set("XDG_DATA_HOME", qdtest::MakeTempDir("data"));
    Steam::ResetSaveFolder();
    Steam::InitializeSaveFolder();
    oldCwd_ = fs::current_path();
    dir_ = qdtest::MakeTempDir("services");
    fs::current_path(dir_);
    device_ = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<irr::u32>(64, 48));
    ASSERT_NE(device_, nullptr);
    irr::io::addPackArchiveLoader(device_->getFileSystem());
    SysInstallFileLayer(device_->getFileSystem());
    SetJobEngine(device_->getVideoDriver(), device_->getFileSystem());
    luabind::globals(L)["FS"] = device_->getFileSystem();
    luabind::globals(L)["VIDEO"] = device_->getVideoDriver();
  }
  void TearDown() override {
    ScriptFixture::TearDown();  // the jobs end with the state
    SetJobEngine(nullptr, nullptr);
    SysInstallFileLayer(nullptr);
    if (device_) device_->drop();
    fs::current_path(oldCwd_);
    Steam::ResetSaveFolder();
    ResetSaveFlags();
  }

  // Polls a job from Lua as a script does each frame, at most 10,000 frames;
  // true when it ended.
  bool WaitFromLua(const char* job) {
    Run(std::string("frames = 0; while ") + job + ":wait() and frames < 10000 do frames = frames + 1 end");
    return Eval("frames < 10000") == "true";
  }

  qdtest::ScopedEnv env_;
  fs::path oldCwd_;
  std::string dir_;
  irr::IrrlichtDevice* device_ = nullptr;
};

TEST_F(SystemServices, SaveWrittenByAJobReadsBackThroughTheJobAndDataRead) {
  Run("job = SaveLoad()\n"
      "payload = 'line\\0two' .. string.rep('z', 3000)\n"
      "started = job:write('savedata0:notes.dat', payload)");
  EXPECT_EQ(Eval("started"), "true");
  ASSERT_TRUE(WaitFromLua("job"));
  EXPECT_EQ(Eval("job:read('savedata0:notes.dat') == payload"), "true");
  EXPECT_EQ(Eval("data_read('savedata0:notes.dat') == payload"), "true");
  EXPECT_EQ(Eval("data_read('savedata0:missing.dat')"), "@none@");
  Run("data_remove('savedata0:notes.dat')");
  EXPECT_EQ(Eval("data_read('savedata0:notes.dat')"), "@none@");
}

TEST_F(SystemServices, PreloadTurnsADdsIntoADriverTexture) {
  qdtest::WriteFile(dir_ + "/pic.dds", qdtest::WriteDxt1Dds(16, 8, 0xF800));
  Run("pre = Preload(); pre:load('pic.png')");
  ASSERT_TRUE(WaitFromLua("pre"));
  irr::video::ITexture* t = device_->getVideoDriver()->findTexture("pic.dds");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Eval("VIDEO:getTextureName(VIDEO:getTexture('pic.dds'))"), "pic.dds");
  // A missing file ends the job without a texture.
  Run("gone = Preload(); gone:load('nothing.dds')");
  ASSERT_TRUE(WaitFromLua("gone"));
  EXPECT_EQ(device_->getVideoDriver()->findTexture("nothing.dds"), nullptr);
}

TEST_F(SystemServices, PreloadedPackListsItsFiles) {
  qdtest::WriteFile(dir_ + "/extra.pack",
                    packtool::WritePack({{"one.txt", "first", true}, {"sub/two.txt", "second", false}}));
  Run("arc = PreloadArchive(); ok = arc:load('extra.pack', true)");
  EXPECT_EQ(Eval("ok"), "true");
  ASSERT_TRUE(WaitFromLua("arc"));
  Run("list = arc:get():getFileList()");
  EXPECT_EQ(Eval("list:getFileCount() >= 2"), "true");
  EXPECT_EQ(Eval("list:findFile('one.txt', false) >= 0"), "true");
  EXPECT_EQ(Eval("list:getFileName(list:findFile('one.txt', false)):c_str()"), "one.txt");
  EXPECT_EQ(Eval("list:findFile('three.txt', false)"), "-1");
  EXPECT_EQ(Eval("FS:getFileArchiveCount()"), "1");
  EXPECT_EQ(Eval("FS:getFileArchive(0) == arc:get()"), "true");
  EXPECT_EQ(Eval("FS:existFile('one.txt')"), "true");
  // A mounted pack is refused at once; one that is not there ends with none.
  EXPECT_EQ(Eval("PreloadArchive():load('extra.pack', true)"), "false");
  Run("bad = PreloadArchive(); bad:load('none.pack', true)");
  ASSERT_TRUE(WaitFromLua("bad"));
  EXPECT_EQ(Eval("bad:get()"), "nil");
}

TEST_F(SystemServices, AVoiceOnTheNullDevicePlaysAndItsTimeAdvances) {
  const std::string ogg = dir_ + "/tone.ogg";
  qdtest::WriteFile(ogg, qdtest::sound::BuildToneOgg(qdtest::sound::ToneSteps(22050, 1, {440.0}, 2.0)));
  sound::ISoundManager* manager = sound::CreateSoundManager();
  ASSERT_NE(manager, nullptr);
  luabind::globals(L)["SOUND"] = irr_ptr<sound::ISoundManager>(manager);
  luabind::globals(L)["FILE"] = ogg;
  Run("v = SOUND:createVoice(false); v:load(FILE, false); v:volume(0.5); v:play()\n"
      "SOUND:setListenerPosition(vector3(0, 0, 0), vector3(0, 0, 1)); SOUND:setListenerPara(1, 1, 1)");
  EXPECT_EQ(Eval("v:isPrepared()"), "true");
  EXPECT_EQ(Eval("v:playing()"), "true");
  for (int i = 0; i < 12; ++i) {
    manager->update();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(Eval("v:getTime() > 0.05"), "true") << Eval("v:getTime()");
  Run("v:pause(true, 0); t = v:getTime()");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  manager->update();
  EXPECT_EQ(Eval("v:getTime() == t"), "true") << "paused time does not count";
  Run("v:stop()");
  EXPECT_EQ(Eval("v:playing()"), "false");
  Run("v = nil; SOUND = nil; collectgarbage('collect')");
}

// Voices belong to their handles: 1,000 of them made, played and dropped
// by a script are let go by the manager once they end, and the heap is back
// where it was.
TEST_F(SystemServices, VoicesDroppedByScriptsAreLetGoOnceTheyStop) {
  qdtest::sound::LoopbackRig rig(22050);
  ASSERT_TRUE(rig.valid());
  sound::SoundSetup setup;
  setup.openDevice = rig.opener();
  setup.realTimeMs = [&rig] { return rig.now(); };
  setup.frameSeconds = [] { return 1.0f / 60.0f; };
  auto* manager = new sound::CSoundManager(std::move(setup));
  luabind::globals(L)["SOUND"] = irr_ptr<sound::ISoundManager>(manager);
  qdtest::WriteFile(dir_ + "/blip.ogg", qdtest::sound::BuildToneOgg(qdtest::sound::ToneSteps(22050, 1, {440.0}, 0.05)));
  // A script's voice: held by its handle, kept while it plays.
  Run("held = SOUND:createVoice(false); held:load('blip.ogg', false)\n"
      "quiet = SOUND:createVoice(false); quiet = nil; collectgarbage()");
  manager->update();
  EXPECT_EQ(manager->voiceCount(), 1u) << "a voice no one holds that never played is let go";
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      manager->update();
      rig.Render(22050 / 60);
    }
  };
  auto round = [&] {
    Run("for i = 1, 100 do local v = SOUND:createVoice(false); v:load('blip.ogg', false); v:play() end\n"
        "collectgarbage()");
    frames(2);
    EXPECT_EQ(manager->voiceCount(), 101u) << "dropped voices play to their end";
    frames(30);
    EXPECT_EQ(manager->voiceCount(), 1u);
  };
  // The heap but the rig's record of the mixed output, which grows by design.
  auto heap = [&rig] {
    return qdtest::HeapBytesInUse() - (rig.output().capacity() + rig.right().capacity()) * sizeof(float);
  };
  round();  // the first round settles the allocator and OpenAL's pools
  const std::size_t before = heap();
  for (int i = 0; i < 10; ++i) round();
  const std::size_t after = heap();
  EXPECT_LT(after, before + 256 * 1024) << before << " bytes before, " << after << " after";
  Run("held = nil; SOUND = nil; collectgarbage('collect')");
}

TEST_F(SystemServices, TrophiesGoThroughTheSteamStandIn) {
  compat::steam::testing::Reset();
  steam::AppDefinition def;
  def.appId = 0x13579B;
  def.storageName = "qd2scripttest";
  def.achievements = {"ACH_FIRST", "ACH_SECOND"};
  steam::SetAppDefinition(def);
  ASSERT_TRUE(steam::Init());
  ASSERT_TRUE(Achievement::Initialize());
  auto pumpUntil = [](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      steam::RunCallbacks();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  ASSERT_TRUE(pumpUntil([] { return Achievement::GetCount() == 2; }));

  EXPECT_EQ(Eval("getTrophyCount()"), "2");
  EXPECT_EQ(Eval("getTrophyName(1)"), "ACH_SECOND");
  EXPECT_EQ(Eval("getTrophyName(7)"), "nil");
  EXPECT_EQ(Eval("getTrophyNameToId('ACH_SECOND')"), "1");
  EXPECT_EQ(Eval("getTrophyNameToId('ACH_NONE')"), "-1");
  EXPECT_EQ(Eval("isUnlockTrophy(1)"), "false");
  Run("unlockTrophy(1)");
  ASSERT_TRUE(pumpUntil([] { return Achievement::IsUnlocked(1); }));
  EXPECT_EQ(Eval("isUnlockTrophy(1)"), "true");
  // Headless, the confirmation cannot be shown: the reset answers no.
  Run("resetTrophy()");
  for (int i = 0; i < 50; ++i) {
    steam::RunCallbacks();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(Eval("isUnlockTrophy(1)"), "true");
  Achievement::Finalize();
  compat::steam::testing::Reset();
}

}  // namespace
