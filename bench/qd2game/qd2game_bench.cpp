// The game's own cost per frame (release pool, sound update, walks of an
// empty tree, scene begin and end on the null driver, the protected call of
// a trivial main_thread) against the bare protected call.
#include <benchmark/benchmark.h>
#include <luabind/luabind.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "CGame.h"
#include "CScript.h"
#include "ScriptCall.h"
#include "support/qd2game/fake_game_device.h"
#include "support/qd2game/fake_sound_manager.h"

namespace {

struct BenchGame {
  BenchGame() {
    folder = std::filesystem::temp_directory_path() / ("qd2game_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "script");
    std::ofstream(folder / "script" / "main.lua") << "ULCD = Layer()\nlocal n = 0\nfunction main_thread() n = n + 1 end\n";
    old = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    SetGraphicsDeviceFactory([](const irr::SIrrlichtCreationParameters& p) { return new qdtest::FakeGameDevice(p); });
    SetSoundManagerFactory([] { return new qdtest::FakeSoundManager(); });
    game = new CGame(LaunchSettings{});
    game->InitializeGame();
    game->SetFPS(0);
  }
  ~BenchGame() {
    delete game;
    SetGraphicsDeviceFactory(nullptr);
    SetSoundManagerFactory(nullptr);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder, old;
  CGame* game;
};

void BM_GameFrame(benchmark::State& state) {
  BenchGame b;
  for (auto _ : state) b.game->RunFrame();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameFrame);

void BM_BareProtectedCall(benchmark::State& state) {
  BenchGame b;
  luabind::object mainThread;
  CScript::GetGlobal("main_thread", mainThread);
  for (auto _ : state) ScriptCall([&] { mainThread(); });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareProtectedCall);

}  // namespace
