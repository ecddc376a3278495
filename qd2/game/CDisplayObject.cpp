#include "CDisplayObject.h"

#include "CGraphics.h"
#include "Letterbox.h"
#include "ScriptCall.h"
#include "irr_ptr.h"
#include "qd2/video/CVideoEx.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace {

std::uint32_t g_nextId = 1;
std::uint32_t g_nextStamp = 1;

// Live display objects and their stamps: the event walk asks here before it
// touches a child that an earlier handler may have destroyed.
std::unordered_map<const CDisplayObject*, std::uint32_t>& LiveObjects() {
  static std::unordered_map<const CDisplayObject*, std::uint32_t> live;
  return live;
}

}  // namespace

CDisplayObject::CDisplayObject() : id(g_nextId++), stamp(g_nextStamp++) { LiveObjects()[this] = stamp; }

CDisplayObject::~CDisplayObject() {
  LiveObjects().erase(this);
  for (CDisplayObject* child : children) {
    child->parent = nullptr;
    child->drop();
  }
}

bool CDisplayObject::IsLive(const CDisplayObject* object, std::uint32_t stamp) {
  auto it = LiveObjects().find(object);
  return it != LiveObjects().end() && it->second == stamp;
}

void CDisplayObject::ResetIdCounter() { g_nextId = 1; }

bool CDisplayObject::Add(CDisplayObject* child) {
  if (!child) return false;
  for (const CDisplayObject* p = this; p; p = p->parent)
    if (p == child) return false;
  child->grab();
  if (child->parent) child->parent->Remove(child);
  child->parent = this;
  children.push_back(child);
  return true;
}

void CDisplayObject::Remove(CDisplayObject* child) {
  auto it = std::find(children.begin(), children.end(), child);
  if (it == children.end()) return;
  children.erase(it);
  child->parent = nullptr;
  child->drop();
}

void CDisplayObject::SortChildren(std::vector<CDisplayObject*>& list) {
  const std::size_t n = list.size();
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

bool CDisplayObject::CallFunction(const luabind::object& function) { return ScriptCallFunction(function, self); }

void CDisplayObject::SetOnUpdate(const luabind::object& function) {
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
  for (;;) {
    if (!o->size_set && o->parent) o->size = o->parent->size;
    if (!o->visible || o->pause == 1) return;
    if (o->has_on_update) o->CallFunction(o->on_update);
    if (o->timer != 0) {
      o->timer -= static_cast<std::int32_t>(deltaMs);
      if (o->timer <= 0) {
        o->timer = 0;
        o->OnTimer();
      }
    }
    o->Update();
    if (o->children.empty()) return;
    if (o->children.size() == 1) {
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
  g_VideoDriver->setRenderTarget(renderTexture0, clear_render != 0, false, irr::video::SColor(0));
  if (renderTexture0->isScreenSizedTarget())
    g_VideoDriver->set2DScreenSize(kLogicalWidth, kLogicalHeight);
  else
    g_VideoDriver->set2DScreenSize(static_cast<irr::s32>(size.Width), static_cast<irr::s32>(size.Height));
  g_VideoDriver->setViewPort(
      irr::core::rect<irr::s32>(0, 0, static_cast<irr::s32>(size.Width), static_cast<irr::s32>(size.Height)));
}

void CDisplayObject::EndRenderTarget() {
  g_VideoDriver->setRenderTarget(nullptr, false, false);
  g_VideoDriver->set2DScreenSize(kLogicalWidth, kLogicalHeight);
  g_VideoDriver->setViewPort(
      irr::core::rect<irr::s32>(g_Letterbox.left, g_Letterbox.top, g_Letterbox.right, g_Letterbox.bottom));
}

void CDisplayObject::DrawChildren(SDrawContext c) {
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
    qd2video::VideoEx().stereo = stereo ? 1 : 0;
    g_VideoDriver->drawStereoPlane(0.0f);
  }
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
  SDrawContext c;
  c.x = x;
  c.y = y;
  c.alpha = ((p.alpha + 1) * alpha) >> 8;
  c.width = static_cast<std::uint32_t>(w);
  c.height = static_cast<std::uint32_t>(h);
  c.offsetX = p.offsetX + offset.X;
  c.offsetY = p.offsetY + offset.Y;

  const bool target = !mode3D && renderTexture0 && g_VideoDriver;
  if (mode3D) {
    Render(c);
    if (!children.empty()) DrawChildren(c);
  } else if (target) {
    BeginRenderTarget();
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
  if (!children.empty()) {
    std::vector<CDisplayObject*> order = children;
    SortForEvents(order);
    std::vector<std::uint32_t> stamps;
    stamps.reserve(order.size());
    for (const CDisplayObject* c : order) stamps.push_back(c->stamp);
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (!IsLive(order[i], stamps[i])) continue;
      if (order[i]->DeliverEvent(event)) return true;
    }
  }
  return OnEvent(event);
}

CDisplayObject* CDisplayObject::Find(std::uint32_t wantedId) {
  if (id == wantedId) return this;
  for (CDisplayObject* c : children)
    if (CDisplayObject* f = c->Find(wantedId)) return f;
  return nullptr;
}
