// The brush's cost per disc (a line of discs into a 512 x 512 texture), the
// cost of one SVG distance query over a 64-segment chain, and vector3
// arithmetic in Lua through the bindings against the same arithmetic on
// plain Lua tables.
#include <benchmark/benchmark.h>
#include <luabind/luabind.hpp>

#include <string>

#include "CSVG.h"
#include "CScript.h"
#include "PixelFunctions.h"
#include "ScriptRegister.h"
#include "lua_loop.h"
#include "support/qd2script/fake_texture.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

void BM_LinePerDisc(benchmark::State& state) {
  const int r = static_cast<int>(state.range(0));
  qdtest::FakeTexture texture(512, 512, 3);
  long discs = 0;
  for (auto _ : state) {
    DrawLine(&texture, 10, 20, 500, 300, r, irr::video::SColor(255, 200, 100, 50));
    discs += 491;  // dx + 1 points
  }
  state.SetItemsProcessed(discs);
  state.SetLabel("items = discs of radius " + std::to_string(r));
}
BENCHMARK(BM_LinePerDisc)->Arg(2)->Arg(8)->Arg(24);

void BM_SvgGetPos(benchmark::State& state) {
  CSVG svg;
  std::string d = "M 0 0 C";
  for (int i = 0; i < 64; ++i) {
    const int x = i * 10;
    d += " " + std::to_string(x + 3) + " 8 " + std::to_string(x + 7) + " -8 " + std::to_string(x + 10) + " 0";
  }
  svg.addPathData(d.c_str());
  const float length = svg.getLen();
  float at = 0.f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(svg.getPos(at));
    at += 7.3f;
    if (at > length) at -= length;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SvgGetPos);

const char kBound[] =
    "local a, b = vector3(1, 2, 3), vector3(0.5, 0.25, 0.125) "
    "for i = 1, N do a = (a + b) * 0.5 - b end";
const char kTables[] =
    "local function add(p, q) return { x = p.x + q.x, y = p.y + q.y, z = p.z + q.z } end "
    "local function sub(p, q) return { x = p.x - q.x, y = p.y - q.y, z = p.z - q.z } end "
    "local function mul(p, s) return { x = p.x * s, y = p.y * s, z = p.z * s } end "
    "local a, b = { x = 1, y = 2, z = 3 }, { x = 0.5, y = 0.25, z = 0.125 } "
    "for i = 1, N do a = sub(mul(add(a, b), 0.5), b) end";

// Three operations a round: add, scale, subtract.
void RunVectorLoop(benchmark::State& state, const char* code) {
  CScript::SetRegistration(ScriptRegisterScene);
  CScript script;
  const int n = 1000;
  RunLuaLoop(state, CScript::State(), code, n);
  state.SetItemsProcessed(state.iterations() * n * 3);
}
void BM_Vector3Bound(benchmark::State& state) { RunVectorLoop(state, kBound); }
void BM_Vector3LuaTables(benchmark::State& state) { RunVectorLoop(state, kTables); }
BENCHMARK(BM_Vector3Bound);
BENCHMARK(BM_Vector3LuaTables);

}  // namespace
