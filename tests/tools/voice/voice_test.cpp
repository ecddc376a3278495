// The voice builder: raw samples in, lip-sync loudness bytes (one per 1/30 s)
// and an Ogg Vorbis file out, run as the sample's build runs it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "voice.h"

namespace {

// Generates samples with known loudness, passes them through the library's conversion and lip-sync
// functions, and then runs the built tool on the same kind of data as files. S16 packs each value
// as two bytes, low byte first, which is the raw form both the library and the tool read. Expected
// lip-sync values follow from a sine's RMS, its amplitude divided by the square root of 2, times
// 512.
std::string S16(const std::vector<int>& values) {
  std::string bytes;
  for (int v : values) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return bytes;
}

TEST(VoiceSamplesTest, LittleEndianSignedWordsScaleToOne) {
  const std::vector<float> s = qdvoice::SamplesFromS16(S16({0, 16384, -32768, 32767, -1}) + "\x7f");
  ASSERT_EQ(s.size(), 5u) << "the odd last byte is no sample";
  EXPECT_FLOAT_EQ(s[0], 0.0f);
  EXPECT_FLOAT_EQ(s[1], 0.5f);
  EXPECT_FLOAT_EQ(s[2], -1.0f);
  // The divisor is 32768, so the largest positive sample stays just short of 1.
  EXPECT_NEAR(s[3], 1.0f, 1e-4);
  EXPECT_NEAR(s[4], -1.0f / 32768, 1e-7);
}

// Loudness bytes against the message box's thresholds: above 20 a mouth
// opens, below 4 it closes.
TEST(VoiceLipSyncTest, OneByteEveryThirtiethOfASecondFollowsTheLoudness) {
  const int rate = 22050;
  const int window = rate / 30;  // 735 samples
  std::vector<float> samples;
  // Each call restarts the sine. A window of 735 samples holds about 35 cycles, so its RMS comes
  // very close to the ideal value.
  auto append = [&](int count, double amplitude) {
    for (int i = 0; i < count; ++i) samples.push_back(static_cast<float>(amplitude * std::sin(i * 0.3)));
  };
  append(window * 3, 0.0);    // silence
  append(window * 2, 0.5);    // speech (RMS about 0.35)
  append(window, 0.005);      // a breath
  append(window / 2, 1.0);    // a loud half window at the end
  const std::vector<std::uint8_t> lips = qdvoice::LipSyncBytes(samples, rate);
  // Six and a half windows give seven bytes: the unfinished last window still gets its own.
  ASSERT_EQ(lips.size(), 7u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lips[i], 0) << i;
  for (int i = 3; i < 5; ++i) {
    EXPECT_GT(lips[i], 20) << i;
    // 0.5 / 1.414 x 512 is about 181.
    EXPECT_NEAR(lips[i], 0.5 / std::sqrt(2.0) * 512, 3) << i;
  }
  // 0.005 / 1.414 x 512 is about 1.8.
  EXPECT_LT(lips[5], 4);
  EXPECT_EQ(lips[6], 255) << "clamped";

  // Below 30 samples a second a window would hold less than one sample, so the result is empty.
  EXPECT_TRUE(qdvoice::LipSyncBytes(samples, 29).empty());
  EXPECT_TRUE(qdvoice::LipSyncBytes({}, rate).empty());
}

TEST(VoiceToolTest, WritesTheVoiceAndItsLipSyncOrSaysWhy) {
  const std::string dir = qdtest::MakeTempDir("voice");
  std::vector<int> values;
  // Half a second of silence, then a tone whose lip-sync value is about 133, so the first and last
  // bytes must differ clearly.
  for (int i = 0; i < 22050; ++i) values.push_back(i < 11025 ? 0 : static_cast<int>(12000 * std::sin(i * 0.2)));
  qdtest::WriteFile(dir + "/line.raw", S16(values));
  qdtest::WriteFile(dir + "/empty.raw", "");
  const std::string exe = QDVOICE_EXE;
  auto run = [&](const std::string& args) { return std::system((exe + " " + args + " 2>/dev/null").c_str()); };

  // The arguments are the raw input, its sample rate, the Ogg output and the lip-sync output.
  ASSERT_EQ(run(dir + "/line.raw 22050 " + dir + "/line.ogg " + dir + "/line.dat"), 0);
  const std::string ogg = qdtest::ReadFile(dir + "/line.ogg");
  const std::string dat = qdtest::ReadFile(dir + "/line.dat");
  EXPECT_EQ(ogg.substr(0, 4), "OggS");
  ASSERT_EQ(dat.size(), 30u) << "one second";
  EXPECT_EQ(static_cast<std::uint8_t>(dat[0]), 0);
  EXPECT_GT(static_cast<std::uint8_t>(dat[29]), 20);

  // Four separate failures: no samples, no input file, a rate below 30, and an output directory
  // that does not exist.
  EXPECT_NE(run(dir + "/empty.raw 22050 " + dir + "/e.ogg " + dir + "/e.dat"), 0);
  EXPECT_NE(run(dir + "/missing.raw 22050 " + dir + "/m.ogg " + dir + "/m.dat"), 0);
  EXPECT_NE(run(dir + "/line.raw 12 " + dir + "/r.ogg " + dir + "/r.dat"), 0);
  EXPECT_NE(run(dir + "/line.raw 22050 " + dir + "/no/such/x.ogg " + dir + "/x.dat"), 0);
}

}  // namespace
