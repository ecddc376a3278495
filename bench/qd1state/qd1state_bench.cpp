// The flag store's Get on a full global table (every script condition reads
// flags), and Store of a whole saved game, which runs at every new text line.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game/flag.h"
#include "game/game/global_string.h"
#include "game/game/meta.h"
#include "game/game/scene.h"
#include "game/save/save_objects.h"
#include "game/save/save_slots.h"
#include "globalstring/global_string_table.h"
#include "framework/file/sir_block.h"
#include "ruz/tagged_heap.h"

namespace {

struct NoSymbols final : IFlagSymbols, ISceneSymbols {
  const char* SymbolName(SymbolId) override { return "$_x"; }
  SymbolId FindSymbol(const char*) override { return kSymbolLocal; }
};

// 512 interned flag names, the flags set to them, place data and scene.
struct Game {
  std::vector<std::string> names;
  void* block = nullptr;
  NoSymbols symbols;

  Game() {
    TaggedHeapStartUp();
    for (int i = 0; i < kFlagEntries; ++i) names.push_back("$FLAG_" + std::to_string(i));
    names.push_back("$SECOND_SAVEDATA");
    for (const char* n : kProgressFlagNames) names.push_back(n);
    const std::string bytes = globalstring::WriteGlobalStringTable(globalstring::AssignGlobalStrings(names));
    size_t capacity = SirRelocatedSize(bytes.data(), bytes.size());
    block = TaggedHeapAlloc(capacity, kTagFile, "global.ini");
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(block));
    void* root = RelocateSirBlock(block, bytes.size(), capacity);
    g_pGlobalString = IGlobalString::Create();
    static_cast<CGlobalString*>(g_pGlobalString)->LoadTable(root, block, static_cast<char*>(block) + capacity);
    g_pFlag = IFlag::Create(&symbols);
    g_pFlag->ClearAll();
    // Full but for the one flag Store sets.
    for (int i = 0; g_pFlag && static_cast<CFlag*>(g_pFlag)->Data().global.count < kFlagEntries - 1; ++i)
      g_pFlag->Set(names[i].c_str(), i);
    g_pMeta = IMeta::Create();
    g_pScene = IScene::Create(&symbols);
    InstallSavedObjects();
  }
};

Game& TheGame() {
  static Game game;
  return game;
}

void BM_FlagGetOnAFullTable(benchmark::State& state) {
  Game& g = TheGame();
  // The last entry: a search walks the whole table.
  const char* last = g.names[kFlagEntries - 5].c_str();
  for (auto _ : state) benchmark::DoNotOptimize(g_pFlag->Get(last, 0));
}
BENCHMARK(BM_FlagGetOnAFullTable);

void BM_StoreASavedGame(benchmark::State& state) {
  TheGame();
  for (auto _ : state) {
    StoreCurrent();
    benchmark::DoNotOptimize(SaveImage()[172]);
  }
}
BENCHMARK(BM_StoreASavedGame);

}  // namespace


