// The device layer: the device list, a session's device and context, and the
// loopback device that renders exactly what the sources play.
#include <alframework.h>

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(AlFrameworkDeviceList, NullBackEndListsItsDeviceAsTheDefault) {
  alframework::DeviceList list;
  ASSERT_GE(list.count(), 1);
  ASSERT_NE(list.name(list.defaultIndex()), nullptr);
  // Valid indexes run from 0 to count() - 1; one step outside on either side gives null and no
  // read past the list.
  EXPECT_EQ(list.name(-1), nullptr);
  EXPECT_EQ(list.name(list.count()), nullptr);
}

TEST(AlFrameworkSession, OpensTheFirstDeviceWithACurrentContextAndClosesIt) {
  alframework::Session session;
  // Init prints the device name, so only that call is captured.
  testing::internal::CaptureStdout();
  ASSERT_TRUE(session.Init());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "\nOpened " + session.deviceName() + " Device\n");
  // Compared with a fresh list's entry 0, because Init without an opener takes the first device.
  EXPECT_EQ(session.deviceName(), alframework::DeviceList().name(0));
  ASSERT_NE(alcGetCurrentContext(), nullptr);
  EXPECT_EQ(alcGetContextsDevice(alcGetCurrentContext()), session.device());
  session.Shutdown();
  EXPECT_FALSE(session.isOpen());
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  session.Shutdown();  // nothing open: nothing happens
}

TEST(AlFrameworkSession, FailedOpenLeavesNothingOpen) {
  alframework::Session session;
  // An opener that yields no device must make Init fail before there is a context to undo.
  EXPECT_FALSE(session.Init([] { return alframework::OpenedDevice{}; }));
  EXPECT_FALSE(session.isOpen());
  // A context the device refuses (a loopback device needs its format).
  alframework::LoopbackDevice loopback(44100, 2);
  ASSERT_TRUE(loopback.valid());
  // Here the device is real but its attributes are removed, so the failure comes later, when the
  // context is made. Init must then undo the part that worked.
  EXPECT_FALSE(session.Init([&] {
    alframework::OpenedDevice d = loopback.opener()();
    d.attributes.clear();
    return d;
  }));
  EXPECT_FALSE(session.isOpen());
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
}

TEST(AlFrameworkStreamFormat, QuarterSecondCutToWholeFrames) {
  // A quarter second of 16-bit samples, rounded down to whole frames of 2 * channels bytes. For 6
  // channels at 22050: 22050 * 12 / 4 = 66150, which is 5512.5 frames, so 5512 * 12 = 66144. The
  // highest rate accepted is 384000.
  struct Case {
    int channels, rate;
    bool format;
    int bytes;
  } cases[] = {
      {1, 22050, true, 11024}, {1, 44100, true, 22050}, {2, 44100, true, 44100},
      {2, 22050, true, 22048}, {2, 11025, true, 11024}, {4, 44100, true, 88200},
      {6, 48000, true, 144000}, {6, 22050, true, 66144}, {3, 44100, false, 0},
      {8, 44100, false, 0},    {0, 44100, false, 0},    {2, 0, false, 0},
      // Rates a damaged header may announce: no format, never a huge buffer.
      {1, 384000, true, 192000}, {1, 384001, false, 0}, {1, 2000000000, false, 0},
      {2, 1200000000, false, 0}, {6, 2147483647, false, 0}, {2, -44100, false, 0},
  };
  for (const Case& c : cases) {
    // Preset to -1, so a refused case passes only if both results are really set to 0.
    ALenum format = -1;
    int bytes = -1;
    alframework::StreamFormat(c.channels, c.rate, &format, &bytes);
    // Only whether there is a format is compared here; the exact values are checked for mono and
    // stereo below.
    EXPECT_EQ(format != 0, c.format) << c.channels << " channels at " << c.rate;
    EXPECT_EQ(bytes, c.bytes) << c.channels << " channels at " << c.rate;
  }
  ALenum format = 0;
  int bytes = 0;
  alframework::StreamFormat(1, 8000, &format, &bytes);
  EXPECT_EQ(format, AL_FORMAT_MONO16);
  alframework::StreamFormat(2, 8000, &format, &bytes);
  EXPECT_EQ(format, AL_FORMAT_STEREO16);
}

TEST(AlFrameworkLoopback, RendersExactlyWhatASourcePlays) {
  ASSERT_TRUE(alframework::LoopbackDevice::Supported());
  for (int channels : {1, 2}) {
    // Declared before the session, so it is destroyed after it and the session never outlives its
    // device.
    alframework::LoopbackDevice loopback(8000, channels);
    alframework::Session session;
    ASSERT_TRUE(session.Init(loopback.opener()));
    // A square wave of 0.5 for 100 samples, then silence.
    std::vector<short> pcm(100, 16384);
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    // 200 is a size in bytes: 100 samples of 16 bits. The value 16384 is half of the 32768 full
    // scale.
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), 200, 8000);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    EXPECT_EQ(loopback.Render(50), std::vector<float>(50u * channels, 0.0f)) << "nothing before play";
    alSourcePlay(source);
    const std::vector<float> out = loopback.Render(200);
    // Render counts in frames, while the result holds one float for each channel of a frame.
    ASSERT_EQ(out.size(), 200u * channels);
    float peak = 0;
    // Frames 90 to 109 are not looked at, which leaves room for the end of the sound at frame 100
    // to be smoothed. The limit of 0.2 lies well under 0.5, because the level may differ between
    // mono and stereo output.
    for (size_t i = 0; i < 90u * channels; ++i) peak = std::max(peak, std::fabs(out[i]));
    EXPECT_GT(peak, 0.2f) << channels << " channels";
    for (size_t i = 110u * channels; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
    // The source goes first: OpenAL refuses to delete a buffer that is still attached to a source.
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
  }
}

TEST(AlFrameworkLoopback, AnUnsupportedLayoutHasNoDevice) {
  alframework::LoopbackDevice loopback(44100, 6);
  EXPECT_FALSE(loopback.valid());
  // Even without a device Render returns silence of the size asked for, 10 frames * 6 channels =
  // 60.
  EXPECT_TRUE(loopback.Render(10) == std::vector<float>(60, 0.0f));
  alframework::Session session;
  EXPECT_FALSE(session.Init(loopback.opener()));
}

}  // namespace
