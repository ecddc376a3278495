#include "CDisplayObject.h"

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

void CDisplayObject::UpdateTree(std::uint32_t deltaMs) {
  CDisplayObject* o = this;
  for (;;) {
    if (!o->size_set && o->parent) o->size = o->parent->size;
    if (!o->visible || o->pause == 1) return;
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
      o = o->children[0];
      continue;
    }
    SortChildren(o->children);
    // The number of children is read again before each step: a child's
    // update may add or remove siblings.
    for (std::size_t i = 0; i < o->children.size(); ++i) o->children[i]->UpdateTree(deltaMs);
    return;
  }
}

void CDisplayObject::DrawTree(const SDrawContext& p) {
  if (!visible || ext_only) return;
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
  Render(c);
  if (children.empty()) return;
  SortChildren(children);
  for (std::size_t i = 0; i < children.size(); ++i) children[i]->DrawTree(c);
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
