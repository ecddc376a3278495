// OpenAL Soft opens its null device and plays a short buffer to the end.
#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

TEST(OpenAlSmoke, NullDevicePlaysShortBuffer) {
  ALCdevice* dev = alcOpenDevice(nullptr);
  ASSERT_NE(dev, nullptr);
  ALCcontext* ctx = alcCreateContext(dev, nullptr);
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(alcMakeContextCurrent(ctx));

  const int rate = 22050;
  std::vector<short> pcm(rate / 20);  // 50 ms of 440 Hz
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<short>(8000 * std::sin(2 * M_PI * 440 * i / rate));
  ALuint buf = 0, src = 0;
  alGenBuffers(1, &buf);
  // The size is in bytes: 22050 / 20 gives 1102 samples of 2 bytes each, so 2204.
  alBufferData(buf, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2), rate);
  alGenSources(1, &src);
  alSourcei(src, AL_BUFFER, static_cast<ALint>(buf));
  alSourcePlay(src);
  ASSERT_EQ(alGetError(), AL_NO_ERROR);

  ALint state = AL_PLAYING;
  // The deadline ends the loop if the source never stops; the state is then still AL_PLAYING and
  // the check after the loop fails.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (state == AL_PLAYING && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    alGetSourcei(src, AL_SOURCE_STATE, &state);
  }
  EXPECT_EQ(state, AL_STOPPED);

  // The source goes first, because a buffer still attached to a source cannot be deleted. Likewise
  // the context is made non-current before it is destroyed, and the device closes last.
  alDeleteSources(1, &src);
  alDeleteBuffers(1, &buf);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(ctx);
  alcCloseDevice(dev);
}

}  // namespace
