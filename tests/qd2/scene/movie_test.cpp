// The movie display object over a fake manager: the volumes and names it
// opens with, replacing and stopping, the states it reports, the current
// movie the main loop pauses, and the frame copy into textures of either
// pixel size (clipped to the texture, addressed by its pitch).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "CurrentMovie.h"
#include "MovieManager.h"
#include "display/CMovie.h"

namespace {

// What the fake managers were asked, in order, across all of them.
std::vector<std::string> g_Log;
// The constructor increments before it takes the id and SetUp resets this to 0, so the first
// manager of each test is number 1.
int g_Made = 0;
std::u16string g_OpenedName;
// CMovie counts 0 as playing; the tests also try 1 and 2, which both count as not playing.
int g_State = 0;
std::vector<std::uint32_t> g_Frame;  // empty: no frame yet

// Writes its calls to the shared log, so the order of events between two managers can be checked
// as well as the calls to one. State and frame come from globals, which lets a test change them
// without reaching the instance inside CMovie. Update and Close log nothing, so expected logs
// never mention them.
class FakeManager : public movie::IMovieManager {
 public:
  FakeManager() : id(++g_Made) { g_Log.push_back("make " + std::to_string(id)); }
  ~FakeManager() override { g_Log.push_back("delete " + std::to_string(id)); }
  const uint32_t* GetFrame() override { return g_Frame.empty() ? nullptr : g_Frame.data(); }
  bool Open(LPCWSTR path, long volume) override {
    // Copies the characters, so the name can be checked after the caller's buffer is gone.
    g_OpenedName = path;
    g_Log.push_back("open " + std::to_string(id) + " " + std::to_string(volume));
    return true;
  }
  void Pause(bool pause) override { g_Log.push_back(pause ? "pause" : "run"); }
  void Update() override {}
  int GetState() override { return g_State; }
  void Close() override {}
  // Writes the whole of g_Frame, so dst needs room for kFramePixels words once Gradient has filled
  // it. With no frame, dst is left alone and the result is false.
  bool CopyFrame(uint32_t* dst) override {
    if (g_Frame.empty()) return false;
    std::copy(g_Frame.begin(), g_Frame.end(), dst);
    return true;
  }
  int id;
};

// The caller owns the result: CMovie deletes it on Stop, on the next Play and when the movie
// itself dies, as the logged "delete" lines show.
movie::IMovieManager* MakeFake() { return new FakeManager; }

// A texture with real pixels: `pitch` bytes a row, filled with 0xAB.
class PixelTexture : public irr::video::ITexture {
 public:
  PixelTexture(irr::u32 w, irr::u32 h, irr::video::ECOLOR_FORMAT format, irr::u32 pitch)
      : ITexture("movie"), size(w, h), format(format), pitch(pitch), pixels(static_cast<std::size_t>(pitch) * h, 0xAB) {}
  // Mode and level are ignored and the real buffer is handed out. The count lets a test prove that
  // an Update never touched the texture.
  void* lock(irr::video::E_TEXTURE_LOCK_MODE = irr::video::ETLM_READ_WRITE, irr::u32 = 0) override {
    ++locks;
    return pixels.data();
  }
  void unlock() override { ++unlocks; }
  const irr::core::dimension2du& getOriginalSize() const override { return size; }
  const irr::core::dimension2du& getSize() const override { return size; }
  irr::video::E_DRIVER_TYPE getDriverType() const override { return irr::video::EDT_OPENGL; }
  irr::video::ECOLOR_FORMAT getColorFormat() const override { return format; }
  irr::u32 getPitch() const override { return pitch; }
  void regenerateMipMapLevels(void* = 0) override {}
  // Steps by the pitch and not by the width: with a pitch of 305 and 3 bytes a pixel, (2, 1) is at
  // 305 + 6 = 311.
  const std::uint8_t* At(irr::u32 x, irr::u32 y, irr::u32 bytes) const {
    return &pixels[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * bytes];
  }

  irr::core::dimension2du size;
  irr::video::ECOLOR_FORMAT format;
  irr::u32 pitch;
  std::vector<std::uint8_t> pixels;
  int locks = 0, unlocks = 0;
};

class Movie : public testing::Test {
 protected:
  void SetUp() override {
    g_Log.clear();
    g_Made = 0;
    g_State = 0;
    g_Frame.clear();
    // SetManagerFactory returns the factory it replaces; TearDown puts that one back so that the
    // fake does not stay installed for later tests.
    previous = CMovie::SetManagerFactory(&MakeFake);
  }
  void TearDown() override {
    CMovie::SetManagerFactory(previous);
    // The pointer is global, so clearing it keeps a movie from one test out of the next.
    current_movie = nullptr;
  }
  // A frame whose pixel (x, y) is B = x & 0xFF, G = y & 0xFF, R = 0x5A.
  static std::vector<std::uint32_t> Gradient() {
    std::vector<std::uint32_t> f(movie::kFramePixels);
    // The top byte 0xEE differs from the texture's 0xAB fill, so a copy that overwrote the fourth
    // byte would show. Blue repeats every 256 columns: x = 959 gives 0xBF.
    for (int y = 0; y < movie::kFrameHeight; ++y)
      for (int x = 0; x < movie::kFrameWidth; ++x)
        f[static_cast<std::size_t>(y) * movie::kFrameWidth + x] =
            0xEE000000u | 0x5Au << 16 | static_cast<std::uint32_t>(y & 0xFF) << 8 | static_cast<std::uint32_t>(x & 0xFF);
    return f;
  }

  CMovie::ManagerFactory previous = nullptr;
};

TEST_F(Movie, VolumesInHundredthsOfADecibel) {
  const struct {
    float volume;
    long expected;
  } cases[] = {{0.005f, -10000}, {0.0f, -10000}, {-1.0f, -10000}, {0.01f, -2450}, {0.5f, 0},
               {0.75f, 1250},    {1.0f, 2500},    {std::numeric_limits<float>::quiet_NaN(), -10000},
               {1e30f, 10000}};
  for (const auto& c : cases) EXPECT_EQ(CMovie::Volume(c.volume), c.expected) << c.volume;
  CMovie* m = new CMovie;
  m->Play("movie/op.mpg", 0.5f);
  EXPECT_EQ(g_Log, (std::vector<std::string>{"make 1", "open 1 0"}));
  m->drop();
}

// The log must show "delete 1" before "make 2": the old manager is gone before the new one is even
// constructed, so two never exist at once.
TEST_F(Movie, SecondPlayDeletesTheFirstManagerBeforeTheNextOpens) {
  CMovie* m = new CMovie;
  m->Play("movie/a.mpg", 1.0f);
  // The name comes in as UTF-8 and reaches Open as UTF-16: the six escaped bytes become two
  // characters, while MovieName keeps the UTF-8 form.
  m->Play("movie/\xE6\x98\xA0\xE5\x83\x8F.mpg", 0.005f);
  EXPECT_EQ(g_OpenedName, u"movie/\u6620\u50CF.mpg");
  EXPECT_STREQ(m->MovieName(), "movie/\xE6\x98\xA0\xE5\x83\x8F.mpg");
  m->Stop();
  EXPECT_EQ(m->GetMovieManager(), nullptr);
  m->Stop();  // without a manager: only the message
  EXPECT_EQ(g_Log, (std::vector<std::string>{"make 1", "open 1 2500", "delete 1", "make 2", "open 2 -10000",
                                             "delete 2"}));
  // A long name keeps 199 characters; the manager still gets all of it.
  const std::string longName(300, 'n');
  m->Play(longName, 1.0f);
  EXPECT_EQ(std::string(m->MovieName()), longName.substr(0, 199));
  EXPECT_EQ(g_OpenedName.size(), 300u);
  m->drop();
  // No Stop was called here, so dropping the movie has to delete its open manager.
  EXPECT_EQ(g_Log.back(), "delete 3");
}

TEST_F(Movie, IsPlayingFollowsTheManagerState) {
  CMovie* m = new CMovie;
  EXPECT_FALSE(m->IsPlaying());
  m->Play("movie/a.mpg", 1.0f);
  for (int state : {0, 1, 2}) {
    g_State = state;
    EXPECT_EQ(m->IsPlaying(), state == 0) << state;
  }
  m->drop();
}

// Construction alone makes a movie current, without Play. When the older one dies the pointer
// becomes null, although the newer movie is still alive and has a manager.
TEST_F(Movie, CurrentMovieIsTheNewestUntilAnyMovieDies) {
  CMovie* first = new CMovie;
  EXPECT_EQ(current_movie, first);
  CMovie* second = new CMovie;
  EXPECT_EQ(current_movie, second);
  second->Play("movie/a.mpg", 1.0f);
  // Focus loss and return reach the current movie's manager.
  PauseCurrentMovie(true);
  PauseCurrentMovie(false);
  EXPECT_EQ(g_Log, (std::vector<std::string>{"make 1", "open 1 2500", "pause", "run"}));
  // The older movie dies: no movie is current any more.
  first->drop();
  EXPECT_EQ(current_movie, nullptr);
  // The second movie still has its manager, but with no current movie the call reaches nothing and
  // the log does not grow.
  PauseCurrentMovie(true);
  EXPECT_EQ(g_Log.back(), "run");
  second->drop();
  EXPECT_EQ(current_movie, nullptr);
}

struct CopyCase {
  // Also becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  irr::u32 width, height;
  irr::video::ECOLOR_FORMAT format;
  irr::u32 extraPitch;  // bytes past the row's pixels
};

// Googletest finds this overload by argument lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class FrameCopy : public Movie, public testing::WithParamInterface<CopyCase> {};

TEST_P(FrameCopy, FillsTheTopLeftAndLeavesTheRest) {
  const CopyCase& c = GetParam();
  const irr::u32 bytes = c.format == irr::video::ECF_A8R8G8B8 ? 4 : 3;
  PixelTexture* t = new PixelTexture(c.width, c.height, c.format, c.width * bytes + c.extraPitch);
  CMovie* m = new CMovie;
  m->SetSprite9Texture(t);
  m->Play("movie/a.mpg", 1.0f);
  // The copy is clipped on each side by itself: 500 x 300 gives 500 x 300, while 100 x 700 gives
  // 100 x 544.
  const irr::u32 w = std::min<irr::u32>(c.width, 960), h = std::min<irr::u32>(c.height, 544);

  // No frame yet: the area turns black, the fourth byte kept.
  m->Update();
  // One Update takes one lock and gives it back, even when there is only black to write.
  EXPECT_EQ(t->locks, 1);
  EXPECT_EQ(t->unlocks, 1);
  for (irr::u32 y : {0u, h / 2, h - 1})
    for (irr::u32 x : {0u, w / 3, w - 1}) {
      const std::uint8_t* p = t->At(x, y, bytes);
      EXPECT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
      if (bytes == 4) {
        EXPECT_EQ(p[3], 0xAB);
      }
    }

  g_Frame = Gradient();
  m->Update();
  // Row 1 matters for the pitch: row 0 starts at the same address whatever the pitch is.
  for (irr::u32 y : {0u, 1u, h / 2, h - 1})
    for (irr::u32 x : {0u, 7u, w / 3, w - 1}) {
      const std::uint8_t* p = t->At(x, y, bytes);
      const std::uint8_t blue = x & 0xFF, green = y & 0xFF, red = 0x5A;
      // The byte order differs by format. Pixel (7, 1) is stored as 07 01 5A plus the kept byte in
      // the 32-bit format, and as 5A 01 07, red first, in the 24-bit one.
      if (bytes == 4) {
        EXPECT_EQ(p[0], blue);
        EXPECT_EQ(p[1], green);
        EXPECT_EQ(p[2], red);
        EXPECT_EQ(p[3], 0xAB) << "the fourth byte keeps its value";
      } else {
        EXPECT_EQ(p[0], red);
        EXPECT_EQ(p[1], green);
        EXPECT_EQ(p[2], blue);
      }
    }
  // Everything outside the frame area, row padding included, untouched.
  std::size_t touched = 0;
  for (irr::u32 y = 0; y < c.height; ++y)
    for (irr::u32 i = 0; i < t->pitch; ++i) {
      // For RgbNarrowTall w * bytes is 300 and the pitch 305, so bytes 300 to 304 of each row and
      // all of rows 544 to 699 must still be 0xAB.
      const bool inside = y < h && i < w * bytes;
      if (!inside && t->pixels[static_cast<std::size_t>(y) * t->pitch + i] != 0xAB) ++touched;
    }
  EXPECT_EQ(touched, 0u);
  m->drop();
  t->drop();
}

// Between them the cases cover textures larger than the frame, equal to it with padded rows,
// smaller both ways, and narrower but taller.
const CopyCase kCopies[] = {
    {"Argb1024", 1024, 1024, irr::video::ECF_A8R8G8B8, 0},
    {"Rgb1024", 1024, 1024, irr::video::ECF_R8G8B8, 0},
    {"ArgbExactWithPadding", 960, 544, irr::video::ECF_A8R8G8B8, 64},
    {"ArgbSmallerThanTheFrame", 500, 300, irr::video::ECF_A8R8G8B8, 0},
    {"RgbNarrowTall", 100, 700, irr::video::ECF_R8G8B8, 5},
};

INSTANTIATE_TEST_SUITE_P(Movie, FrameCopy, testing::ValuesIn(kCopies),
                         [](const testing::TestParamInfo<CopyCase>& i) { return std::string(i.param.name); });

TEST_F(Movie, OtherFormatsAndMissingPartsGetNoCopy) {
  g_Frame = Gradient();
  CMovie* m = new CMovie;
  m->Update();  // no manager, no texture
  m->Play("movie/a.mpg", 1.0f);
  m->Update();  // no texture
  for (irr::video::ECOLOR_FORMAT f : {irr::video::ECF_A1R5G5B5, irr::video::ECF_R5G6B5, irr::video::ECF_A32B32G32R32F}) {
    // The pitch need not suit the format, since these pixels are never meant to be locked.
    PixelTexture* t = new PixelTexture(1024, 1024, f, 1024 * 4);
    m->SetSprite9Texture(t);
    m->Update();
    EXPECT_EQ(t->locks, 0) << f;
    // Taken away from the movie before the drop, so that the movie is not left with a texture the
    // test has let go of.
    m->SetSprite9Texture(nullptr);
    t->drop();
  }
  m->drop();
}

}  // namespace
