/*
 * Reads character, pose and picture records in place from memory blocks that the Take calls hand
 * over. Only pointers to the roots are kept, so the blocks must outlive these objects or be
 * replaced by another Take. A character index links the two tables: FindIndex turns a key into an
 * index, and PoseRecordOf turns the index back into its key to search the pose records. GetPose
 * builds on that search, and GetPicture builds a file name from the entry GetPose finds.
 */
#include "game/chara/chara_tables.h"

#include <cstdio>
#include <cstring>

#include "game/chara/chara_data.h"

namespace {

bool Same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

void CharaTables::TakeCharacters(const void* root, const void* begin, const void* end) {
  charas_ = root ? BlockView(begin, end) : BlockView();
  charaRoot_ = root;
  count_ = 0;
  if (!root) return;
  // Counting once here lets CharaRecord check an index against count_ alone. A record that does
  // not fit the block ends the table just as a null key does.
  while (count_ < kCharaRecords) {
    const char* r = charas_.Record(root, static_cast<std::size_t>(count_), kCharaRecordBytes);
    if (!r || BlockView::Word(r, 0) == 0) break;
    ++count_;
  }
}

void CharaTables::TakePoses(const void* root, const void* begin, const void* end) {
  poses_ = root ? BlockView(begin, end) : BlockView();
  poseRoot_ = root;
}

const char* CharaTables::CharaRecord(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  return charas_.Record(charaRoot_, static_cast<std::size_t>(index), kCharaRecordBytes);
}

const char* CharaTables::Key(int index) const {
  const char* r = CharaRecord(index);
  return r ? charas_.Text(r, 0) : nullptr;
}
const char* CharaTables::DisplayName(int index) const {
  const char* r = CharaRecord(index);
  return r ? charas_.Text(r, 8) : nullptr;
}
const char* CharaTables::SideKey(int index) const {
  const char* r = CharaRecord(index);
  return r ? charas_.Text(r, 16) : nullptr;
}
std::int32_t CharaTables::Layer(int index) const {
  const char* r = CharaRecord(index);
  return r ? BlockView::Int(r, 28) : 0;
}
const char* CharaTables::Sound(int index) const {
  const char* r = CharaRecord(index);
  return r ? charas_.Text(r, 32) : nullptr;
}

// The first of several equal keys wins. A null key matches nothing, because Same refuses null on
// either side.
int CharaTables::FindIndex(const char* key) const {
  for (int i = 0; i < count_; ++i) {
    if (Same(Key(i), key)) return i;
  }
  return 0;
}

int CharaTables::FindByDisplayName(const char* name) const {
  for (int i = 0; i < count_; ++i) {
    if (Same(DisplayName(i), name)) return i;
  }
  return 0;
}

const char* CharaTables::PoseRecordOf(int chara, bool* matched) const {
  if (matched) *matched = false;
  if (!poseRoot_) return nullptr;
  const char* key = Key(chara);
  const char* first = nullptr;
  for (std::size_t i = 0;; ++i) {
    const char* r = poses_.Record(poseRoot_, i, kPoseRecordBytes);
    if (!r || BlockView::Word(r, 0) == 0) break;
    if (!first) first = r;
    if (key && Same(poses_.Text(r, 0), key)) {
      if (matched) *matched = true;
      return r;
    }
  }
  return first;
}

// `out` is reset first, so a false result leaves an empty name and zeros in it.
bool CharaTables::GetPose(int chara, int pose, PoseEntry* out) const {
  *out = PoseEntry{"", 0, 0, 0};
  bool matched = false;
  const char* record = PoseRecordOf(chara, &matched);
  if (!record) return false;
  const char* list = BlockView::Ref(record, 16);
  // Pose 253 becomes 53 and then entry 3; pose 120 becomes entry 20.
  int p = pose >= 200 ? pose - 200 : pose;
  p %= 50;
  // The remainder keeps the sign of a negative pose: -3 stays -3 here and becomes 47.
  if (p < 0) p += 50;
  if (!matched) p = 0;
  // Lists have no length: every entry up to the wanted one must be named.
  for (int i = 0; i <= p; ++i) {
    const char* e = poses_.Record(list, static_cast<std::size_t>(i), kPoseEntryBytes);
    if (!e || BlockView::Word(e, 0) == 0) return false;
    if (i == p) {
      const char* name = poses_.Text(e, 0);
      if (!name) return false;
      *out = PoseEntry{name, BlockView::Int(e, 12), BlockView::Int(e, 16), BlockView::Int(e, 20)};
    }
  }
  return true;
}

void CharaTables::GetPicture(char* out, std::size_t size, int chara, int pose, int frame) const {
  if (size == 0) return;
  out[0] = 0;
  PoseEntry e;
  if (!GetPose(chara, pose, &e)) return;
  // The limit counts the terminator, so the longest name has 95 characters even when the buffer is
  // larger.
  const std::size_t limit = size < kPictureNameBytes ? size : kPictureNameBytes;
  // With the name "abc", frame 3 gives "abc_03" and frame -1 gives "abc".
  int n = frame >= 0 ? std::snprintf(out, limit, "%s_%02d", e.name, frame) : std::snprintf(out, limit, "%s", e.name);
  // snprintf returns the length it wanted to write, so a value at or above the limit means the
  // text was cut.
  if (n < 0 || static_cast<std::size_t>(n) >= limit) out[0] = 0;  // a cut name names another picture
}

void CharaTables::GetOffset(int chara, std::int32_t* x, std::int32_t* y) const {
  *x = *y = 0;
  bool matched = false;
  const char* r = PoseRecordOf(chara, &matched);
  if (!r || !matched) return;
  *x = BlockView::Int(r, 8);
  *y = BlockView::Int(r, 12);
}

// The old state is dropped first, and root_ is set only once a whole root record fits. After a
// failure Loaded() is false and both origins read 0.
bool PictureMeta::Take(const void* root, const void* begin, const void* end) {
  *this = PictureMeta();
  BlockView b(begin, end);
  const char* r = b.Record(root, 0, kMetaRootBytes);
  if (!r) return false;
  block_ = b;
  root_ = r;
  return true;
}

std::int32_t PictureMeta::OriginX() const { return root_ ? BlockView::Int(root_, 24) : 0; }
std::int32_t PictureMeta::OriginY() const { return root_ ? BlockView::Int(root_, 28) : 0; }

// `out` is written only on a match.
bool PictureMeta::FindPart(const char* base, int number, MetaPart* out) const {
  if (!root_) return false;
  char wanted[32];
  int n = std::snprintf(wanted, sizeof wanted, "%s%d", base, number);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof wanted) return false;
  const char* list = BlockView::Ref(root_, 32);
  for (std::size_t i = 0;; ++i) {
    const char* p = block_.Record(list, i, kMetaPartBytes);
    if (!p || BlockView::Word(p, 0) == 0) return false;
    const char* name = block_.Text(p, 0);
    // An unreadable name skips just this part; only a null name word or the end of the block ends
    // the list.
    if (!name) continue;
    std::size_t len = std::strcspn(name, "\n");
    // Equal lengths are required, so "eye1" does not match "eye12\n", while "eye2" matches
    // "eye2\n" over its four characters.
    if (len == static_cast<std::size_t>(n) && std::memcmp(name, wanted, len) == 0) {
      *out = MetaPart{BlockView::Int(p, 8),  BlockView::Int(p, 12), BlockView::Int(p, 16),
                      BlockView::Int(p, 20), BlockView::Int(p, 24), BlockView::Int(p, 28)};
      return true;
    }
  }
}
