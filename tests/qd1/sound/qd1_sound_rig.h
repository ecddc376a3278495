// qd1's sound manager on a loopback device, reading a test archive built by
// the archive writer from generated tone files.
#pragma once

#include "qd1/src/framework/archive/Archive.h"
#include "qd1/src/framework/sound/Audio.h"
#include "qd1/src/framework/sound/SoundManager.h"
#include "qd1/src/framework/system/log.h"
#include "ruz/tagged_heap.h"
#include "support/archive/archive_fixture.h"
#include "support/sound/loopback_rig.h"
#include "support/sound/pcm_analysis.h"
#include "support/sound/tone_ogg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qd1sound_test {

// The rate divides by 60 without remainder: 44100 / 60 gives 735 samples a frame, so sixty frames
// make exactly one second of output.
constexpr int kRate = 44100;
constexpr int kFrame = kRate / 60;

// The list outlives each fixture, so SetUp empties it before a test reads it.
inline std::vector<std::string>& LogLines() {
  static std::vector<std::string> lines;
  return lines;
}

class Qd1SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.valid());
    TaggedHeapStartUp();
    LogLines().clear();
    SetDebugOutputObserver([](const char* text) { LogLines().push_back(text); });
  }
  void TearDown() override {
    // The manager goes first, while the archive it streams from is open and rig_ still exists.
    // Destroy must accept null here: the pool test has already destroyed the manager and cleared
    // the pointer.
    ISoundManager::Destroy(manager_);
    ArchiveClose();
    SetDebugOutputObserver(nullptr);
  }

  // Opens an archive of `entries` and makes the manager on the loopback.
  void Start(const std::vector<ArchiveWriterEntry>& entries) {
    ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive("qd1sound", entries, Qd1ArchiveOptions()).c_str()));
    SoundManagerSetup setup;
    setup.openDevice = rig_.opener();
    manager_ = ISoundManager::Create(setup);
    ASSERT_NE(manager_, nullptr);
  }

  // Frames of the game: the stream step, then one frame of mixed output.
  void RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
      // Refilling comes before rendering, so a buffer used up in the last frame can be replaced
      // before more is mixed. Tests that want a stall render through rig_ directly.
      manager_->UpdateAll();
      rig_.Render(kFrame);
    }
  }
  // Rounds to the nearest frame: 0.75 s gives 45.5, cut to 45.
  void RunSeconds(double seconds) { RunFrames(static_cast<int>(seconds * 60 + 0.5)); }

  // Times count from the start of the rig's output, not from the voice's Play. The tests expect 0
  // for a silent window.
  double ToneIn(double from, double to, const std::vector<double>& candidates) const {
    return qdtest::sound::DominantTone(rig_.output(), rig_.At(from), rig_.At(to), kRate, candidates);
  }
  double RmsIn(double from, double to) const {
    return qdtest::sound::Rms(rig_.output(), rig_.At(from), rig_.At(to));
  }
  static bool Logged(const std::string& part) {
    for (const std::string& line : LogLines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  qdtest::sound::LoopbackRig rig_{kRate};
  ISoundManager* manager_ = nullptr;
};

inline ArchiveWriterEntry OggEntry(const std::string& name, const qdtest::sound::OggTone& tone) {
  return {name, qdtest::sound::BuildToneOgg(tone), true, false};
}
inline ArchiveWriterEntry TextEntry(const std::string& name, const std::string& text) {
  return {name, text, true, false};
}

}  // namespace qd1sound_test
