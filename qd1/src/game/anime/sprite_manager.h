// Sprite managers (one for the main screen, one for the sub screen): named
// sprites made from sprite definition files, drawn on request at a place and
// tested against the hit areas of their definition.  Their sprites hang in
// no tree: `Show` draws them at once, so callers use it while the frame's
// trees are being drawn.
#pragma once

#include <cstdint>
#include <map>
#include <string>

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

class ISpriteManager {
 public:
  virtual ~ISpriteManager() = default;
  virtual void Clear() = 0;
  // The entry of `name` (its resolved definition file), replacing one of
  // that name; null when the definition file does not exist.
  virtual SpriteEntry* Create(const char* name) = 0;
  virtual void Delete(SpriteEntry* entry) = 0;
  // Draws the sprite at the definition's x, y plus `position`, alpha
  // 0..255, rotation in degrees about (cx, cy); nothing for alpha 0.
  virtual void Show(SpriteEntry* entry, const std::int32_t position[2], std::int32_t alpha, std::int32_t rotation,
                    std::int32_t unused1, std::int32_t unused2, bool screenMapping, float cx, float cy) = 0;
  // Whether `point` (mapped back from the logical screen into the 256 x 192
  // space with `screenMapping`) plus `offset` hits an area, exactly first,
  // then within `tolerance`.  False for x 0xFFFF.
  virtual bool HitTest(SpriteEntry* entry, const std::int32_t offset[2], const std::int32_t point[2],
                       bool screenMapping, std::int32_t tolerance) = 0;
  virtual AreaPoint ShapePoint(SpriteEntry* entry, bool polygon) = 0;
  virtual void SetScreenIndex(std::int32_t index) = 0;

  // Made in the tagged pool (label "CSpriteManager").
  static ISpriteManager* Create();
  static void Destroy(ISpriteManager*& manager);
};

class CSpriteManager final : public ISpriteManager {
 public:
  ~CSpriteManager() override;
  void Clear() override;
  SpriteEntry* Create(const char* name) override;
  void Delete(SpriteEntry* entry) override;
  void Show(SpriteEntry* entry, const std::int32_t position[2], std::int32_t alpha, std::int32_t rotation,
            std::int32_t unused1, std::int32_t unused2, bool screenMapping, float cx, float cy) override;
  bool HitTest(SpriteEntry* entry, const std::int32_t offset[2], const std::int32_t point[2], bool screenMapping,
               std::int32_t tolerance) override;
  AreaPoint ShapePoint(SpriteEntry* entry, bool polygon) override;
  void SetScreenIndex(std::int32_t index) override { screenIndex_ = index; }

  std::size_t size() const { return entries_.size(); }

 private:
  static void Free(SpriteEntry* entry);
  std::map<std::string, SpriteEntry*> entries_;
  std::int32_t screenIndex_ = 0;
};

// The main screen's (0) and the sub screen's (1) managers.
extern ISpriteManager* g_pSpriteManager[2];
