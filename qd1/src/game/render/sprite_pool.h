// The sprite pools (main and sub screen) and the sprite holder: modules of
// the start-up set that hold no game state here.  Scripted sprite animation
// goes through the named animations instead; these are the small objects the
// start-up, the carried-item bar and the frame's Draw call.
#pragma once

#include <cstdint>

class ISpriteBase {
 public:
  virtual ~ISpriteBase() = default;
  virtual void Init() = 0;
  // The carried-item bar's call for each icon: no effect.
  virtual void PlaceIcon(std::int32_t, std::int32_t, std::int32_t) {}
};

class CSpriteBase : public ISpriteBase {
 public:
  void Init() override { resetWord = 0; }
  std::int32_t resetWord = 0;
};

class CSprite final : public CSpriteBase {
 public:
  void Init() override;
  std::int32_t placements[2][2] = {};  // (x, y) twice

  static ISpriteBase* Create();  // tagged pool, "CSprite"
};

class CSpriteSub final : public CSpriteBase {
 public:
  static ISpriteBase* Create();  // tagged pool, "CSpriteSub"
};

class ISpriteH {
 public:
  virtual ~ISpriteH() = default;
  // 0 main pool, 1 sub pool, 3 both.
  virtual void SetMode(std::int32_t mode) = 0;
  // Steps every used entry on the selected pools; nothing without entries.
  virtual void Update() = 0;

  static ISpriteH* Create();  // tagged pool, "CSpriteH"
};

class CSpriteH : public ISpriteH {
 public:
  struct Entry {
    std::uint8_t used = 0;
    std::int32_t frame = 0;
  };
  void SetMode(std::int32_t mode) override { mode_ = mode; }
  void Update() override;
  std::int32_t mode() const { return mode_; }
  const Entry& entry(int i) const { return entries_[i & 7]; }

 private:
  std::int32_t mode_ = 0;
  Entry entries_[8];
};

extern ISpriteBase* g_pSprite;
extern ISpriteBase* g_pSpriteSub;
extern ISpriteH* g_pSpriteH;
