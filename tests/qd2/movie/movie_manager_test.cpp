// qd2's movie manager on generated clips, with the graph on a stepped clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CMovieManager.h"
#include "common/archive/ArchiveKeys.h"
#include "dshow/renderers.h"
#include "qd2/platform/archive/Archive.h"
#include "support/archive/archive_fixture.h"
#include "support/movie/movie_fixture.h"

namespace {

using qdtest::movie::Clip;
using qdtest::movie::Shape;
using qdtools::ClipContainer;

// Plays generated MPEG-1 clips through the movie manager and checks its states, its frame buffer,
// its sound level and its thread count. SetUp packs the clips into an archive, opens that archive
// and then creates the manager; tests open a movie by name and step the clock until a frame or a
// state turns up. Frame copies the picture out, At turns one word of it into a colour, and Near
// compares that with the colours the clip generator drew. Nothing moves unless the clock is
// stepped, so a test that waits has to do the stepping itself.
class MovieManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    small_ = Shape(ClipContainer::kMpeg1System, 640, 360, 50);
    big_ = Shape(ClipContainer::kMpeg1System, 1280, 720, 6, false);
    // A fatal failure here leaves manager_ null, and gtest then skips the test body, so no test
    // runs on a null manager.
    ASSERT_TRUE(ArchiveInit(ArchivePath().c_str(), kQd2ArchiveKeyString));
    manager_.reset(movie::CreateMovieManager());
  }
  // Called from SetUp rather than from a constructor, so a derived fixture's override takes effect
  // and swaps the archive under the same setup.
  virtual std::string ArchivePath() {
    const std::string mpg = Clip(small_);
    return qdtest::WriteTestArchive(
        "movie_manager",
        {{"movie/clip.mpg", mpg, true, false},
         {"movie/big.mpg", Clip(big_), true, false},
         {"movie/cut.mpg", mpg.substr(0, mpg.size() / 3), true, false},
         {"movie/junk.mpg", qdtest::PatternBytes(20000, 3), true, false},
         {"movie/empty.mpg", "", true, false}},
        Qd2ArchiveOptions());
  }
  // The manager goes first, because a movie left open by a test may still be reading from the
  // archive.
  void TearDown() override {
    manager_.reset();
    ArchiveTerm();
  }

  // Pixel (x, y) of the frame as (r, g, b); the buffer holds B, G, R, X.
  static qdtools::ClipRgb At(const std::vector<uint32_t>& frame, int x, int y) {
    // Rows are kFrameWidth apart whatever the movie's own width. A word of 0x00112233 gives r
    // 0x11, g 0x22 and b 0x33; the casts drop the higher bytes.
    const uint32_t p = frame[static_cast<size_t>(y) * movie::kFrameWidth + static_cast<size_t>(x)];
    return {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
  }
  std::vector<uint32_t> Frame() {
    // The fill makes unwritten pixels visible: one that CopyFrame skipped would read back with red
    // 0xAD instead of black.
    std::vector<uint32_t> frame(movie::kFramePixels, 0xDEADBEEF);
    EXPECT_TRUE(manager_->CopyFrame(frame.data()));
    return frame;
  }
  static bool Near(qdtools::ClipRgb want, qdtools::ClipRgb got) {
    return qdtest::movie::Near(want, got.r, got.g, got.b);
  }

  // Declared before the manager, so it is set up earlier and destroyed later than the manager that
  // runs on it.
  qdtest::movie::SteppedClockScope clock_;
  qdtools::ClipShape small_, big_;
  std::unique_ptr<movie::IMovieManager> manager_;
};

TEST_F(MovieManagerTest, FirstFrameArrivesOnTheClockAndKeepsItsBuffer) {
  ASSERT_TRUE(manager_->Open(u"movie/clip.mpg", 0));
  EXPECT_EQ(manager_->GetFrame(), nullptr);  // the clock has not reached the first frame
  EXPECT_EQ(manager_->GetState(), 0);
  std::vector<uint32_t> none(movie::kFramePixels);
  EXPECT_FALSE(manager_->CopyFrame(none.data()));
  // A millisecond at a time, so the first frame shows before the second is due.
  ASSERT_TRUE(qdtest::movie::StepUntil(clock_.get(), [&] { return manager_->GetFrame() != nullptr; }, 1));
  // Kept to the end of the test, where the same address must still be returned after at least five
  // frames have been shown.
  const uint32_t* first = manager_->GetFrame();
  const std::vector<uint32_t> frame = Frame();
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(0), At(frame, 0, 0)));
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(1), At(frame, 639, 0)));
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(2), At(frame, 0, 359)));  // bottom row: the picture is upright
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(3), At(frame, 639, 359)));
  EXPECT_EQ(At(frame, 700, 10).r, 0);  // outside a smaller movie: untouched
  EXPECT_LE(qdtools::ClipReadFrameNumber(small_, [&](int x, int y) { return At(frame, x, y); }), 1);
  ASSERT_TRUE(qdtest::movie::StepUntil(clock_.get(), [&] {
    const std::vector<uint32_t> f = Frame();
    return qdtools::ClipReadFrameNumber(small_, [&](int x, int y) { return At(f, x, y); }) >= 5;
  }));
  EXPECT_EQ(manager_->GetFrame(), first);
}

TEST_F(MovieManagerTest, LargeVideoIsCutToTheTopLeft) {
  ASSERT_TRUE(manager_->Open(u"movie/big.mpg", 0));
  ASSERT_TRUE(qdtest::movie::StepUntil(clock_.get(), [&] { return manager_->GetFrame() != nullptr; }, 10));
  const std::vector<uint32_t> frame = Frame();
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(0), At(frame, 0, 0)));
  // The movie is 1280 wide, so column 959 lies inside its top edge and shows plain ground. A
  // picture scaled to fit would put a corner colour here.
  EXPECT_TRUE(Near(qdtools::ClipGroundColour(), At(frame, 959, 0)));
  EXPECT_TRUE(Near(qdtools::ClipGroundColour(), At(frame, 959, 543)));
}

// The states seen here are 0 while playing, 1 while paused, and 2 both at the end of a movie and
// with nothing open.
TEST_F(MovieManagerTest, StatesFollowPauseRunAndTheEnd) {
  EXPECT_EQ(manager_->GetState(), 2);  // nothing open
  // The archive entry is named movie/clip.mpg, so the leading directories must be dropped for this
  // open to succeed.
  ASSERT_TRUE(manager_->Open(u"../winfiles/movie/clip.mpg", 0));
  EXPECT_EQ(manager_->GetState(), 0);
  manager_->Pause(true);
  EXPECT_EQ(manager_->GetState(), 1);
  manager_->Pause(false);
  EXPECT_EQ(manager_->GetState(), 0);
  ASSERT_TRUE(qdtest::movie::StepUntil(clock_.get(), [&] { return manager_->GetState() == 2; }));
  EXPECT_NE(manager_->GetFrame(), nullptr);  // the last frame stays
  manager_->Close();
  EXPECT_EQ(manager_->GetState(), 2);
}

TEST_F(MovieManagerTest, BadMoviesFailCleanly) {
  // Taken before the first open, so a thread left behind by a failed open shows up as a
  // difference.
  const int before = qdtest::movie::ThreadCount();
  for (const char16_t* name : {u"movie/missing.mpg", u"movie/junk.mpg", u"movie/empty.mpg"}) {
    EXPECT_FALSE(manager_->Open(name, 0)) << Utf8FromWide(name);
    EXPECT_EQ(manager_->GetState(), 2);
    EXPECT_EQ(qdtest::movie::ThreadCount(), before) << Utf8FromWide(name);
  }
  // A cut file may open; it then plays what it has to the end.
  if (manager_->Open(u"movie/cut.mpg", 0)) {
    EXPECT_TRUE(qdtest::movie::StepUntil(clock_.get(), [&] { return manager_->GetState() == 2; }));
  }
  // Runs whether or not the cut file opened, so Close must also work with no movie open.
  manager_->Close();
  EXPECT_EQ(qdtest::movie::ThreadCount(), before);
}

TEST_F(MovieManagerTest, OpenOnAnOpenManagerReplacesTheMovie) {
  const int before = qdtest::movie::ThreadCount();
  ASSERT_TRUE(manager_->Open(u"movie/clip.mpg", 0));
  ASSERT_TRUE(qdtest::movie::StepUntil(clock_.get(), [&] { return manager_->GetFrame() != nullptr; }, 10));
  // No Close comes first: Open itself has to take down the running movie, and the thread count
  // below shows whether the first one left threads behind.
  ASSERT_TRUE(manager_->Open(u"movie/big.mpg", 0));
  EXPECT_EQ(manager_->GetFrame(), nullptr);  // a new movie waits for its own first frame
  manager_->Close();
  EXPECT_EQ(qdtest::movie::ThreadCount(), before);
}

TEST_F(MovieManagerTest, WithoutAnArchiveTheFileComesFromDisk) {
  // Closing the archive early switches name lookup to the disk, where the archive's relative name
  // no longer resolves but a full path does.
  ArchiveTerm();
  const std::string path = qdtest::MakeTempDir("movie_disk") + "/clip.mpg";
  qdtest::WriteFile(path, Clip(small_));
  EXPECT_FALSE(manager_->Open(u"movie/clip.mpg", 0));
  ASSERT_TRUE(manager_->Open(WideFromUtf8(path).c_str(), 0));
  ASSERT_TRUE(qdtest::movie::StepUntil(clock_.get(), [&] { return manager_->GetFrame() != nullptr; }, 10));
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(0), At(Frame(), 0, 0)));
}

// The sound on OpenAL Soft's loopback device: the tone at volume 0, nothing
// at -10000.
TEST_F(MovieManagerTest, SoundPlaysAtItsVolume) {
  if (!alframework::LoopbackDevice::Supported()) GTEST_SKIP() << "no loopback device";
  // The opener is installed before Open, so the movie's sound goes to the loopback device. Close
  // and the opener's reset both come before the device leaves scope, so neither is left using a
  // destroyed device.
  auto level = [&](long volume) {
    alframework::LoopbackDevice device(44100, 2);
    dshow::SetAudioDeviceOpener(device.opener());
    EXPECT_TRUE(manager_->Open(u"movie/clip.mpg", volume));
    const double rms = qdtest::movie::LoopbackLevel(device, [&] { clock_.get()->AdvanceMs(40); });
    manager_->Close();
    dshow::SetAudioDeviceOpener(nullptr);
    return rms;
  };
  EXPECT_GT(level(0), 0.1);
  // DirectShow volume is in hundredths of a decibel: -10000 is -100 dB, a factor of 0.00001, which
  // puts a full-scale tone well under this limit.
  EXPECT_LT(level(-10000), 1e-4);
}

// The sample game's archive as the build packs it.
class SampleMovieTest : public MovieManagerTest {
 protected:
  std::string ArchivePath() override { return QD_SAMPLE_ARCHIVE; }
};

TEST_F(SampleMovieTest, OpeningMoviePlaysFromTheBuiltArchive) {
  ASSERT_TRUE(manager_->Open(u"movie/opening.mpg", 0));
  ASSERT_TRUE(qdtest::movie::StepUntil(clock_.get(), [&] { return manager_->GetFrame() != nullptr; }, 10));
  const std::vector<uint32_t> frame = Frame();
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(0), At(frame, 0, 0)));
  // The last corner's colour at (959, 543) shows that the opening movie is 960 by 544 and is not
  // cut.
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(3), At(frame, 959, 543)));
  ASSERT_TRUE(qdtest::movie::StepUntil(clock_.get(), [&] { return manager_->GetState() == 2; }));
}

}  // namespace
