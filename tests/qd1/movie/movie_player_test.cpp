// qd1's movie player on generated AVI clips in a qd1 archive, with a fake
// sprite holding real pixel memory and a fake host; the graph runs on a
// stepped clock and the player's millisecond tick is the host's.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dshow/renderers.h"
#include "framework/app/fatal.h"
#include "framework/fiber/frame_services.h"
#include "framework/movie/CMovie.h"
#include "qd1/src/framework/archive/Archive.h"
#include "ruz/tagged_heap.h"
#include "support/archive/archive_fixture.h"
#include "support/movie/movie_fixture.h"

namespace {

using qdtest::movie::Clip;
using qdtest::movie::Shape;
using qdtools::ClipContainer;

// Stands in for the sprite the player draws into. The pixels are real memory, so tests read what
// was copied, while the counters and the list of loaded names show which calls the player made.
class FakeSprite : public IMovieSprite {
 public:
  // Reports success only for a zero `spare`, so a player asking for anything else sees its canvas
  // creation fail.
  bool CreateCanvas(int width, int height, int spare) override {
    width_ = width;
    height_ = height;
    ++canvases;
    // Four bytes a pixel, filled with 0xCD rather than zero: a pixel that reads black later must
    // have been written by the player.
    pixels_.assign(static_cast<size_t>(width) * height * 4, 0xCD);
    return spare == 0;
  }
  // Fails until a canvas exists. The pointer it hands out is good only until the next
  // CreateCanvas, which may move the vector's memory.
  bool GetPixels(uint8_t** pixels, int* pitch) override {
    if (pixels_.empty()) return false;
    *pixels = pixels_.data();
    *pitch = width_ * 4;
    return true;
  }
  void Refresh() override { ++refreshes; }
  bool Load(const char* name, int, int) override {
    loaded.push_back(name);
    return true;
  }
  // Only counted: name and pixels stay, so a test can still look at the canvas after the player
  // lets go of the sprite.
  void Release() override { ++releases; }

  // Bytes of pixel (x, y).
  const uint8_t* At(int x, int y) const { return &pixels_[(static_cast<size_t>(y) * width_ + x) * 4]; }
  int width() const { return width_; }
  int height() const { return height_; }

  int canvases = 0, refreshes = 0, releases = 0;
  std::vector<std::string> loaded;

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
};

// The settings are plain fields that a test changes between calls. Only FileExists reaches real
// code, so its answer depends on the archive open at that moment.
class FakeHost : public IMovieHost {
 public:
  bool IsAnyInputHeld() override { return inputHeld; }
  void SetPlayMode(int a, int b, int c, int d) override { playModes.push_back({a, b, c, d}); }
  int EffectLevel() override { return effectLevel; }
  bool EffectSwitch() override { return effectSwitch; }
  int MovieVolume() override { return movieVolume; }
  uint32_t GetTickCount() override { return tick; }
  bool IsDirect3D() override { return direct3d; }
  bool IsEnglish() override { return english; }
  bool FileExists(const char* name) override { return ArchiveFileExists(name); }

  bool inputHeld = false;
  std::vector<std::vector<int>> playModes;
  int effectLevel = 10;
  bool effectSwitch = false;
  int movieVolume = 128;
  uint32_t tick = 1000;
  bool direct3d = true;
  bool english = false;
};

// Each test gets a fresh player over the archive named by ArchivePath(). Tests drive it through
// Frame(), which keeps the graph's clock and the host's tick moving together.
class MoviePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TaggedHeapStartUp();
    small_ = Shape(ClipContainer::kAviMpeg4, 640, 360, 75);  // 3 s: outlasts every test's frames
    short_ = Shape(ClipContainer::kAviMpeg4, 320, 180, 6, false);
    ASSERT_TRUE(ArchiveOpen(ArchivePath().c_str()));
    SetMovieHost(&host_);
    // The stream error flag is static and outlives a player, so it is cleared here and again in
    // TearDown. Otherwise one broken clip would make movies in later tests ready before their
    // first frame.
    CMovie::ResetStreamErrorForTesting();
    movie_ = IMovie::Create();
    ASSERT_NE(movie_, nullptr);
  }
  // Virtual so that a derived fixture can swap the archive. It is called from SetUp and not from a
  // constructor, where the override would not yet be in effect.
  virtual std::string ArchivePath() {
    // The two "eng" entries hold clips of different sizes, so the place of the bottom right corner
    // mark tells which one was opened. "junk" is patterned bytes under an .avi name, for the
    // stream error.
    const std::vector<ArchiveWriterEntry> entries = {
        {"movie/small.avi", Clip(small_), true, false},
        {"movie/big.avi", Clip(Shape(ClipContainer::kAviMpeg4, 1280, 720, 4, false)), true, false},
        {"movie/short.avi", Clip(short_), true, false},
        {"movie/raw.avi", Clip(Shape(ClipContainer::kAviRaw, 320, 180, 4)), true, false},
        {"movie/eng.avi", Clip(short_), true, false},
        {"us/movie/eng.avi", Clip(small_), true, false},
        {"movie/junk.avi", qdtest::PatternBytes(5000, 9), true, false}};
    return qdtest::WriteTestArchive("qd1movie", entries, Qd1ArchiveOptions());
  }
  // The player goes first, while its host and the archive are still in place.
  void TearDown() override {
    IMovie::Destroy(movie_);
    SetMovieHost(nullptr);
    CMovie::ResetStreamErrorForTesting();
    ArchiveClose();
  }

  // One game frame: the clock moves 40 ms, the renderers catch up with it,
  // then the player's step.
  void Frame(int ms = 40) {
    EXPECT_TRUE(qdtest::movie::Step(clock_.get(), ms));
    host_.tick += static_cast<uint32_t>(ms);
    movie_->Update();
  }
  // Game frames until `cond` (at most `frames`).
  template <class F>
  bool FramesUntil(F cond, int frames = 200) {
    // The condition is tested before each frame, so none runs if it already holds, and once more
    // after the loop. It must therefore have no side effects.
    for (int i = 0; i < frames && !cond(); ++i) Frame();
    return cond();
  }
  // Short game frames (2 ms of movie time each) until the first copy.
  bool FirstFrameShown() {
    // Looks only at the sprite's refresh count, at most 1000 x 2 ms = 2 s of movie. A test that
    // opens a second movie must reset `sprite_` first, or this returns true at once on the old
    // count.
    for (int i = 0; i < 1000 && sprite_.refreshes == 0; ++i) Frame(2);
    return sprite_.refreshes > 0;
  }
  // The colour of canvas pixel (x, y) by the back end's byte order.
  qdtools::ClipRgb Rgb(int x, int y) const {
    const uint8_t* p = sprite_.At(x, y);
    // Under Direct3D the canvas bytes run B, G, R, otherwise R, G, B. Both are turned into the
    // same r, g, b triple, so expectations need not know the back end.
    return host_.direct3d ? qdtools::ClipRgb{p[2], p[1], p[0]} : qdtools::ClipRgb{p[0], p[1], p[2]};
  }
  // The default tolerance of 40 leaves room for lossy MPEG-4 colours; the uncompressed clip is
  // checked with 8.
  bool Near(qdtools::ClipRgb want, int x, int y, int tolerance = 40) const {
    const qdtools::ClipRgb got = Rgb(x, y);
    return qdtest::movie::Near(want, got.r, got.g, got.b, tolerance);
  }

  qdtest::movie::SteppedClockScope clock_;
  qdtools::ClipShape small_, short_;
  FakeSprite sprite_;
  FakeHost host_;
  IMovie* movie_ = nullptr;
};

// The 640 x 360 clip is shown unscaled: its corner marks sit at (0, 0), (0, 359) and (639, 359) of
// the 960 x 544 canvas. It runs once for each byte order.
TEST_F(MoviePlayerTest, SmallMovieFillsTheTopLeftOfABlackCanvas) {
  for (bool direct3d : {true, false}) {
    SCOPED_TRACE(direct3d ? "Direct3D" : "OpenGL");
    host_.direct3d = direct3d;
    // Resets the counts and drops the pixels of the round before. The object stays at the same
    // address, so `&sprite_` remains usable.
    sprite_ = FakeSprite();
    movie_->Open(&sprite_, "small", 0, 0, nullptr);
    ASSERT_TRUE(movie_->IsPlaying());
    EXPECT_FALSE(movie_->IsReady());
    ASSERT_TRUE(FirstFrameShown());
    EXPECT_TRUE(movie_->IsReady());
    EXPECT_EQ(sprite_.canvases, 1);
    EXPECT_EQ(sprite_.width(), 960);
    EXPECT_EQ(sprite_.height(), 544);
    EXPECT_TRUE(Near(qdtools::ClipCornerColour(0), 0, 0));
    EXPECT_TRUE(Near(qdtools::ClipCornerColour(2), 0, 359));
    EXPECT_TRUE(Near(qdtools::ClipCornerColour(3), 639, 359));
    // One point right of the clip, one below it and the far corner of the canvas. They must be
    // opaque black, which the 0xCD fill cannot pass for.
    for (auto [x, y] : {std::pair{700, 10}, std::pair{10, 400}, std::pair{959, 543}}) {
      const uint8_t* p = sprite_.At(x, y);
      EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0, 0, 0, 255})) << x << "," << y;
    }
    EXPECT_EQ(sprite_.At(0, 0)[3], 255);
    movie_->Close();
  }
}

// A 1280 x 720 clip is cut at the canvas edge and not scaled down: canvas pixel (959, 543) falls
// inside the clip and shows its ground colour, where a scaled picture would show the corner mark.
TEST_F(MoviePlayerTest, LargeAndUncompressedMoviesShowTheirTopLeft) {
  movie_->Open(&sprite_, "big", 0, 0, nullptr);
  ASSERT_TRUE(FirstFrameShown());
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(0), 0, 0));
  EXPECT_TRUE(Near(qdtools::ClipGroundColour(), 959, 543));  // the cut
  movie_->Close();
  sprite_ = FakeSprite();
  movie_->Open(&sprite_, "raw", 0, 0, nullptr);
  ASSERT_TRUE(FirstFrameShown());
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(0), 0, 0, 8));
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(3), 319, 179, 8));
}

// Input is held from the start, yet the movie ends only after 15 copies. The picture named in the
// last argument is then loaded into the sprite, which is why the sprite is not released.
TEST_F(MoviePlayerTest, HeldInputSkipsAtTheFifteenthCopiedFrame) {
  host_.inputHeld = true;
  movie_->Open(&sprite_, "small", 1, 0, ":black_010_00");
  // An empty name means the player has closed the movie. A movie that merely ran out keeps its
  // name, so the wait cannot end that way.
  ASSERT_TRUE(FramesUntil([&] { return movie_->GetName()[0] == 0; }, 100));
  EXPECT_EQ(sprite_.refreshes, 15);
  EXPECT_EQ(sprite_.loaded, std::vector<std::string>{"bg/novel/black_010_00.dat"});
  EXPECT_EQ(sprite_.releases, 0);
  EXPECT_FALSE(movie_->IsPlaying());
}

TEST_F(MoviePlayerTest, InputIsIgnoredWhenNotSkippable) {
  host_.inputHeld = true;
  movie_->Open(&sprite_, "small", 0, 0, ":black_010_00");
  // Twenty frames of 40 ms go past the fifteenth copy, where a skippable movie would have ended.
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_TRUE(movie_->IsPlaying());
  EXPECT_STREQ(movie_->GetName(), "small");
  EXPECT_TRUE(sprite_.loaded.empty());
}

// Running out and closing are separate: after the end the name, the position and the sprite are
// kept, and only Close clears the name, zeroes the position and releases the sprite once.
TEST_F(MoviePlayerTest, PlayedOutMovieKeepsItsLastFrameUntilClose) {
  movie_->Open(&sprite_, "short", 0, 0, nullptr);
  ASSERT_TRUE(FirstFrameShown());
  // The end is seen by a caller's poll, not by the player's step.
  ASSERT_TRUE(qdtest::movie::StepUntil(clock_.get(), [&] { return !movie_->IsPlaying(); }, 40, 200));
  // A step after the end must not close the movie by itself.
  movie_->Update();
  EXPECT_STREQ(movie_->GetName(), "short");
  EXPECT_EQ(sprite_.releases, 0);
  EXPECT_GT(movie_->GetPosition(), 0.0f);
  movie_->Close();
  EXPECT_STREQ(movie_->GetName(), "");
  EXPECT_EQ(sprite_.releases, 1);
  EXPECT_EQ(movie_->GetPosition(), 0.0f);
}

TEST_F(MoviePlayerTest, LoopingMovieStartsAgainForEver) {
  movie_->Open(&sprite_, "short", 0, 1, nullptr);
  ASSERT_TRUE(FirstFrameShown());
  int wraps = 0, last = 0;
  for (int i = 0; i < 40; ++i) {
    Frame();
    ASSERT_TRUE(movie_->IsPlaying()) << "frame " << i;
    // The frame number is read back from the picture on the canvas, so a number lower than the
    // last one means that the clip has started again.
    const int n = qdtools::ClipReadFrameNumber(short_, [&](int x, int y) { return Rgb(x, y); });
    if (n < last) ++wraps;
    last = n;
  }
  // One pass lasts 6 x 40 ms = 240 ms, so 1.6 s has room for about six; two are enough to show
  // that it restarts more than once.
  EXPECT_GE(wraps, 2);  // 6 frames at 25 a second, 1.6 s played
}

TEST_F(MoviePlayerTest, EnglishPrefersTheUsFolder) {
  host_.english = true;
  movie_->Open(&sprite_, "eng", 0, 0, nullptr);
  ASSERT_TRUE(FirstFrameShown());
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(3), 639, 359));  // the 640 x 360 clip of "us/movie/"
  movie_->Close();
  host_.english = false;
  sprite_ = FakeSprite();
  movie_->Open(&sprite_, "eng", 0, 0, nullptr);
  ASSERT_TRUE(FirstFrameShown());
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(3), 319, 179));
}

TEST_F(MoviePlayerTest, MissingMoviesAndNoArchiveLeaveNothingPlaying) {
  // The thread count taken before Open shows afterwards whether a failed Open left a thread
  // behind.
  const int before = qdtest::movie::ThreadCount();
  EXPECT_EQ(movie_->GetPosition(), 0.0f);
  movie_->Open(&sprite_, "missing", 1, 0, nullptr);
  EXPECT_FALSE(movie_->IsPlaying());
  EXPECT_FALSE(movie_->IsReady());
  movie_->Update();
  // No term can be negative, so a sum of zero means that the sprite was not touched at all.
  EXPECT_EQ(sprite_.canvases + sprite_.releases + static_cast<int>(sprite_.loaded.size()), 0);
  EXPECT_EQ(qdtest::movie::ThreadCount(), before);
  // The same has to hold with no archive open, even for a movie name that was found before.
  ArchiveClose();
  movie_->Open(&sprite_, "small", 1, 0, nullptr);
  EXPECT_FALSE(movie_->IsPlaying());
  EXPECT_EQ(qdtest::movie::ThreadCount(), before);
}

// With the error flag set no first frame is waited for, so the skip goes by the host's tick
// instead of by copied frames.
TEST_F(MoviePlayerTest, AfterAStreamErrorMoviesAreReadyAndSkippableAfter300Ms) {
  host_.inputHeld = true;
  movie_->Open(&sprite_, "junk", 1, 0, nullptr);  // its pin cannot be rendered
  EXPECT_TRUE(movie_->IsPlaying());
  EXPECT_TRUE(movie_->IsReady());
  // 290 ms is still under the limit of 300; the next 20 make 310 and the skip takes effect. With
  // no picture named for the end, the sprite is released.
  Frame(290);
  EXPECT_STREQ(movie_->GetName(), "junk");
  Frame(20);
  EXPECT_STREQ(movie_->GetName(), "");
  EXPECT_EQ(sprite_.releases, 1);
  // The flag stays: a sound movie is ready before its first frame.
  movie_->Open(&sprite_, "small", 1, 0, nullptr);
  EXPECT_TRUE(movie_->IsReady());
  movie_->Update();
  EXPECT_STREQ(movie_->GetName(), "small");
  // Only the host's tick moves here, not the graph's clock. Exactly 300 ms after Open is already
  // enough, so the limit is inclusive.
  host_.tick += 300;
  movie_->Update();
  EXPECT_STREQ(movie_->GetName(), "");
}

// The sound on the loopback device: heard at full settings, silent with the
// effect switch on or a zero scale.
TEST_F(MoviePlayerTest, SoundFollowsTheEffectSettings) {
  if (!alframework::LoopbackDevice::Supported()) GTEST_SKIP() << "no loopback device";
  // Plays the movie on a loopback device and returns the measured level. The device lives only
  // inside this lambda, so the movie is closed and the opener taken back before it returns.
  auto level = [&](bool effectSwitch, float scale) {
    host_.effectSwitch = effectSwitch;
    alframework::LoopbackDevice device(44100, 2);
    dshow::SetAudioDeviceOpener(device.opener());
    movie_->Open(&sprite_, "small", 0, 0, nullptr);
    movie_->SetVolume(scale);
    // No settling here: the sound renderer waits for the device to play.
    const double rms = qdtest::movie::LoopbackLevel(device, [&] {
      clock_.get()->AdvanceMs(40);
      host_.tick += 40;
      movie_->Update();
    });
    movie_->Close();
    dshow::SetAudioDeviceOpener(nullptr);
    return rms;
  };
  // The switch and the scale are each tried alone with the other left at full, so either one by
  // itself must silence the movie.
  EXPECT_GT(level(false, 1.0f), 0.1);
  EXPECT_LT(level(true, 1.0f), 1e-4);
  EXPECT_LT(level(false, 0.0f), 1e-4);
}

TEST_F(MoviePlayerTest, FrameLoopSuspendsAndResumesTheMovie) {
  movie_->Open(&sprite_, "small", 0, 0, nullptr);
  ASSERT_TRUE(FirstFrameShown());
  ASSERT_NE(GetFrameServices().movieSuspend, nullptr);
  GetFrameServices().movieSuspend();
  // While suspended the position must not move at all though the clock runs 500 ms. After
  // resuming, another 500 ms adds just 0.5 s, so the pause is not made up for.
  const float paused = movie_->GetPosition();
  clock_.get()->AdvanceMs(500);
  EXPECT_EQ(movie_->GetPosition(), paused);
  EXPECT_TRUE(movie_->IsPlaying());
  GetFrameServices().movieResume();
  clock_.get()->AdvanceMs(500);
  EXPECT_NEAR(movie_->GetPosition(), paused + 0.5f, 0.02f);
  IMovie::Destroy(movie_);
  EXPECT_EQ(GetFrameServices().movieSuspend, nullptr);  // the player unregisters
  // TearDown destroys `movie_`, so it needs a new player in place of the one destroyed above.
  movie_ = IMovie::Create();
}

// A sample shorter than its picture is dropped, not read past its end.
TEST(TextureRendererTest, ShortSamplesAreDropped) {
  HRESULT hr = S_OK;
  auto* renderer = new CTextureRenderer(&hr);
  // The reference count of a base class object starts at zero, so the test takes the first
  // reference itself and gives it back at the end, which deletes the renderer.
  renderer->NonDelegatingAddRef();
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB32);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->bmiHeader.biWidth = 16;
  vih->bmiHeader.biHeight = 8;
  ASSERT_EQ(renderer->CheckMediaType(&mt), S_OK);
  ASSERT_EQ(renderer->SetMediaType(&mt), S_OK);
  IMemAllocator* a = new CMemAllocator("test", nullptr, &hr);
  a->AddRef();
  // One buffer of 16 x 8 x 4 = 512 bytes, exactly one picture. The allocator must be committed
  // before GetBuffer can hand it out.
  ALLOCATOR_PROPERTIES want{1, 16 * 8 * 4, 1, 0}, got{};
  a->SetProperties(&want, &got);
  a->Commit();
  IMediaSample* sample = nullptr;
  a->GetBuffer(&sample, nullptr, nullptr, 0);
  uint8_t* p = nullptr;
  sample->GetPointer(&p);
  for (int i = 0; i < 16 * 8; ++i) std::memcpy(p + i * 4, "\x10\x20\x30\x00", 4);
  // RGB32 pictures with a positive height are stored bottom row first, so byte 7 x 16 x 4 = 448
  // starts the row that is shown at the top.
  std::memcpy(p + (7 * 16) * 4, "\x01\x02\x03\x00", 4);  // the last row is the picture's top
  // At 511 bytes the sample is one short, and WithFrame must still report that there is no frame.
  sample->SetActualDataLength(16 * 8 * 4 - 1);
  renderer->DoRenderSample(sample);
  EXPECT_FALSE(renderer->WithFrame([](const uint32_t*) {}));
  sample->SetActualDataLength(16 * 8 * 4);
  renderer->DoRenderSample(sample);
  uint32_t topLeft = 0, below = 0;
  EXPECT_TRUE(renderer->WithFrame([&](const uint32_t* frame) {
    // The kept frame is top row first and its rows are kWidth pixels apart, not the picture's 16.
    // The bytes 01 02 03 00 read as the little-endian value 0x00030201.
    topLeft = frame[0];
    below = frame[CTextureRenderer::kWidth];
  }));
  EXPECT_EQ(topLeft, 0x00030201u);
  EXPECT_EQ(below, 0x00302010u);
  sample->Release();
  a->Release();
  renderer->NonDelegatingRelease();
}

// With the program's quit flag set, the source filter's reader serves
// nothing and its thread ends by itself.
TEST_F(MoviePlayerTest, QuitFlagStopsTheReaderThread) {
  const int before = qdtest::movie::ThreadCount();
  HRESULT hr = S_OK;
  auto* filter = new sys::fs::arc::movie::CFileStreamFilter(nullptr, &hr);
  filter->NonDelegatingAddRef();
  ASSERT_EQ(filter->Load(u"movie/small.avi", nullptr), S_OK);
  void* p = nullptr;
  ASSERT_EQ(filter->GetPin(0)->NonDelegatingQueryInterface(IID_IAsyncReader, &p), S_OK);
  auto* reader = static_cast<IAsyncReader*>(p);
  ALLOCATOR_PROPERTIES props{1, 64, 1, 0};
  IMemAllocator* allocator = nullptr;
  ASSERT_EQ(reader->RequestAllocator(nullptr, &props, &allocator), S_OK);
  allocator->Commit();
  IMediaSample* sample = nullptr;
  allocator->GetBuffer(&sample, nullptr, nullptr, 0);
  // An asynchronous reader takes byte positions as times, scaled by UNITS, so this asks for bytes
  // 0 to 64.
  REFERENCE_TIME start = 0, stop = 64 * UNITS;
  sample->SetTime(&start, &stop);
  // Set before the request is queued. Request still accepts it, but the wait then times out since
  // nothing is delivered.
  g_QuitFlag = 1;
  ASSERT_EQ(reader->Request(sample, 1), S_OK);
  IMediaSample* done = nullptr;
  DWORD_PTR user = 0;
  EXPECT_EQ(reader->WaitForNext(100, &done, &user), VFW_E_TIMEOUT);
  // The filter is still referenced here, so the thread must have ended because of the flag and not
  // because the filter was destroyed.
  EXPECT_TRUE(qdtest::movie::WaitFor([&] { return qdtest::movie::ThreadCount() == before; }, 2000));
  // The flag is global to the program and would stop the readers of later tests.
  g_QuitFlag = 0;
  sample->Release();
  allocator->Release();
  reader->Release();
  filter->NonDelegatingRelease();
}

// The sample game's archive as the build packs it.
class MoviePlayerSampleTest : public MoviePlayerTest {
 protected:
  // The path is a macro set by the build; the rest of the fixture is used unchanged.
  std::string ArchivePath() override { return QD_SAMPLE_ARCHIVE; }
};

TEST_F(MoviePlayerSampleTest, OpeningMoviePlaysFromTheBuiltArchive) {
  movie_->Open(&sprite_, "opening", 0, 0, nullptr);
  ASSERT_TRUE(FirstFrameShown());
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(0), 0, 0));
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(3), 639, 359));
  movie_->Close();
}

// Two rows of two pixels (B, G, R, X bytes) into a canvas whose rows are
// wider than the frame: each back end's byte order, alpha made opaque, the
// bytes past each row left alone.
TEST(MovieFrameCopyTest, RowsLandInTheBackEndsOrderAndPaddingIsKept) {
  const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  uint32_t frame[4];
  std::memcpy(frame, bytes, sizeof frame);
  // A value found neither in the frame nor in the alpha byte, so a write past a row's end would
  // show. Rows are 10 bytes apart but hold 2 x 4 = 8 bytes of pixels, leaving two of padding each.
  constexpr uint8_t kPad = 0xee;
  const struct {
    bool direct3d;
    std::vector<uint8_t> canvas;
  } cases[] = {
      {true, {1, 2, 3, 255, 5, 6, 7, 255, kPad, kPad, 9, 10, 11, 255, 13, 14, 15, 255, kPad, kPad}},
      {false, {3, 2, 1, 255, 7, 6, 5, 255, kPad, kPad, 11, 10, 9, 255, 15, 14, 13, 255, kPad, kPad}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direct3d ? "Direct3D" : "OpenGL");
    std::vector<uint8_t> canvas(20, kPad);
    CopyMovieFrame(frame, 2, 2, canvas.data(), 10, c.direct3d);
    EXPECT_EQ(canvas, c.canvas);
  }
}

// The results are hundredths of a decibel, from 0 for full volume to -10000 for silence. Factors
// outside 0 to 1 give the same as the nearer end, and the curve is not linear: half the factor
// gives -961.
TEST(MovieVolumeTest, AttenuationFollowsTheFactor) {
  const struct {
    float factor;
    long attenuation;
  } cases[] = {{1.0f, 0}, {0.8f, -259}, {0.5f, -961}, {0.1f, -3085}, {0.0f, -10000}, {1.5f, 0}, {-0.5f, -10000}};
  for (const auto& c : cases) EXPECT_EQ(MovieAttenuation(c.factor), c.attenuation) << c.factor;
}

}  // namespace
