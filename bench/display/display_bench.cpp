// CPU cost of one frame of the display tree: 1,000 grid sprites under one
// layer, each moved every frame, through the update walk and the draw walk.
// On the recording fake driver (the display classes' own cost plus the
// record) and on the OpenGL driver (SDL offscreen, Mesa), per frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "CDisplayObject.h"
#include "CGraphics.h"
#include "Letterbox.h"
#include "display/CSprite9.h"
#include "irrlicht.h"
#include "support/qd2game/recording_2d_driver.h"
#include "support/test_env.h"

namespace {

constexpr int kSprites = 1000;

// A layer of sprites over one 32 by 32 texture.
struct Tree {
  explicit Tree(irr::video::ITexture* texture) {
    root = new CDisplayObject;
    root->align = ALIGN_LEFT | ALIGN_TOP;
    root->SetSize(960.0f, 544.0f);
    for (int i = 0; i < kSprites; ++i) {
      CSprite9* s = new CSprite9;
      s->SetSprite9Texture(texture);
      s->SetMeshSize(2, 2);
      s->SetVertice(1, 0, {32, 0}, {32, 0});
      s->SetVertice(0, 1, {0, 32}, {0, 32});
      s->SetVertice(1, 1, {32, 32}, {32, 32});
      s->align = ALIGN_LEFT | ALIGN_TOP;
      s->depth = i % 7;
      root->Add(s);
      s->drop();
    }
  }
  ~Tree() { root->drop(); }
  void Frame(int frame) {
    int i = 0;
    for (CDisplayObject* s : root->GetChildren()) {
      s->pos.set(static_cast<float>((i * 13 + frame) % 928), static_cast<float>((i * 7 + frame) % 512));
      ++i;
    }
    root->UpdateTree(16);
    SDrawContext c;
    c.width = 960;
    c.height = 544;
    root->DrawTree(c);
  }
  CDisplayObject* root;
};

void BM_Sprites1000RecordingDriver(benchmark::State& state) {
  qdtest::Recording2DDriver driver;
  irr::video::IVideoDriver* saved = g_VideoDriver;
  g_VideoDriver = &driver;
  g_Letterbox = ComputeLetterbox(960, 544);
  {
    Tree tree(driver.AddFake("sprite.png", 32, 32));
    int frame = 0;
    for (auto _ : state) {
      driver.draws.clear();
      tree.Frame(frame++);
    }
  }
  g_VideoDriver = saved;
  state.SetLabel("per frame");
}
BENCHMARK(BM_Sprites1000RecordingDriver)->Unit(benchmark::kMicrosecond);

void BM_Sprites1000OpenGL(benchmark::State& state) {
  qdtest::SetUpProcessEnvironment();
  // The shader files of the sample data.
  if (chdir(QD2_DEMO_DIR) != 0) std::abort();
  irr::SIrrlichtCreationParameters p;
  p.DriverType = irr::video::EDT_OPENGL;
  p.WindowSize.set(960, 544);
  p.LoggingLevel = irr::ELL_NONE;
  irr::IrrlichtDevice* device = irr::createDeviceEx(p);
  if (!device) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  irr::video::IVideoDriver* driver = device->getVideoDriver();
  irr::video::IImage* image = driver->createImage(irr::video::ECF_A8R8G8B8, {32, 32});
  image->fill(irr::video::SColor(200, 255, 128, 0));
  irr::video::ITexture* texture = driver->addTexture("sprite", image);
  image->drop();
  irr::video::IVideoDriver* saved = g_VideoDriver;
  g_VideoDriver = driver;
  g_Letterbox = ComputeLetterbox(960, 544);
  {
    Tree tree(texture);
    int frame = 0;
    auto draw = [&] {
      driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
      driver->beginPass2D(0);
      driver->set2DScreenSize(960, 544);
      tree.Frame(frame++);
      driver->endScene();
    };
    // The first frame builds the shader variants: untimed.
    draw();
    for (auto _ : state) draw();
  }
  g_VideoDriver = saved;
  device->drop();
  state.SetLabel("per frame");
}
BENCHMARK(BM_Sprites1000OpenGL)->Unit(benchmark::kMicrosecond);

}  // namespace
