// The filter-graph stand-in on its own: COM basics, the allocator, and
// graphs built from the disk source over generated clips.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "dshow/dshow.h"
#include "dshow/ffmpeg_library.h"
#include "dshow/renderers.h"
#include "support/movie/movie_fixture.h"
#include "support/test_env.h"

namespace {

using qdtest::movie::Clip;
using qdtest::movie::Shape;
using qdtools::ClipContainer;

TEST(ComStandIn, MakesOnlyItsOwnClasses) {
  void* p = nullptr;
  const CLSID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, &p), REGDB_E_CLASSNOTREG);
  // The class exists but lacks this interface; like the unknown class before it, this must leave p
  // null.
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IPin, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IMediaEvent, &p), S_OK);
  auto* events = static_cast<IMediaEvent*>(p);
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  events->Release();
}

TEST(MemAllocatorStandIn, WaitsForAFreeBufferAndWakesOnDecommit) {
  HRESULT hr = S_OK;
  IMemAllocator* a = new CMemAllocator("test", nullptr, &hr);
  // An object of the base classes starts with a count of zero, so the creator takes the first
  // reference.
  a->AddRef();
  // One buffer of 100 bytes, alignment 1, no prefix. With a single buffer the second GetBuffer has
  // to wait, and a length of 101 is one too many.
  ALLOCATOR_PROPERTIES want{1, 100, 1, 0}, got{};
  ASSERT_EQ(a->SetProperties(&want, &got), S_OK);
  IMediaSample* s = nullptr;
  EXPECT_EQ(a->GetBuffer(&s, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
  ASSERT_EQ(a->Commit(), S_OK);
  ASSERT_EQ(a->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(s->SetActualDataLength(101), E_INVALIDARG);
  HRESULT waited = S_OK;
  std::thread waiter([&] {
    IMediaSample* second = nullptr;
    waited = a->GetBuffer(&second, nullptr, nullptr, 0);
    if (second) second->Release();
  });
  // Gives the thread time to block inside GetBuffer. If it comes late the result is the same,
  // since a decommitted allocator also answers VFW_E_NOT_COMMITTED.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  a->Decommit();
  waiter.join();
  EXPECT_EQ(waited, VFW_E_NOT_COMMITTED);
  s->Release();
  a->Release();
}

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = qdtest::MakeTempDir("dshow_graph");
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph_)),
              S_OK);
    graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
    graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events_));
    graph_->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio_));
  }
  // Runs twice in tests that call it themselves to end the graph before counting threads, so
  // SafeRelease has to leave null pointers behind.
  void TearDown() override {
    SafeRelease(audio_);
    SafeRelease(events_);
    SafeRelease(control_);
    SafeRelease(graph_);
  }
  std::u16string File(const std::string& name, const std::string& bytes) {
    qdtest::WriteFile(dir_ + "/" + name, bytes);
    return WideFromUtf8(dir_ + "/" + name);
  }
  // A found filter comes back with a reference of its own, which has to be released at once or the
  // filter would outlive the graph.
  bool Has(const char16_t* name) {
    IBaseFilter* f = nullptr;
    if (graph_->FindFilterByName(name, &f) != S_OK) return false;
    f->Release();
    return true;
  }

  // As a member it exists before SetUp creates the graph and lasts until after TearDown has
  // released it.
  qdtest::movie::SteppedClockScope clock_;
  std::string dir_;
  IGraphBuilder* graph_ = nullptr;
  IMediaControl* control_ = nullptr;
  IMediaEvent* events_ = nullptr;
  IBasicAudio* audio_ = nullptr;
};

TEST_F(GraphTest, RendersVideoToANullRendererAndSoundToTheAudioRenderer) {
  // Counted after SetUp and compared after TearDown, so the streaming threads started in between
  // must all be gone.
  const int before = qdtest::movie::ThreadCount();
  ASSERT_EQ(graph_->RenderFile(File("a.avi", Clip(Shape(ClipContainer::kAviMpeg4, 64, 48, 10))).c_str(), nullptr),
            S_OK);
  EXPECT_TRUE(Has(u"Source"));
  EXPECT_TRUE(Has(u"Stream Decoder"));
  EXPECT_TRUE(Has(u"Null Renderer"));
  EXPECT_TRUE(Has(u"Audio Renderer"));
  ASSERT_NE(audio_, nullptr);
  // The range is -10000 to 0, in hundredths of a decibel; both refused values lie one step outside
  // it.
  EXPECT_EQ(audio_->put_Volume(-10001), E_INVALIDARG);
  EXPECT_EQ(audio_->put_Volume(1), E_INVALIDARG);
  EXPECT_EQ(audio_->put_Volume(-2500), S_OK);
  long volume = 0;
  EXPECT_EQ(audio_->get_Volume(&volume), S_OK);
  EXPECT_EQ(volume, -2500);

  ASSERT_EQ(control_->Run(), S_OK);
  long code = 0;
  EXPECT_EQ(events_->WaitForCompletion(20, &code), E_ABORT);  // the clock stands still
  EXPECT_TRUE(qdtest::movie::StepUntil(clock_.get(), [&] {
    LONG_PTR p1 = 0, p2 = 0;
    return events_->GetEvent(&code, &p1, &p2, 0) == S_OK && code == EC_COMPLETE;
  }));
  ASSERT_EQ(control_->Stop(), S_OK);
  OAFilterState state = State_Running;
  EXPECT_EQ(control_->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
  TearDown();
  EXPECT_EQ(qdtest::movie::ThreadCount(), before);
}

TEST_F(GraphTest, StopInTheMiddleJoinsEveryStreamingThread) {
  const int before = qdtest::movie::ThreadCount();
  ASSERT_EQ(graph_->RenderFile(File("b.mpg", Clip(Shape(ClipContainer::kMpeg1System, 64, 48, 50))).c_str(), nullptr),
            S_OK);
  ASSERT_EQ(control_->Run(), S_OK);
  ASSERT_TRUE(qdtest::movie::Step(clock_.get(), 200));  // queues fill, the decoder blocks
  // Threads may be blocked on full queues or on an allocator without free buffers here. The state
  // changes have to wake them, or joining them in Stop would never return.
  ASSERT_EQ(control_->Pause(), S_OK);
  ASSERT_EQ(control_->Stop(), S_OK);
  TearDown();
  EXPECT_EQ(qdtest::movie::ThreadCount(), before);
}

// On the system clock a clip plays in its own time: 10 frames at 25 a second
// end no sooner than 0.4 s after Run.
TEST_F(GraphTest, SystemClockPacesTheFrames) {
  // The graph from SetUp was made under the stepped clock. It is dropped, the default clock reset
  // to the system's, and a second graph built that starts out with the new default.
  TearDown();
  dshow::SetDefaultClock(nullptr);
  SetUp();
  ASSERT_EQ(graph_->RenderFile(File("c.avi", Clip(Shape(ClipContainer::kAviMpeg4, 64, 48, 10, false))).c_str(),
                               nullptr),
            S_OK);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(control_->Run(), S_OK);
  long code = 0;
  ASSERT_EQ(events_->WaitForCompletion(10000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  // 50 ms below the 400 ms the ten frames take, as tolerance. There is no tight upper bound, only
  // the 10 s wait, so a slow machine does not fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(350));
}

// MPEG audio frames each state their own channel mode, so a stream may turn
// from stereo to mono halfway (two clips one after the other here): the
// sound is converted from the new layout instead of read as the old one.
TEST_F(GraphTest, SoundThatChangesItsChannelsHalfwayPlaysToTheEnd) {
  auto stereo = Shape(ClipContainer::kMpeg1System, 64, 48, 25);
  auto mono = stereo;
  mono.channels = 1;
  std::string first = Clip(stereo);
  // The length is passed explicitly because the literal begins with zero bytes, at which the
  // constructor would otherwise stop.
  const std::string end("\0\0\x01\xB9", 4);  // the program's end code
  // Removing the end code lets the second clip follow as part of the same stream. The size check
  // keeps the subtraction from wrapping on a short clip.
  if (first.size() >= 4 && first.compare(first.size() - 4, 4, end) == 0) first.resize(first.size() - 4);
  ASSERT_EQ(graph_->RenderFile(File("d.mpg", first + Clip(mono)).c_str(), nullptr), S_OK);
  ASSERT_EQ(control_->Run(), S_OK);
  long code = 0;
  EXPECT_TRUE(qdtest::movie::StepUntil(clock_.get(), [&] {
    LONG_PTR p1 = 0, p2 = 0;
    return events_->GetEvent(&code, &p1, &p2, 0) == S_OK && code == EC_COMPLETE;
  }));
  ASSERT_EQ(control_->Stop(), S_OK);
}

TEST_F(GraphTest, UnreadableFilesDoNotRender) {
  EXPECT_EQ(graph_->RenderFile(WideFromUtf8(dir_ + "/missing.avi").c_str(), nullptr), VFW_E_NOT_FOUND);
  EXPECT_TRUE(FAILED(graph_->RenderFile(File("junk.avi", std::string(5000, 'x')).c_str(), nullptr)));
  EXPECT_TRUE(FAILED(graph_->RenderFile(File("empty.avi", "").c_str(), nullptr)));
  // A failed render must take back the filters it added, the source included.
  EXPECT_FALSE(Has(u"Stream Decoder"));
  EXPECT_FALSE(Has(u"Source"));
}

// The first movie loads FFmpeg: nothing of it is in the process before (the
// clip was made at build time, not by this process's clip builder).
TEST_F(GraphTest, FirstMovieLoadsFFmpeg) {
  const std::string avcodec = ffmpeg::DefaultLibraryNames()[ffmpeg::kAvcodec];
  auto inProcess = [&avcodec] {
    // RTLD_NOLOAD returns a handle only if the library is in the process already. That handle
    // counts as a reference, so it is closed again and the probe changes nothing.
    void* h = dlopen(avcodec.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  };
  // Loading lasts for the whole process, so this test says something only if it runs before any
  // other movie.
  if (ffmpeg::Loaded()) GTEST_SKIP() << "FFmpeg was loaded by an earlier test of this process";
  EXPECT_FALSE(inProcess()) << avcodec << " is linked into the program";
  ASSERT_EQ(graph_->RenderFile(WideFromUtf8(QD_DSHOW_TEST_CLIP).c_str(), nullptr), S_OK);
  EXPECT_TRUE(ffmpeg::Loaded());
  EXPECT_TRUE(inProcess());
  EXPECT_TRUE(Has(u"Stream Decoder"));
  EXPECT_EQ(ffmpeg::LoadError(), "");
}

// Without one of FFmpeg's libraries or functions no movie renders, the clip
// builder refuses too, and one line of stderr says what is missing.
struct MissingFFmpeg {
  const char* what;
  ffmpeg::Library library;
  ffmpeg::Library replacement;  // kLibraryCount: a name that does not exist
  const char* logged;
};
void PrintTo(const MissingFFmpeg& c, std::ostream* os) { *os << c.what; }

class MissingFFmpegTest : public GraphTest, public ::testing::WithParamInterface<MissingFFmpeg> {};

TEST_P(MissingFFmpegTest, MoviesFailCleanlyAndTheLogSaysWhy) {
  const MissingFFmpeg& c = GetParam();
  ffmpeg::LibraryNames names = ffmpeg::DefaultLibraryNames();
  // The Library row gets a file name that does not exist and fails on loading. The Function row
  // asks for kSwscale under the name of libavutil, which loads but does not have sws_getContext.
  names[c.library] = c.replacement == ffmpeg::kLibraryCount ? "libqd-no-such-library.so.0" : names[c.replacement];
  if (!ffmpeg::SetLibraryNamesForTest(names)) GTEST_SKIP() << "FFmpeg was loaded by an earlier test of this process";
  const std::string logged = std::string(c.logged) + names[c.library];
  ::testing::internal::CaptureStderr();
  // Three attempts, two renders and one clip build, must fail and still leave one line in the log
  // between them.
  const HRESULT first = graph_->RenderFile(WideFromUtf8(QD_DSHOW_TEST_CLIP).c_str(), nullptr);
  const HRESULT second = graph_->RenderFile(WideFromUtf8(QD_DSHOW_TEST_CLIP).c_str(), nullptr);
  std::string bytes, error;
  const bool built = qdtools::BuildClip(Shape(ClipContainer::kAviRaw, 16, 16, 1, false), &bytes, &error);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(FAILED(first)) << std::hex << first;
  EXPECT_TRUE(FAILED(second)) << std::hex << second;
  EXPECT_FALSE(Has(u"Stream Decoder"));
  EXPECT_FALSE(ffmpeg::Loaded());
  EXPECT_FALSE(built);
  EXPECT_NE(error.find(logged), std::string::npos) << error;
  EXPECT_NE(ffmpeg::LoadError().find(logged), std::string::npos) << ffmpeg::LoadError();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find(logged), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingFFmpegTest,
    ::testing::Values(MissingFFmpeg{"Library", ffmpeg::kAvcodec, ffmpeg::kLibraryCount, "cannot load "},
                      // libavutil has no scaler functions
                      MissingFFmpeg{"Function", ffmpeg::kSwscale, ffmpeg::kAvutil, "no function sws_getContext in "}),
    [](const ::testing::TestParamInfo<MissingFFmpeg>& info) { return std::string(info.param.what); });

// A sound that starts from nothing plays when it is due, not when the
// renderer takes it (400 ms early).
TEST(AudioRendererStandIn, FirstSoundWaitsForItsTime) {
  if (!alframework::LoopbackDevice::Supported()) GTEST_SKIP() << "no loopback device";
  alframework::LoopbackDevice device(44100, 2);
  // The renderer takes its device while it is constructed, so the opener is needed only around
  // that and is reset before the assertions can leave the test.
  dshow::SetAudioDeviceOpener(device.opener());
  HRESULT hr = S_OK;
  auto* audio = new dshow::CAudioRenderer(&hr);
  audio->NonDelegatingAddRef();
  dshow::SetAudioDeviceOpener(nullptr);
  ASSERT_TRUE(audio->HasDevice());
  qdtest::movie::SteppedClockScope clock;
  audio->SetSyncSource(clock.get());
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  // Mono, 16 bits, 44100 samples a second: 2 bytes a sample make 88200 bytes a second.
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  *wf = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
  ASSERT_EQ(audio->CheckMediaType(&mt), S_OK);
  ASSERT_EQ(audio->SetMediaType(&mt), S_OK);

  IMemAllocator* a = new CMemAllocator("test", nullptr, &hr);
  a->AddRef();
  // 44100 * 2 / 5 = 17640 bytes, which is 8820 samples or 200 ms.
  ALLOCATOR_PROPERTIES want{1, 44100 * 2 / 5, 1, 0}, got{};
  a->SetProperties(&want, &got);
  a->Commit();
  IMediaSample* sample = nullptr;
  a->GetBuffer(&sample, nullptr, nullptr, 0);
  int16_t* pcm = nullptr;
  sample->GetPointer(reinterpret_cast<uint8_t**>(&pcm));
  // A square wave with a period of 100 samples, 441 Hz. Its 12000 of 32768 is about 0.37 of full
  // scale, well above the 0.2 looked for below.
  for (int i = 0; i < 44100 / 5; ++i) pcm[i] = static_cast<int16_t>(i % 100 < 50 ? 12000 : -12000);
  sample->SetActualDataLength(44100 * 2 / 5);
  REFERENCE_TIME start = 200 * MILLISECONDS, stop = 400 * MILLISECONDS;
  sample->SetTime(&start, &stop);

  ASSERT_EQ(audio->Run(0), S_OK);  // stream time 0 is now
  ASSERT_EQ(audio->Receive(sample), S_OK);
  sample->Release();
  ASSERT_EQ(audio->EndOfStream(), S_OK);  // due at 400 ms: it waits behind the sound
  // Without this wait the silence below could come from a renderer that had not yet taken the
  // sample.
  ASSERT_TRUE(qdtest::movie::WaitFor([&] { return audio->CaughtUp(); }));  // the renderer's thread took it
  auto peak = [](const std::vector<float>& mix) {
    float m = 0;
    for (float v : mix) m = std::max(m, std::abs(v));
    return m;
  };
  EXPECT_LT(peak(device.Render(44100 * 18 / 100)), 1e-4f);  // 0 .. 180 ms: silence
  // Skips 180 to 220 ms, so that the exact edge at 200 ms is not judged. Rendering is what moves
  // the device's time; the test never steps the clock.
  device.Render(44100 * 4 / 100);
  EXPECT_GT(peak(device.Render(44100 / 10)), 0.2f);  // 220 .. 320 ms: the sound
  audio->Stop();
  audio->NonDelegatingRelease();
  a->Release();
}

}  // namespace
