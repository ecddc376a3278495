// The player's input: the pointer and input steps of Update, presses and
// releases, the button test and the pad cursor's candidates.
#include <cstring>
#include <vector>

#include "dorvane/flash_player.h"
#include "dorvane/flash_scene.h"
#include "framework/input/pad.h"
#include "game/anime/sprite_manager.h"

namespace {

bool PathIs(const FlashDefinition& d, const char* path) { return d.path && std::strcmp(d.path.get(), path) == 0; }

}  // namespace

void CFlash::PointerStep() {
  const std::uint32_t triggered = PadState.triggered;
  // B, L or R makes the player active even with no pointer on the screen, which is what lets
  // InputStep start a press that Forced then matches to an icon. In that case the position saved
  // below can be 0xFFFF.
  active_ = (static_cast<std::uint16_t>(PadState.pointerX) != 0xFFFF &&
             static_cast<std::uint16_t>(PadState.pointerY) != 0xFFFF) ||
            (triggered & (kPadB | kPadL | kPadR)) != 0;
  if (active_) {
    lastX_ = static_cast<std::uint16_t>(PadState.pointerX);
    lastY_ = static_cast<std::uint16_t>(PadState.pointerY);
  }
}

void CFlash::InputStep() {
  // Only the change from inactive to active presses, so a held pointer does not repeat.
  // PointerStep must have set active_ for this frame first. A press that begins while inputReady_
  // is 0 is used up: wasActive_ is still set below, and holding on until input opens does nothing.
  if (inputReady_ && active_ && !wasActive_) {
    const std::int32_t point[2] = {PadState.pressX, PadState.pressY};
    PressAt(point);
  }
  if (!active_) {
    for (FlashInstance& in : instances_) {
      if (!in.releasePending) continue;
      // Cleared before the handler runs, so one press gives at most one release. Releases depend
      // neither on inputReady_ nor on where the pointer was lifted.
      in.releasePending = 0;
      if (in.onRelease.set()) RunHandler(&in, in.onRelease);
    }
  }
  wasActive_ = active_;
  rebuild_ = 0;
}

// Lets a pad button stand for a press on certain icons, matched by exact picture path, wherever
// the pointer is. The off and close icons answer to both B and R.
bool CFlash::Forced(const FlashDefinition& d) const {
  const std::uint32_t t = PadState.triggered;
  if ((t & kPadB) && (PathIs(d, "./resource/icon_quit") || PathIs(d, "./resource/icon_quit_ulvane") ||
                      PathIs(d, "./resource/icon_off") || PathIs(d, "./resource/icon_close")))
    return true;
  if ((t & kPadL) && PathIs(d, "./resource/icon_reset")) return true;
  if ((t & kPadR) &&
      (PathIs(d, "./resource/icon_hint") || PathIs(d, "./resource/icon_off") || PathIs(d, "./resource/icon_close")))
    return true;
  return false;
}

bool CFlash::Hit(const FlashItem& e, const std::int32_t point[2]) const {
  if (!e.sprite || !g_pSpriteManager[0]) return false;
  const FlashDefinition& d = *e.definition;
  // The entry's corner is screen minus anchor minus origin, and HitTest gets it negated: screenX
  // 100, anchorX 10 and originX 5 give -85. The sum is done in 64 bits so that extreme coordinates
  // cannot overflow before the cast.
  const std::int32_t offset[2] = {
      static_cast<std::int32_t>(-(std::int64_t{e.screenX} - e.anchorX - d.originX)),
      static_cast<std::int32_t>(-(std::int64_t{e.screenY} - e.anchorY - d.originY))};
  return g_pSpriteManager[0]->HitTest(e.sprite, offset, point, false, 0);
}

// Whose handlers an entry's press runs: a picture's parent instance, or the
// kind-3 instance itself.
bool CFlash::IsButton(const FlashItem& e, FlashInstance** carrier) const {
  FlashInstance* o = nullptr;
  if (e.definition->kind == kFlashKindPicture) o = e.parent;
  else if (e.definition->kind == kFlashKindClip) o = static_cast<FlashInstance*>(const_cast<FlashItem*>(&e));
  *carrier = o;
  return o && o->name != kSymbolNone && o->onPress.set();
}

bool CFlash::PressAt(const std::int32_t point[2]) {
  bool ran = false;
  // Handlers may not change the list, but a copy keeps the walk safe anyway.
  const std::vector<FlashItem*> entries = drawList_;
  // The walk does not stop at the first match, so overlapping entries under one point each get the
  // press.
  for (FlashItem* e : entries) {
    if (!e->definition) continue;
    if (!Forced(*e->definition) && !Hit(*e, point)) continue;
    if (e->definition->kind == kFlashKindPicture) {
      FlashInstance* o = e->parent;
      if (o && o->name != kSymbolNone && o->onPress.set()) {
        o->releasePending = 1;
        RunHandler(o, o->onPress);
        ran = true;
      }
    } else if (e->definition->kind == kFlashKindClip) {
      auto* in = static_cast<FlashInstance*>(e);
      if (in->name == kSymbolNone) continue;
      // A clip is marked before its onPress is looked at, so one with only an onRelease handler
      // still gets its release. A picture's parent is marked only when it has an onPress.
      in->releasePending = 1;
      if (in->onPress.set()) {
        RunHandler(in, in->onPress);
        ran = true;
      }
    }
  }
  return ran;
}

bool CFlash::IsOverButton(const std::int32_t point[2]) {
  for (FlashItem* e : drawList_) {
    FlashInstance* carrier = nullptr;
    if (e->definition && Hit(*e, point) && IsButton(*e, &carrier)) return true;
  }
  return false;
}

// Gathers the buttons of the draw list as candidates and moves `point` to the one chosen for the
// pad direction. On false `point` is left as it was.
bool CFlash::MoveCursor(std::int32_t point[2]) {
  if (!inputReady_) return false;
  const char* scene = playedText_.c_str();
  const int direction = FlashCursorDirection(PadState.triggered);
  if (direction == kFlashNoDirection) return false;
  std::vector<FlashCursorCandidate> candidates;
  for (FlashItem* e : drawList_) {
    FlashInstance* o = nullptr;
    if (!e->definition || !IsButton(*e, &o)) continue;
    // The alpha and top flag tested are those of the instance that carries the handler, so for a
    // picture its parent decides.
    if (!FlashCursorAllowed(scene, o->localAlpha, o->topFlag)) continue;
    const FlashDefinition& d = *e->definition;
    std::int64_t x = std::int64_t{e->screenX} - e->anchorX - d.originX;
    std::int64_t y = std::int64_t{e->screenY} - e->anchorY - d.originY;
    // The shape's point is added to the entry's corner; without a sprite the corner itself is the
    // target.
    if (e->sprite && g_pSpriteManager[0]) {
      const AreaPoint c = g_pSpriteManager[0]->ShapePoint(e->sprite, FlashCursorUsesPolygon(scene));
      x += c.x;
      y += c.y;
    }
    FlashCursorCandidate cand;
    cand.shortName = FlashShortName(d.path.get());
    cand.x = static_cast<std::int32_t>(x);
    cand.y = static_cast<std::int32_t>(y);
    ApplyFlashTargetChange(scene, cand.shortName, cand.x, cand.y);
    e->targetX = cand.x;
    e->targetY = cand.y;
    candidates.push_back(cand);
  }
  const int chosen = ChooseFlashCursor(candidates, FlashCursorPoint{point[0], point[1]}, direction, scene, warp_);
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= candidates.size()) return false;
  point[0] = candidates[static_cast<std::size_t>(chosen)].x;
  point[1] = candidates[static_cast<std::size_t>(chosen)].y;
  return true;
}
