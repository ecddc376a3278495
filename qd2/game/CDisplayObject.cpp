/*
 * Keeps the tree of display objects and runs the frame's walks over it: UpdateTree for sizes,
 * hooks and timers, DrawTree for positions, alpha and render targets, DeliverEvent for input from
 * the topmost child down. A parent holds a reference to its children, and Link, Remove and the
 * destructor keep parent pointers and tree levels in step with the child lists. Script callbacks
 * can change the tree in the middle of a walk, so the walks hold references or check a table of
 * live objects. DrawTree must have stored abs_pos before PrepareDrawState can turn it into a draw
 * position.
 */
#include "CDisplayObject.h"

#include "qd2/mesh/CBinarySerializer.h"
#include "hooks/SysHooks.h"
#include "CGame.h"
#include "CGraphics.h"
#include "Letterbox.h"
#include "ScriptCall.h"
#include "irr_ptr.h"
#include "qd2/video/CVideoEx.h"
#include "display/Draw2D.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace {

// Ids start at 1 because a saved parent id of 0 means no parent.
std::uint32_t g_nextId = 1;
std::uint32_t g_nextStamp = 1;
IGame* g_testGame = nullptr;

// Layout canvases: a script lays out on 1200 by 720 (or 960 by 720 when
// sizes are not adjusted) and the logical screen is 960 by 544.
constexpr float kAdjustX = 960.0f / 1200.0f;
constexpr float kAdjustNarrowX = 725.0f / 960.0f;
constexpr float kAdjustY = 544.0f / 720.0f;

// Belongs to the latest Link call only: Link clears it on entry, so read it right after a refusal.
bool g_lastLinkTooDeep = false;
// Grows by the size of each subtree listed, for Link's check as well as for a level shift.
std::uint64_t g_linkVisits = 0;

// The object and its descendants, parents before children (no recursion:
// any depth).
std::vector<CDisplayObject*> Subtree(CDisplayObject* root) {
  // The vector is both result and work queue. It grows while it is walked, so it is read by index:
  // an iterator would not survive a reallocation.
  std::vector<CDisplayObject*> all{root};
  for (std::size_t i = 0; i < all.size(); ++i)
    for (CDisplayObject* c : all[i]->GetChildren()) all.push_back(c);
  g_linkVisits += all.size();
  return all;
}

// Live display objects and their stamps: the event walk asks here before it
// touches a child that an earlier handler may have destroyed.
std::unordered_map<const CDisplayObject*, std::uint32_t>& LiveObjects() {
  // Built on first use, so an object constructed during static initialization already finds it.
  static std::unordered_map<const CDisplayObject*, std::uint32_t> live;
  return live;
}

}  // namespace

CDisplayObject::CDisplayObject() : stamp(g_nextStamp++) {
  id = g_nextId++;
  LiveObjects()[this] = stamp;
}

CDisplayObject::~CDisplayObject() {
  // Unregistered first, so that IsLive answers false for this object while the rest of the
  // teardown runs.
  LiveObjects().erase(this);
  stamp = 0;
  for (CDisplayObject* child : children) {
    child->parent = nullptr;
    // A child that others still hold lives on as a root, so its subtree moves up: levels 3 and 4
    // become 0 and 1. This comes before the drop, which may destroy the child.
    child->ShiftLevels(-static_cast<std::int64_t>(child->treeLevel));
    child->drop();
  }
  if (texture) texture->drop();
}

IGame* CDisplayObject::Game() { return g_testGame ? g_testGame : CGame::Instance(); }

void CDisplayObject::SetGameForTests(IGame* game) { g_testGame = game; }

void CDisplayObject::SetTransform(const irr::core::matrix4& matrix) {
  transform = matrix;
  UpdateCache();
}

void CDisplayObject::SetPos(float x, float y) {
  // An unadjusted object stores the values as given, and ApplyAdjust converts them later. Once
  // adjusted, (600, 360) becomes (480, 272), or x about 453 when adjust_size is not 1.
  if (adjust == 1) {
    y *= kAdjustY;
    x *= adjust_size == 1 ? kAdjustX : kAdjustNarrowX;
  }
  pos.set(x, y);
}

void CDisplayObject::SetSize(float w, float h) {
  // Set even when the size is unchanged, because the call alone must stop UpdateTree from copying
  // the parent's size over it.
  size_set = 1;
  if (std::fabs(w - size.Width) <= 1e-6f && std::fabs(h - size.Height) <= 1e-6f) return;
  size.set(w, h);
  CallSelfMethod("onSize", 0.0, 0.0);
}

void CDisplayObject::SetTexture(irr::video::ITexture* t) {
  // Grab before drop: if the same texture is set again and this object holds the last reference,
  // the other order would destroy it.
  if (t) t->grab();
  if (texture) texture->drop();
  texture = t;
}

void CDisplayObject::SetScaleTransform(irr::core::vector2df c, irr::core::vector2df p,
                                       const irr::core::vector2df& scale) {
  // The first matching case wins, so adjust_size 0 overrides the other two flags. With none of the
  // three, both points are used unconverted.
  if (adjust_size == 0) {
    const irr::core::vector2df k(725.0f / 320.0f, 544.0f / 240.0f);
    c *= k;
    p *= k;
  } else if (adjust_scale == 1) {
    const irr::core::vector2df k(960.0f / 400.0f, 544.0f / 240.0f);
    c *= k;
    p *= k;
  } else if (adjust == 1) {
    // The two points come from different canvases here: the center is scaled up from 400 by 240,
    // the position down from 1200 by 720.
    c *= irr::core::vector2df(960.0f / 400.0f, 544.0f / 240.0f);
    p *= irr::core::vector2df(kAdjustX, kAdjustY);
  }
  irr::core::matrix4 m(irr::core::matrix4::EM4CONST_NOTHING);
  // EM4CONST_NOTHING leaves the elements unset, so they are cleared by hand.
  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
  m[0] = scale.X;
  m[5] = scale.Y;
  m[10] = 1.0f;
  m[15] = 1.0f;
  // The translation sits in elements 3 and 7, not in Irrlicht's usual 12 and 13, so the matrix
  // needs a reader that expects this layout. It makes the center land on the position: with scale
  // 2, center 10 and position 100 the term is 80, and 2 * 10 + 80 = 100.
  m[3] = p.X - scale.X * c.X;
  m[7] = p.Y - scale.Y * c.Y;
  transform = m;
  UpdateCache();
}

void CDisplayObject::ApplyAdjust(std::uint8_t scaleFlag, std::uint8_t sizeFlag) {
  // A child's Reload may change the children: walk a held copy.
  std::vector<irr_ptr<CDisplayObject>> kids;
  for (CDisplayObject* c : children) kids.push_back(irr_ptr<CDisplayObject>::share(c));
  for (auto& c : kids) c->ApplyAdjust(scaleFlag, sizeFlag);
  // Tested after the children were visited, so unadjusted descendants of an adjusted object are
  // still converted. Without the test a second call would shrink the position again.
  if (adjust == 1) return;
  pos.Y *= kAdjustY;
  pos.X *= sizeFlag == 1 ? kAdjustX : kAdjustNarrowX;
  adjust = 1;
  adjust_scale = scaleFlag;
  adjust_size = sizeFlag;
  if (sizeFlag == 1) Reload();
}

bool CDisplayObject::AttachTo(CDisplayObject* newParent) {
  // Adjusting comes after the link and only when it succeeded; a refused object keeps its
  // coordinates.
  if (!Link(newParent, this)) return false;
  if (newParent->adjust) ApplyAdjust(newParent->adjust_scale, newParent->adjust_size);
  return true;
}

bool CDisplayObject::AttachTo(std::uint32_t parentId) {
  // Cleared here too, since Link is not reached when the id finds no object and an older refusal
  // would still show.
  g_lastLinkTooDeep = false;
  IGame* game = Game();
  CDisplayObject* p = game ? game->FindDisplayObject(parentId) : nullptr;
  return p && AttachTo(p);
}

void CDisplayObject::ReleaseScriptRefs() {
  for (CDisplayObject* c : children) c->ReleaseScriptRefs();
  // An empty luabind object releases the Lua value that the member referred to.
  self = luabind::object();
  on_update = luabind::object();
  has_on_update = 0;
}

void CDisplayObject::PrepareDrawState(const SDrawContext& context) {
  const irr::core::vector2df candidate(abs_pos.X + context.offsetX, abs_pos.Y + context.offsetY);
  bool changed;
  // Compared after truncation because draw_pos is stored truncated: a candidate of 10.7 is kept as
  // 10 and would otherwise count as moved on every call.
  if (dot_by_dot) {
    changed = draw_pos.X != std::trunc(candidate.X) || draw_pos.Y != std::trunc(candidate.Y);
  } else {
    changed = std::fabs(draw_pos.X - candidate.X) > 1e-6f || std::fabs(draw_pos.Y - candidate.Y) > 1e-6f;
  }
  if (dirty || changed) {
    draw_pos = candidate;
    if (dot_by_dot) draw_pos.set(std::trunc(candidate.X), std::trunc(candidate.Y));
    UpdateCache();
  }
  if (dirty || color != cached_color || context.alpha != cached_alpha) {
    // Crossing between fully opaque and translucent marks the geometry dirty, while a change such
    // as 200 to 100 only renews the colour and the caches.
    if ((context.alpha == 255) != (cached_alpha == 255)) dirty = 1;
    cached_color = color;
    cached_alpha = context.alpha;
    draw_color = display2d::DrawColor(color, context.alpha);
    UpdateCache();
  }
  if (dot_by_dot != cached_dot_by_dot) {
    cached_dot_by_dot = dot_by_dot;
    dirty = 1;
  }
}

bool CDisplayObject::IsLive(const CDisplayObject* object, std::uint32_t stamp) {
  // The address alone is not enough, since a new object may take the place of a destroyed one. Its
  // stamp differs, so the old pair is rejected.
  auto it = LiveObjects().find(object);
  return it != LiveObjects().end() && it->second == stamp;
}

// Stamps run on, so they still tell objects apart when ids repeat between script runs.
void CDisplayObject::ResetIdCounter() { g_nextId = 1; }

bool CDisplayObject::Add(CDisplayObject* child) { return Link(this, child); }

bool CDisplayObject::LastLinkTooDeep() { return g_lastLinkTooDeep; }

std::uint64_t CDisplayObject::LinkVisits() { return g_linkVisits; }

void CDisplayObject::ShiftLevels(std::int64_t by) {
  if (by == 0) return;
  for (CDisplayObject* o : Subtree(this)) o->treeLevel = static_cast<std::uint32_t>(o->treeLevel + by);
}

bool CDisplayObject::Link(CDisplayObject* newParent, CDisplayObject* child) {
  g_lastLinkTooDeep = false;
  if (!child || !newParent) return false;
  // From the child's side: its subtree holds the new parent exactly when
  // the link would close a cycle, and gives the levels the child brings.
  std::uint32_t height = 0;
  for (const CDisplayObject* o : Subtree(child)) {
    if (o == newParent) {
      SysDebugPrintf("error display object added into itself\n");
      return false;
    }
    // Levels are taken relative to the child, so height is the number of levels below it, whatever
    // depth it comes from.
    height = std::max(height, o->treeLevel - child->treeLevel);
  }
  // A parent at level 4 and a child with two levels below it give 4 + 1 + 2 = 7. The sum is taken
  // in 64 bits so that it can't wrap.
  if (std::uint64_t{newParent->treeLevel} + 1 + height > kMaxTreeDepth) {
    SysDebugPrintf("error display tree deeper than %u levels refused\n", kMaxTreeDepth);
    g_lastLinkTooDeep = true;
    return false;
  }
  CDisplayObject* const self = newParent;
  // Taken before Remove, whose drop could otherwise release the last reference. It then serves as
  // the new parent's reference. Linking to the same parent again moves the child to the end of the
  // list.
  child->grab();
  if (child->parent) child->parent->Remove(child);
  child->parent = self;
  self->children.push_back(child);
  // Worked out after Remove, which has put the child's level back to 0; a parent at level 4 then
  // shifts the subtree by 5.
  child->ShiftLevels(std::int64_t{self->treeLevel} + 1 - child->treeLevel);
  return true;
}

void CDisplayObject::Remove(CDisplayObject* child) {
  auto it = std::find(children.begin(), children.end(), child);
  // An object that is not a direct child is left alone, so no reference is dropped that this
  // parent does not hold.
  if (it == children.end()) return;
  children.erase(it);
  child->parent = nullptr;
  child->ShiftLevels(-static_cast<std::int64_t>(child->treeLevel));
  // Last, because the drop may destroy the child.
  child->drop();
}

void CDisplayObject::SortChildren(std::vector<CDisplayObject*>& list) {
  const std::size_t n = list.size();
  // Equal depths can change places: for depths 2 (a), 2 (b), 1 the first pass swaps a with the
  // last entry, giving 1, b, a. A list already in order is left untouched, so the result stays the
  // same from frame to frame. A library sort could change what is drawn on top.
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (list[j]->depth < list[i]->depth) std::swap(list[i], list[j]);
}

void CDisplayObject::SortForEvents(std::vector<CDisplayObject*>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const CDisplayObject* a, const CDisplayObject* b) { return a->depth > b->depth; });
}

bool CDisplayObject::CallSelfMethod(const char* name, double a, double b) {
  return ScriptCallMethod(self, name, a, b);
}

bool CDisplayObject::CallSelfMethod(const char* name, const std::string& text) {
  return ScriptCallMethod(self, name, text);
}

bool CDisplayObject::CallFunction(const luabind::object& function) {
  // Only an object whose self is set calls its stored function.
  if (!self.is_valid() || luabind::type(self) == LUA_TNIL) return false;
  return ScriptCallFunction(function, self);
}

void CDisplayObject::SetOnUpdate(const luabind::object& function) {
  // The type is asked only of a valid object. As in Lua, 0 and an empty string count as true.
  const int t = function.is_valid() ? luabind::type(function) : LUA_TNIL;
  const bool set = t != LUA_TNIL && !(t == LUA_TBOOLEAN && !luabind::object_cast<bool>(function));
  on_update = set ? function : luabind::object();
  has_on_update = set ? 1 : 0;
}

void CDisplayObject::ReleaseAllScriptRefs() {
  for (auto& [object, stamp] : LiveObjects()) {
    (void)stamp;
    CDisplayObject* o = const_cast<CDisplayObject*>(object);
    o->self = luabind::object();
    o->on_update = luabind::object();
    o->has_on_update = 0;
  }
}

void CDisplayObject::UpdateTree(std::uint32_t deltaMs) {
  // Held while its callbacks run: a script may take it out of the tree.
  irr_ptr<CDisplayObject> o = irr_ptr<CDisplayObject>::share(this);
  // A chain of single children is followed by looping instead of recursing, which saves stack;
  // only objects with several children recurse.
  for (;;) {
    // Comes before the visibility test, so a hidden or paused object still follows its parent's
    // size, though its descendants are not reached.
    if (!o->size_set && o->parent) o->size = o->parent->size;
    if (!o->visible || o->pause == 1) return;
    if (o->has_on_update) o->CallFunction(o->on_update);
    if (o->timer != 0) {
      // A timer of 30 with steps of 16 ms goes to 14 and fires on the next update.
      o->timer -= static_cast<std::int32_t>(deltaMs);
      if (o->timer <= 0) {
        // Zeroed before the callback, so the timer fires once and a value set by the handler stays
        // in force.
        o->timer = 0;
        o->OnTimer();
      }
    }
    o->Update();
    // Read after Update, so children added by the callbacks above are walked in the same frame.
    if (o->children.empty()) return;
    if (o->children.size() == 1) {
      // The child is held before the assignment lets go of the parent, whose release could
      // otherwise destroy both.
      o = irr_ptr<CDisplayObject>::share(o->children[0]);
      continue;
    }
    SortChildren(o->children);
    // The number of children is read again before each step: a child's
    // update may add or remove siblings.
    for (std::size_t i = 0; i < o->children.size(); ++i) {
      irr_ptr<CDisplayObject> child = irr_ptr<CDisplayObject>::share(o->children[i]);
      child->UpdateTree(deltaMs);
    }
    return;
  }
}

void CDisplayObject::BeginRenderTarget() {
  const irr::core::dimension2du size = renderTexture0->getSize();
  g_VideoDriver->setRenderTarget(renderTexture0.get(), clear_render != 0, false, irr::video::SColor(0));
  // A screen-sized target keeps the logical coordinates of normal drawing; another target is
  // addressed in its own pixels. The viewport covers the whole target either way.
  if (renderTexture0->isScreenSizedTarget())
    g_VideoDriver->set2DScreenSize(kLogicalWidth, kLogicalHeight);
  else
    g_VideoDriver->set2DScreenSize(static_cast<irr::s32>(size.Width), static_cast<irr::s32>(size.Height));
  g_VideoDriver->setViewPort(
      irr::core::rect<irr::s32>(0, 0, static_cast<irr::s32>(size.Width), static_cast<irr::s32>(size.Height)));
}

void CDisplayObject::EndRenderTarget() {
  // A null target selects the back buffer, after which the logical size and the letterbox viewport
  // must be put back for the drawing that follows.
  g_VideoDriver->setRenderTarget(nullptr, false, false);
  g_VideoDriver->set2DScreenSize(kLogicalWidth, kLogicalHeight);
  g_VideoDriver->setViewPort(
      irr::core::rect<irr::s32>(g_Letterbox.left, g_Letterbox.top, g_Letterbox.right, g_Letterbox.bottom));
}

void CDisplayObject::DrawChildren(SDrawContext c) {
  // The children are placed from the target's origin, as the object itself is positioned on the
  // screen later. The context is a copy, so the caller's values stay.
  if (self_render) {
    c.x = c.y = 0.0f;
    c.offsetX = c.offsetY = 0.0f;
  }
  SortChildren(children);
  for (std::size_t i = 0; i < children.size(); ++i) children[i]->DrawTree(c);
}

void CDisplayObject::DrawTree(const SDrawContext& p) {
  if (!visible || ext_only) return;
  // Stereo objects switch the drivers' stereo pass around their subtree;
  // after it the switch is back to what it was, so that nested stereo
  // objects and the siblings that follow keep their surroundings' setting.
  const bool stereoSwitch = (stereo || no_stereo) && g_VideoDriver;
  const std::uint8_t stereoBefore = qd2video::VideoEx().stereo;
  if (stereoSwitch) {
    // With both flags set, stereo wins over no_stereo.
    qd2video::VideoEx().stereo = stereo ? 1 : 0;
    g_VideoDriver->drawStereoPlane(0.0f);
  }
  // Position adds to the parent's place, and alignment adds to that. In a parent 960 wide, an
  // object 100 wide at 0 gets 430 when centered and 860 at the right. Centering wins if both bits
  // are set, and a root ignores alignment.
  float x = p.x + pos.X, y = p.y + pos.Y;
  const float w = size.Width, h = size.Height;
  if (parent) {
    if (align & ALIGN_H_CENTER)
      x = static_cast<float>(p.width >> 1) - w * 0.5f + x;
    else if (align & ALIGN_RIGHT)
      x = static_cast<float>(p.width) - w + x;
    if (align & ALIGN_V_CENTER)
      y = static_cast<float>(p.height >> 1) - h * 0.5f + y;
    else if (align & ALIGN_BOTTOM)
      y = static_cast<float>(p.height) - h + y;
  }
  abs_pos.set(x, y);
  // Alpha is scaled by the parent's value plus 1, so that 255 passes it on unchanged: 256 * 128 >>
  // 8 = 128, and one level further 129 * 128 >> 8 = 64.
  SDrawContext c;
  c.x = x;
  c.y = y;
  // A script may set any `alpha`: the product is taken wide and the
  // context keeps to 0..255.
  c.alpha = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(((std::int64_t{p.alpha} + 1) * alpha) >> 8, 0, 255));
  c.width = static_cast<std::uint32_t>(w);
  c.height = static_cast<std::uint32_t>(h);
  // Offsets add up apart from the positions and do not enter abs_pos; PrepareDrawState joins the
  // two.
  c.offsetX = p.offsetX + offset.X;
  c.offsetY = p.offsetY + offset.Y;

  // A 3D object draws directly, even if it has a render target.
  const bool target = !mode3D && renderTexture0 && g_VideoDriver;
  if (mode3D) {
    Render(c);
    if (!children.empty()) DrawChildren(c);
  } else if (target) {
    BeginRenderTarget();
    // With post_render 0 the object goes into the target and its children to the screen. Otherwise
    // the children go into the target, and the object is rendered afterwards only if it has
    // children and self_render is set.
    if (post_render == 0) {
      Render(c);
      EndRenderTarget();
    } else if (children.empty()) {
      // Nothing is drawn into the target: the screen comes back at once,
      // so that the siblings that follow are not drawn into it.
      EndRenderTarget();
    } else {
      DrawChildren(c);
      EndRenderTarget();
      if (self_render) {
        c.x = c.y = 0.0f;
        c.offsetX = c.offsetY = 0.0f;
        Render(c);
      }
    }
    if (post_render == 0 && !children.empty()) DrawChildren(c);
  } else {
    Render(c);
    if (!children.empty()) DrawChildren(c);
  }

  if (stereoSwitch) {
    qd2video::VideoEx().stereo = stereoBefore;
    g_VideoDriver->drawStereoPlane(0.0f);
  }
}

bool CDisplayObject::DeliverEvent(const SGameEvent& event) {
  if (!visible || focus == 0) return false;
  // Held while the event is in the subtree: a callback may let go of this
  // object (or of a parent) while its own code still runs.
  irr_ptr<CDisplayObject> hold = irr_ptr<CDisplayObject>::share(this);
  if (!children.empty()) {
    // A copy, since handlers may change the child list and SortForEvents must not disturb the draw
    // order.
    std::vector<CDisplayObject*> order = children;
    SortForEvents(order);
    std::vector<std::uint32_t> stamps;
    stamps.reserve(order.size());
    // Stamps are noted before the first handler runs; reading them later could touch a destroyed
    // child.
    for (const CDisplayObject* c : order) stamps.push_back(c->stamp);
    for (std::size_t i = 0; i < order.size(); ++i) {
      // Only life is tested, not whether the object is still a child here.
      if (!IsLive(order[i], stamps[i])) continue;
      if (order[i]->DeliverEvent(event)) return true;
    }
  }
  // The object itself comes last, when no descendant has consumed the event.
  return OnEvent(event);
}

CDisplayObject* CDisplayObject::Find(std::uint32_t wantedId) {
  if (id == wantedId) return this;
  for (CDisplayObject* c : children)
    if (CDisplayObject* f = c->Find(wantedId)) return f;
  return nullptr;
}

std::string CDisplayObject::SerializeToString() {
  CBinarySerializer s;
  s.Mode = ESM_WRITE;
  Serialize(s);
  // Built with an explicit length because the data may hold zero bytes.
  return std::string(reinterpret_cast<const char*>(s.Buffer), s.Length);
}

bool CDisplayObject::DeserializeFromString(const std::string& bytes) {
  CBinarySerializer s;
  s.Mode = ESM_READ;
  s.Length = s.Capacity = static_cast<irr::u32>(bytes.size());
  s.Buffer = new irr::u8[bytes.size() ? bytes.size() : 1];
  std::copy(bytes.begin(), bytes.end(), s.Buffer);
  s.Position = 0;
  Serialize(s);
  if (s.hasFailed()) {
    SysDebugPrintf("error display object data too short\n");
    return false;
  }
  return true;
}

void SerializeDisplayData(CBinarySerializer& s, CDisplayObjectData& d) {
  // The order of the calls is the format for both directions, as the serializer's mode decides
  // between reading and writing. The sizes are 16 + 16 + 4 + 20 = 56 bytes.
  s.SerializeS32(d.depth);
  s.SerializeU32(d.color);
  s.SerializeU32(d.align);
  s.SerializeS32(d.alpha);
  s.SerializeF32(d.pos.X);
  s.SerializeF32(d.pos.Y);
  s.SerializeF32(d.size.Width);
  s.SerializeF32(d.size.Height);
  // Goes through a byte so that a stored value other than 0 or 1 never lands in a bool.
  irr::u8 visible = d.visible ? 1 : 0;
  s.SerializeU8(visible);
  d.visible = visible != 0;
  s.SerializeU8(d.update_on_hide);
  s.SerializeU8(d.focus);
  s.SerializeU8(d.size_set);
  s.SerializeU32(d.reserved);
  s.SerializeU32(d.id);
  s.SerializeU32(d.thread_id);
  s.SerializeS32(d.mask);
  s.SerializeU32(d.parent_id);
}

// Reading happens into copies that are taken over only when the whole
// record was there: a subclass reads its own fields first and this record
// last, so a string that ends early changes nothing.
void CDisplayObject::Serialize(CBinarySerializer& s) {
  if (!s.IsReading()) {
    parent_id = parent ? parent->id : 0;
    SerializeDisplayData(s, *this);
    irr::core::stringc text(name.c_str(), static_cast<irr::u32>(name.size()));
    s.SerializeString(text);
    return;
  }
  CDisplayObjectData data;
  SerializeDisplayData(s, data);
  irr::core::stringc text;
  s.SerializeString(text);
  if (s.hasFailed()) return;
  // Replaces the data block only, including the id; stamp, children and current parent stay.
  static_cast<CDisplayObjectData&>(*this) = data;
  name.assign(text.c_str(), text.size());
  IGame* game = parent_id ? Game() : nullptr;
  // If no object has the saved parent id, this one stays where it is in the tree.
  if (CDisplayObject* p = game ? game->FindDisplayObject(parent_id) : nullptr) AttachTo(p);
}

void CDisplayObject::Render(const SDrawContext& context) {
  (void)context;
  if (fullscreen_capture) display2d::CopyLetterbox(texture);
}

void CDisplayObject::SetRotationTransform(float a, irr::core::vector2df c, irr::core::vector2df p,
                                          const irr::core::vector2df& scale) {
  // Unlike SetScaleTransform, this has no case of its own for adjust_size 0.
  if (adjust_scale == 1) {
    const irr::core::vector2df k(960.0f / 400.0f, 544.0f / 240.0f);
    c *= k;
    p *= k;
  } else if (adjust == 1) {
    // 544 / 960 on y, as the cursor has always been placed.
    const irr::core::vector2df k(kAdjustX, 544.0f / 960.0f);
    c *= k;
    p *= k;
  }
  const float cs = std::cos(a), sn = std::sin(a);
  irr::core::matrix4 m(irr::core::matrix4::EM4CONST_NOTHING);
  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
  // The scale multiplies whole rows, so it applies after the rotation. At angle 0 only the two
  // scale factors remain on the diagonal.
  m[0] = scale.X * cs;
  m[1] = -scale.X * sn;
  m[4] = scale.Y * sn;
  m[5] = scale.Y * cs;
  m[10] = 1.0f;
  m[15] = 1.0f;
  // Both translation terms use scale.x.
  m[3] = scale.X * cs * c.X - scale.X * sn * c.Y + p.X;
  m[7] = scale.X * sn * c.X + scale.X * cs * c.Y + p.Y;
  transform = m;
  UpdateCache();
}
