// The per-frame walks of the timeline player, its draw list and drawing.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dorvane/epu.h"
#include "dorvane/flash_curve.h"
#include "dorvane/flash_player.h"
#include "dorvane/flash_scene.h"
#include "game/anime/sprite_manager.h"
#include "game/game/global_string.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"

namespace {

// Sums and products of file values wrap instead of overflowing.
inline std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

struct GlyphPrefix {
  const char* prefix;
  int base;
};
// The order matters, as GlyphSlotOf takes the first prefix that fits. Were "icon_quit" first,
// "icon_quit_ulvane" would match it, leave "_ulvane" over and get -1. Each base owns three slots,
// and the two quit pictures share theirs.
constexpr GlyphPrefix kGlyphPrefixes[] = {
    {"./resource/icon_quit_ulvane", 0}, {"./resource/icon_quit", 0}, {"./resource/icon_close", 3},
    {"./resource/icon_off", 6},         {"./resource/icon_reset", 9}, {"./resource/icon_hint", 12},
};

// The glyph slot of a picture path, or -1.
int GlyphSlotOf(const char* path) {
  for (const GlyphPrefix& g : kGlyphPrefixes) {
    const std::size_t n = std::strlen(g.prefix);
    if (std::strncmp(path, g.prefix, n) != 0) continue;
    const char* rest = path + n;
    // The bare path takes the base slot, "_d" the next and "_p" the one after:
    // "./resource/icon_off_p" gives 6 + 2 = 8. Any other ending gives -1.
    if (!*rest) return g.base;
    if (std::strcmp(rest, "_d") == 0) return g.base + 1;
    if (std::strcmp(rest, "_p") == 0) return g.base + 2;
    return -1;
  }
  return -1;
}

int GlyphMode(const char* scene) {
  if (std::strcmp(scene, "A51_final") == 0) return 1;
  if (std::strcmp(scene, "A51_password") == 0) return 2;
  if (std::strcmp(scene, "B32_lockingDevice1") == 0) return 3;
  if (std::strcmp(scene, "B32_lockingDevice2") == 0) return 4;
  return 0;
}

std::int32_t ParentDepth(const FlashItem* e) { return e->parent ? e->parent->depth : 0; }

}  // namespace

void CSpriteFlash::DrawSelf() {
  if (player) player->Draw(screen);
}

const char* CFlash::SceneText() const { return sceneText_.c_str(); }

// Runs one frame. The order is fixed: instances must exist before the walks, and the draw list
// holds pointers into items_, so it is made again after items_ has been cleared and refilled.
void CFlash::Update() {
  PointerStep();
  if (rebuild_ && sceneRoot_) Build(sceneRoot_->placements.get(), &root_, Mode::kMain);
  items_.clear();
  if (sceneRoot_) {
    // Pass 0 runs handlers and evaluates keyframes, pass 1 runs frame scripts and advances frames,
    // and pass 2 works out screen values. Each pass covers the whole tree before the next begins.
    for (int pass = 0; pass < 3; ++pass) Walk(sceneRoot_->placements.get(), &root_, pass);
  }
  BuildDrawList();
  InputStep();
}

// Appends instances depth first, a parent before its children. Walk finds them again purely by
// counting, so both functions must visit placements in the same order and agree on which ones own
// an instance.
void CFlash::Build(FlashPlacement* list, FlashInstance* parent, Mode mode) {
  (void)parent;
  for (FlashPlacement* p = list; p->id != kFlashListEnd; ++p) {
    FlashPlacement* children = FlashChildrenById(*sceneRoot_, p->id);
    FlashDefinition* d = FlashDefinitionById(*sceneRoot_, p->id);
    // Fills the slots that CheckFlashScene cleared, so that Walk need not search by id every
    // frame.
    p->children.set(children);
    p->definition.set(d);
    if (!children && (!d || d->kind != kFlashKindClip)) continue;
    instances_.emplace_back();
    FlashInstance& in = instances_.back();
    in.placementId = static_cast<std::uint16_t>(p->id);
    in.depth = 0;
    const char* name = p->name ? p->name.get() : "";
    char text[256] = "";
    int n = 0;
    if (std::strcmp(name, "s_main") == 0) {
      n = std::snprintf(text, sizeof text, "?s_main");
      // mode is a local copy, so the change holds for this placement's children and for later
      // siblings, but not for the caller's list.
      mode = Mode::kMain;
    } else if (std::strcmp(name, "s_sub") == 0) {
      n = std::snprintf(text, sizeof text, "?s_sub");
      mode = Mode::kSub;
    } else if (*name) {
      // Only the nearest s_main or s_sub goes in front, not the names between: "door" anywhere
      // below s_sub becomes "?s_sub.door".
      n = std::snprintf(text, sizeof text, mode == Mode::kMain ? "?s_main.%s" : "?s_sub.%s", name);
    }
    // A name that did not fit is cut short in text, so it is not looked up and the instance stays
    // unnamed.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof text && g_pEPU) in.name = g_pEPU->FindSymbol(text);
    if (children) Build(children, &in, mode);
  }
}

void CFlash::Walk(FlashPlacement* list, FlashInstance* r, int pass) {
  // Only the call on the root resets the counters; the nested calls carry on counting through the
  // same pass.
  if (r == &root_) {
    buildCounter_ = 0;
    itemCounter_ = 0;
  }
  if (pass == 0) {
    // Handlers run before `changed` is worked out, so a frame they set is evaluated in this same
    // pass.
    if (r->onEnterFrame.set()) RunHandler(r, r->onEnterFrame);
    if (r->onMouseUp.set() && !wasActive_) RunHandler(r, r->onMouseUp);
  }
  // Taken once, ahead of the loop, because pass 1 updates previousFrame inside it. Tested afresh
  // for each placement, it would turn false after the first and skip the remaining scripts.
  const bool changed = r->frame != r->previousFrame;
  for (FlashPlacement* p = list; p->id != kFlashListEnd; ++p) {
    FlashPlacement* children = p->children.get();
    FlashDefinition* d = p->definition.get();
    const bool ownInstance = children || (d && d->kind == kFlashKindClip);
    const std::int32_t f = r->frame;
    if (p->id != kFlashScriptId) {
      const FlashKeyframe* keys = p->Keys();
      for (int k = 0; k < p->count; ++k) {
        if (!KeyframeHolds(keys[k], f)) continue;
        FlashItem* t = nullptr;
        if (ownInstance) {
          // The counter is not moved here but further down, so all keyframes of one placement work
          // on the same instance.
          if (static_cast<std::size_t>(buildCounter_) < instances_.size()) t = &instances_[buildCounter_];
        } else if (pass == 0) {
          items_.emplace_back();
          t = &items_.back();
        } else if (static_cast<std::size_t>(itemCounter_) < items_.size()) {
          t = &items_[itemCounter_++];
        }
        if (!t) continue;
        // Items are new in each Update, so pictures are evaluated every time. An instance is
        // evaluated only when its parent's frame changes, which lets a position written by a
        // script last while the parent stands still.
        if (pass == 0 && (changed || (d && d->kind == kFlashKindPicture)))
          EvaluateKeyframe(keys[k], k + 1 < p->count ? &keys[k + 1] : nullptr, f, t);
        if (pass == 2) Compose(t, *p, r);
      }
    } else if (pass == 1 && changed) {
      const FlashFrameScript* scripts = p->Scripts();
      for (int k = 0; k < p->count; ++k) {
        const FlashFrameScript& s = scripts[k];
        // A script covers start up to, but not including, start + length: start 3 with length 2
        // runs on frames 3 and 4. The sum is 64-bit so that it cannot overflow.
        if (!s.label || s.start > f || std::int64_t{f} >= std::int64_t{s.start} + s.length) continue;
        char label[256];
        const int n = std::snprintf(label, sizeof label, "?%s", s.label.get());
        if (n > 0 && static_cast<std::size_t>(n) < sizeof label) RunLabel(r, label);
      }
    }
    if (pass == 1) r->previousFrame = r->frame;
    if (children) {
      if (static_cast<std::size_t>(buildCounter_) >= instances_.size()) continue;
      FlashInstance* c = &instances_[buildCounter_++];
      // Comes after this placement's keyframes, so in pass 2 the instance has its own screen
      // values before its children add to them.
      Walk(children, c, pass);
      if (pass == 1) {
        // Recorded before the frame moves on, so a playing instance counts as changed in the next
        // Update, while a stopped one does not and its scripts are not run again.
        c->previousFrame = c->frame;
        if (c->playing) {
          c->frame = static_cast<std::uint16_t>(c->frame + 1);
          if (p->id != kFlashScriptId && p->count > 0) {
            const FlashKeyframe& last = p->Keys()[p->count - 1];
            // Frames count from 1 and loop at the end of the last keyframe: with start 10 and
            // length 5, frame 14 is followed by 1. The test for 0 below catches the 16-bit counter
            // wrapping round.
            if (c->frame >= std::int64_t{last.start} + last.length) c->frame = 1;
          }
          if (c->frame == 0) c->frame = 1;
        }
      }
    } else if (d && d->kind == kFlashKindClip) {
      // A clip without children still owns an instance; if it were not counted, every later
      // placement would be paired with the wrong one.
      ++buildCounter_;
    }
  }
}

// Turns local values into screen values by adding those of the parent, which must have been
// composed already. Alpha is a percentage: 60 under a parent's localAlpha of 50 gives 30. A parent
// without a definition adds no origin.
void CFlash::Compose(FlashItem* t, const FlashPlacement& p, FlashInstance* r) {
  t->screenX = Wrap(std::int64_t{t->localX} + r->screenX);
  t->screenY = Wrap(std::int64_t{t->localY} + r->screenY);
  const std::int64_t ox = r->definition ? r->definition->originX : 0;
  const std::int64_t oy = r->definition ? r->definition->originY : 0;
  t->anchorX = Wrap(std::int64_t{t->localAnchorX} + r->anchorX + ox);
  t->anchorY = Wrap(std::int64_t{t->localAnchorY} + r->anchorY + oy);
  t->rotation = Wrap(std::int64_t{t->localRotation} + r->rotation);
  t->alpha = Wrap(std::int64_t{t->localAlpha} * r->localAlpha / 100);
  t->parent = r;
  t->sprite = {};
  FlashDefinition* d = p.definition.get();
  // The sprite is kept in the definition, so all items that use it share one. If creation gives an
  // empty handle, the slot stays empty and the next Compose tries again.
  if (d && !d->sprite.get()) {
    SpriteHandle entry;
    if (d->kind == kFlashKindClip) {
      // A clip has no picture of its own here: its name record gives a definition number counted
      // from 1, and that definition's path is used.
      const FlashName* name = FlashNameById(*sceneRoot_, p.id);
      const FlashDefinition* named = name ? FlashDefinitionByIndex(*sceneRoot_, name->definition) : nullptr;
      if (named) entry = CreatePicture(named->path.get());
    } else if (d->kind == kFlashKindPicture) {
      entry = CreatePicture(d->path.get());
      if (entry) SetUpGlyph(d);
    }
    d->sprite.set(entry);
  }
  t->sprite = d ? d->sprite.get() : SpriteHandle{};
  t->definition = d;
  // screenX was computed afresh above, so the shift does not add up from frame to frame.
  if (d && d->path && std::strcmp(SceneText(), "A42_helm") == 0 &&
      std::strcmp(d->path.get(), "./resource/bg2_compass") == 0)
    t->screenX = Wrap(std::int64_t{t->screenX} + 4);
}

// Builds "place/scene/path", dropping the first character of the place and a leading "./" of the
// path. Pictures whose short name is "mask" get no sprite.
SpriteHandle CFlash::CreatePicture(const char* path) {
  if (!path || std::strcmp(FlashShortName(path), "mask") == 0) return {};
  if (std::strncmp(path, "./", 2) == 0) path += 2;
  const char* place = g_pMeta ? GlobalStringIds::Str(static_cast<CMeta*>(g_pMeta)->place) : "";
  char name[512];
  const int n = std::snprintf(name, sizeof name, "%s/%s/%s", *place ? place + 1 : place, SceneText(), path);
  // A name that was cut short could point to another picture, so nothing is created.
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof name) return {};
  return g_pSpriteManager[0] ? g_pSpriteManager[0]->Create(name) : SpriteHandle{};
}

void CFlash::SetUpGlyph(const FlashDefinition* d) {
  if (!d->path) return;
  const int s = GlyphSlotOf(d->path.get());
  if (s < 0) return;
  const int mode = GlyphMode(SceneText());
  // Draw finds the glyph by this pointer. When two definitions map to one slot, the later one set
  // up takes it over.
  glyphs_[s].definition = d;
  if (s <= 2) glyphs_[s].icon.Set("key_b", 148, mode == 3 || mode == 4 ? 54 : -10);
  else if (s <= 8) glyphs_[s].icon.Set("key_rb", 125, 64);
  else if (s <= 11) glyphs_[s].icon.Set("key_lb", 0, mode == 1 || mode == 2 ? 64 : -9);
  else glyphs_[s].icon.Set("key_rb", 125, 64);
}

void CFlash::BuildDrawList() {
  drawList_.clear();
  for (FlashItem& item : items_) drawList_.push_back(&item);
  // definition is set in Compose, so an instance that has never been composed is left out.
  for (FlashInstance& in : instances_)
    if (in.definition && in.definition->kind == kFlashKindClip) drawList_.push_back(&in);
  // Sorts by falling parent depth, and Draw goes through the list backwards: parent depths 0, 2, 1
  // are sorted to 2, 1, 0 and drawn 0, 1, 2. Equal depths keep their order here and so are drawn
  // in reverse.
  std::stable_sort(drawList_.begin(), drawList_.end(),
                   [](const FlashItem* a, const FlashItem* b) { return ParentDepth(a) > ParentDepth(b); });
}

void CFlash::Draw(std::int32_t) {
  for (GlyphSlot& g : glyphs_) {
    if (!g.definition) continue;
    // Every glyph starts out hidden, so one whose picture is not drawn this time does not linger.
    g.icon.sprite.visible = 0;
    g.icon.sprite.x = g.icon.sprite.y = 0.0f;
    g.icon.sprite.alpha = 0.0f;
  }
  for (auto it = drawList_.rbegin(); it != drawList_.rend(); ++it) {
    const FlashItem& e = **it;
    const FlashDefinition* d = e.definition;
    if (!d) continue;
    const char* shortName = FlashShortName(d->path.get());
    if (shortName[0] == '_' || shortName[0] == '@') continue;
    if (d->kind != kFlashKindPicture && d->kind != kFlashKindClip) continue;
    const std::int32_t position[2] = {Wrap(std::int64_t{e.screenX} - e.anchorX - d->originX),
                                      Wrap(std::int64_t{e.screenY} - e.anchorY - d->originY)};
    if (e.sprite && g_pSpriteManager[0]) {
      // Alpha goes from 0 to 100 onto 0 to 255, so 50 gives 127. Adding 128 before the shift
      // rounds the angle to the nearest degree: 200 of 256 becomes 1.
      g_pSpriteManager[0]->Show(e.sprite, position, Wrap(std::int64_t{e.alpha} * 255 / 100),
                                Wrap((std::int64_t{e.rotation} + 128) >> 8), 0, 0, false,
                                static_cast<float>(e.anchorX), static_cast<float>(e.anchorY));
    }
    for (GlyphSlot& g : glyphs_) {
      if (g.definition != d || !g.icon.loaded) continue;
      g.icon.sprite.visible = 1;
      g.icon.sprite.x = static_cast<float>(std::int64_t{position[0]} + g.icon.x);
      g.icon.sprite.y = static_cast<float>(std::int64_t{position[1]} + g.icon.y);
      g.icon.sprite.alpha = static_cast<float>(e.alpha) / 100.0f;
      g.icon.sprite.DrawSelf();
    }
  }
}

// Builds "?object" or "?object.member" from the stored symbols. The object's first character is
// dropped because the format puts "?" there itself. A label that does not fit is not run.
void CFlash::RunHandler(FlashInstance* instance, const FlashHandler& handler) {
  if (!g_pEPU) return;
  const char* object = g_pEPU->SymbolName(handler.object);
  object = *object ? object + 1 : object;
  char label[256];
  const char* member = g_pEPU->SymbolName(handler.member);
  const int n = *member ? std::snprintf(label, sizeof label, "?%s.%s", object, member)
                    : std::snprintf(label, sizeof label, "?%s", object);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof label) RunLabel(instance, label);
}

void CFlash::RunLabel(FlashInstance* instance, const char* label) {
  // Must be set before the run, since "?this" and bare property names in the script resolve
  // through it.
  current_ = instance;
  if (g_pEPU) g_pEPU->Run(label, 1, 0, nullptr);
}
