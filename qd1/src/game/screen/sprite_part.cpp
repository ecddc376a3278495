/*
 * Keeps a named picture in step with its part's state. SetName only records names and defaults;
 * Sync, run directly or through Tick, loads the file for the current look, attaches the sprite and
 * copies position, colour and visibility to it. The same load supplies the hit areas, so a part
 * cannot be hit by the pointer before its first successful Refresh. The click position in PadState
 * is shared by all parts, and the first one hit uses it up.
 */
#include "game/screen/sprite_part.h"

#include <cstdio>
#include <cstring>

#include "framework/file/file_reader.h"
#include "framework/input/pad.h"
#include "framework/system/log.h"
#include "game/bg/file_manager.h"
#include "game/render/hit_area.h"
#include "game/render/render.h"
#include "game/sound/sound.h"

namespace {

struct GlyphPair {
  const char* key;
  const char* ps4;
};
// Keys missing here keep their own name. The comparison heeds case, hence the two spellings of
// key_back.
const GlyphPair kPs4Glyphs[] = {
    {"key_a", "ps4_batu"},        {"key_b", "ps4_maru"},       {"key_y", "ps4_sankaku"},
    {"key_back", "ps4_share"},    {"key_Back", "ps4_share"},   {"crosskey_u", "ps4_ue"},
    {"crosskey_r", "ps4_migi"},   {"crosskey_l", "ps4_hidari"}, {"crosskey_d", "ps4_sita"},
    {"key_start", "ps4_option"},  {"key_rb", "ps4_r1"},        {"key_lb", "ps4_l1"},
};

// A colour word has red in its lowest byte, as the sprites' own colours.
void ApplyColour(CSprite1& s, std::uint32_t colour, std::int32_t alpha) {
  for (int i = 0; i < 4; ++i) s.modulate[i] = static_cast<std::uint8_t>(colour >> (8 * i));
  s.alpha = static_cast<float>(alpha) / 255.0f;
}

// Hangs a part's picture under the root of its layer (9: the sub screen,
// anything else the main screen) the first time it is shown.
void AttachToLayer(CSprite1& s, std::int32_t layer) {
  // A sprite that already has a parent stays there. While the root is null nothing is attached,
  // and the next Sync tries again.
  if (s.parent()) return;
  const RenderNodes& n = GetRenderNodes();
  CNode* root = layer == 9 ? n.subRoot : n.mainRoot;
  if (root) root->AddChild(&s);
}

}  // namespace

PartDefaults& GetPartDefaults() {
  static PartDefaults defaults;
  return defaults;
}

const char* ButtonIcon::GlyphName(const char* keyName, std::int32_t hint) {
  if (hint != 2 || !keyName) return keyName;
  for (const GlyphPair& g : kPs4Glyphs)
    if (std::strcmp(g.key, keyName) == 0) return g.ps4;
  return keyName;
}

// The hint is read at this moment, so changing it later does not reload the glyph. On an early
// return `loaded` is left unchanged, and Sync passes over a glyph that was never loaded.
void ButtonIcon::Set(const char* keyName, std::int32_t offsetX, std::int32_t offsetY) {
  const std::int32_t hint = GetPartDefaults().hint;
  if (hint == 0 || !keyName) return;
  char path[kPartNameBytes];
  const int n = std::snprintf(path, sizeof path, "bg/sprite/button/steam/%s.png", GlyphName(keyName, hint));
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) {
    LogFile("\tButton glyph name too long: %s\n", keyName);
    return;
  }
  sprite.Load(path, false, false);
  x = offsetX;
  y = offsetY;
  loaded = 1;
}

SpritePart::SpritePart() { sprite.visible = 0; icon.sprite.visible = 0; }

SpritePart::~SpritePart() {
  icon.sprite.Release();
  definition.Release();
  sprite.Release();
}

// Loads nothing yet. The group is kept as a pointer, so its string must outlive the part; the name
// is copied and cut to 95 characters.
void SpritePart::SetName(const char* partName, bool layout) {
  const PartDefaults& d = GetPartDefaults();
  group = d.group ? d.group : "";
  layer = d.layer;
  layoutSpace = static_cast<std::uint8_t>(d.layoutSpace || layout);
  enabled = 1;
  std::snprintf(name, sizeof name, "%s", partName ? partName : "");
}

void SpritePart::SetNameAt(const char* partName, std::int32_t px, std::int32_t py, bool layout) {
  SetName(partName, layout);
  x = px;
  y = py;
  sprite.x = static_cast<float>(px);
  sprite.y = static_cast<float>(py);
}

void SpritePart::Show(bool flag) {
  enabled = flag ? 1 : 0;
  sprite.visible = enabled;
}

void SpritePart::Hide() {
  sprite.visible = 0;
  icon.sprite.visible = 0;
}

bool SpritePart::ResourcePath(char* out, std::size_t size) const {
  // Disabled wins over pressed, and pressed over selected: a selected part in group "save" named
  // "x" with flash 3 gives "minigame/save/resource/x_p".
  const char* suffix = disabled ? "_d" : flash > 0 ? "_p" : selected ? "_sel" : "";
  const int n = std::snprintf(out, size, "minigame/%s/resource/%s%s", group, name, suffix);
  if (n < 0 || static_cast<std::size_t>(n) >= size) {
    if (size) out[0] = '\0';
    return false;
  }
  return true;
}

bool SpritePart::HitTest(bool forced, bool holdMode, std::int32_t hitSize) {
  if (forced) return true;
  if (!enabled) return false;
  std::int32_t px, py;
  bool click;
  if (holdMode) {
    if (PadState.pointerX < 0 || PadState.pointerY < 0) {
      repeatCount = 0;
      return false;
    }
    // Counts from 0 at the start of a hold, so hits come at n = 0, 8, 10, 12. Lifting the pointer
    // resets it; sliding off the part does not.
    const std::int32_t n = repeatCount++;
    if (!(n == 0 || (n >= 8 && (n - 8) % 2 == 0))) return false;
    px = PadState.pointerX;
    py = PadState.pointerY;
    click = true;
  } else {
    // The pad's click: the press position in the frame the press began.
    click = PadState.pressX >= 0 && PadState.pressY >= 0;
    px = PadState.pressX;
    py = PadState.pressY;
  }
  if (!definition.Data() || !hitAreas || !click) return false;
  if (layoutSpace) {
    // Turns screen pixels into layout units: x = 117 becomes 0 and x = 661 becomes 192.
    px = (px - 117) * 192 / 544;
    py = py * 192 / 544;
  }
  // Relative to the part's position without the origin, which Sync adds only for drawing.
  const AreaPoint point{px - x, py - y};
  if (!HitTestAreas(hitAreas, point, hitSize < 0 ? 0 : hitSize)) return false;
  PadState.pressX = PadState.pressY = -1;  // one click hits one part
  return true;
}

// Cheap to call every frame, since it loads only when the path for the current look has changed.
void SpritePart::Refresh() {
  sprite.visible = enabled;
  if (!enabled || !name[0]) return;
  char path[kPartNameBytes];
  if (!ResourcePath(path, sizeof path)) {
    if (loadedPath[0] != '\1') LogFile("\tPart path too long: %s/%s\n", group, name);
    // No real path starts with this byte, so the next one that fits is seen as new and loads.
    loadedPath[0] = '\1';  // logged once until a path fits
    loadedPath[1] = '\0';
    return;
  }
  if (std::strcmp(path, loadedPath) == 0) return;
  char file[kPictureNameSize];
  if (!g_pFileManager || !g_pFileManager->Resolve(path, file, nullptr) || !FileExists(file)) {
    // There is no file for this look: the pressed state ends at once, and the picture loaded
    // before stays.
    flash = 0;
    return;
  }
  // The old areas point into the buffer that the next Load replaces, so they are dropped first.
  hitAreas = nullptr;
  originX = originY = 0;
  if (const void* root = definition.Load(file)) {
    const auto* block = static_cast<const std::uint8_t*>(definition.Block());
    const auto* end = block + definition.Capacity();
    const auto* at = static_cast<const std::uint8_t*>(root);
    // Bytes from the root to the end of the block, or 0 when the root lies outside it; the reads
    // below stay within this count.
    const std::size_t bytes = at >= block && at <= end ? static_cast<std::size_t>(end - at) : 0;
    if (bytes >= 8) {
      std::memcpy(&originX, at, 4);
      std::memcpy(&originY, at + 4, 4);
    }
    hitAreas = SpriteDefinitionHitAreas(root, bytes, block, end);
  }
  std::snprintf(loadedPath, sizeof loadedPath, "%s", path);
  sprite.Load(file, false, false);
  sprite.screenMapping = layoutSpace;
}

void SpritePart::Sync() {
  if (enabled && name[0]) {
    Refresh();
    AttachToLayer(sprite, layer);
    if (definition.Data()) {
      sprite.visible = hidden ? 0 : 1;
      sprite.x = static_cast<float>(x + originX);
      sprite.y = static_cast<float>(y + originY);
      ApplyColour(sprite, colour, alpha);
    }
  }
  if (icon.loaded) {
    AttachToLayer(icon.sprite, layer);
    // A part without a name is a glyph alone and follows `enabled`; a named part's glyph also goes
    // when the part is hidden.
    const bool on = name[0] ? (enabled && !hidden) : enabled != 0;
    icon.sprite.visible = on && iconShown ? 1 : 0;
    icon.sprite.x = static_cast<float>(x + icon.x);
    icon.sprite.y = static_cast<float>(y + icon.y);
    ApplyColour(icon.sprite, colour, alpha);
  }
}

void SpritePart::Tick() {
  // Counted before Sync, so a flash of 10 shows the pressed look for nine ticks and the tenth
  // brings back the normal one.
  if (flash > 0) --flash;
  Sync();
}

bool ButtonPart::Activate(bool forced, bool holdMode) {
  rejected = 0;
  if (!HitTest(forced, holdMode)) return false;
  // Set even for a disabled part, whose "_d" look still wins.
  flash = 10;
  if (disabled) {
    if (g_pSound) g_pSound->PlayNoSelect();
    rejected = 1;
    return false;
  }
  return true;
}
