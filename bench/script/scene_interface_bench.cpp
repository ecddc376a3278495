// The scene interface's hot calls: a pose written and read back from Lua
// (setSRT then getSRT) against the same two calls made directly in C++,
// the list of every node of a 1,000-node scene walked from Lua, the
// flowchart layout per node, and a 64 x 64 ring mesh.
#include <benchmark/benchmark.h>
#include <luabind/luabind.hpp>

#include <irrlicht.h>

#include "CScript.h"
#include "FlowFunctions.h"
#include "MeshGenerators.h"
#include "SceneSRT.h"
#include "lua_loop.h"

void ScriptRegisterGame(lua_State* L);

namespace {

// A null device's scene and a script state with the program's registration.
struct LuaScene {
  LuaScene() {
    device = irr::createDevice(irr::video::EDT_NULL);
    smgr = device->getSceneManager();
    CScript::SetRegistration(ScriptRegisterGame);
    script = new CScript();
    L = CScript::State();
  }
  ~LuaScene() {
    delete script;
    device->drop();
  }
  void Loop(benchmark::State& state, const char* code, int n) { RunLuaLoop(state, L, code, n); }
  irr::IrrlichtDevice* device = nullptr;
  irr::scene::ISceneManager* smgr = nullptr;
  CScript* script = nullptr;
  lua_State* L = nullptr;
};

const irr::core::vector3df kDegrees(10, 20, 30);

// Items: one setSRT and one getSRT.  The ratio of the two benchmarks is
// the binding's cost.
void BM_SetGetSRTFromLua(benchmark::State& state) {
  LuaScene s;
  luabind::globals(s.L)["NODE"] = s.smgr->addEmptySceneNode();
  s.Loop(state,
         "local p = SRT(vector3(1, 2, 3), vector3(10, 20, 30), vector3(1, 1, 1)) "
         "for i = 1, N do setSRT(NODE, p); p = getSRT(NODE) end",
         1000);
}
BENCHMARK(BM_SetGetSRTFromLua);

void BM_SetGetSRTDirect(benchmark::State& state) {
  irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
  irr::scene::ISceneNode* node = device->getSceneManager()->addEmptySceneNode();
  SRT p(irr::core::vector3df(1, 2, 3), kDegrees, irr::core::vector3df(1, 1, 1));
  for (auto _ : state) {
    setSRT(node, p);
    p = getSRT(node);
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations());
  device->drop();
}
BENCHMARK(BM_SetGetSRTDirect);

// Items: nodes listed and walked.
void BM_GetSceneNodes1000(benchmark::State& state) {
  LuaScene s;
  irr::scene::ISceneNode* parent = s.smgr->getRootSceneNode();
  for (int i = 0; i < 999; ++i) {
    irr::scene::ISceneNode* n = s.smgr->addEmptySceneNode(parent);
    if (i % 10 == 9) parent = n;  // a deep tree, ten children a level
  }
  luabind::globals(s.L)["SMGR"] = s.smgr;
  s.Loop(state, "for i = 1, N do for n in getSceneNodes(SMGR).array do end end", 1);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_GetSceneNodes1000);

// Items: nodes laid out (a third of them corners whose vertices move).
void BM_UpdateFlowPerNode(benchmark::State& state) {
  irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
  irr::scene::ISceneManager* smgr = device->getSceneManager();
  irr::scene::IMesh* corner =
      createCornerMesh(10, 6, 2, irr::video::SColor(255, 255, 255, 255), {0, 0}, {1, 1}, false);
  const char* names[] = {"line_v", "corner", "box"};
  for (int i = 0; i < 300; ++i) {
    irr::scene::ISceneNode* n = smgr->addMeshSceneNode(corner);
    n->setName(names[i % 3]);
    n->getMaterial(0).MaterialTypeParam2 = float(i);
  }
  corner->drop();
  float scale = 1.f;
  for (auto _ : state) {
    UpdateFlowNodes(smgr, scale);
    scale = scale > 2.f ? 1.f : scale + 0.01f;
  }
  state.SetItemsProcessed(state.iterations() * 301);  // the root too
  device->drop();
}
BENCHMARK(BM_UpdateFlowPerNode);

// Items: meshes of 65 x 65 vertices made and dropped.
void BM_CreateCylinderMesh64(benchmark::State& state) {
  for (auto _ : state) {
    irr::scene::IMesh* m = createCylinderMesh(1, 3, 64, 64, irr::video::SColor(255, 255, 255, 255), 1, 1);
    benchmark::DoNotOptimize(m);
    m->drop();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateCylinderMesh64);

}  // namespace
