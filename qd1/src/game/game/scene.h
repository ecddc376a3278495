// The scene: which objects lie in which view of the rooms, and which views
// show another view's picture.  The room sets ask it what to add when a
// view is entered and whether an object may be clicked.  Entries compare by
// the names of their symbols, not by handle values.  The table holds 32
// entries; a 33rd is refused with a log line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorvane/epu_data.h"
#include "game/game/base.h"

constexpr int kSceneEntries = 32;

struct SceneEntry {
  SymbolId view;
  SymbolId object;  // kind 0: the object; kind 1: the view whose picture shows
  std::uint8_t hittable;
  std::uint8_t kind;  // 0 object placed, 1 picture substitution
};
static_assert(sizeof(SceneEntry) == 6, "scene entry is 6 bytes");

struct SceneData {
  SceneEntry entries[kSceneEntries];
  std::int32_t count;
};
static_assert(sizeof(SceneData) == 196 && offsetof(SceneData, count) == 192, "saved scene is 196 bytes");

// True when a saved block's count and kinds are in range.
bool SceneDataValid(const SceneData& data);

// What the scene asks of a room set (the rooms module implements it).
struct ISceneRoomSet {
  virtual ~ISceneRoomSet() = default;
  virtual SymbolId CurrentView() = 0;
  virtual SymbolId BaseView() = 0;
  virtual void AddObject(SymbolId object) = 0;
  virtual void RemoveObject(SymbolId object) = 0;
  virtual void SetBaseViewOnly(SymbolId view) = 0;
};

// The symbol names entries are compared by (the interpreter by default).
struct ISceneSymbols {
  virtual ~ISceneSymbols() = default;
  virtual const char* SymbolName(SymbolId id) = 0;
};

class IScene : public CBase {
 public:
  virtual void Clear() = 0;
  virtual int ListObjects(SymbolId view, const char** out) = 0;
  virtual void Add(SymbolId view, SymbolId object, std::int32_t hidden) = 0;
  virtual void Remove(SymbolId view, SymbolId object) = 0;
  virtual SceneEntry* Find(SymbolId view, SymbolId object) = 0;
  virtual void DisableHit(SymbolId view, SymbolId object) = 0;
  virtual void SetPicture(SymbolId view, SymbolId picture) = 0;
  virtual void Apply(ISceneRoomSet* roomSet, SymbolId view) = 0;
  virtual bool IsPlaced(SymbolId object) = 0;

  static IScene* Create(ISceneSymbols* symbols = nullptr);
  static void Destroy(IScene*& scene);
};

class CScene final : public IScene, public SceneData {
 public:
  explicit CScene(ISceneSymbols* symbols);
  void Save() override;
  void Load() override;
  void Clear() override { count = 0; }
  int ListObjects(SymbolId view, const char** out) override;
  void Add(SymbolId view, SymbolId object, std::int32_t hidden) override;
  void Remove(SymbolId view, SymbolId object) override;
  SceneEntry* Find(SymbolId view, SymbolId object) override;
  void DisableHit(SymbolId view, SymbolId object) override;
  void SetPicture(SymbolId view, SymbolId picture) override;
  void Apply(ISceneRoomSet* roomSet, SymbolId view) override;
  bool IsPlaced(SymbolId object) override;

 private:
  bool Same(SymbolId a, SymbolId b);
  const char* Name(SymbolId id);
  bool Append(const SceneEntry& entry);
  ISceneSymbols* symbols_;
};

extern IScene* g_pScene;
// The first room set, as the scene sees it (null until the rooms exist).
extern ISceneRoomSet* g_pSceneRoomSet1;
