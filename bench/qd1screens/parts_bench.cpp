// The option screen's parts once per frame with nothing changed: Sync and
// Tick of a background and 50 glyph-less parts over loaded definitions (its
// seven rows, seven value pictures, 30 slider points, three speakers, the
// back button, cursor and title); the path compare is all a frame should
// cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/archive/Archive.h"
#include "game/bg/file_manager.h"
#include "game/screen/sprite_part.h"
#include "picture/picture.h"
#include "picture/sprite_def.h"
#include "ruz/tagged_heap.h"
#include "tools/archive/ArchiveWriter.h"

namespace {

constexpr int kButtons = 50;

bool OpenPartArchive() {
  ArchiveWriter writer(Qd1ArchiveOptions());
  picturetool::SpriteDefinitionSource def{0, 0, 40, 20, 40, 20};
  def.areas = {picturetool::RectangleArea("body", 0, 0, 40, 20)};
  const std::string dat = picturetool::WriteSpriteDefinition(def);
  for (const char* name : {"bg_main", "row", "row_sel"}) {
    const std::string base = std::string("bg/minigame/option/resource/") + name;
    if (!writer.Add(base + ".dat", dat)) return false;
  }
  char folder[] = "/tmp/qd1screens_benchXXXXXX";
  if (!mkdtemp(folder)) return false;
  const std::string path = std::string(folder) + "/data.bin";
  return writer.WriteTo(path) && ArchiveOpen(path.c_str());
}

void BM_OptionPartsFrame(benchmark::State& state) {
  TaggedHeapStartUp();
  if (!OpenPartArchive()) {
    state.SkipWithError("archive");
    return;
  }
  g_pFileManager = IFileManager::Create();
  GetPartDefaults().group = "option";
  SpritePart background;
  background.SetNameAt("bg_main", 0, 0, false);
  std::vector<std::unique_ptr<ButtonPart>> rows;
  for (int i = 0; i < kButtons; ++i) {
    rows.push_back(std::make_unique<ButtonPart>());
    rows.back()->SetNameAt("row", 100, 40 + 20 * i, false);
    rows.back()->selected = i == 3;
  }
  background.Sync();
  for (auto& r : rows) r->Tick();
  for (auto _ : state) {
    background.Sync();
    for (auto& r : rows) r->Tick();
    benchmark::DoNotOptimize(rows.back()->sprite.x);
  }
  rows.clear();
  IFileManager::Destroy(g_pFileManager);
  ArchiveClose();
}
BENCHMARK(BM_OptionPartsFrame);

}  // namespace
