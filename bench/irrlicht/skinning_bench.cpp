// Skinning cost per frame for 1, 10 and 100 characters of 40 joints: on the
// processor (every vertex moved), on the graphics-card path with every joint
// moving (the scene's animation pass over the joint nodes, joint matrices and
// palette updates), and the skinning step alone for characters whose joints
// did not move (the per-node cost of a still character).
#include <benchmark/benchmark.h>

#include <irrlicht.h>
#include <CSkinnedMesh.h>
#include <SHMSpecial.h>

#include <vector>

#include "tools/mesh/skinned_ribbon.h"

namespace {

using irr::u32;
using irr::core::vector3df;
using irr::scene::CSkinnedMesh;

const u32 kJoints = 40;
// Vertices per joint column: 41 x 40 = 1640 vertices, 3120 triangles.
const u32 kRows = 40;

void BM_SkinOnProcessor(benchmark::State& state) {
  const u32 characters = u32(state.range(0));
  std::vector<CSkinnedMesh*> meshes;
  for (u32 c = 0; c < characters; ++c) {
    CSkinnedMesh* m = new CSkinnedMesh();
    qdmesh::BuildRibbon(m, kJoints, kRows);
    m->finalize();
    meshes.push_back(m);
  }
  u32 frame = 0;
  for (auto _ : state) {
    for (CSkinnedMesh* m : meshes) {
      m->getMesh(irr::s32(frame & 1));  // the joints' local matrices, as a frame does
      m->skinMesh();
    }
    ++frame;
  }
  for (CSkinnedMesh* m : meshes) m->drop();
  state.counters["characters"] = characters;
}

// One shared partitioned mesh, one animated-mesh node and kJoints joint nodes
// per character.
struct GpuScene {
  explicit GpuScene(u32 characters) {
    device = irr::createDevice(irr::video::EDT_NULL);
    smgr = device->getSceneManager();
    mesh = new CSkinnedMesh();
    qdmesh::BuildRibbon(mesh, kJoints, kRows);
    mesh->finalize();
    mesh->setHardwareSkinning(true);
    for (u32 c = 0; c < characters; ++c) {
      irr::scene::IAnimatedMeshSceneNode* node = smgr->addAnimatedMeshSceneNode(mesh);
      irr::scene::SHMSpecial* s = node->getHardwareSkinningData();
      irr::scene::ISceneNode* parent = smgr->addEmptySceneNode();
      for (u32 j = 0; j < kJoints; ++j) {
        irr::scene::ISceneNode* joint = smgr->addEmptySceneNode(parent);
        joint->setPosition(vector3df(float(j), 0, 0));
        s->JointNodes.push_back(joint);
        joints.push_back(joint);
      }
      nodes.push_back(node);
    }
  }
  ~GpuScene() {
    mesh->drop();
    device->drop();
  }
  // The animation pass over the joint nodes, then the skinning of each node.
  void frame() {
    for (irr::scene::ISceneNode* j : joints) j->updateAbsolutePosition();
    for (irr::scene::IAnimatedMeshSceneNode* n : nodes) mesh->skinMesh(n);
  }
  irr::IrrlichtDevice* device;
  irr::scene::ISceneManager* smgr;
  CSkinnedMesh* mesh;
  std::vector<irr::scene::IAnimatedMeshSceneNode*> nodes;
  std::vector<irr::scene::ISceneNode*> joints;
};

void BM_SkinOnGraphicsCard(benchmark::State& state) {
  GpuScene scene(u32(state.range(0)));
  u32 frame = 0;
  for (auto _ : state) {
    const float lift = float(frame & 1);
    for (irr::scene::ISceneNode* j : scene.joints) j->setRotation(vector3df(0, 0, 10.f * lift));
    scene.frame();
    ++frame;
  }
  state.counters["characters"] = double(state.range(0));
}

void BM_SkinStillCharacters(benchmark::State& state) {
  GpuScene scene(u32(state.range(0)));
  scene.frame();  // the first pass computes every palette
  for (auto _ : state)
    for (irr::scene::IAnimatedMeshSceneNode* n : scene.nodes) scene.mesh->skinMesh(n);
  state.counters["characters"] = double(state.range(0));
}

BENCHMARK(BM_SkinOnProcessor)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_SkinOnGraphicsCard)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_SkinStillCharacters)->Arg(1)->Arg(10)->Arg(100);

}  // namespace
