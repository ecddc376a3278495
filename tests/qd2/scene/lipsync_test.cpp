// Lip-sync files and the face animations: the reader, the key tables of the
// mouth (merged runs, splits, the alternate mode), the flap and the blink,
// the target names per emotion and the weights the curves give over time.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "CGraphics.h"
#include "message/CLipSyncData.h"
#include "qd2/animation/CColladaSceneAnimation.h"
#include "scene/LipSyncAnimation.h"

namespace {

using Keys = std::vector<std::pair<float, float>>;

// Null when the animation has no animator for the face node or it is not a morph animator. The
// type is checked first because the static_cast itself checks nothing.
CColladaSceneNodeAnimatorMorph* Morph(IColladaSceneAnimation* a) {
  CColladaSceneNodeAnimator* found = a->getSceneNodeAnimatorFromNodeName(kFaceNodeName);
  if (!found || found->getType() != irr::scene::ESNAT_COLLADA_MORPH) return nullptr;
  return static_cast<CColladaSceneNodeAnimatorMorph*>(found);
}

// Gives the keys as (time, value) in the order they are stored, without sorting. Morph's answer is
// used unchecked, so the animation must have a face animator.
Keys KeysOf(IColladaSceneAnimation* a, irr::u32 curve) {
  Keys keys;
  const SColladaSampler& s = Morph(a)->SharedData->Curves[curve].Sampler;
  for (irr::u32 i = 0; i < s.Inputs.size(); ++i) keys.emplace_back(s.Inputs[i], s.Outputs[i]);
  return keys;
}

void ExpectKeys(const Keys& actual, const Keys& expected, const char* what) {
  SCOPED_TRACE(what);
  // ASSERT returns from this helper only, which keeps the loop from reading past the shorter list;
  // the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].first, expected[i].first, 1e-5) << "key " << i;
    EXPECT_NEAR(actual[i].second, expected[i].second, 1e-5) << "key " << i;
  }
}

float RangeEnd(IColladaSceneAnimation* a) { return static_cast<CColladaSceneAnimation*>(a)->TimeControl->EndTime; }
float RangeStart(IColladaSceneAnimation* a) {
  return static_cast<CColladaSceneAnimation*>(a)->TimeControl->StartTime;
}

// Times are given in milliseconds as in the files, while the curves are in seconds: an end of 250
// becomes a key at 0.25.
CLipSyncData Records(std::initializer_list<std::pair<std::string, std::pair<int, int>>> runs) {
  CLipSyncData d;
  for (const auto& r : runs) {
    SLipSyncRecord rec;
    rec.phoneme = r.first;
    rec.start = static_cast<std::uint32_t>(r.second.first);
    rec.end = static_cast<std::uint32_t>(r.second.second);
    d.records.push_back(rec);
  }
  return d;
}

// A run opens over the 0.07 s before it and closes over the 0.07 s after it. Pulse(0, 0.25, 0.8)
// has keys at -0.07, 0, 0.25 and 0.32.
Keys Pulse(float t0, float t1, float peak) { return {{t0 - 0.07f, 0}, {t0, peak}, {t1, peak}, {t1 + 0.07f, 0}}; }
// Puts the resting keys around the pulses. The key at 0 stands first even when a pulse at the very
// start has its first key at -0.07, and ExpectKeys compares in that order.
Keys Closed(float value, Keys middle, float end) {
  Keys k{{0.0f, value}};
  k.insert(k.end(), middle.begin(), middle.end());
  k.emplace_back(end, value);
  return k;
}
// Appends without sorting. Runs 0 to 0.1 and 0.15 to 0.3 give a key at 0.17 followed by one at
// 0.08, because their ramps overlap.
Keys Join(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct MouthCase {
  const char* name;
  CLipSyncData data;
  bool alternate;
  Keys a, i, u, o;  // the vowel curves between their keys at 0 and the end
  // The end of the last vowel run plus 0.1 s. Later consonants do not count: with "to" ending at
  // 0.4 and "sp" at 0.5, the end is 0.5. Without vowels it is 0.1.
  float end;
};

void PrintTo(const MouthCase& c, std::ostream* os) { *os << c.name; }

class MouthKeys : public testing::TestWithParam<MouthCase> {};

TEST_P(MouthKeys, FollowTheRecords) {
  const MouthCase& c = GetParam();
  IColladaSceneAnimation* a = LipSyncAnimation(c.data, 4, c.alternate);
  ASSERT_NE(Morph(a), nullptr);
  ASSERT_EQ(Morph(a)->SharedData->Curves.size(), 5u);
  // The closed-mouth shape keeps its full weight throughout; the vowel shapes are added on top of
  // it.
  ExpectKeys(KeysOf(a, 0), {{0.0f, 1.0f}, {c.end, 1.0f}}, "mcShape");
  ExpectKeys(KeysOf(a, 1), Closed(0.0f, c.a, c.end), "aShape");
  ExpectKeys(KeysOf(a, 2), Closed(0.0f, c.i, c.end), "iShape");
  ExpectKeys(KeysOf(a, 3), Closed(0.0f, c.u, c.end), "uShape");
  ExpectKeys(KeysOf(a, 4), Closed(0.0f, c.o, c.end), "oShape");
  EXPECT_FLOAT_EQ(RangeStart(a), 0.0f);
  EXPECT_NEAR(RangeEnd(a), c.end, 1e-6);
  // The caller holds the only reference and has to drop it.
  EXPECT_EQ(a->getReferenceCount(), 1);
  a->drop();
}

// The last letter of a phoneme picks the vowel, and "k", "N", "sp" or an empty one ends the run.
// In alternate mode "i" and "u" go to the "a" curve, and the peaks take turns at 0.4 and 0.8 per
// merged run, so "ki" and "ku" together make one pulse of 0.4.
const MouthCase kMouths[] = {
    {"TwoARunsMerge", Records({{"ka", {0, 100}}, {"a", {100, 250}}}), false, Pulse(0.0f, 0.25f, 0.8f), {}, {}, {},
     0.35f},
    {"ConsonantSplitsRuns", Records({{"a", {0, 100}}, {"k", {100, 150}}, {"a", {150, 300}}}), false,
     Join(Pulse(0.0f, 0.1f, 0.8f), Pulse(0.15f, 0.3f, 0.8f)), {}, {}, {}, 0.4f},
    {"EachVowelItsShape",
     Records({{"ke", {0, 100}}, {"mi", {100, 200}}, {"su", {200, 300}}, {"to", {300, 400}}, {"sp", {400, 500}}}),
     false, Pulse(0.0f, 0.1f, 0.8f), Pulse(0.1f, 0.2f, 0.8f), Pulse(0.2f, 0.3f, 0.8f), Pulse(0.3f, 0.4f, 0.8f),
     0.5f},
    {"AlternateMergesIAndU", Records({{"ki", {0, 100}}, {"ku", {100, 200}}}), true, Pulse(0.0f, 0.2f, 0.4f), {}, {},
     {}, 0.3f},
    {"AlternatePeaksAlternate", Records({{"a", {0, 100}}, {"N", {100, 150}}, {"i", {150, 250}}, {"", {250, 300}},
                                         {"o", {300, 400}}}),
     true, Join(Join(Pulse(0.0f, 0.1f, 0.4f), Pulse(0.15f, 0.25f, 0.8f)), Pulse(0.3f, 0.4f, 0.4f)), {}, {}, {},
     0.5f},
    {"ConsonantsOnly", Records({{"k", {0, 500}}, {"sp", {500, 900}}}), false, {}, {}, {}, {}, 0.1f},
    {"EmptyFileClosesTheMouth", CLipSyncData(), false, {}, {}, {}, {}, 0.1f},
};

INSTANTIATE_TEST_SUITE_P(LipSync, MouthKeys, testing::ValuesIn(kMouths),
                         [](const testing::TestParamInfo<MouthCase>& i) { return std::string(i.param.name); });

TEST(FaceAnimations, TargetsAreNamedPerEmotionAndUnresolved) {
  CLipSyncData none;
  struct {
    IColladaSceneAnimation* animation;
    std::vector<const char*> shapes;
  } made[] = {{LipSyncAnimation(none, 3, false), {"mc", "a", "i", "u", "o"}},
              {LipAnimation(12, 1.0f), {"mc", "a", "i", "u", "o"}},
              {EyeAnimation(7, 0.2f), {"eo", "ec"}}};
  for (auto& m : made) {
    CColladaSceneNodeAnimatorMorph* morph = Morph(m.animation);
    ASSERT_NE(morph, nullptr);
    const auto& shared = *morph->SharedData;
    EXPECT_EQ(m.animation->getSceneNodeNameCount(), 1u);
    EXPECT_STREQ(m.animation->getSceneNodeName(0).c_str(), "md_faceShape-morph-skin");
    // The arrays run in parallel, one entry per shape. Their sizes are asserted because the loop
    // below indexes them all with k.
    ASSERT_EQ(shared.TargetNames.size(), m.shapes.size());
    ASSERT_EQ(shared.Weights.size(), m.shapes.size());
    ASSERT_EQ(shared.Curves.size(), m.shapes.size());
    for (std::size_t k = 0; k < m.shapes.size(); ++k) {
      EXPECT_EQ(shared.TargetIndices[k], 0x3E7);
      // The offset is the curve's own index, so each curve drives the weight of its own target.
      EXPECT_EQ(shared.Curves[k].ElementOffset, k);
      EXPECT_EQ(shared.Curves[k].Sampler.Stride, 1u);
    }
    m.animation->drop();
  }
  // The emotion number is padded to two digits: 3 becomes "03", while 12 stays as it is.
  EXPECT_EQ(FaceTargetName(3, "mc"), "mof_emo03_mcShape");
  EXPECT_EQ(FaceTargetName(12, "a"), "mof_emo12_aShape");
  EXPECT_EQ(FaceTargetName(7, "ec"), "mof_emo07_ecShape");
  IColladaSceneAnimation* eyes = EyeAnimation(7, 0.2f);
  EXPECT_STREQ(Morph(eyes)->SharedData->TargetNames[1].c_str(), "mof_emo07_ecShape");
  eyes->drop();
}

TEST(FaceAnimations, FlapAndBlinkKeys) {
  // The second argument is the peak of the "a" curve, not a time. The flap itself takes 0.4 s,
  // with the peak halfway at 0.2.
  IColladaSceneAnimation* flap = LipAnimation(1, 0.6f);
  ExpectKeys(KeysOf(flap, 0), {{0.0f, 1.0f}, {0.4f, 1.0f}}, "mcShape");
  ExpectKeys(KeysOf(flap, 1), {{0.0f, 0.0f}, {0.2f, 0.6f}, {0.4f, 0.0f}}, "aShape");
  for (irr::u32 k = 2; k < 5; ++k) ExpectKeys(KeysOf(flap, k), {{0.0f, 0.0f}, {0.4f, 0.0f}}, "other vowel");
  EXPECT_FLOAT_EQ(RangeEnd(flap), 0.4f);
  flap->drop();
  for (float d : {0.3f, 2.5f}) {
    SCOPED_TRACE(d);
    IColladaSceneAnimation* blink = EyeAnimation(1, d);
    ExpectKeys(KeysOf(blink, 0), {{0.0f, 1.0f}, {d / 2, 1.0f}, {d, 1.0f}}, "eoShape");
    ExpectKeys(KeysOf(blink, 1), {{0.0f, 0.0f}, {d / 2, 1.0f}, {d, 0.0f}}, "ecShape");
    EXPECT_FLOAT_EQ(RangeStart(blink), 0.0f);
    // The range ends at 1.0 whatever the blink's length. For 0.3 the keys are over well before
    // that; for 2.5 even the shut eye at 1.25 lies beyond it.
    EXPECT_FLOAT_EQ(RangeEnd(blink), 1.0f);
    blink->drop();
  }
}

// The curves evaluated at the animation's time: the mouth of two merged
// "a" runs is open in the middle and shut again after the end.
TEST(FaceAnimations, WeightsFollowTheTimeLine) {
  IColladaSceneAnimation* a = LipSyncAnimation(Records({{"ka", {0, 100}}, {"a", {100, 250}}}), 0, false);
  const irr::core::array<irr::f32>& w = Morph(a)->SharedData->Weights;
  // The run ends at 0.25 and its ramp at 0.32. At 0.285 half of the 0.07 s has passed, so the
  // weight is half of 0.8. At 0.34 the mouth is shut, and it stays shut past the end at 0.35.
  struct {
    float time, mouthClosed, open;
  } at[] = {{0.1f, 1.0f, 0.8f}, {0.285f, 1.0f, 0.4f}, {0.34f, 1.0f, 0.0f}, {2.0f, 1.0f, 0.0f}};
  for (const auto& t : at) {
    SCOPED_TRACE(t.time);
    // Sets the time the curves are read at. animateNode then fills the weights, even with no node
    // to animate, and w refers to that same array.
    a->controlSetTimePos(t.time);
    Morph(a)->animateNode(nullptr, 0);
    EXPECT_NEAR(w[0], t.mouthClosed, 1e-5);
    EXPECT_NEAR(w[1], t.open, 1e-4);
    EXPECT_NEAR(w[2], 0.0f, 1e-6);
  }
  a->drop();
}

// The reader goes through the program-wide g_FileSystem, so each test lends it the null device's
// file system. The old pointer is put back before the device is dropped.
class LipSyncFile : public testing::Test {
 protected:
  void SetUp() override {
    device = irr::createDevice(irr::video::EDT_NULL);
    ASSERT_TRUE(device);
    saved = g_FileSystem;
    g_FileSystem = device->getFileSystem();
    // Named after the running test, so that no two tests of this fixture share a file.
    path = testing::TempDir() + "lipsync_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml";
  }
  void TearDown() override {
    g_FileSystem = saved;
    if (device) device->drop();
    std::remove(path.c_str());
  }
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before a test reads it.
  void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  irr::IrrlichtDevice* device = nullptr;
  irr::io::IFileSystem* saved = nullptr;
  std::string path;
};

TEST_F(LipSyncFile, DataElementsGiveRecordsAndOthersAreSkipped) {
  Write(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<lipsync voice=\"v001\">\n"
      "  <info start=\"5\" end=\"6\" phoneme=\"x\"/>\n"
      "  <data start=\"0\" end=\"120\" moji=\"0\" phoneme=\"silB\"/>\n"
      "  <group><data start=\"120\" end=\"300\" moji=\"1.5\" phoneme=\"ka\"></data></group>\n"
      "  <data end=\"320\" start=\"-40\" moji=\"2\"/>\n"
      "  <!-- <data start=\"1\" end=\"2\" moji=\"3\" phoneme=\"no\"/> -->\n"
      "</lipsync>\n");
  CLipSyncData d(path);
  // Three of the five elements count: "info" has another name and one "data" sits in a comment.
  // The one nested in "group" is found, so depth does not matter.
  ASSERT_EQ(d.records.size(), 3u);
  EXPECT_EQ(d.records[0].start, 0u);
  EXPECT_EQ(d.records[0].end, 120u);
  EXPECT_EQ(d.records[0].phoneme, "silB");
  EXPECT_EQ(d.records[1].start, 120u);
  EXPECT_EQ(d.records[1].end, 300u);
  EXPECT_FLOAT_EQ(d.records[1].moji, 1.5f);
  EXPECT_EQ(d.records[1].phoneme, "ka");
  // Attributes in any order; a negative time reads as 0, a missing
  // phoneme as empty.
  EXPECT_EQ(d.records[2].start, 0u);
  EXPECT_EQ(d.records[2].end, 320u);
  EXPECT_FLOAT_EQ(d.records[2].moji, 2.0f);
  EXPECT_EQ(d.records[2].phoneme, "");
}

TEST_F(LipSyncFile, MissingOrDamagedFilesGiveNoRecords) {
  EXPECT_TRUE(CLipSyncData(path + ".missing").records.empty());
  Write("");
  EXPECT_TRUE(CLipSyncData(path).records.empty());
  Write("<data start=\"1\" end=");
  // The text breaks off inside an attribute. The test leaves open whether the started element
  // still gives a record, but allows no more than one.
  EXPECT_LE(CLipSyncData(path).records.size(), 1u);
  // Without a file system the result is empty too, although the file exists. TearDown puts the
  // saved pointer back.
  g_FileSystem = nullptr;
  EXPECT_TRUE(CLipSyncData(path).records.empty());
}

}  // namespace
