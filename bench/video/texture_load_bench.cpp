// A 1024 x 1024 texture made on the OpenGL driver (SDL offscreen, Mesa) from
// a PNG file and from its DXT1 DDS twin: file read, decode and upload.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dds_writer.h"
#include "irrlicht.h"
#include "support/test_env.h"

namespace {

// Opens the OpenGL device and writes one generated picture in both formats, so the two benchmarks
// load the same image and differ only in file type.
struct Rig {
  irr::IrrlichtDevice* device = nullptr;
  irr::video::IVideoDriver* driver = nullptr;

  Rig() {
    qdtest::SetUpProcessEnvironment();
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_OPENGL;
    p.WindowSize.set(64, 64);
    p.LoggingLevel = irr::ELL_NONE;
    device = irr::createDeviceEx(p);
    if (!device) std::abort();
    driver = device->getVideoDriver();
    const std::string dir = qdtest::MakeTempDir("bench-textures");
    // Lets the benchmarks name the files without a path.
    device->getFileSystem()->changeWorkingDirectoryTo(dir.c_str());

    const unsigned n = 1024;
    std::vector<uint32_t> pixels(n * n);
    // A fixed seed gives the same pixels on every run.
    uint32_t noise = 12345;
    for (unsigned y = 0; y < n; ++y)
      for (unsigned x = 0; x < n; ++x) {
        noise = noise * 1103515245u + 12345u;
        const uint32_t grain = (noise >> 24) & 0x0F;
        // Opaque gradients with 0 to 15 of grain on red and green. At x=100, y=40 with grain 5,
        // red is 25+5=30, green 10+5=15 and blue 140/8=17. Near the far edge 255+15 wraps to 14.
        pixels[y * n + x] = 0xFF000000u | (((x / 4 + grain) & 0xFF) << 16) | (((y / 4 + grain) & 0xFF) << 8) |
                            (((x + y) / 8) & 0xFF);
      }
    // The false makes the image copy the pixels, so the vector stays valid for the DDS writer
    // below.
    irr::video::IImage* image =
        driver->createImageFromData(irr::video::ECF_A8R8G8B8, {n, n}, pixels.data(), false, true);
    driver->writeImageToFile(image, "photo.png");
    image->drop();
    qdtest::WriteFile(dir + "/photo_blocks.dds", qdtools::WriteDds(qdtools::DdsFormat::DXT1, n, n, pixels));
  }
};

// Built on first use, before the timed loop starts, then shared by both benchmarks.
Rig& TheRig() {
  static Rig rig;
  return rig;
}

void Load(benchmark::State& state, const char* name) {
  irr::video::IVideoDriver* driver = TheRig().driver;
  for (auto _ : state) {
    irr::video::ITexture* t = driver->getTexture(name);
    if (!t) {
      state.SkipWithError("texture not loaded");
      break;
    }
    // The driver caches textures by name; without this removal, later iterations would time only a
    // cache lookup.
    driver->removeTexture(t);
  }
}

void BM_TextureFromPng(benchmark::State& state) { Load(state, "photo.png"); }
void BM_TextureFromDds(benchmark::State& state) { Load(state, "photo_blocks.dds"); }

BENCHMARK(BM_TextureFromPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureFromDds)->Unit(benchmark::kMillisecond);

}  // namespace
