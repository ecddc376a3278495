/*
 * Turns names into 16-bit ids and back, using a table read from a file. Load reads the file, and
 * LoadTable checks every record before copying the texts into order_, with map_ and byId_ as
 * indexes over it that must be rebuilt whenever order_ changes. IdOf hashes a name to find where
 * to start looking, TextOf goes from id to text, and the GlobalStringIds functions wrap both so
 * that callers get "" or 0 when there is no table.
 */
#include "game/game/global_string.h"

#include <cstring>

#include "framework/system/log.h"
#include "ruz/tagged_heap.h"

IGlobalString* g_pGlobalString = nullptr;

namespace {

// The length of a text that ends before `end`, or -1.
long TerminatedLength(const char* text, const char* begin, const char* end) {
  if (text < begin || text >= end) return -1;
  const void* zero = std::memchr(text, 0, static_cast<size_t>(end - text));
  return zero ? static_cast<const char*>(zero) - text : -1;
}

}  // namespace

IGlobalString* IGlobalString::Create() { return TaggedHeapCreate<CGlobalString>("CGlobalString"); }

void IGlobalString::Destroy(IGlobalString*& strings) { TaggedHeapDestroy(strings, "CGlobalString"); }

CGlobalString::~CGlobalString() = default;

void CGlobalString::Clear() {
  order_.clear();
  map_.clear();
  byId_.clear();
  // Points into the file's block, so Load clears it before the block is released.
  records_ = nullptr;
}

bool CGlobalString::Load(const char* path) {
  Clear();
  file_.Release();
  void* root = file_.Load(path);
  if (!root) {
    LogPrint("%s: no interned-string table\n", path);
    return false;
  }
  const char* begin = static_cast<const char*>(file_.Block());
  if (!LoadTable(root, begin, begin + file_.Capacity())) {
    LogPrint("%s: damaged interned-string table refused\n", path);
    file_.Release();
    return false;
  }
  return true;
}

bool CGlobalString::LoadTable(const void* root, const void* begin, const void* end) {
  Clear();
  const char* b = static_cast<const char*>(begin);
  const char* e = static_cast<const char*>(end);
  const char* r = static_cast<const char*>(root);
  // Validate the whole array first, so a damaged table leaves nothing.
  const char* p = r;
  // On success p stops at the null-text record, and the second loop uses it as its end.
  for (;; p += sizeof(GlobalStringRecord)) {
    if (p < b || p + sizeof(GlobalStringRecord) > e) return false;
    GlobalStringRecord rec;
    std::memcpy(&rec, p, sizeof rec);
    if (!rec.text) break;
    if (TerminatedLength(rec.text.get(), b, e) < 0) return false;
  }
  records_ = reinterpret_cast<const GlobalStringRecord*>(r);
  for (const char* q = r; q < p; q += sizeof(GlobalStringRecord)) {
    GlobalStringRecord rec;
    std::memcpy(&rec, q, sizeof rec);
    auto it = map_.find(rec.id);
    if (it != map_.end()) {
      // A repeated id keeps its first place in the order and takes the last text.
      order_[it->second].text = rec.text.get();
    } else {
      map_.emplace(rec.id, order_.size());
      order_.push_back(Element{rec.id, rec.text.get()});
    }
  }
  // Filled only once order_ is complete: a later push_back could move the strings and leave these
  // pointers dangling.
  byId_.assign(0x10000, nullptr);
  for (const Element& e : order_)
    if (e.id <= 0xFFFF) byId_[e.id] = e.text.c_str();
  return true;
}

const char* CGlobalString::TextOf(std::uint32_t id) {
  if (id < byId_.size()) return byId_[id];
  auto it = map_.find(id);
  return it == map_.end() ? nullptr : order_[it->second].text.c_str();
}

// The search starts at the record whose id is the hash and runs to the end in load order, so a
// colliding name must come later in the table. "A" hashes to 0 x 137 + 65 + 5 = 70; if no record
// has id 70, the name is unknown at once.
GlobalStringId CGlobalString::IdOf(const char* name) {
  auto it = map_.find(GlobalStringHash(name));
  if (it != map_.end()) {
    for (std::size_t i = it->second; i < order_.size(); ++i) {
      // An id that does not fit a GlobalStringId (or is its "none") is
      // never handed out: cut to 16 bits it would name another text.
      if (order_[i].id < kGlobalStringNone && order_[i].text == name) return static_cast<GlobalStringId>(order_[i].id);
    }
  }
  if (reported_.insert(name).second) LogPrint("Interned string \"%s\" is not in the table: id 0\n", name);
  return 0;
}

namespace GlobalStringIds {

const char* Str(GlobalStringId id) {
  const char* t = g_pGlobalString ? g_pGlobalString->TextOf(id) : nullptr;
  return t ? t : "";
}

GlobalStringId Set(const char* name) { return g_pGlobalString ? g_pGlobalString->IdOf(name) : 0; }

bool Equals(GlobalStringId id, const char* text) { return std::strcmp(Str(id), text) == 0; }

bool Differs(GlobalStringId id, const char* text) { return std::strcmp(Str(id), text) != 0; }

std::size_t Length(GlobalStringId id) { return std::strlen(Str(id)); }

}  // namespace GlobalStringIds

int StringMatches(const char* a, const char* b) { return std::strcmp(a, b) == 0 ? 1 : 0; }
