// Screen type 8: the flowchart.  Nodes joined by lines and corners, key
// icons beside them; the cursor moves between nodes (direction search or
// the pointer), A zooms in on a node, again opens its scene list, and a row
// of the list either restarts the story at the node (the game is built
// again and the title flow's "FlowScript" takes the jump request) or
// replays one scene inside the screen.  B zooms back out and, in the
// overview, leaves, until a replay has run: then only a restart leaves.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/game/director.h"
#include "game/render/sprite.h"
#include "game/screen/flow_chart.h"
#include "game/screen/screen_draw_step.h"
#include "game/screen/sprite_part.h"
#include "game/window/text.h"

// The view state: spacing s (pixels per grid unit), zoom z, the camera and
// its target, the pointer offsets.
struct FlowView {
  float spacing = 150.0f;
  float zoom = 0.8f;
  std::int32_t zoomState = 0;     // 0 overview, 1 node, 2 scene list
  std::int32_t displayState = 0;  // the state shown during a transition
  std::int32_t cursorX = 5, cursorY = 1, cursor = 0;
  std::int32_t row = 0;
  float cameraX = 0, cameraY = 0, targetX = 0, targetY = 0;
  float offsetX = 0;
  float k1 = 0.065f, k2 = 0.06f;
  bool freeScroll = false;
  std::int32_t previousPointerY = -1;
};

class CFlowScreen final : public IGameScreen, public ITextRes {
 public:
  CFlowScreen();
  ~CFlowScreen() override;
  std::int32_t Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) override;
  void Draw() override;

  static IGameScreen* Create();
  static void Destroy(IGameScreen* screen);

  // What a test looks at.
  const FlowView& View() const { return view_; }
  const std::vector<FlowPiece>& Pieces() const { return pieces_; }
  bool BackAllowed() const { return backAllowed_ != 0; }
  const CCamera& ChartRoot() const { return chartRoot_; }
  const CSprite1* PieceSprite(std::size_t i) const { return i < views_.size() ? views_[i]->picture.get() : nullptr; }
  bool NodeGroupVisible(std::size_t i) const { return i < views_.size() && views_[i]->group.visible != 0; }
  // The picture each piece was last given ("" for none).
  const char* PiecePicture(std::size_t i) const { return i < views_.size() ? views_[i]->pictureName : ""; }

  // The steps of Main on their own (the benchmark's): the tables, the chart
  // built from them, one frame's view update.
  CFlowTables& Tables() { return tables_; }
  void BuildChart();
  void UpdateView(bool easing);

 private:
  struct PieceView {
    std::unique_ptr<CSprite1> picture;
    char pictureName[96] = {};
    CNode group;
    CSprite91 window;
    CSprite1 rowMarker;
    IText* texts[5] = {};
    ~PieceView();
  };

  void SetPicture(std::size_t i, const char* name);
  void RefreshLights();
  void RefreshIcons();
  void MoveTo(std::int32_t index);
  void ZoomNode(FrameFunction hook, bool in);
  void ZoomList(FrameFunction hook, bool open);
  void Decide(FrameFunction hook);
  void ChooseRow(FrameFunction hook);
  void Replay(FrameFunction hook, const FlowDescription& node, const FlowScene& scene);
  bool PointerStep(FrameFunction hook, bool* rowPressed);
  std::int32_t HitRow(float cy, const FlowPiece& node) const;

  CNode screenNode_;
  CNode secondNode_;
  CCamera chartRoot_;
  ButtonPart background_;
  ButtonPart description_;
  ButtonPart back_;
  CSprite1 cursor_;
  CSprite1 marker_;
  CFlowTables tables_;
  std::vector<FlowPiece> pieces_;
  std::vector<std::unique_ptr<PieceView>> views_;
  std::uint8_t backAllowed_ = 1;
  std::uint8_t leave_ = 0;
  std::int32_t result_ = 0;
  FlowView view_;
  ScreenDrawStep drawStep_{kScreenFlow, this};
};

// Sets the flags of a label's settings ("etc/flow_flag.dat") as global
// flags without marking them changed, each with a debug line.
void ApplyFlowSettings(const CFlowTables& tables, const char* label);
