// The plain text display object ("Text"): one line of UTF-8 text drawn at
// once from one font at a scale, sized to the text's extent, with an
// optional shadow pass.  Without any font (no "font" in `self`, no
// FONT.NORMAL) it measures (0, 0) and draws nothing.
#pragma once

#include <string>

#include "CDisplayObject.h"
#include "font/CGUITTFont.h"
#include "irr_ptr.h"

class CText : public CDisplayObject {
 public:
  CText();
  ~CText() override;

  void SetText(const std::string& text);
  // The font's extent of the text, unscaled.
  irr::core::dimension2du GetTextArea();
  void SetScale(float s) { scale = s; }
  void SetFont(CGUITTFont* f);
  CGUITTFont* GetFont() const { return font.get(); }

  void Render(const SDrawContext& context) override;
  void Serialize(CBinarySerializer& s) override;

  std::string source;
  std::u16string wideText;
  TextBatchList batches;
  float scale = 1.0f;
  irr::video::SColorf shadowColorF{0.0f, 0.0f, 0.0f, 1.0f};
  std::uint32_t shadow_color = 0xFF000000;
  irr::core::matrix4 shadow_transform;

 private:
  void SizeToText();
  irr_ptr<CGUITTFont> font;
  bool reportedNoFont = false;
};
