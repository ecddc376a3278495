// Input: a text file.  The text pool parses it (with small tables, so the
// cut and overflow paths run) and answers lookups; the definition-text
// reader looks keys up in it and copies lines out of it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/text/def_text.h"
#include "game/text/sjis_text.h"
#include "game/text/text_pool.h"
#include "ruz/tagged_heap.h"
#include "texttable/text_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (TaggedHeapStartUp(), true);
  (void)started;
  const char* text = reinterpret_cast<const char*>(data);
  ITextPool* pool = ITextPool::Create();
  if (!pool) std::abort();
  static_cast<CTextPool*>(pool)->LoadText(6, 64, text, size);
  for (const char* key : {"A", "MES_TOP", "KEY", "\x82\xA0", ""}) {
    const char* v = pool->Get(key);
    if (std::strlen(v) >= CTextPool::kResultBytes) std::abort();
  }
  TaggedHeapDestroy(pool, "CTextPool");

  // The definition-text reader needs a terminated text.
  std::string terminated(text, size);
  char out[16];
  for (const char* key : {"A", "KEY", "PRICE"}) {
    DefTextFind(terminated.c_str(), key, out, sizeof out);
    DefTextGetInt(terminated.c_str(), key);
  }
  char line[8];
  const char* p = terminated.c_str();
  while (*p) {
    const char* next = CopyTextLine(line, sizeof line, p, true);
    if (next <= p || std::strlen(line) >= sizeof line) std::abort();
    p = next;
  }
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  using texttable::TextTable;
  return {
      TextTable().Comment("rules").Entry("MES_TOP", "、。").Entry("KEY", "value // note").Build(),
      TextTable(TextTable::LineEnd::kLf).Entry("PRICE", "120", ",").Entry("A", "-3").End('$').Entry("B", "1").Build(),
      TextTable().Line("  A = 1~2~3").Raw("\x1A").Build(),
  };
}
