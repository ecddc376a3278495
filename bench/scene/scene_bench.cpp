// The scene object's per-frame and per-load costs on the null device:
// "check" over a grid of 1,000 picked cubes, "registerNode" over 1,000
// nodes, and the noise octave sum that "deform" takes per point.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "CPerlinNoise.h"
#include "scene/CScene.h"
#include "support/qd2game/null_engine.h"

namespace {

// 1,000 named cubes in a 40 by 25 grid in front of the scene's camera.
CScene* CubeScene() {
  CScene* scene = new CScene;
  irr::scene::ISceneNode* group = scene->sceneManager->addEmptySceneNode(scene->GetRootNode());
  group->setName("grid");
  for (int i = 0; i < 1000; ++i) {
    irr::scene::ISceneNode* cube = scene->CreateCube(group);
    cube->setName("cube");
    cube->setPosition(irr::core::vector3df(static_cast<float>(i % 40) - 20.0f, static_cast<float>(i / 40) - 12.0f, 0));
    cube->setScale(irr::core::vector3df(0.8f, 0.8f, 0.8f));
  }
  return scene;
}

void BM_CheckOver1000Cubes(benchmark::State& state) {
  qdtest::NullEngine engine;
  CScene* scene = CubeScene();
  scene->RegisterNode(false);
  irr::scene::ICameraSceneNode* camera = scene->CreateCamera();
  camera->setPosition(irr::core::vector3df(0, 0, -30));
  camera->setFarValue(100.0f);
  scene->GetRootNode()->OnAnimate(0);
  camera->render();
  std::size_t hits = 0;
  float x = 0;
  for (auto _ : state) {
    hits += scene->Check(200.0f + x, 272.0f).size();
    x = x > 500.0f ? 0.0f : x + 7.0f;
  }
  benchmark::DoNotOptimize(hits);
  scene->drop();
}
BENCHMARK(BM_CheckOver1000Cubes)->Unit(benchmark::kMicrosecond);

void BM_RegisterNode1000(benchmark::State& state) {
  qdtest::NullEngine engine;
  CScene* scene = CubeScene();
  for (auto _ : state) scene->RegisterNode(false);
  scene->drop();
}
BENCHMARK(BM_RegisterNode1000)->Unit(benchmark::kMicrosecond);

void BM_Get3DFourOctaves(benchmark::State& state) {
  std::srand(1);
  CPerlinNoise noise;
  float z = 0.0f;
  double sum = 0.0;
  for (auto _ : state) {
    sum += noise.get3D(0.37f, 0.61f, z, 4);
    z += 0.013f;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Get3DFourOctaves);

}  // namespace
