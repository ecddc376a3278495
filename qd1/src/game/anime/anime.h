// Named animations: the script's sprites ("?Sprite"), each made through one
// of the two sprite managers, following a path of timed points along a
// Catmull-Rom curve and optionally fading out, after which it is deleted.
// The render frame runs UpdateFades then UpdatePaths; one node per screen
// root (draw order 200, behind the novel-mode frame) draws the active
// entries at their place during the tree draw.  Operations on a name that
// is not in the map do nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "game/anime/sprite_manager.h"
#include "game/render/frame_modules.h"
#include "game/render/node.h"

struct AnimePoint {
  std::int32_t x = 0;  // 24.8 fixed point
  std::int32_t y = 0;
  std::int32_t time = 0;  // key time in frames
};

struct AnimeEntry {
  static constexpr int kMaxPoints = 32;
  std::uint8_t active = 1;
  SpriteHandle sprite;  // empty once deleted; finds nothing once its manager freed it
  std::int32_t manager = 0;
  std::int32_t x = 0, y = 0;
  std::int32_t alpha = 100;
  std::int32_t time = 0;
  AnimePoint points[kMaxPoints];
  std::int32_t pointCount = 0;
  std::uint8_t fading = 0;
  std::int32_t fadeStep = 0;
  std::int32_t fadeLength = 0;
  std::int32_t fadeStartAlpha = 0;
  std::uint32_t fadeTick = 0;

  // Appends a point unless the path is full.
  void Append(std::int32_t px, std::int32_t py, std::int32_t keyTime);
};

// The path position (24.8) of `points` at frame `time`.
AnimePoint PathPosition(const AnimePoint* points, std::int32_t count, std::int32_t time);

class IAnime {
 public:
  virtual ~IAnime() = default;
  virtual void Create(std::int32_t manager, const char* name, const std::int32_t position[2], std::int32_t alpha) = 0;
  virtual void Restart(const char* name) = 0;
  virtual void MoveTo(const char* name, std::int32_t keyTime, const std::int32_t position[2]) = 0;
  virtual void CurveTo(const char* name, std::int32_t keyTime, const std::int32_t position[2]) = 0;
  virtual void FadeOut(const char* name, std::int32_t length) = 0;
  virtual void Delete(const char* name) = 0;
  virtual void UpdateFades() = 0;
  virtual void UpdatePaths() = 0;
  virtual void Clear() = 0;

  // Made in the tagged pool (label "CAnime"); registers itself with the
  // render frame and hangs its draw nodes under the render object's roots.
  static IAnime* Create();
  static void Destroy(IAnime*& anime);
};

class CAnime final : public IAnime, private IFrameSteps2 {
 public:
  CAnime();
  ~CAnime() override;

  void Create(std::int32_t manager, const char* name, const std::int32_t position[2], std::int32_t alpha) override;
  void Restart(const char* name) override;
  void MoveTo(const char* name, std::int32_t keyTime, const std::int32_t position[2]) override;
  void CurveTo(const char* name, std::int32_t keyTime, const std::int32_t position[2]) override;
  void FadeOut(const char* name, std::int32_t length) override;
  void Delete(const char* name) override;
  void UpdateFades() override;
  void UpdatePaths() override;
  void Clear() override;

  // The entry of a name, or null.
  const AnimeEntry* Find(const char* name) const;
  // Shows the active entries of one manager (0 main, 1 sub).
  void DrawScreen(int screen);

 private:
  class DrawNode : public CNode {
   public:
    DrawNode(CAnime* owner, int screen) : owner_(owner), screen_(screen) { drawOrder = 200; }
    void DrawSelf() override { owner_->DrawScreen(screen_); }

   private:
    CAnime* owner_;
    int screen_;
  };

  void FirstStep() override { UpdateFades(); }
  void SecondStep() override { UpdatePaths(); }
  AnimeEntry* Lookup(const char* name);
  static void DeleteSprite(AnimeEntry& e);

  std::map<std::string, std::unique_ptr<AnimeEntry>> entries_;
  DrawNode mainNode_{this, 0};
  DrawNode subNode_{this, 1};
};

extern IAnime* g_pAnime;
