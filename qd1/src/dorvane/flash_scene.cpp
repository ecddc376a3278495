#include "dorvane/flash_scene.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

class SceneChecker {
 public:
  SceneChecker(const void* begin, const void* end, FlashCheck* out)
      : b_(static_cast<const char*>(begin)), e_(static_cast<const char*>(end)), out_(out) {}

  bool Fail(const char* what, std::uintptr_t at = 0) {
    if (!out_->fault[0]) {
      std::snprintf(out_->fault, sizeof out_->fault, "%s (at +%lu)", what,
                    static_cast<unsigned long>(at >= reinterpret_cast<std::uintptr_t>(b_)
                                                   ? at - reinterpret_cast<std::uintptr_t>(b_)
                                                   : 0));
    }
    return false;
  }
  template <class T>
  bool Inside(const T* p, std::size_t bytes) const {
    const char* c = reinterpret_cast<const char*>(p);
    return c >= b_ && c <= e_ && static_cast<std::size_t>(e_ - c) >= bytes &&
           reinterpret_cast<std::uintptr_t>(c) % 4 == 0;
  }
  bool Text(const char* t) const {
    return !t || (t >= b_ && t < e_ && std::memchr(t, 0, static_cast<std::size_t>(e_ - t)));
  }
  // A list of records of T ended by id -255; its length, or -1.
  template <class T>
  long ListLength(const T* list, const char* what) {
    for (long n = 0;; ++n) {
      if (!Inside(list + n, sizeof(T))) {
        Fail(n == 0 ? "list outside the block" : what, reinterpret_cast<std::uintptr_t>(list + n));
        return -1;
      }
      if (list[n].id == kFlashListEnd) return n;
    }
  }
  bool Points(const FlashPoints* p) {
    if (!p) return true;
    if (!Inside(p, 4)) return Fail("point table outside the block", reinterpret_cast<std::uintptr_t>(p));
    if (p->count < 0 || static_cast<std::uint64_t>(p->count) * 8 + 4 >
                            static_cast<std::uint64_t>(e_ - reinterpret_cast<const char*>(p)))
      return Fail("point table runs past the block", reinterpret_cast<std::uintptr_t>(p));
    return true;
  }
  bool Placements(FlashPlacement* list) {
    for (const FlashPlacement* seen : checked_)
      if (seen == list) return true;
    checked_.push_back(list);
    const long n = ListLength(list, "unterminated placement list");
    if (n < 0) return false;
    for (long i = 0; i < n; ++i) {
      FlashPlacement& p = list[i];
      const auto at = reinterpret_cast<std::uintptr_t>(&p);
      if (!Text(p.name.get())) return Fail("placement name outside the block", at);
      p.children.set(nullptr);
      p.definition.set(nullptr);
      if (p.count < 0) return Fail("negative record count", at);
      if (p.count == 0) continue;
      const std::size_t size = p.id == kFlashScriptId ? sizeof(FlashFrameScript) : sizeof(FlashKeyframe);
      if (!Inside(p.records.get(), 0) ||
          static_cast<std::uint64_t>(p.count) * size >
              static_cast<std::uint64_t>(e_ - p.records.get()))
        return Fail("record array runs past the block", at);
      if (p.id == kFlashScriptId) {
        for (int k = 0; k < p.count; ++k)
          if (!Text(p.Scripts()[k].label.get())) return Fail("frame-script label outside the block", at);
        continue;
      }
      for (int k = 0; k < p.count; ++k) {
        const FlashKeyframe& key = p.Keys()[k];
        if (key.length <= 0) return Fail("keyframe length not above 0", at);
        if (!Points(key.ease.get()) || !Points(key.path.get())) return false;
        const bool needsNext = key.stepped != 0 || (key.path && key.path->count > 0);
        if (needsNext && k == p.count - 1) return Fail("stepped or path keyframe without a next one", at);
      }
    }
    return true;
  }
  // Counts the instances a build of `list` makes, as the player builds them.
  bool Build(const FlashSceneRoot& scene, const FlashPlacement* list, int depth) {
    for (const FlashPlacement* open : stack_)
      if (open == list) return Fail("child lists form a cycle", reinterpret_cast<std::uintptr_t>(list));
    if (depth > kFlashMaxDepth) return Fail("child lists nest over 64 deep", reinterpret_cast<std::uintptr_t>(list));
    stack_.push_back(list);
    for (const FlashPlacement* p = list; p->id != kFlashListEnd; ++p) {
      const FlashPlacement* children = FlashChildrenById(scene, p->id);
      const FlashDefinition* d = FlashDefinitionById(scene, p->id);
      if (!children && (!d || d->kind != kFlashKindClip)) continue;
      if (++out_->instances > kFlashMaxInstances)
        return Fail("over 4096 instances", reinterpret_cast<std::uintptr_t>(p));
      if (children && !Build(scene, children, depth + 1)) return false;
    }
    stack_.pop_back();
    return true;
  }

 private:
  const char* b_;
  const char* e_;
  FlashCheck* out_;
  std::vector<const FlashPlacement*> checked_;
  std::vector<const FlashPlacement*> stack_;
};

}  // namespace

FlashCheck CheckFlashScene(void* root, const void* begin, const void* end) {
  FlashCheck out;
  SceneChecker c(begin, end, &out);
  auto* scene = static_cast<FlashSceneRoot*>(root);
  if (!c.Inside(scene, sizeof *scene)) {
    c.Fail("root record outside the block", reinterpret_cast<std::uintptr_t>(root));
    return out;
  }
  if (!scene->definitions || !scene->names || !scene->childLists || !scene->placements) {
    c.Fail("root record lacks a list", reinterpret_cast<std::uintptr_t>(root));
    return out;
  }
  FlashDefinition* defs = scene->definitions.get();
  const long defCount = c.ListLength(defs, "unterminated definition list");
  if (defCount < 0) return out;
  for (long i = 0; i < defCount; ++i) {
    if (!c.Text(defs[i].path.get()) || !c.Text(defs[i].name.get())) {
      c.Fail("definition text outside the block", reinterpret_cast<std::uintptr_t>(&defs[i]));
      return out;
    }
    defs[i].sprite.set(nullptr);
  }
  const FlashName* names = scene->names.get();
  const long nameCount = c.ListLength(names, "unterminated name list");
  if (nameCount < 0) return out;
  for (long i = 0; i < nameCount; ++i) {
    if (names[i].definition < 1 || names[i].definition > defCount) {
      c.Fail("name record index out of range", reinterpret_cast<std::uintptr_t>(&names[i]));
      return out;
    }
  }
  const FlashChildList* lists = scene->childLists.get();
  const long listCount = c.ListLength(lists, "unterminated child-list table");
  if (listCount < 0) return out;
  for (long i = 0; i < listCount; ++i) {
    if (lists[i].list && !c.Placements(lists[i].list.get())) return out;
  }
  if (!c.Placements(scene->placements.get())) return out;
  if (!c.Build(*scene, scene->placements.get(), 0)) return out;
  out.ok = true;
  return out;
}

FlashDefinition* FlashDefinitionById(const FlashSceneRoot& scene, std::int32_t id) {
  for (FlashDefinition* d = scene.definitions.get(); d->id != kFlashListEnd; ++d)
    if (d->id == id) return d;
  return nullptr;
}

FlashDefinition* FlashDefinitionByIndex(const FlashSceneRoot& scene, std::int32_t oneBased) {
  FlashDefinition* d = scene.definitions.get();
  for (std::int32_t i = 1; d->id != kFlashListEnd; ++d, ++i)
    if (i == oneBased) return d;
  return nullptr;
}

const FlashName* FlashNameById(const FlashSceneRoot& scene, std::int32_t id) {
  for (const FlashName* n = scene.names.get(); n->id != kFlashListEnd; ++n)
    if (n->id == id) return n;
  return nullptr;
}

FlashPlacement* FlashChildrenById(const FlashSceneRoot& scene, std::int32_t id) {
  for (const FlashChildList* c = scene.childLists.get(); c->id != kFlashListEnd; ++c)
    if (c->id == id) return c->list.get();
  return nullptr;
}

const char* FlashShortName(const char* path) {
  if (!path) return "";
  const char* s = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' && p[1]) s = p + 1;
  return s;
}
