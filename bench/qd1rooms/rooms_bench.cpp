// The first room set over a room-sized view table (24 areas of 48-point
// outlines) with 16 objects on it: the hit test of the room search
// (objects last to first, their labels excluded from the view), and a view
// change that enters the view and loads its picture and the 16 object files
// with their hit tables (no screen: the picture composition itself is the
// renderer's).
#include <benchmark/benchmark.h>

#include <cmath>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/game/global_string.h"
#include "game/game/meta.h"
#include "game/game/room_set.h"
#include "game/game/scene.h"
#include "globalstring/global_string_table.h"
#include "picture/sprite_def.h"
#include "qd1/src/framework/archive/Archive.h"
#include "ruz/tagged_heap.h"
#include "tools/archive/ArchiveWriter.h"

namespace {

// Writes a small archive to a temporary file, opens it and sets up the global game objects around
// it, then times hit tests and view entries through the room set. A growing list of names serves
// as the symbol table for both the scene and the room set, and room events are ignored. One Room
// is built on first use and shared by both benchmarks, since the globals keep working with its
// members.
struct Names final : IFlagSymbols, ISceneSymbols {
  const char* SymbolName(SymbolId id) override {
    const std::size_t i = id & kSymbolIndexMask;
    return i < names.size() ? names[i].c_str() : "";
  }
  // A name not yet known is appended, so the search always yields an id: the local bit combined
  // with the index, 0 for the first name asked for. Appending can move the strings, so a pointer
  // from SymbolName holds only until the next new name.
  SymbolId FindSymbol(const char* name) override {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<SymbolId>(kSymbolLocal | i);
    names.push_back(name);
    return static_cast<SymbolId>(kSymbolLocal | (names.size() - 1));
  }
  std::vector<std::string> names;
};

struct Quiet final : IRoomEvents {
  void Run(const char*, std::int32_t) override {}
  bool Request(const char*) override { return false; }
};

std::string ViewDefinition() {
  picturetool::SpriteDefinitionSource d{0, 0, 256, 192, 256, 192, {}};
  for (int a = 0; a < 24; ++a) {
    // Area 23, the last, is column 5, row 3, centred on (230, 158); with radius 16 it still lies
    // inside the 256 x 192 picture.
    const double cx = 20 + (a % 6) * 42, cy = 20 + (a / 6) * 46, r = 16;
    picturetool::HitAreaSource area{"area" + std::to_string(a), {}};
    area.paths.push_back({0, {{static_cast<int>(cx + r), static_cast<int>(cy)}}});
    picturetool::AreaPathSource lines{1, {}};
    // The point at angle 0 is in the first path already, so the lines start at k = 1 and go once
    // round.
    for (int k = 1; k <= 48; ++k) {
      const double t = k * 2 * M_PI / 48;
      lines.points.push_back({static_cast<int>(cx + r * std::cos(t)), static_cast<int>(cy + r * std::sin(t))});
    }
    area.paths.push_back(lines);
    d.areas.push_back(area);
  }
  return picturetool::WriteSpriteDefinition(d);
}

// A room with 16 objects in "bg/a10/": "room.dat" and "room_o<i>.dat".
struct Room {
  Room() {
    TaggedHeapStartUp();
    ArchiveWriter writer(Qd1ArchiveOptions());
    std::string error;
    writer.Add({"bg/a10/room.dat", ViewDefinition()}, &error);
    for (int i = 0; i < 16; ++i) {
      // Each object is 16 right of and 8 below the one before, so neighbours overlap by 16 x 24
      // and a point can lie in two of them.
      picturetool::SpriteDefinitionSource d{16 * i, 8 * i, 32, 32, 32, 32, {}};
      d.areas.push_back(picturetool::RectangleArea("area" + std::to_string(i), 16 * i, 8 * i, 32, 32));
      writer.Add({"bg/a10/room_o" + std::to_string(i) + ".dat", picturetool::WriteSpriteDefinition(d)}, &error);
    }
    writer.Add({"etc/global.ini",
                globalstring::WriteGlobalStringTable(globalstring::AssignGlobalStrings({"~START", "~A10"}))},
               &error);
    char path[] = "/tmp/qd1rooms_benchXXXXXX";
    // mkstemp is used for the unique name; its descriptor is closed because the writer opens the
    // file by path.
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    writer.WriteTo(path, &error);
    ArchiveOpen(path);
    // The name is removed at once so that no file stays behind. This relies on the archive being
    // held open or already read by then.
    std::remove(path);
    g_pGlobalString = IGlobalString::Create();
    // Needs the open archive, and has to come before IdOf, which looks up a name from this table.
    g_pGlobalString->Load("etc/global.ini");
    g_pMeta = IMeta::Create();
    static_cast<CMeta*>(g_pMeta)->place = g_pGlobalString->IdOf("~A10");
    g_pScene = IScene::Create(&names);
    g_pRoomSet1 = IRoomSet::Create();
    SetRoomSymbols(&names);
    SetRoomEvents(&quiet);
    g_pSceneRoomSet1 = static_cast<CRoomSet*>(g_pRoomSet1)->ForScene();
    view = names.FindSymbol("@room");
    // The names follow the files written above: "@room" with "_o3" matches room_o3.dat.
    for (int i = 0; i < 16; ++i) g_pScene->Add(view, names.FindSymbol(("_o" + std::to_string(i)).c_str()), 0);
  }
  Names names;
  Quiet quiet;
  SymbolId view = kSymbolNone;
};

Room& TheRoom() {
  // Built on the first call and kept to the end of the program, so the archive is written only
  // once and the addresses of names and quiet stay good.
  static Room room;
  return room;
}

void Enter(Room& room) {
  // The view is chosen first; LoadPictures takes no argument and works on the view entered.
  g_pRoomSet1->EnterMap(room.view);
  g_pRoomSet1->LoadPictures();
}

void BM_RoomHitTest16Objects(benchmark::State& state) {
  Room& room = TheRoom();
  // Entered outside the loop, so loading is not part of the hit test's time.
  Enter(room);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(g_pRoomSet1->HitTest(AreaPoint{(i * 37) % 256, (i * 53) % 192}, 1));
    ++i;
  }
}
BENCHMARK(BM_RoomHitTest16Objects);

void BM_ViewChange16Objects(benchmark::State& state) {
  Room& room = TheRoom();
  for (auto _ : state) Enter(room);
}
BENCHMARK(BM_ViewChange16Objects)->Unit(benchmark::kMillisecond);

}  // namespace
