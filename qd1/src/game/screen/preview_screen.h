// Screen type 14: the preview movies of the endings reached in any save slot
// (ending 0 with "$NOVEL_ED_B1", ending 1 with "$NOVEL_ED_A1"), one panel
// each, chosen with Left/Right or the pointer and played full-screen with A
// or a click; B leaves.  The selected ending is remembered for the run.  With
// no ending listed the screen leaves at once.
#pragma once

#include "game/game/director.h"
#include "game/screen/screen_draw_step.h"
#include "game/screen/sprite_part.h"

class CPreviewScreen final : public IGameScreen {
 public:
  CPreviewScreen() = default;
  ~CPreviewScreen() override;
  std::int32_t Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) override;
  void Draw() override;

  static IGameScreen* Create();
  static void Destroy(IGameScreen* screen);

  std::int32_t Listed() const { return listed_; }
  std::int32_t Selection() const { return selection_; }
  const SpritePart& Panel(int i) const { return panels_[i]; }
  const CNode& Node() const { return node_; }
  const SpritePart& Background() const { return background_; }
  const ButtonPart& Return() const { return return_; }

 private:
  void RefreshPanels();
  void Play(FrameFunction hook);

  CNode node_;
  SpritePart panels_[2];
  SpritePart background_;
  ButtonPart return_;
  CSprite1 movie_;
  std::int32_t selection_ = 0;
  std::int32_t shift_ = 0;
  std::int32_t listed_ = 0;
  std::uint8_t active_ = 0;
  std::int32_t endings_[2] = {};
  ScreenDrawStep drawStep_{kScreenPreview, this};
};

// The ending selected when the screen was last left (process-wide).
std::int32_t& RememberedPreviewEnding();
