// Sprite managers (one for the main screen, one for the sub screen): named
// sprites made from sprite definition files, drawn on request at a place and
// tested against the hit areas of their definition.  Their sprites hang in
// no tree: `Show` draws them at once, so callers use it while the frame's
// trees are being drawn.
//
// The rule for holders: the manager owns its entries and frees them on
// `Clear`, `Delete` and its own end, whoever still holds them; a holder
// keeps a `SpriteHandle`, never an entry pointer, and a handle whose entry is
// gone finds nothing (it draws nothing and hits nothing).  A second `Create`
// of a name replaces the picture behind that name's handle, so every holder
// of the name sees the new one.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "game/render/hit_area.h"
#include "game/render/sprite.h"
#include "game/text/file_buffer.h"

struct SpriteEntry {
  std::int32_t x = 0;
  std::int32_t y = 0;
  FileBuffer definition;
  CSprite1* sprite = nullptr;
  // The definition's hit-area table when it passed its checks.
  const void* hitAreas = nullptr;
};

// A weak reference to one name's entry in one manager.  Numbers are never
// reused (one counter for both managers), so a handle outliving its entry,
// or shown through the other manager, finds nothing.
struct SpriteHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(SpriteHandle other) const { return id == other.id; }
  bool operator!=(SpriteHandle other) const { return id != other.id; }
};

class ISpriteManager {
 public:
  virtual ~ISpriteManager() = default;
  virtual void Clear() = 0;
  // The handle of `name`'s entry (its resolved definition file), replacing
  // the picture of an entry of that name (its handle stays valid); an empty
  // handle when the definition file does not exist.
  virtual SpriteHandle Create(const char* name) = 0;
  virtual void Delete(SpriteHandle handle) = 0;
  // The live entry of a handle, or null.
  virtual const SpriteEntry* Find(SpriteHandle handle) const = 0;
  // Draws the sprite at the definition's x, y plus `position`, alpha
  // 0..255, rotation in degrees about (cx, cy); nothing for alpha 0.
  virtual void Show(SpriteHandle handle, const std::int32_t position[2], std::int32_t alpha, std::int32_t rotation,
                    std::int32_t unused1, std::int32_t unused2, bool screenMapping, float cx, float cy) = 0;
  // Whether `point` (mapped back from the logical screen into the 256 x 192
  // space with `screenMapping`) plus `offset` hits an area, exactly first,
  // then within `tolerance`.  False for x 0xFFFF.
  virtual bool HitTest(SpriteHandle handle, const std::int32_t offset[2], const std::int32_t point[2],
                       bool screenMapping, std::int32_t tolerance) = 0;
  virtual AreaPoint ShapePoint(SpriteHandle handle, bool polygon) = 0;
  virtual void SetScreenIndex(std::int32_t index) = 0;

  // Made in the tagged pool (label "CSpriteManager").
  static ISpriteManager* Create();
  static void Destroy(ISpriteManager*& manager);
};

class CSpriteManager final : public ISpriteManager {
 public:
  ~CSpriteManager() override;
  void Clear() override;
  SpriteHandle Create(const char* name) override;
  void Delete(SpriteHandle handle) override;
  const SpriteEntry* Find(SpriteHandle handle) const override;
  void Show(SpriteHandle handle, const std::int32_t position[2], std::int32_t alpha, std::int32_t rotation,
            std::int32_t unused1, std::int32_t unused2, bool screenMapping, float cx, float cy) override;
  bool HitTest(SpriteHandle handle, const std::int32_t offset[2], const std::int32_t point[2], bool screenMapping,
               std::int32_t tolerance) override;
  AreaPoint ShapePoint(SpriteHandle handle, bool polygon) override;
  void SetScreenIndex(std::int32_t index) override { screenIndex_ = index; }

  std::size_t size() const { return entries_.size(); }

 private:
  struct Named {
    SpriteHandle handle;
    SpriteEntry* entry = nullptr;
  };
  static void Free(SpriteEntry* entry);
  std::map<std::string, Named> entries_;
  std::unordered_map<std::uint64_t, SpriteEntry*> live_;  // by handle number
  std::int32_t screenIndex_ = 0;
};

// The main screen's (0) and the sub screen's (1) managers.
extern ISpriteManager* g_pSpriteManager[2];
