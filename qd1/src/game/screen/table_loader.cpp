/*
 * Loads a table file and bounds later reads by a view over its block.
 */
#include "game/screen/table_loader.h"

#include "framework/system/log.h"

bool CTableLoader::Load(const char* name) {
  Release();
  if (!file_.Load(name)) {
    LogFile("\tTable %s missing or damaged: empty\n", name);
    return false;
  }
  const char* block = static_cast<const char*>(file_.Block());
  view_ = BlockView(block, block + file_.Capacity());
  return true;
}

void CTableLoader::Release() {
  file_.Release();
  view_ = BlockView();
}

std::size_t TableLength(const BlockView& view, const char* table, std::size_t size, std::size_t keyOffset) {
  if (!table) return 0;
  for (std::size_t i = 0;; ++i) {
    const char* r = view.Record(table, i, size);
    // No length is stored: a null word ends the count, and running out of the block first gives 0.
    if (!r) return 0;
    if (BlockView::Word(r, keyOffset) == 0) return i;
  }
}
