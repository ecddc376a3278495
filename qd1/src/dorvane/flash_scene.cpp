/*
 * Decides whether a scene block can be handed to the timeline player, and holds the lookups that
 * both the check and the player use. CheckFlashScene drives one SceneChecker in a fixed order:
 * root record, definitions, names, child lists, root placements, then a trial build that counts
 * instances. Later stages rely on earlier ones, since the by-id lookups run until a match or an
 * end record that ListLength must already have found. Along the way the checker gathers the ranges
 * that are read and those that are filled, and compares the two sets last. The first fault is kept
 * and ends the check.
 */
#include "dorvane/flash_scene.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <utility>
#include <cstring>
#include <vector>

namespace {

// One object serves one check. After a method returns false the object is finished with: Build,
// for example, leaves stack_ unwound only on success.
class SceneChecker {
 public:
  SceneChecker(const void* begin, const void* end, FlashCheck* out)
      : b_(static_cast<const char*>(begin)), e_(static_cast<const char*>(end)), out_(out) {}

  // Keeps the first message only, so a caller may add a general fault after a precise one from
  // deeper down without hiding it. It returns false so that a check can end in "return Fail(...)".
  // The offset is printed only when `at` falls in the block.
  bool Fail(const char* what, std::uintptr_t at = 0) {
    if (!out_->fault[0]) {
      const auto begin = reinterpret_cast<std::uintptr_t>(b_), end = reinterpret_cast<std::uintptr_t>(e_);
      if (at >= begin && at < end)
        std::snprintf(out_->fault, sizeof out_->fault, "%s (at +%lu)", what, static_cast<unsigned long>(at - begin));
      else
        std::snprintf(out_->fault, sizeof out_->fault, "%s", what);
    }
    return false;
  }
  template <class T>
  bool Inside(const T* p, std::size_t bytes) const {
    const char* c = reinterpret_cast<const char*>(p);
    // The subtraction is reached only once c is known not to lie past e_, so it cannot go negative
    // and turn into a huge size. A zero-byte request at e_ itself passes.
    return c >= b_ && c <= e_ && static_cast<std::size_t>(e_ - c) >= bytes &&
           reinterpret_cast<std::uintptr_t>(c) % 4 == 0;
  }
  bool Text(const char* t) {
    if (!t) return true;
    // Unlike Inside, this refuses t == e_, because at least the terminator must be there. Texts
    // have no alignment rule.
    if (t < b_ || t >= e_) return false;
    const void* nul = std::memchr(t, 0, static_cast<std::size_t>(e_ - t));
    if (!nul) return false;
    Reads(t, static_cast<std::size_t>(static_cast<const char*>(nul) - t) + 1);
    return true;
  }
  // Bytes the player reads, and the slots it fills with pointers when it
  // builds: a file whose records lie over those slots would have its
  // references rewritten under the player, so it is refused.
  void Reads(const void* p, std::size_t bytes) {
    const char* c = static_cast<const char*>(p);
    read_.push_back({c, c + bytes});
  }
  void Fills(const void* p, std::size_t bytes) {
    const char* c = static_cast<const char*>(p);
    filled_.push_back({c, c + bytes});
  }
  bool NothingReadIsFilled() {
    std::sort(filled_.begin(), filled_.end());
    for (const auto& r : read_) {
      // Finds the last filled range that starts before this read ends; the two overlap if that
      // range also ends after the read starts. With a slot at 40 to 48, a read of 44 to 60 is
      // refused and one of 48 to 60 passes.
      auto it = std::lower_bound(filled_.begin(), filled_.end(), std::make_pair(r.second, r.second));
      if (it != filled_.begin() && std::prev(it)->second > r.first)
        return Fail("a record lies over a slot the player fills", reinterpret_cast<std::uintptr_t>(r.first));
    }
    return true;
  }
  // A list of records of T ended by id -255; its length, or -1.
  template <class T>
  long ListLength(const T* list, const char* what) {
    for (long n = 0;; ++n) {
      // Tested before the id is touched, so a list without an end record stops at the block's
      // edge. The end record needs room for a whole T, although only its id is read.
      if (!Inside(list + n, sizeof(T))) {
        Fail(n == 0 ? "list outside the block" : what, reinterpret_cast<std::uintptr_t>(list + n));
        return -1;
      }
      if (list[n].id == kFlashListEnd) {
        Reads(list + n, sizeof list[n].id);
        return n;
      }
    }
  }
  bool Points(const FlashPoints* p) {
    if (!p) return true;
    if (!Inside(p, 4)) return Fail("point table outside the block", reinterpret_cast<std::uintptr_t>(p));
    // Worked out in 64 bits so that a large count cannot wrap to a small size. Count 3 needs 3 * 8
    // + 4 = 28 bytes.
    if (p->count < 0 || static_cast<std::uint64_t>(p->count) * 8 + 4 >
                            static_cast<std::uint64_t>(e_ - reinterpret_cast<const char*>(p)))
      return Fail("point table runs past the block", reinterpret_cast<std::uintptr_t>(p));
    Reads(p, static_cast<std::size_t>(p->count) * 8 + 4);
    return true;
  }
  bool Placements(FlashPlacement* list) {
    // Several child-list rows may share one list; its records are checked and its ranges recorded
    // once.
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
      // The record is noted in two pieces around its pointer slots. Noted whole, it would overlap
      // its own filled range and every placement would be refused.
      Reads(&p, offsetof(FlashPlacement, children));
      Fills(&p.children, offsetof(FlashPlacement, count) - offsetof(FlashPlacement, children));
      Reads(&p.count, sizeof p - offsetof(FlashPlacement, count));
      if (p.count < 0) return Fail("negative record count", at);
      // The record pointer of an empty array is not checked, so code must test count before it
      // follows that pointer.
      if (p.count == 0) continue;
      const std::size_t size = p.id == kFlashScriptId ? sizeof(FlashFrameScript) : sizeof(FlashKeyframe);
      // The zero-byte call settles only the start and the alignment; the length is then compared
      // in 64 bits.
      if (!Inside(p.records.get(), 0) ||
          static_cast<std::uint64_t>(p.count) * size >
              static_cast<std::uint64_t>(e_ - p.records.get()))
        return Fail("record array runs past the block", at);
      Reads(p.records.get(), static_cast<std::size_t>(p.count) * size);
      if (p.id == kFlashScriptId) {
        for (int k = 0; k < p.count; ++k)
          if (!Text(p.Scripts()[k].label.get())) return Fail("frame-script label outside the block", at);
        continue;
      }
      for (int k = 0; k < p.count; ++k) {
        const FlashKeyframe& key = p.Keys()[k];
        if (key.length <= 0) return Fail("keyframe length not above 0", at);
        if (!Points(key.ease.get()) || !Points(key.path.get())) return false;
        // CFlash::Walk passes a null next keyframe for the last record, so such a keyframe may not
        // be last: with count 3, index 2 is refused. Points has already passed key.path, so its
        // count can be read.
        const bool needsNext = key.stepped != 0 || (key.path && key.path->count > 0);
        if (needsNext && k == p.count - 1) return Fail("stepped or path keyframe without a next one", at);
      }
    }
    return true;
  }
  // Counts the instances a build of `list` makes, as the player builds them.
  bool Build(const FlashSceneRoot& scene, const FlashPlacement* list, int depth) {
    // stack_ holds only the lists open on the current path. A list reached through two separate
    // branches is allowed and counted twice; one that leads back to itself is not.
    for (const FlashPlacement* open : stack_)
      if (open == list) return Fail("child lists form a cycle", reinterpret_cast<std::uintptr_t>(list));
    // The root list has depth 0, so 64 still passes and 65 fails.
    if (depth > kFlashMaxDepth) return Fail("child lists nest over 64 deep", reinterpret_cast<std::uintptr_t>(list));
    stack_.push_back(list);
    for (const FlashPlacement* p = list; p->id != kFlashListEnd; ++p) {
      const FlashPlacement* children = FlashChildrenById(scene, p->id);
      const FlashDefinition* d = FlashDefinitionById(scene, p->id);
      // This test must stay the same as the one in CFlash::Build, or the count would differ from
      // the instances really made.
      if (!children && (!d || d->kind != kFlashKindClip)) continue;
      if (++out_->instances > kFlashMaxInstances)
        return Fail("over 4096 instances", reinterpret_cast<std::uintptr_t>(p));
      if (children && !Build(scene, children, depth + 1)) return false;
    }
    stack_.pop_back();
    return true;
  }

 private:
  std::vector<std::pair<const char*, const char*>> read_;
  std::vector<std::pair<const char*, const char*>> filled_;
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
    // Compose creates a sprite only while this slot is empty, so a value left from the file would
    // be taken for a live handle.
    defs[i].sprite.set({});
    c.Reads(&defs[i], offsetof(FlashDefinition, sprite));
    c.Fills(&defs[i].sprite, sizeof defs[i] - offsetof(FlashDefinition, sprite));
  }
  const FlashName* names = scene->names.get();
  const long nameCount = c.ListLength(names, "unterminated name list");
  if (nameCount < 0) return out;
  c.Reads(names, static_cast<std::size_t>(nameCount) * sizeof *names);
  for (long i = 0; i < nameCount; ++i) {
    // The index counts from 1, as in FlashDefinitionByIndex: with 5 definitions, 0 and 6 are
    // refused.
    if (names[i].definition < 1 || names[i].definition > defCount) {
      c.Fail("name record index out of range", reinterpret_cast<std::uintptr_t>(&names[i]));
      return out;
    }
  }
  const FlashChildList* lists = scene->childLists.get();
  const long listCount = c.ListLength(lists, "unterminated child-list table");
  if (listCount < 0) return out;
  c.Reads(lists, static_cast<std::size_t>(listCount) * sizeof *lists);
  for (long i = 0; i < listCount; ++i) {
    if (lists[i].list && !c.Placements(lists[i].list.get())) return out;
  }
  if (!c.Placements(scene->placements.get())) return out;
  // Must follow the placement checks, because it walks each list up to its end record without
  // testing bounds.
  if (!c.Build(*scene, scene->placements.get(), 0)) return out;
  c.Reads(scene, sizeof *scene);
  if (!c.NothingReadIsFilled()) return out;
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

// Null means either no row for the id or a row whose list is null; callers treat both as having no
// children.
FlashPlacement* FlashChildrenById(const FlashSceneRoot& scene, std::int32_t id) {
  for (const FlashChildList* c = scene.childLists.get(); c->id != kFlashListEnd; ++c)
    if (c->id == id) return c->list.get();
  return nullptr;
}

// "./resource/mask" gives "mask", and "a/b/" gives "b/" because nothing follows its last slash. A
// null path gives an empty text, so the result can be compared directly.
const char* FlashShortName(const char* path) {
  if (!path) return "";
  const char* s = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' && p[1]) s = p + 1;
  return s;
}
