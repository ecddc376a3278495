// A movie played for real into an OpenGL texture (SDL offscreen on Mesa): a
// clip made by the clip builder, decoded by the platform's movie manager on
// a stepped clock, copied by the movie object each update; the texture read
// back shows the clip in its top-left 960 x 544 pixels (black before the
// first frame) and the rest as it was.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "COpenGLTexture.h"
#include "MovieManager.h"
#include "display/CMovie.h"
#include "support/archive/archive_fixture.h"
#include "support/movie/movie_fixture.h"
#include "support/video/device_in_folder.h"

namespace {

// SetUp fills a 1024 x 1024 texture with one known word, so that a pixel the movie object writes
// can be told from one it leaves alone. The test then drives two separate steps: StepUntil moves
// the fixture's clock until the manager holds a frame, and CMovie::Update copies what the manager
// has into the texture. ReadBack fetches the result through OpenGL, and At and Near pick out and
// compare single pixels. The movie is dropped at the end of the test, before TearDown drops the
// device.
constexpr irr::u32 kSide = 1024;
// The colour bytes are not zero, so the check for black cannot pass on a pixel that was never
// written.
constexpr std::uint32_t kBefore = 0xFF123456;

class MovieGL : public testing::Test {
 protected:
  void SetUp() override {
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_OPENGL;
    p.WindowSize.set(64, 64);
    p.LoggingLevel = irr::ELL_NONE;
    device = qdtest::video::CreateDeviceIn(QD2_DEMO_DIR, p);
    ASSERT_NE(device, nullptr);
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    // This must come before addTexture, as the flag acts on textures created after it. ReadBack
    // reads level 0 only.
    driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, false);
    texture = driver->addTexture(irr::core::dimension2du(kSide, kSide), "movie_target", irr::video::ECF_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    // The driver may pick another format than the one asked for, and the fill below and CMovie's
    // copy depend on the pixel size.
    ASSERT_EQ(texture->getColorFormat(), irr::video::ECF_A8R8G8B8);
    auto* pixels = static_cast<std::uint32_t*>(texture->lock());
    ASSERT_NE(pixels, nullptr);
    // One running index covers the whole texture, which relies on rows of exactly 1024 x 4 = 4096
    // bytes without padding.
    for (std::size_t i = 0; i < static_cast<std::size_t>(kSide) * kSide; ++i) pixels[i] = kBefore;
    texture->unlock();
  }
  void TearDown() override {
    // TearDown also runs after a failed ASSERT in SetUp, when device may still be null.
    if (device) device->drop();
  }
  // The texture's pixels as ARGB words, row 0 first.
  std::vector<std::uint32_t> ReadBack() {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(kSide) * kSide);
    glBindTexture(GL_TEXTURE_2D, static_cast<irr::video::COpenGLTexture*>(texture)->getOpenGLTextureName());
    // This format and type pair packs each pixel as a 0xAARRGGBB word, so an untouched pixel reads
    // back as exactly kBefore.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return argb;
  }
  static std::uint32_t At(const std::vector<std::uint32_t>& argb, int x, int y) {
    return argb[static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x)];
  }
  static bool Near(const qdtools::ClipRgb& want, std::uint32_t got) {
    return qdtest::movie::Near(want, (got >> 16) & 0xFF, (got >> 8) & 0xFF, got & 0xFF);
  }

  // As a member it exists before SetUp and outlives TearDown, so the stepped clock is in place for
  // the whole life of the movie.
  qdtest::movie::SteppedClockScope clock;
  irr::IrrlichtDevice* device = nullptr;
  irr::video::ITexture* texture = nullptr;
};

TEST_F(MovieGL, ClipFramesFillTheTopLeftOfTheTexture) {
  const qdtools::ClipShape shape = qdtest::movie::Shape(qdtools::ClipContainer::kMpeg1System, 960, 544, 8, false);
  const std::string path = qdtest::MakeTempDir("movie_gl") + "/clip.mpg";
  qdtest::WriteFile(path, qdtest::movie::Clip(shape));

  CMovie* m = new CMovie;
  m->SetSprite9Texture(texture);
  m->Play(path, 0.005f);
  ASSERT_NE(m->GetMovieManager(), nullptr);
  EXPECT_TRUE(m->IsPlaying());

  // Before the first frame: black in the frame area, the rest untouched.
  m->Update();
  std::vector<std::uint32_t> argb = ReadBack();
  // The frame's last column is 959 and its last row 543. The mask drops the fourth byte, which the
  // copy does not set.
  for (auto [x, y] : {std::pair{0, 0}, {959, 0}, {0, 543}, {959, 543}, {480, 272}})
    EXPECT_EQ(At(argb, x, y) & 0x00FFFFFF, 0u) << x << "," << y;
  // 960 and 544 are the first column and row outside the frame, so a copy one pixel too wide or
  // too tall shows here.
  for (auto [x, y] : {std::pair{960, 0}, {1023, 543}, {0, 544}, {1023, 1023}, {500, 800}})
    EXPECT_EQ(At(argb, x, y), kBefore) << x << "," << y;

  movie::IMovieManager* manager = m->GetMovieManager();
  // The wait is on the manager alone; the texture stays black until the next Update.
  ASSERT_TRUE(qdtest::movie::StepUntil(clock.get(), [&] { return manager->GetFrame() != nullptr; }, 5));
  m->Update();
  argb = ReadBack();
  // The samples lie two pixels inside each corner (957 = 959 - 2), and Near leaves room for the
  // loss of video compression.
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(0), At(argb, 2, 2))) << std::hex << At(argb, 2, 2);
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(1), At(argb, 957, 2))) << std::hex << At(argb, 957, 2);
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(2), At(argb, 2, 541))) << std::hex << At(argb, 2, 541);
  EXPECT_TRUE(Near(qdtools::ClipCornerColour(3), At(argb, 957, 541))) << std::hex << At(argb, 957, 541);
  EXPECT_TRUE(Near(qdtools::ClipGroundColour(), At(argb, 480, 100))) << std::hex << At(argb, 480, 100);
  EXPECT_LE(qdtools::ClipReadFrameNumber(shape,
                                         [&](int x, int y) {
                                           // The casts keep the low byte of each shift: for
                                           // 0xFF123456, p >> 16 is 0xFF12 and the red becomes
                                           // 0x12.
                                           const std::uint32_t p = At(argb, x, y);
                                           return qdtools::ClipRgb{static_cast<std::uint8_t>(p >> 16),
                                                                   static_cast<std::uint8_t>(p >> 8),
                                                                   static_cast<std::uint8_t>(p)};
                                         }),
            1);
  // Counting gives one failure with a total instead of up to 526336 separate messages.
  std::size_t changed = 0;
  for (int y = 0; y < static_cast<int>(kSide); ++y)
    for (int x = 0; x < static_cast<int>(kSide); ++x)
      if ((x >= 960 || y >= 544) && At(argb, x, y) != kBefore) ++changed;
  EXPECT_EQ(changed, 0u);

  // The clip runs out: the object reports it finished.
  ASSERT_TRUE(qdtest::movie::StepUntil(clock.get(), [&] { return !m->IsPlaying(); }, 40, 200));
  m->drop();
}

}  // namespace
