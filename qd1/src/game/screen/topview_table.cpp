/*
 * Finds a top-view entry in two steps: the script's record first, then the view in that record's
 * own entry table. Both walks take their length from TableLength, so a table without a terminator
 * in the block matches nothing. The result points into the block and is valid only as long as it
 * is.
 */
#include "game/screen/topview_table.h"

#include <cstring>

#include "game/screen/table_loader.h"

namespace {

constexpr std::size_t kRecordBytes = 16;
constexpr std::size_t kEntryBytes = 36;
// "■" in Shift-JIS.
constexpr char kCut[] = "\x81\xA1";

// The name without its first character ("" for none).
const char* Tail(const char* name) { return name && *name ? name + 1 : ""; }

bool FindIn(const BlockView& v, const char* table, const char* viewName, TopViewEntry* out) {
  const std::size_t n = TableLength(v, table, kEntryBytes);
  for (std::size_t i = 0; i < n; ++i) {
    const char* e = v.Record(table, i, kEntryBytes);
    const char* name = v.Text(e, 16);
    if (!name || std::strcmp(name, viewName) != 0) continue;
    const char* caption = v.Text(e, 0);
    const char* picture = v.Text(e, 8);
    // An entry lacking its caption or picture is passed over, and a later one of the same name can
    // still match.
    if (!caption || !picture) continue;
    *out = TopViewEntry{caption, picture, name, BlockView::Int(e, 24), BlockView::Int(e, 28), BlockView::Int(e, 32)};
    return true;
  }
  return false;
}

}  // namespace

bool FindTopViewEntry(const BlockView& view, const char* root, const char* scriptName, const char* viewName,
                      TopViewEntry* out) {
  const char* record = nullptr;
  const std::size_t n = TableLength(view, root, kRecordBytes);
  for (std::size_t i = 0; i < n; ++i) {
    const char* r = view.Record(root, i, kRecordBytes);
    const char* name = view.Text(r, 0);
    // There is no break, so a later record of the same script replaces an earlier one.
    if (name && std::strcmp(name, Tail(scriptName)) == 0) record = r;
  }
  if (!record) return false;
  const char* table = BlockView::Ref(record, 8);
  const char* wanted = Tail(viewName);
  if (FindIn(view, table, wanted, out)) return true;
  // Only reached when the full name fails: "xhall■2" is tried as "hall■2", then as "hall".
  const char* cut = std::strstr(wanted, kCut);
  if (!cut) return false;
  char prefix[128];
  const std::size_t length = static_cast<std::size_t>(cut - wanted);
  // One byte is kept for the terminator, so a prefix over 127 bytes counts as no match.
  if (length >= sizeof prefix) return false;
  std::memcpy(prefix, wanted, length);
  prefix[length] = 0;
  return FindIn(view, table, prefix, out);
}
