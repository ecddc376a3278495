/*
 * Filters the documents table once, in the constructor, into the list for one platform; Get and
 * Hint then work from that list. An index counts the records taken, not the table's rows. Texts
 * are not copied, so the block must live as long as the documents are used.
 */
#include "game/screen/total_file_item.h"

#include <cstring>

#include "framework/system/log.h"
#include "game/screen/table_loader.h"
#include "ruz/tagged_heap.h"

namespace {
constexpr std::size_t kRecordBytes = 40;
constexpr std::size_t kHintBytes = 8;
}  // namespace

CTotalFileItem::CTotalFileItem(const char* platform) {
  if (!file_.Load("etc/file.dat")) {
    LogFile("\tetc/file.dat missing or damaged: no documents\n");
    return;
  }
  const char* block = static_cast<const char*>(file_.Block());
  view_ = BlockView(block, block + file_.Capacity());
  Take(file_.Data(), platform);
}

// Here the block belongs to the caller and must outlive this object.
CTotalFileItem::CTotalFileItem(const void* root, const void* begin, const void* end, const char* platform)
    : view_(begin, end) {
  Take(root, platform);
}

void CTotalFileItem::Take(const void* root, const char* platform) {
  const char* table = static_cast<const char*>(root);
  const std::size_t count = TableLength(view_, table, kRecordBytes);
  // An empty table also counts 0, so this is logged only when not even the first record fits.
  if (root && count == 0 && !view_.Record(table, 0, kRecordBytes))
    LogFile("\tetc/file.dat: the table leaves the file\n");
  for (std::size_t i = 0; i < count; ++i) {
    const char* r = view_.Record(table, i, kRecordBytes);
    FileDocument d{view_.Text(r, 0), view_.Text(r, 8), view_.Text(r, 16), view_.Text(r, 24), BlockView::Ref(r, 32)};
    if (!d.flag || !d.title || !d.picture || !d.platform) continue;
    // The tag must match exactly unless it is "ALL". If only table rows 0 and 2 pass, Get(1)
    // returns row 2.
    if (std::strcmp(d.platform, "ALL") != 0 && std::strcmp(d.platform, platform) != 0) continue;
    taken_.push_back(d);
  }
}

const FileDocument* CTotalFileItem::Get(std::int32_t index) {
  if (index < 0 || index >= Count()) return nullptr;
  // The pointer stays valid because taken_ is filled only during construction.
  return &taken_[static_cast<std::size_t>(index)];
}

const char* CTotalFileItem::Hint(const FileDocument& document, std::int32_t k) const {
  if (k < 0 || !document.hints) return nullptr;
  // Counted anew on each call: three hints allow k from 0 to 2, and a list without a terminator
  // has none.
  const std::size_t count = TableLength(view_, document.hints, kHintBytes);
  if (static_cast<std::size_t>(k) >= count) return nullptr;
  return view_.Text(view_.Record(document.hints, static_cast<std::size_t>(k), kHintBytes), 0);
}

ITotalFileItem* CTotalFileItem::Create(const char* platform) {
  return TaggedHeapCreate<CTotalFileItem>("CTotalFileItem", platform);
}

void CTotalFileItem::Destroy(ITotalFileItem* item) { TaggedHeapDestroy(item, "CTotalFileItem"); }
