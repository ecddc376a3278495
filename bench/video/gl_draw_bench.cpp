// CPU cost of one frame on the OpenGL driver (SDL offscreen, Mesa): 500
// textured 2D quads through draw2DMeshBuffer and 50 textured meshes through
// the fixed-pipeline shader, on a small window.  Reported per frame, for the
// OpenGL driver (argument 5), the OpenGL ES 2 driver (argument 7) and the
// Direct3D 9 driver on the headless stand-ins (argument 4).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "d3d9/standin.h"
#include "d3dx9/standin.h"
#include "irrRenderGlobals.h"
#include "irrlicht.h"
#include "support/test_env.h"

namespace {

struct Rig {
  irr::IrrlichtDevice* device = nullptr;
  irr::video::IVideoDriver* driver = nullptr;
  irr::video::ITexture* texture = nullptr;
  irr::scene::SMeshBuffer* sprite = nullptr;
  irr::scene::SMeshBuffer* mesh = nullptr;

  explicit Rig(irr::video::E_DRIVER_TYPE type) {
    qdtest::SetUpProcessEnvironment();
    // The shader files of the sample data.
    if (chdir(QD2_DEMO_DIR) != 0) std::abort();
    if (type == irr::video::EDT_DIRECT3D9) {
      d3d9standin::Adapter adapter;
      adapter.textureFormats.push_back(D3DFMT_A1R5G5B5);
      adapter.windowWidth = 160;
      adapter.windowHeight = 120;
      d3d9standin::Configure(true, adapter);
      d3dx9standin::InstallLibrary();
    }
    irr::SIrrlichtCreationParameters p;
    p.DriverType = type;
    p.WindowSize.set(160, 120);
    p.ZBufferBits = 24;
    p.LoggingLevel = irr::ELL_NONE;
    device = irr::createDeviceEx(p);
    if (!device) std::abort();
    driver = device->getVideoDriver();
    irr::video::IImage* image = driver->createImage(irr::video::ECF_A8R8G8B8, {16, 16});
    image->fill(irr::video::SColor(200, 255, 128, 0));
    texture = driver->addTexture("sprite", image);
    image->drop();

    sprite = quad(0, 0, 8, 8, 1);
    // A 10 by 10 grid of quads for the meshes.
    mesh = new irr::scene::SMeshBuffer();
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const irr::u16 base = (irr::u16)mesh->Vertices.size();
        const float x0 = -1 + x * 0.2f, y0 = -1 + y * 0.2f;
        addQuad(mesh, x0, y0, x0 + 0.2f, y0 + 0.2f, base);
      }
  }
  ~Rig() {
    sprite->drop();
    mesh->drop();
    device->drop();
  }
  static void addQuad(irr::scene::SMeshBuffer* mb, float x0, float y0, float x1, float y1, irr::u16 base) {
    const irr::video::SColor white(255, 255, 255, 255);
    mb->Vertices.push_back(irr::video::S3DVertex(x0, y0, 0, 0, 0, 1, white, 0, 0));
    mb->Vertices.push_back(irr::video::S3DVertex(x1, y0, 0, 0, 0, 1, white, 1, 0));
    mb->Vertices.push_back(irr::video::S3DVertex(x1, y1, 0, 0, 0, 1, white, 1, 1));
    mb->Vertices.push_back(irr::video::S3DVertex(x0, y1, 0, 0, 0, 1, white, 0, 1));
    for (irr::u16 i : {0, 1, 2, 0, 2, 3}) mb->Indices.push_back((irr::u16)(base + i));
  }
  static irr::scene::SMeshBuffer* quad(float x0, float y0, float x1, float y1, int) {
    irr::scene::SMeshBuffer* mb = new irr::scene::SMeshBuffer();
    addQuad(mb, x0, y0, x1, y1, 0);
    return mb;
  }
};

// One device at a time: the rig of the last driver type asked for.
Rig& TheRig(irr::video::E_DRIVER_TYPE type) {
  static std::unique_ptr<Rig> rig;
  static irr::video::E_DRIVER_TYPE made = irr::video::EDT_NULL;
  if (!rig || made != type) {
    rig.reset();
    rig.reset(new Rig(type));
    made = type;
  }
  return *rig;
}

// One frame: 50 meshes through the fixed pipeline, then 500 sprites.
void DrawFrame(Rig& rig) {
  irr::video::IVideoDriver* driver = rig.driver;
  irr::video::SMaterial material;
  material.Lighting = false;
  material.TextureLayer[0].Texture = rig.texture;
  const float world[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
  driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
  driver->setTransform(irr::video::ETS_VIEW, irr::core::IdentityMatrix);
  driver->setTransform(irr::video::ETS_PROJECTION, irr::core::IdentityMatrix);
  driver->beginPass3D();
  for (int i = 0; i < 50; ++i) {
    driver->setMaterial(material);
    g_WorldMatrixPointer = world;
    driver->drawMeshBuffer(rig.mesh);
  }
  driver->beginPass2D(0);
  for (int i = 0; i < 500; ++i) {
    const irr::core::vector2df at((float)(i % 20) * 8, (float)(i / 20) * 4);
    driver->draw2DMeshBuffer(rig.texture, rig.sprite, at, 0, irr::video::SColorf(1, 1, 1, 1), true,
                             irr::core::IdentityMatrix);
  }
  driver->endScene();
}

void BM_Frame500Quads50Meshes(benchmark::State& state) {
  Rig& rig = TheRig((irr::video::E_DRIVER_TYPE)state.range(0));
  // The first frame builds the implementation's shader variants: untimed.
  DrawFrame(rig);
  for (auto _ : state) DrawFrame(rig);
  state.SetLabel("per frame");
}
BENCHMARK(BM_Frame500Quads50Meshes)
    ->Arg(irr::video::EDT_OPENGL)
    ->Arg(irr::video::EDT_OGLES2)
    ->Arg(irr::video::EDT_DIRECT3D9)
    ->Unit(benchmark::kMillisecond);

}  // namespace
