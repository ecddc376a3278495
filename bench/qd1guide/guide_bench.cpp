// The guide bar's two per-frame steps (Update, then Draw) in an escape room
// with the room bar on, every room entry shown, the help panel sliding and
// the move icon up, and in the novel with the menu open: the cost a frame
// pays for the guide.  The parts have loaded definitions, so Draw's part
// refreshes compare paths and place sprites as in the game.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/archive/Archive.h"
#include "game/bg/file_manager.h"
#include "game/game/director.h"
#include "game/game/meta.h"
#include "game/guide/guide.h"
#include "picture/picture.h"
#include "picture/sprite_def.h"
#include "ruz/tagged_heap.h"
#include "tools/archive/ArchiveWriter.h"

namespace {

// Writes an archive holding one small sprite definition under every part name listed here, then
// opens it as the current archive. Returns false at the first step that fails; a part that cannot
// be added or an archive that cannot be written is also reported on stderr.
bool OpenGuideArchive() {
  ArchiveWriter writer(Qd1ArchiveOptions());
  picturetool::SpriteDefinitionSource def{0, 0, 40, 20, 40, 20};
  def.areas = {picturetool::RectangleArea("body", 0, 0, 40, 20)};
  const std::string dat = picturetool::WriteSpriteDefinition(def);
  const char* const novel[] = {"menu", "adv_screen", "file", "calc", "flow", "save", "map", "stop", "icon_stop_s"};
  const char* const room[] = {"esclape_down", "esclape_left", "esclape_right", "L_item", "R_menu", "X_map",
                              "move_left", "move_center"};
  const char* const help[] = {"stm_save", "stm_flow", "stm_calc", "stm_file", "stm_item", "stmkey_down",
                              "stmkey_left", "stmkey_right", "stmkey_tab2", "stmkey_z", "stm_menu", "stmkey_x"};
  auto add = [&](const char* group, const char* name) {
    std::string error;
    if (writer.Add(std::string("bg/minigame/") + group + "/resource/" + name + ".dat", dat, true, &error)) return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  };
  for (const char* n : novel)
    if (!add("novel", n)) return false;
  for (const char* n : room)
    if (!add("room", n)) return false;
  for (const char* n : help)
    if (!add("description", n)) return false;
  // A writable array, because mkdtemp replaces the X's in place with the name it chose.
  char folder[] = "/tmp/qd1guide_benchXXXXXX";
  if (!mkdtemp(folder)) return false;
  const std::string path = std::string(folder) + "/data.bin";
  if (!writer.WriteTo(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  // An earlier world may have left its archive open, since each benchmark run sets up its own.
  ArchiveClose();
  return ArchiveOpen(path.c_str());
}

// Sets up the game objects in order: heap, archive, file manager, place data, director and, last,
// the guide bar. ok turns true only if the guide bar was made; otherwise failed names the step
// that stopped, for the skip message. The destructor takes down the guide, then the director, then
// the place data.
struct GuideWorld {
  bool ok = false;
  const char* failed = "set-up";
  GuideWorld() {
    TaggedHeapStartUp();
    if (!OpenGuideArchive()) {
      failed = "the part archive";
      return;
    }
    // The destructor does not destroy the file manager, so a later world uses the one already
    // there.
    if (!g_pFileManager) g_pFileManager = IFileManager::Create();
    g_pMeta = IMeta::Create();
    if (!IRuredGame::Create() || !g_pMeta) {
      failed = "the director or the place data";
      return;
    }
    ok = IGuide::Create() != nullptr;
    if (!ok) failed = "the guide bar";
  }
  ~GuideWorld() {
    IGuide::Destroy(g_pGuide);
    IRuredGame::Destroy(g_pRuredGame);
    IMeta::Destroy(g_pMeta);
  }
};

void BM_GuideRoomFrame(benchmark::State& state) {
  GuideWorld world;
  if (!world.ok) {
    state.SkipWithError(world.failed);
    return;
  }
  g_pRuredGame->EnterEscape();
  CGuide& guide = *static_cast<CGuide*>(g_pGuide);
  guide.SetRoomBar(1);
  // Raises the flags of entries 0 and 2 to 6 directly, in place of the game code that would set
  // them.
  for (std::uint8_t* setter : {&guide.room[0].flag, &guide.room[2].flag, &guide.room[3].flag, &guide.room[4].flag,
                               &guide.room[5].flag, &guide.room[6].flag})
    *setter = 1;
  guide.MoveIcon(120, 80, 1);
  guide.SetCircles(0);
  for (auto _ : state) {
    // Called in every pass, so its cost is part of the frame time.
    guide.ShowRoomBar();
    guide.Update();
    guide.Draw();
  }
  state.SetLabel("Update + Draw, room bar on");
}
BENCHMARK(BM_GuideRoomFrame)->Unit(benchmark::kMicrosecond);

void BM_GuideNovelMenuFrame(benchmark::State& state) {
  GuideWorld world;
  if (!world.ok) {
    state.SkipWithError(world.failed);
    return;
  }
  g_pRuredGame->LeaveEscape(0);
  // The concrete class is needed to reach the run array, which is written directly here.
  auto* meta = static_cast<CMeta*>(g_pMeta);
  meta->run[kRunGuide] = 1;
  CGuide& guide = *static_cast<CGuide*>(g_pGuide);
  // The open menu is set by hand before the loop, so no input has to be simulated.
  guide.menuOpen = 1;
  guide.slide = 0;
  for (auto _ : state) {
    guide.Update();
    guide.Draw();
  }
  state.SetLabel("Update + Draw, novel menu open");
}
BENCHMARK(BM_GuideNovelMenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
