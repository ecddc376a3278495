/*
 * Keeps the table of what belongs to which view and passes changes on to the first room set.
 * Entries of kind 0 are objects; an entry of kind 1 names the base view of its view. Apply fills a
 * room set from the table, while Add and Remove edit the table and inform the room set only if it
 * has the view as its current or base view. Views and objects are matched by name through the
 * symbol source given at creation.
 */
#include "game/game/scene.h"

#include <cstring>

#include "dorvane/epu.h"
#include "framework/system/log.h"
#include "game/game/module_pointers.h"
#include "game/save/save_cursor.h"
#include "ruz/tagged_heap.h"

IScene* g_pScene = nullptr;
ISceneRoomSet* g_pSceneRoomSet1 = nullptr;

namespace {

struct InterpreterNames final : ISceneSymbols {
  const char* SymbolName(SymbolId id) override { return g_pEPU ? g_pEPU->SymbolName(id) : ""; }
};

}  // namespace

bool SceneDataValid(const SceneData& data) {
  // The count is checked first because it bounds the loop over the entries.
  if (data.count < 0 || data.count > kSceneEntries) return false;
  for (int i = 0; i < data.count; ++i)
    if (data.entries[i].kind > 1) return false;
  return true;
}

IScene* IScene::Create(ISceneSymbols* symbols) {
  // Static because the scene keeps only the pointer; a caller's own symbol source must likewise
  // outlive the scene.
  static InterpreterNames interpreter;
  return TaggedHeapCreate<CScene>("CScene", symbols ? symbols : &interpreter);
}

void IScene::Destroy(IScene*& scene) { TaggedHeapDestroy(scene, "CScene"); }

CScene::CScene(ISceneSymbols* symbols) : SceneData{}, symbols_(symbols) {}

// The cast limits the block to the SceneData part, leaving out the symbol source pointer, which
// would mean nothing in a later run.
void CScene::Save() { SaveDataWrite(static_cast<SceneData*>(this), sizeof(SceneData), "SceneData"); }

void CScene::Load() {
  SceneData d;
  SaveDataRead(&d, sizeof d, "SceneData");
  // A count out of range empties the table, since the other methods index the entries up to it
  // unchecked.
  if (d.count < 0 || d.count > kSceneEntries) d.count = 0;
  static_cast<SceneData&>(*this) = d;
}

const char* CScene::Name(SymbolId id) {
  const char* n = symbols_->SymbolName(id);
  return n ? n : "";
}

// Different ids with equal names match, and so do ids without a name, because Name turns null into
// "".
bool CScene::Same(SymbolId a, SymbolId b) { return std::strcmp(Name(a), Name(b)) == 0; }

bool CScene::Append(const SceneEntry& entry) {
  if (count >= kSceneEntries) {
    LogPrint("Scene table full: \"%s\" in \"%s\" not stored\n", Name(entry.object), Name(entry.view));
    return false;
  }
  entries[count++] = entry;
  return true;
}

// The results point into the symbol names and are not copies. The caller's array needs room for as
// many as kSceneEntries pointers.
int CScene::ListObjects(SymbolId view, const char** out) {
  int n = 0;
  const char* viewName = Name(view);
  std::size_t viewLength = std::strlen(viewName);
  for (int i = 0; i < count; ++i) {
    if (!Same(entries[i].view, view)) continue;
    const char* object = Name(entries[i].object);
    if (std::strncmp(object, viewName, viewLength) == 0 && std::strlen(object) > viewLength + 2)
      object += viewLength + 1;
    out[n++] = object;
  }
  return n;
}

void CScene::Add(SymbolId view, SymbolId object, std::int32_t hidden) {
  // An object already listed for the view keeps its entry, including its hit flag, whatever
  // `hidden` says now.
  if (Find(view, object)) return;
  if (!Append(SceneEntry{view, object, static_cast<std::uint8_t>(hidden == 0 ? 1 : 0), 0})) return;
  ISceneRoomSet* room = g_pSceneRoomSet1;
  if (room && (Same(view, room->CurrentView()) || Same(view, room->BaseView()))) room->AddObject(object);
}

void CScene::Remove(SymbolId view, SymbolId object) {
  ISceneRoomSet* room = g_pSceneRoomSet1;
  int i = 0;
  while (i < count) {
    SceneEntry& e = entries[i];
    if (!Same(e.object, object)) {
      ++i;
      continue;
    }
    if (room && (Same(e.view, room->CurrentView()) || Same(e.view, room->BaseView()))) room->RemoveObject(e.object);
    if (Same(e.view, view)) {
      // Moves the later entries down in order: with five entries and i = 1, three are moved.
      std::memmove(&entries[i], &entries[i + 1], sizeof(SceneEntry) * static_cast<std::size_t>(count - i - 1));
      --count;
      i = 0;
    } else {
      ++i;
    }
  }
}

SceneEntry* CScene::Find(SymbolId view, SymbolId object) {
  for (int i = 0; i < count; ++i)
    if (Same(entries[i].view, view) && Same(entries[i].object, object)) return &entries[i];
  return nullptr;
}

void CScene::DisableHit(SymbolId view, SymbolId object) {
  if (SceneEntry* e = Find(view, object)) e->hittable = 0;
}

void CScene::SetPicture(SymbolId view, SymbolId picture) {
  for (int i = 0; i < count; ++i) {
    // Replacing the picture in place keeps a single kind 1 entry for the view.
    if (entries[i].kind == 1 && Same(entries[i].view, view)) {
      entries[i].object = picture;
      return;
    }
  }
  Append(SceneEntry{view, picture, 1, 1});
}

void CScene::Apply(ISceneRoomSet* roomSet, SymbolId view) {
  // The base view has to be set before it is read back below, or the objects of the previous base
  // view would be added. Without a kind 1 entry the room set keeps the base view it had.
  for (int i = 0; i < count; ++i)
    if (entries[i].kind == 1 && Same(entries[i].view, view)) roomSet->SetBaseViewOnly(entries[i].object);
  SymbolId base = roomSet->BaseView();
  for (int i = 0; i < count; ++i) {
    if (entries[i].kind == 0 && (Same(entries[i].view, view) || Same(entries[i].view, base)))
      roomSet->AddObject(entries[i].object);
  }
}

// Looks at the current view only, not the base view, and ignores the hit flag, so an object with
// hits disabled still counts.
bool CScene::IsPlaced(SymbolId object) {
  ISceneRoomSet* room = g_pSceneRoomSet1;
  return room && Find(room->CurrentView(), object) != nullptr;
}
