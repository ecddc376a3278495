// A qd2 sound manager on a loopback device with a test clock, and the tone
// files the tests play.
#pragma once

#include "IrrFile.h"
#include "sound_manager.h"
#include "support/sound/loopback_rig.h"
#include "support/sound/pcm_analysis.h"
#include "support/sound/tone_ogg.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <irrlicht.h>

#include <cmath>
#include <string>
#include <vector>

namespace qd2sound_test {

constexpr int kRate = 44100;
constexpr int kFrame = kRate / 60;  // samples of one 60 Hz frame

inline std::string WriteOgg(const qdtest::sound::OggTone& tone, const std::string& name = "tone") {
  const std::string path = qdtest::MakeTempDir("qd2sound") + "/" + name + ".ogg";
  qdtest::WriteFile(path, qdtest::sound::BuildToneOgg(tone));
  return path;
}

// The program's file layer over the engine's null device, for managers that
// read through it (CreateSoundManager).
class EngineFileLayer {
 public:
  EngineFileLayer()
      : device_(irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<irr::u32>(64, 48))) {
    EXPECT_NE(device_, nullptr);
    if (device_) SysInstallFileLayer(device_->getFileSystem());
  }
  ~EngineFileLayer() {
    SysInstallFileLayer(nullptr);
    if (device_) device_->drop();
  }
  irr::io::IFileSystem* fileSystem() const { return device_->getFileSystem(); }

 private:
  irr::IrrlichtDevice* device_;
};

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rig_.valid()) << "OpenAL Soft offers no loopback device"; }
  void TearDown() override {
    if (manager_) manager_->drop();
  }

  sound::CSoundManager* MakeManager(sound::SoundFileFunctions files = {}) {
    sound::SoundSetup setup;
    setup.files = files;
    setup.openDevice = rig_.opener();
    setup.realTimeMs = [this] { return rig_.now(); };
    setup.frameSeconds = [] { return 1.0f / 60.0f; };
    setup.log = [this](const std::string& line) { log_.push_back(line); };
    manager_ = new sound::CSoundManager(std::move(setup));
    EXPECT_TRUE(manager_->hasDevice());
    return manager_;
  }

  // A new voice of the manager, loaded with `path` and playing.
  sound::IVoice* StartVoice(const std::string& path) {
    sound::IVoice* voice = manager_->createVoice(false);
    voice->load(path.c_str(), false);
    voice->play();
    return voice;
  }

  // Game frames: the manager's update, then one frame of mixed output.
  void RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
      manager_->update();
      rig_.Render(kFrame);
    }
  }
  void RunSeconds(double seconds) { RunFrames(static_cast<int>(std::lround(seconds * 60))); }

  double ToneIn(double from, double to, const std::vector<double>& candidates) const {
    return qdtest::sound::DominantTone(rig_.output(), rig_.At(from), rig_.At(to), kRate, candidates);
  }
  double RmsIn(double from, double to) const {
    return qdtest::sound::Rms(rig_.output(), rig_.At(from), rig_.At(to));
  }
  bool Logged(const std::string& part) const {
    for (const std::string& line : log_)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  qdtest::sound::LoopbackRig rig_{kRate};
  sound::CSoundManager* manager_ = nullptr;
  std::vector<std::string> log_;
};

}  // namespace qd2sound_test
