// The placeholder game's picture and sound sample, run through the program's
// entry on SDL's offscreen driver: the title gives way to the wide picture,
// which slides; the named sprite is drawn where its path puts it; the looping
// music plays.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../render/placeholder_run.h"
#include "fiber/fiber.h"
#include "framework/fiber/frame_services.h"
#include "game/anime/anime.h"
#include "game/bg/bg.h"
#include "game/sound/sound.h"
#include "picture/sprite_def.h"
#include "support/sound/tone_ogg.h"

namespace {

using picturetool::Rgba;
using qdtest::Pixel;

const Pixel kTitle{240, 200, 40, 255};
const Pixel kPost{90, 60, 40, 255};
const Pixel kStar{255, 250, 200, 255};

struct DemoProbe {
  int frames = 0;
  Pixel title{}, post{}, slidPost{}, star{};
  bool sawBusy = false, sawIdle = false;
  int scroll = 0;
  bool musicPlays = false;
} g_probe;

Pixel At(int x, int y) {
  unsigned char p[4] = {};
  glReadPixels(x, 544 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return Pixel{p[0], p[1], p[2], p[3]};
}

// Samples the frame the game fiber has just drawn: the title, the wide
// picture when its change has ended, then the slide, the sprite and the
// music once the slide has gone 100 pixels.
void Probe() {
  static void* mainFiber = nullptr;
  if (g_probe.frames == 0) mainFiber = GetCurrentFiber();
  if (GetCurrentFiber() != mainFiber) return;
  const int frame = g_probe.frames++;
  if (frame == 100) g_probe.title = At(480, 100);
  bool done = frame >= 3000;
  if (g_pBG && g_pAnime) {
    const bool busy = g_pBG->IsBusy();
    const int scroll = static_cast<CBG*>(g_pBG)->layer(0).scroll[0];
    if (busy) g_probe.sawBusy = true;
    if (g_probe.sawBusy && !busy && !g_probe.sawIdle) {
      g_probe.sawIdle = true;
      g_probe.post = At(590, 350);
    }
    if (scroll > 100) {
      g_probe.scroll = scroll;
      g_probe.slidPost = At(590 - scroll, 350);
      if (const AnimeEntry* e = static_cast<CAnime*>(g_pAnime)->Find(":star")) g_probe.star = At(e->x + 24, e->y + 24);
      g_probe.musicPlays = g_pSound && g_pSound->IsPlaying("bgm/demo");
      done = true;
    }
  }
  if (done) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
}

TEST(PictureDemo, TitleGivesWayToASlidingPictureASpriteAndMusic) {
  std::vector<ArchiveWriterEntry> entries = qdtest::ShaderEntries();
  entries.push_back({"bg/title.png", picturetool::EncodePng(qdtest::SolidPicture(960, 544, Rgba{240, 200, 40, 255}))});
  picturetool::Picture wide(1920, 544);
  wide.Fill(0, 0, 1920, 544, Rgba{20, 30, 80, 255});
  wide.Fill(580, 260, 20, 200, Rgba{90, 60, 40, 255});
  entries.push_back({"bg/novel/wide.png", picturetool::EncodePng(wide)});
  picturetool::Picture star(48, 48);
  star.Fill(12, 12, 24, 24, Rgba{255, 250, 200, 255});
  entries.push_back({"bg/sprite/star.png", picturetool::EncodePng(star)});
  entries.push_back({"bg/sprite/star.dat", picturetool::WriteSpriteDefinition({0, 0, 48, 48, 48, 48})});
  qdtest::sound::OggTone tone;
  tone.runs = {{44100, 440, 0.3}};
  entries.push_back({"sound/bgm/demo.ogg", qdtest::sound::BuildToneOgg(tone)});
  entries.push_back({"sound/bgm/demo.meta", "LOOP 1\n"});
  const int status = qdtest::RunPlaceholderGame("picture_demo", entries, Probe, "width=960", "height=544");
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(g_probe.sawIdle);
  EXPECT_TRUE(qdtest::Near(g_probe.title, kTitle)) << g_probe.title;
  EXPECT_TRUE(qdtest::Near(g_probe.post, kPost)) << g_probe.post << " the wide picture after its cross-fade";
  EXPECT_GT(g_probe.scroll, 100) << "sliding";
  EXPECT_TRUE(qdtest::Near(g_probe.slidPost, kPost)) << g_probe.slidPost << " the post moved with the slide";
  EXPECT_TRUE(qdtest::Near(g_probe.star, kStar)) << g_probe.star;
  EXPECT_TRUE(g_probe.musicPlays);
  EXPECT_EQ(g_pBG, nullptr) << "torn down with the host";
  EXPECT_EQ(g_pSound, nullptr);
}

}  // namespace
