// The background module: the picture of the main screen and the changes to
// it (cross-fade, fill with a colour, wipe), its slide and pan.  Commands
// only record what to do; the change runs in resumable steps in Update, once
// per frame from the render object's frame, and waits for the script's next
// message before anything moves.  Layer 1 (sub screen) keeps channel 9, so
// every command to it is ignored.
#pragma once

#include <cstdint>

#include "game/bg/file_manager.h"
#include "game/game_links.h"
#include "game/render/frame_modules.h"
#include "game/render/sprite.h"

// Scroll movement of a layer (positions and sizes in 24.8 fixed point).
struct BgMover {
  std::int32_t duration = 0;
  std::int32_t counter = 0;
  std::uint8_t active = 0;
  std::int32_t startX = 0, startY = 0, targetX = 0, targetY = 0;
  std::int32_t startW = 0, startH = 0, targetW = 0, targetH = 0;
};

class CRenderBG : public CNode {
 public:
  // The CObj word: the change procedure's step and the running flag.
  std::int16_t step() const { return static_cast<std::int16_t>(objWord & 0xFFFF); }
  bool running() const { return (objWord >> 16) != 0; }
  void SetStep(std::int16_t s) { objWord = (objWord & 0xFFFF0000u) | static_cast<std::uint16_t>(s); }
  void SetRunning(bool r) { objWord = (objWord & 0xFFFFu) | (r ? 0x10000u : 0u); }

  // Per-frame step: the change, the mover, the placing of the pictures.
  void Update();
  void Slide(std::int32_t target, std::int32_t frames);
  void Move(const std::int32_t placement[4], std::int32_t frames);
  bool MoverActive() const { return mover.active != 0; }

  CSprite1* sprite = nullptr;
  char pictureName[kPictureNameSize] = {};
  std::int32_t homeChannel = 0;
  std::int32_t channel = 0;
  std::uint8_t fill = 0;
  std::uint8_t roomView = 0;
  std::uint16_t wipe = 0;
  std::uint8_t started = 0;
  std::uint8_t loading = 0;
  std::uint8_t keepPrevious = 0;
  std::uint16_t fillColour = 0;
  // Scroll and placement are read together through GetPlacement.
  std::int32_t scroll[2] = {};
  std::int32_t placement[4] = {};
  std::int32_t slideStart = 0;
  std::int32_t orderCurrent = 0;
  std::int32_t orderStart = 0;
  std::int32_t slideDirection = 0;
  std::int32_t wipePattern = 0;
  std::int32_t order = 0;
  std::int32_t nameFlag = 0;
  std::uint32_t scriptStep = 0;
  std::uint8_t endingPresent = 0;
  std::int32_t transition = 0;
  std::int32_t frame = 0;
  std::int32_t frames = 0;
  std::int32_t wipeLevel = 0;
  BgMover mover;
  std::int16_t transitionStep = 0;

 private:
  bool MainChannel() const;
  // True when the change has finished.
  bool RunChange();
  bool RunTransition();
  void FinishChange();
  void StepMover();
  void PlacePictures();
};

class IBG : public CObj {
 public:
  virtual ~IBG() = default;
  virtual void Init() = 0;
  virtual void Picture2(std::int32_t channel, const char* name, std::int32_t frames, const std::int32_t placement[4]) = 0;
  virtual void Picture(std::int32_t channel, const char* name, std::int32_t fade, std::int32_t frames,
                       std::int32_t slideStart, std::int32_t order) = 0;
  virtual void Fill(std::int32_t channel, std::uint16_t colour, std::int32_t fade, std::int32_t frames,
                    std::int32_t order) = 0;
  virtual void Slide(std::int32_t channel, std::int32_t target, std::int32_t frames) = 0;
  virtual void Picture2Move(std::int32_t channel, const std::int32_t placement[4], std::int32_t frames) = 0;
  virtual void Wipe(std::int32_t channel, const char* name, std::int32_t pattern, std::int32_t frames,
                    std::int32_t order) = 0;
  virtual void WipeFill(std::int32_t channel, std::uint16_t colour, std::int32_t pattern, std::int32_t frames,
                        std::int32_t order) = 0;
  virtual bool IsBusy() = 0;
  virtual bool IsChangePending() = 0;
  virtual void Update() = 0;
  virtual void CopyMainToSub() = 0;
  // The layer's scroll (2 i32) followed by its placement (4 i32).
  virtual std::int32_t* GetPlacement(std::int32_t layer) = 0;

  // Made in the tagged pool (label "CBG") after the render object; it
  // registers itself as the render frame's background step.
  static IBG* Create();
  static void Destroy(IBG*& bg);
};

class CBG final : public IBG, private IBackgroundFrame {
 public:
  CBG();
  ~CBG() override;

  void Init() override;
  void Picture2(std::int32_t channel, const char* name, std::int32_t frames, const std::int32_t placement[4]) override;
  void Picture(std::int32_t channel, const char* name, std::int32_t fade, std::int32_t frames, std::int32_t slideStart,
               std::int32_t order) override;
  void Fill(std::int32_t channel, std::uint16_t colour, std::int32_t fade, std::int32_t frames,
            std::int32_t order) override;
  void Slide(std::int32_t channel, std::int32_t target, std::int32_t frames) override;
  void Picture2Move(std::int32_t channel, const std::int32_t placement[4], std::int32_t frames) override;
  void Wipe(std::int32_t channel, const char* name, std::int32_t pattern, std::int32_t frames,
            std::int32_t order) override;
  void WipeFill(std::int32_t channel, std::uint16_t colour, std::int32_t pattern, std::int32_t frames,
                std::int32_t order) override;
  bool IsBusy() override;
  bool IsChangePending() override;
  void Update() override;
  void CopyMainToSub() override;
  std::int32_t* GetPlacement(std::int32_t layer) override;

  CRenderBG& layer(int i) { return layers_[i & 1]; }

 private:
  // IBackgroundFrame, the render frame's view.
  void UpdateLayers() override { Update(); }
  bool IsChanging() override { return IsChangePending(); }

  CRenderBG* LayerFor(std::int32_t channel);
  // The common start of a change; null when the layer ignores it or the
  // name is refused.
  CRenderBG* StartChange(std::int32_t channel, const char* name);

  CRenderBG layers_[2];
  std::int32_t reserved_ = 0;
};

extern IBG* g_pBG;

// The place data's record of a command for channels 8, 9 and 10 (the
// slide position alone for kSlide); false (logged, nothing written) when
// the name does not fit its 96 characters.
enum class BgRecordKind { kPicture, kFill, kSlide };
bool RecordBackgroundCommand(BackgroundRecord records[2], std::int32_t channel, BgRecordKind kind,
                             const BackgroundRecord& command);
