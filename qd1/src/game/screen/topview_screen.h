// Screen type 12: the top view of the room on show.  "etc/camera.dat" holds
// per script (named without its first character) the room views' entries:
// caption, top-view picture, view name (without its first character), the
// camera icon's place in the 256 x 192 layout space and its number.  The
// last record of the current script is used; in it the entry of the view on
// show, else the entry of the view's name cut before its first "■".  A or B
// (or a click on "return") leaves; the debug auto-play leaves at once.
#pragma once

#include <cstdint>

#include "game/game/director.h"
#include "game/screen/screen_draw_step.h"
#include "game/screen/sprite_part.h"
#include "game/screen/table_loader.h"
#include "game/screen/topview_table.h"
#include "game/window/text.h"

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
  ScreenDrawStep drawStep_{kScreenTopView, this};
};
