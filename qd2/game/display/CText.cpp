/*
 * Lays out one string with a font into mesh batches and draws them, with an optional shadow
 * beneath. SetText picks a font if none is set, converts the text and sizes the object; Render
 * lays the text out again only when `dirty` is set. Batches are white and start at the origin, so
 * colour and place are applied at draw time.
 */
#include "display/CText.h"

#include <luabind/luabind.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "CGraphics.h"
#include "CScript.h"
#include "CUnicodeString.h"
#include "ScriptCall.h"
#include "display/Draw2D.h"
#include "hooks/SysHooks.h"
#include "qd2/mesh/CBinarySerializer.h"

namespace {

// A font value: nil gives null, anything but a font is a failed conversion.
bool FontFrom(const luabind::object& value, const char* what, CGUITTFont*& out) {
  // Nil leaves `out` untouched, so callers start it at null and can tell that no font was given.
  if (luabind::type(value) == LUA_TNIL) return true;
  boost::optional<CGUITTFont*> f = luabind::object_cast_nothrow<CGUITTFont*>(value);
  if (!f) {
    ScriptConversionFailed(std::string(what) + " is not a font");
    return false;
  }
  out = *f;
  return true;
}

}  // namespace

CText::CText() {
  color = 0xFFFFFFFF;
  dot_by_dot = 1;
}

CText::~CText() = default;

irr::core::dimension2du CText::GetTextArea() {
  if (!font) {
    if (!reportedNoFont) SysDebugPrintf("text without a font: size 0 x 0, nothing drawn\n");
    // Each object reports this once, however often it is measured or drawn.
    reportedNoFont = true;
    return irr::core::dimension2du(0, 0);
  }
  return font->textSize(wideText);
}

namespace {

// An extent times the scale, truncated toward 0 in double precision; a
// scale that is no number (a damaged save) gives 0.
float ScaledExtent(irr::u32 extent, float scale) {
  // Double precision matters here: 10 times 0.7f is just under 7 and gives 6, while a float
  // product would round up to 7.
  const double v = std::trunc(static_cast<double>(extent) * scale);
  if (!(v == v)) return 0.0f;
  return static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

}  // namespace

void CText::SizeToText() {
  const irr::core::dimension2du area = GetTextArea();
  SetSize(ScaledExtent(area.Width, scale), ScaledExtent(area.Height, scale));
}

void CText::SetText(const std::string& text) {
  // Setting the same text again does nothing, so a scale changed in between does not resize the
  // object.
  if (text == source) return;
  if (!font) {
    CGUITTFont* chosen = nullptr;
    const int kind = self.is_valid() ? luabind::type(self) : LUA_TNIL;
    // Only these two kinds are indexed for a font; anything else falls through to FONT.NORMAL.
    if (kind == LUA_TTABLE || kind == LUA_TUSERDATA) {
      // A value of the wrong type ends the call before `source` changes, so the same text can be
      // set again later.
      if (!FontFrom(self["font"], "self.font", chosen)) return;
    }
    if (!chosen) {
      if (lua_State* L = CScript::State()) {
        luabind::object table = CScript::Global(L, "FONT");
        if (luabind::type(table) == LUA_TTABLE && !FontFrom(table["NORMAL"], "FONT.NORMAL", chosen)) return;
      }
    }
    font = irr_ptr<CGUITTFont>::share(chosen);
  }
  source = text;
  CUnicodeString wide;
  wide.appendUTF8(text);
  wideText = wide.toWideString();
  SizeToText();
  dirty = 1;
}

void CText::SetFont(CGUITTFont* f) {
  font = irr_ptr<CGUITTFont>::share(f);
  SizeToText();
}

void CText::Render(const SDrawContext& context) {
  if (context.alpha == 0 || wideText.empty()) return;
  PrepareDrawState(context);
  if (dirty) {
    dirty = 0;
    batches.clear();
    if (font)
      font->appendText(batches, wideText, irr::core::rect<irr::f32>(0.0f, 0.0f, size.Width, size.Height), 0xFFFFFFFF,
                       scale);
    else
      GetTextArea();  // reports the missing font once
  }
  if (!g_VideoDriver) return;
  auto drawAll = [&](const irr::video::SColorf& colour, const irr::core::matrix4& matrix) {
    for (const STextBatch& b : batches) {
      CSafeMesh::Buffer* mb = b.mesh ? b.mesh->GetMeshBuffer() : nullptr;
      if (mb) g_VideoDriver->draw2DMeshBuffer(b.texture, mb, draw_pos, 0, colour, true, matrix);
    }
  };
  caches[0].begin();
  // An identity matrix means no shadow, as it would lie exactly under the text. The shadow goes
  // first so that the text covers it.
  if (!shadow_transform.isIdentity()) {
    shadowColorF = display2d::ShadowColor(shadow_color, context.alpha);
    drawAll(shadowColorF, shadow_transform);
  }
  drawAll(draw_color, transform);
  caches[0].end();
}

void CText::Serialize(CBinarySerializer& s) {
  float savedScale = scale;
  irr::core::stringc text(source.c_str(), static_cast<irr::u32>(source.size()));
  if (!s.IsReading()) {
    s.SerializeF32(savedScale);
    s.SerializeString(text);
    CDisplayObject::Serialize(s);
    return;
  }
  // Read through once first: a string that ends early changes nothing.
  const irr::u32 start = s.Position;
  s.SerializeF32(savedScale);
  s.SerializeString(text);
  {
    CDisplayObjectData data;
    SerializeDisplayData(s, data);
    irr::core::stringc objectName;
    s.SerializeString(objectName);
  }
  // Nothing on the object has changed yet; the real read below starts again from `start`.
  if (s.hasFailed()) return;
  s.Position = start;
  s.SerializeF32(savedScale);
  s.SerializeString(text);
  // The scale has to be in place before SetText, which measures the text with it.
  scale = savedScale;
  SetText(std::string(text.c_str(), text.size()));
  CDisplayObject::Serialize(s);
}
