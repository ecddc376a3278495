// Screen type 12: the top view of the room on show.  "etc/camera.dat" holds
// per script (named without its first character) the room views' entries:
// caption, top-view picture, view name (without its first character), the
// camera icon's place in the 256 x 192 layout space and its number.  The
// last record of the current script is used; in it the entry of the view on
// show, else the entry of the view's name cut before its first "■".  A or B
// (or a click on "return") leaves; the debug auto-play leaves at once.
#pragma once

#include <cstdint>

#include "game/chara/block_view.h"
#include "game/game/director.h"
#include "game/screen/sprite_part.h"
#include "game/screen/table_loader.h"
#include "game/window/text.h"

struct TopViewEntry {
  const char* caption;
  const char* picture;
  const char* view;
  std::int32_t x, y;
  std::int32_t icon;
};

// The entry for `scriptName` and `viewName` (both with their first
// character); false when none matches.
bool FindTopViewEntry(const BlockView& view, const char* root, const char* scriptName, const char* viewName,
                      TopViewEntry* out);

class CTopViewScreen final : public IGameScreen, public ITextRes {
 public:
  ~CTopViewScreen() override;
  std::int32_t Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) override;
  void Draw() override;

  static IGameScreen* Create();
  static void Destroy(IGameScreen* screen);

  bool Found() const { return found_; }
  const TopViewEntry& Entry() const { return entry_; }
  const SpritePart& CameraIcon() const { return icon_; }

 private:
  CTableLoader table_;
  TopViewEntry entry_{};
  bool found_ = false;
  SpritePart icon_;
  ButtonPart return_;
  IText* caption_ = nullptr;
  std::uint8_t active_ = 0;
};
