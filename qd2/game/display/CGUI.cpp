/*
 * Turns input events into script calls on a clickable object. OnEvent first decides whether an
 * event is a hit or a release, then handles both at the end, so pointer and pad codes share one
 * path. A hit sets held, and a release counts only while held is set. Clicks and releases are also
 * posted to the game as events carrying the object's name.
 */
#include "display/CGUI.h"

#include "qd2/mesh/CBinarySerializer.h"
#include "CGame.h"

// Scales by 960/725 and 720/544, so (362.5, 272) becomes (480, 360). Only values passed to the
// script are converted; the hit test uses the event's own coordinates.
void CGUI::ToCanvas(double& x, double& y) const {
  if (adjust == 1 && adjust_size == 0) {
    x = x * 960.0 / 725.0;
    y = y * 720.0 / 544.0;
  }
}

void CGUI::Capture() {
  captured = 1;
  if (IGame* game = Game()) game->SetCapture(this);
}

void CGUI::Release() {
  captured = 0;
  if (IGame* game = Game()) game->ReleaseCapture();
}

bool CGUI::OnEvent(const SGameEvent& e) {
  // A named event that the script does not take falls through; none of the tests below turns it
  // into a hit or a release.
  if (e.type == GAME_EVENT_NAMED && CallSelfMethod("onEvent", e.text)) return true;
  bool hit = false, released = false;
  if (handleEvent) {
    if (visible) {
      // All four edges count as inside, so an object at 10 with width 20 is hit from 10 up to and
      // including 30.
      const bool inside = e.x >= abs_pos.X && e.y >= abs_pos.Y && e.x <= abs_pos.X + size.Width &&
                          e.y <= abs_pos.Y + size.Height;
      double dx = e.dx, dy = e.dy;
      ToCanvas(dx, dy);
      // The wheel is reported without the inside test, so a visible object gets it wherever the
      // pointer is.
      if (e.type == GAME_EVENT_WHEEL) {
        CallSelfMethod("onMouseWheel", e.wheel, 0.0);
      } else if ((e.type == GAME_EVENT_POINTER_PRESS || e.type == GAME_EVENT_POINTER_MOVE) && inside) {
        CallSelfMethod("onOver", dx, dy);
      }
      // A repeat clicks again only if an earlier hit is still held, rep is set and the pointer is
      // still over the object.
      if ((e.type == GAME_EVENT_POINTER_PRESS && inside) ||
          (e.type == GAME_EVENT_POINTER_REPEAT && held && rep && inside)) {
        hit = true;
      } else if (e.type == GAME_EVENT_POINTER_MOVE && held) {
        // With the capture a drag goes on outside the object; without it, moves are told only
        // while inside. The event counts as not handled either way.
        if (captured || inside) CallSelfMethod("onMoved", dx, dy);
        return false;
      } else if (e.type >= GAME_EVENT_STICK && e.type <= GAME_EVENT_LRSTICK) {
        // Indexed by distance from GAME_EVENT_STICK, so the three stick event types must stay
        // consecutive and in the order of these names.
        static const char* const names[] = {"onStickMoved", "onRStickMoved", "onLRStickMoved"};
        CallSelfMethod(names[e.type - GAME_EVENT_STICK], e.x, e.y);
        return false;
      }
    }
    // Stands outside the visible test and ignores the position, so an object hidden or left during
    // a press still gets its release.
    if (e.type == GAME_EVENT_POINTER_RELEASE) {
      captured = 0;
      released = true;
      if (IGame* game = Game()) game->ReleaseCapture();
    }
  }
  // Pad codes work without handleEvent or visible. Each byte of pad is compared in turn: 0x0D20
  // matches code 0x20 in the first byte and 0x0D in the second.
  if (e.type == GAME_EVENT_CODE_PRESS || e.type == GAME_EVENT_CODE_RELEASE) {
    bool match = false;
    for (int i = 0; i < 4; ++i)
      if (static_cast<std::uint32_t>(e.code) == ((pad >> (8 * i)) & 0xFFu)) match = true;
    if (match && e.type == GAME_EVENT_CODE_PRESS) hit = true;
    if (match && e.type == GAME_EVENT_CODE_RELEASE) released = true;
  }
  double px = e.x - abs_pos.X, py = e.y - abs_pos.Y;
  ToCanvas(px, py);
  if (hit) {
    click = 1;
    held = 1;
    const bool called = CallSelfMethod("onClick", px, py);
    // The pointer is captured only when the onClick call reports success, and not for a pad code,
    // which has no pointer to follow.
    if (called && e.type != GAME_EVENT_CODE_PRESS) {
      captured = 1;
      if (IGame* game = Game()) game->SetCapture(this);
    }
    SGameEvent note;
    note.type = GAME_EVENT_NAMED;
    note.text = name;
    if (IGame* game = Game()) game->PostEvent(note);
    OnClicked();
    return true;
  }
  if (released && held == 1) {
    // Cleared before the script is called, so one press gives at most one onMouseUp.
    held = 0;
    CallSelfMethod("onMouseUp", px, py);
    SGameEvent note;
    note.type = GAME_EVENT_RELEASED;
    note.text = name;
    if (IGame* game = Game()) game->PostEvent(note);
    return true;
  }
  return false;
}

void CGUI::Serialize(CBinarySerializer& s) {
  // Reading goes into locals, so the fields keep their old values if the data fails. Reading and
  // writing share the order handle, codes, repeat, then the base class; changing it breaks saved
  // data.
  irr::u32 handle = handleEvent ? 1 : 0, repeat = rep ? 1 : 0, codes = pad;
  s.SerializeU32(handle);
  s.SerializeU32(codes);
  s.SerializeU32(repeat);
  if (s.IsReading() && s.hasFailed()) return;
  CDisplayObject::Serialize(s);
  // Writing ends here. A read stores the fields only once the base class has succeeded too, and
  // any nonzero flag becomes 1.
  if (!s.IsReading() || s.hasFailed()) return;
  handleEvent = handle != 0 ? 1 : 0;
  pad = codes;
  rep = repeat != 0 ? 1 : 0;
}
