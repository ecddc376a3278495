// The render module: one object that owns the node trees (main, sub screen,
// overlay), the render-owned sprites (background layers, fades, flashes,
// outline, novel-mode frame, noise) and the two shader effects.  Its Draw is
// the game's frame: it steps every per-frame module in a fixed order
// (frame_modules.h), draws the main and overlay trees through the active back
// end and yields to the main fiber, which presents.
#pragma once

#include <cstdint>

#include "game/render/sprite.h"

class IRender : public CObj {
 public:
  virtual ~IRender() = default;
  virtual void Init() = 0;
  virtual void UpdateBackgrounds() = 0;
  virtual void EndFrame() = 0;
  virtual bool IsBackgroundBusy() = 0;
  virtual bool IsBackgroundChanging() = 0;
  virtual void Unused1(std::int32_t) = 0;
  virtual void SetLayerHandlers(std::int32_t channel, const std::int32_t words[4]) = 0;
  virtual void Draw() = 0;
  virtual void Unused2() = 0;
  virtual void SetLayerPoint(std::int32_t channel, std::int32_t kind, const std::int32_t point[2]) = 0;
  virtual void SetLayerOrigin(std::int32_t channel, const std::int32_t point[2]) = 0;
  virtual void SetLayerScroll(std::int32_t channel, const std::int32_t point[2]) = 0;
  virtual void ClearLayerModeFor(std::int32_t channel) = 0;
  virtual void ClearLayerMode(std::int32_t channel) = 0;
  virtual void SetLayerMode(std::int32_t channel) = 0;
  virtual void ResetPictureLayers() = 0;
  virtual bool IsMainLayer(std::int32_t channel) = 0;
  virtual bool IsSubLayer(std::int32_t channel) = 0;
  virtual void SetDisplayMode(std::int32_t a, std::int32_t b, std::int32_t c) = 0;
  virtual void SaveLayerState(std::int32_t slot) = 0;
  virtual void RestoreLayerState(std::int32_t slot) = 0;
  virtual void SetMovieOnly(std::uint8_t flag) = 0;
  virtual void ResetBackgroundLayers() = 0;
  virtual void SetMonochrome(std::uint8_t flag) = 0;
  virtual bool IsMonochrome() = 0;
  virtual void RestoreDevice() = 0;
  virtual void ReleaseDevice() = 0;

  // Makes the render object in the tagged pool (label "CRender") and
  // registers its device-resource hooks with the display device.
  static IRender* Create();
  static void Destroy(IRender*& render);
};

// Channel membership: layer 0 (main) is every channel up to 10 but 4..7
// and 9; layer 1 (sub) is 4..10 but 8.
bool ChannelInMainLayer(std::int32_t channel);
bool ChannelInSubLayer(std::int32_t channel);

class CRender final : public IRender {
 public:
  CRender();
  ~CRender() override;

  void Init() override;
  void UpdateBackgrounds() override;
  void EndFrame() override;
  bool IsBackgroundBusy() override;
  bool IsBackgroundChanging() override;
  void Unused1(std::int32_t) override {}
  void SetLayerHandlers(std::int32_t channel, const std::int32_t words[4]) override;
  void Draw() override;
  void Unused2() override {}
  void SetLayerPoint(std::int32_t channel, std::int32_t kind, const std::int32_t point[2]) override;
  void SetLayerOrigin(std::int32_t channel, const std::int32_t point[2]) override;
  void SetLayerScroll(std::int32_t channel, const std::int32_t point[2]) override;
  void ClearLayerModeFor(std::int32_t channel) override { ClearLayerMode(channel); }
  void ClearLayerMode(std::int32_t channel) override;
  void SetLayerMode(std::int32_t channel) override;
  void ResetPictureLayers() override;
  bool IsMainLayer(std::int32_t channel) override { return ChannelInMainLayer(channel); }
  bool IsSubLayer(std::int32_t channel) override { return ChannelInSubLayer(channel); }
  void SetDisplayMode(std::int32_t, std::int32_t, std::int32_t) override {}
  void SaveLayerState(std::int32_t slot) override;
  void RestoreLayerState(std::int32_t slot) override;
  void SetMovieOnly(std::uint8_t flag) override { movieOnly_ = flag; }
  void ResetBackgroundLayers() override;
  void SetMonochrome(std::uint8_t flag) override { monochrome_ = flag; }
  bool IsMonochrome() override { return monochrome_ != 0; }
  void RestoreDevice() override;
  void ReleaseDevice() override;

  bool presented() const { return presented_ != 0; }
  // Layer records: point `kind` (0..3) of layer 0 or 1, and its origin.
  const std::int32_t* LayerPoint(int layer, int kind) const { return layers_[layer & 1][kind & 3]; }
  const std::int32_t* LayerOrigin(int layer) const { return origins_[layer & 1]; }
  std::int32_t LayerMode(int layer) const { return layerModes_[layer & 1]; }
  const std::int32_t* HandlerRecord(int pair) const { return handlers_[pair & 3]; }

 private:
  std::int32_t layers_[2][4][2] = {};
  std::int32_t savedLayers_[2][2][4][2] = {};
  std::int32_t handlers_[4][2] = {};
  std::int32_t savedHandlers_[2][4][2] = {};
  std::int32_t origins_[2][2] = {};
  std::int32_t layerModes_[2] = {};
  std::uint8_t movieOnly_ = 0;
  std::uint8_t presented_ = 1;
  std::uint8_t monochrome_ = 0;
};

// The module global and the render-owned nodes (null while there is no
// render object).
extern IRender* g_pRender;
struct RenderNodes {
  CNode* mainRoot = nullptr;
  CNode* subRoot = nullptr;
  CNode* overlayRoot = nullptr;
  CSprite1* outline = nullptr;
  CSprite1* layer1 = nullptr;
  CSprite1* layer2 = nullptr;
  // The current and the previous background picture; the background module
  // swaps them on every picture change.
  CSprite1* currentPicture = nullptr;
  CSprite1* previousPicture = nullptr;
  CSprite1* mainFade = nullptr;
  CSprite1* subFade = nullptr;
  CSprite1* novelFrame = nullptr;
  CSprite1* mainFlash = nullptr;
  CSprite1* subFlash = nullptr;
  CSprite1* noise = nullptr;
};
RenderNodes& GetRenderNodes();
