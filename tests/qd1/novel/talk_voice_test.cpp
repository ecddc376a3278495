// The voices of talk lines, heard on the mixed output of OpenAL Soft's
// loopback device: a line's voice file by its label in either play mode,
// and the speaker's talk sound every second glyph when a line has no voice.
#include <string>
#include <vector>

#include "framework/sound/SoundManager.h"
#include "game/chara/talk_window.h"
#include "game/sound/sound.h"
#include "game/window/text_flow.h"
#include "support/picture_links.h"
#include "support/sound/loopback_rig.h"
#include "support/sound/pcm_analysis.h"
#include "support/sound/tone_ogg.h"
#include "talk_fixture.h"

namespace {

using wintest::Sjis;

constexpr int kRate = 44100;
constexpr int kFrame = kRate / 60;
constexpr double kVoiceHz = 600;
constexpr double kTalkHz = 1200;
const std::vector<double> kTones = {kVoiceHz, kTalkHz};

std::string Tone(double hz, double seconds) {
  qdtest::sound::OggTone t;
  t.runs = {{static_cast<int64_t>(seconds * kRate), hz, 0.5}};
  return qdtest::sound::BuildToneOgg(t);
}

// Bursts of sound: runs of 5 ms windows above the silence level.
int Bursts(const std::vector<float>& out) {
  int n = 0;
  bool on = false;
  const std::size_t step = kRate / 200;
  for (std::size_t i = 0; i + step <= out.size(); i += step) {
    const bool loud = qdtest::sound::Rms(out, i, i + step) > 0.02;
    if (loud && !on) ++n;
    on = loud;
  }
  return n;
}

class TalkVoiceTest : public qdtest::TalkWindowTest {
 protected:
  static TalkVoiceTest*& Current() {
    static TalkVoiceTest* t = nullptr;
    return t;
  }
  void SetUp() override {
    ASSERT_TRUE(rig_.valid());
    // Voices by the label without its last two characters, numbered by
    // the line's page; "SE_TALK" is the speaker's talk sound.
    OpenTalkScreen("talk-voice", {{"sound/voice/L_01_00.ogg", Tone(kVoiceHz, 0.5)},
                                  {"sound/SE_TALK.ogg", Tone(kTalkHz, 0.03)}});
    SoundManagerSetup setup;
    setup.openDevice = rig_.opener();
    manager_ = ISoundManager::Create(setup);
    ASSERT_NE(manager_, nullptr);
    sound_ = ISound::Create(manager_, [] { return 0.0; });
    ASSERT_NE(sound_, nullptr);
    g_pTextVoice = TextVoiceOnGameSound();
    Current() = this;
    Speaker(20, "&ANNA");
    messages.names[30] = Sjis("あいうえおか");
    Line(1, "L_0101", "Talk", "ANNA", Sjis("あいう"));
    Line(2, "L_0102", "Narration", "", Sjis("かき"));
    Line(3, "L1", "Talk", "ANNA", Sjis("あいうえおか"));
  }
  void TearDown() override {
    Current() = nullptr;
    g_pTextVoice = nullptr;
    ISound::Destroy(sound_);
    ISoundManager::Destroy(manager_);
    TalkWindowTest::TearDown();
  }
  // One game frame: the sound module's step and a frame of mixed output;
  // the advance button is pressed from the second second on.
  static std::int32_t Frame(std::int32_t) {
    TalkVoiceTest* t = Current();
    const int frame = qdtest::HookFrames()++;
    PadState.triggered = frame >= 60 ? 0x1 : 0;
    t->sound_->Update();
    t->manager_->UpdateAll();
    t->rig_.Render(kFrame);
    return 0;
  }
  qdtest::ScopedOptions options_;
  qdtest::sound::LoopbackRig rig_{kRate};
  ISoundManager* manager_ = nullptr;
  ISound* sound_ = nullptr;
};

TEST_F(TalkVoiceTest, ALinePlaysItsLabelsVoiceOnceInEitherMode) {
  struct Case {
    const char* name;
    SymbolId label;
    bool novelMode;
    bool voiced;
  };
  const Case cases[] = {
      {"talk", 1, false, true},
      {"talk in novel mode", 1, true, true},
      {"narration in novel mode", 2, true, true},
      {"narration", 2, false, false},
  };
  double single = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.novelMode = c.novelMode;
    // The narration's label names the same voice as the talk line.
    messages.names[2] = c.label == 2 ? "L_0103" : "L_0102";
    const std::size_t start = rig_.output().size();
    qdtest::HookFrames() = 0;
    room->PlayLine(c.label, &TalkVoiceTest::Frame);
    rig_.RenderSeconds(0.5);
    const std::vector<float> out(rig_.output().begin() + static_cast<long>(start), rig_.output().end());
    const double level = qdtest::sound::ToneAmplitude(out, rig_.At(0.1), rig_.At(0.4), kRate, kVoiceHz);
    if (!c.voiced) {
      EXPECT_LT(level, 0.01);
      continue;
    }
    EXPECT_EQ(qdtest::sound::DominantTone(out, rig_.At(0.1), rig_.At(0.4), kRate, kTones), kVoiceHz);
    // Only one of the two boxes plays it.
    if (single == 0) single = level;
    EXPECT_NEAR(level, single, single * 0.2);
  }
}

TEST_F(TalkVoiceTest, WithoutAVoiceTheTalkSoundPlaysEverySecondGlyph) {
  // Six glyphs: the sound at the first, third and fifth.
  struct Case {
    const char* name;
    bool spoken;  // a spoken line of the script, else an "&NOVEL" line with a short label
  };
  for (const Case c : {Case{"spoken", true}, Case{"short label", false}}) {
    SCOPED_TRACE(c.name);
    const std::size_t start = rig_.output().size();
    qdtest::HookFrames() = 0;
    if (c.spoken) {
      room->TalkLine(20, 30, &TalkVoiceTest::Frame);
    } else {
      room->PlayLine(3, &TalkVoiceTest::Frame);
    }
    rig_.RenderSeconds(0.2);
    const std::vector<float> out(rig_.output().begin() + static_cast<long>(start), rig_.output().end());
    EXPECT_EQ(Bursts(out), 3);
    EXPECT_EQ(qdtest::sound::DominantTone(out, 0, out.size(), kRate, kTones), kTalkHz);
  }
}

}  // namespace
