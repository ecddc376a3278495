// The building block of the screens and the guide bar: a sprite part is one
// named picture of a resource group with its hit areas, position, looks
// (normal, pressed "_p", selected "_sel", disabled "_d") and an optional
// pad-button glyph beside it.  Screens own their parts by value, name them
// from their group, hit-test them once per frame and let them refresh.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/render/sprite.h"
#include "game/text/file_buffer.h"

constexpr std::size_t kPartNameBytes = 96;

// The glyph of a pad button drawn beside a part.
struct ButtonIcon {
  std::uint8_t loaded = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  CSprite1 sprite;

  // Loads "bg/sprite/button/steam/<key>.png" when pad glyphs are on (the
  // "hint" option), with the PS4 names under hint 2.
  void Set(const char* keyName, std::int32_t offsetX, std::int32_t offsetY);
  // The glyph name for a key name under a hint option value.
  static const char* GlyphName(const char* keyName, std::int32_t hint);
};

// The process-wide defaults that naming copies into a part.
struct PartDefaults {
  const char* group = "";
  std::int32_t layer = 8;
  std::uint8_t layoutSpace = 0;
  // The "hint" launch option: 0 no pad glyphs, 2 the PS4 set.
  std::int32_t hint = 0;
};
PartDefaults& GetPartDefaults();
// Names parts with `group` (its layer and layout flag given too) for its
// lifetime; the defaults before it come back at its end.
class ScopedPartDefaults {
 public:
  ScopedPartDefaults(const char* group, std::int32_t layer, std::uint8_t layoutSpace) : kept_(GetPartDefaults()) {
    PartDefaults& d = GetPartDefaults();
    d.group = group;
    d.layer = layer;
    d.layoutSpace = layoutSpace;
  }
  ~ScopedPartDefaults() { GetPartDefaults() = kept_; }
  ScopedPartDefaults(const ScopedPartDefaults&) = delete;
  ScopedPartDefaults& operator=(const ScopedPartDefaults&) = delete;

 private:
  PartDefaults kept_;
};

class SpritePart {
 public:
  SpritePart();
  ~SpritePart();
  SpritePart(const SpritePart&) = delete;
  SpritePart& operator=(const SpritePart&) = delete;

  void SetName(const char* name, bool layout);
  void SetNameAt(const char* name, std::int32_t x, std::int32_t y, bool layout);
  void Show(bool flag);
  // The picture and its glyph out of sight until the next Sync shows them
  // (a screen that stops syncing its parts while it still lives).
  void Hide();
  // Forced: true; not enabled: false; else the pointer test (hold mode fires
  // on frames 1, 9, 11, 13 ... of holding).  A hit takes the click.
  bool HitTest(bool forced, bool holdMode, std::int32_t hitSize = -1);
  void Refresh();
  void Sync();
  void Tick();

  // The resource path for the current looks; false (and `out` empty) when
  // it does not fit `size`.
  bool ResourcePath(char* out, std::size_t size) const;

  const char* group = "";
  CSprite1 sprite;
  std::uint8_t enabled = 0;
  std::uint8_t iconShown = 1;
  char name[kPartNameBytes] = {};
  char loadedPath[kPartNameBytes] = {};
  FileBuffer definition;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t alpha = 255;
  std::uint32_t colour = 0xFFFFFFFF;  // red in the lowest byte
  std::uint8_t disabled = 0;
  std::int32_t flash = 0;
  std::uint8_t selected = 0;
  std::uint8_t hidden = 0;
  std::int32_t repeatCount = 0;
  std::uint8_t layoutSpace = 0;
  ButtonIcon icon;

  std::int32_t originX = 0;
  std::int32_t originY = 0;
  const void* hitAreas = nullptr;
  std::int32_t layer = 8;
};

class ButtonPart : public SpritePart {
 public:
  // Clears `rejected`; a hit flashes the part; a disabled part then plays
  // "SE_SYS_NO_SELECT", sets `rejected` and answers false.
  bool Activate(bool forced, bool holdMode);
  std::uint8_t rejected = 0;
};
