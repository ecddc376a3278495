// What a player sees of a text box and of a character in a frame read back
// by the game harness.  The frame is compared with the pixels the game
// itself drew into the box's text layer, or with the character's picture,
// so anything drawn over them (a picture at a higher draw order, a screen
// left behind) fails the check whatever its colours, and so does a box that
// drew nothing or a character that is not there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/chara/room_chara.h"
#include "game/chara/total_chara.h"
#include "game/game/modules.h"
#include "game/window/text.h"
#include "support/qd1game/game_harness.h"

namespace qdtest {

// The sample's key-wait caret (demo/qd1/pictures/icon_keywait.txt).
constexpr std::uint8_t kCaretColour[3] = {255, 240, 200};

inline bool NearColour(const std::uint8_t* a, const std::uint8_t* b, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(int{a[i]} - int{b[i]}) > tolerance) return false;
  return true;
}

struct TextOnScreen {
  int ink = 0;              // fully opaque letter pixels the box drew
  int shown = 0;            // of those, the ones the frame shows in their colour
  bool caretDrawn = false;  // the box shows its caret (it waits for a key)
  bool caretShown = false;  // the frame shows the caret's colour where it is

  // Nearly every letter shows, and so does the caret.
  bool LettersShown() const { return ink >= 20 && shown * 10 >= ink * 9; }
  bool Seen() const { return LettersShown() && caretDrawn && caretShown; }
  std::string Describe() const {
    return std::to_string(shown) + " of the box's " + std::to_string(ink) + " letter pixels show, the caret " +
           (!caretDrawn ? "is not drawn" : caretShown ? "shows" : "is drawn but does not show");
  }
};

// `box`'s letters and caret against `frame`, the frame drawn last (the box
// is as that frame drew it).
inline TextOnScreen ReadTextOnScreen(const FramePicture& frame, CText& box) {
  TextOnScreen seen;
  if (frame.width <= 0) return seen;
  CSprite1* layer = box.GetTextLayer();
  SDL_Surface* image = layer && layer->texture ? layer->texture->image() : nullptr;
  if (box.IsShown() && layer && layer->visible && image) {
    // The layer is a ring of rows (the box scrolls by moving its first row).
    const int rows = std::min(layer->sourceHeight, image->h);
    const int origin = rows > 0 ? ((layer->verticalScroll % rows) + rows) % rows : 0;
    const int x0 = static_cast<int>(layer->x), y0 = static_cast<int>(layer->y);
    const auto* pixels = static_cast<const std::uint8_t*>(image->pixels);
    for (int r = 0; r < std::min(rows, layer->height); ++r) {
      const std::uint8_t* row = pixels + static_cast<size_t>((origin + r) % rows) * image->pitch;
      for (int c = 0; c < std::min(image->w, layer->width); ++c) {
        const std::uint8_t* p = row + 4 * c;  // red, green, blue, alpha on OpenGL
        if (p[3] != 255) continue;             // the letters' cores, not their soft edges
        const int sx = x0 + c, sy = y0 + r;
        if (sx < 0 || sy < 0 || sx >= frame.width || sy >= frame.height) continue;
        ++seen.ink;
        if (NearColour(frame.At(sx, sy), p, 40)) ++seen.shown;
      }
    }
  }
  CSprite1& caret = box.keyWaitIcon();
  seen.caretDrawn = box.IsShown() && caret.visible && box.state().inKeyWait;
  if (seen.caretDrawn) {
    // The caret bobs a few pixels about its place.
    const int cx = static_cast<int>(caret.x), cy = static_cast<int>(caret.y);
    for (int y = std::max(0, cy - 8); y < std::min(frame.height, cy + 24) && !seen.caretShown; ++y)
      for (int x = std::max(0, cx - 8); x < std::min(frame.width, cx + 24) && !seen.caretShown; ++x)
        seen.caretShown = NearColour(frame.At(x, y), kCaretColour, 24);
  }
  return seen;
}

struct CharaOnScreen {
  bool placed = false;  // the character stands in a slot with its picture loaded
  int opaque = 0;       // opaque pixels of its picture inside the frame
  int shown = 0;        // of those, the ones the frame shows in their colour

  // Most of the picture shows (text, its eyes and mouth may cover some).
  bool Seen() const { return placed && opaque >= 100 && shown * 2 >= opaque; }
  std::string Describe() const {
    if (!placed) return "the character is not on screen";
    return std::to_string(shown) + " of its picture's " + std::to_string(opaque) + " opaque pixels show";
  }
};

// The character `key` ("&Rin") of the room characters against `frame`.
inline CharaOnScreen ReadCharaOnScreen(const FramePicture& frame, const char* key) {
  CharaOnScreen seen;
  auto* room = static_cast<CRoomChara*>(g_pRoomChara);
  const std::int32_t chara = g_pTotalChara ? g_pTotalChara->FindIndex(key) : 0;
  if (!room || chara == 0 || frame.width <= 0) return seen;
  for (int i = 0; i < 5; ++i) {
    const CharacterSlot& slot = room->Slot(i);
    if (!slot.Shown() || slot.d.chara != chara) continue;
    CSprite1& face = room->Pictures(i).face[slot.Front()];
    SDL_Surface* image = face.texture ? face.texture->image() : nullptr;
    if (!face.visible || !face.parent() || !image || face.width <= 0 || face.height <= 0) return seen;
    seen.placed = true;
    const auto* pixels = static_cast<const std::uint8_t*>(image->pixels);
    for (int dy = 0; dy < face.height; ++dy) {
      for (int dx = 0; dx < face.width; ++dx) {
        const int sx = static_cast<int>(face.x) + dx, sy = static_cast<int>(face.y) + dy;
        if (sx < 0 || sy < 0 || sx >= frame.width || sy >= frame.height) continue;
        const int px = static_cast<int>(face.sourceX) + dx * face.sourceWidth / face.width;
        const int py = static_cast<int>(face.sourceY) + dy * face.sourceHeight / face.height;
        if (px < 0 || py < 0 || px >= image->w || py >= image->h) continue;
        const std::uint8_t* p = pixels + static_cast<size_t>(py) * image->pitch + 4 * px;
        if (p[3] != 255) continue;
        ++seen.opaque;
        if (NearColour(frame.At(sx, sy), p, 40)) ++seen.shown;
      }
    }
    return seen;
  }
  return seen;
}

}  // namespace qdtest
