/*
 * Turns the four flow tables into a flat list of chart pieces and answers questions about that
 * list. CFlowTables holds views of the tables and a decoded copy of the node descriptions, and
 * BuildFlowChart joins these with the current flags. Pieces keep bare pointers to table texts and
 * to descriptions, so the tables must neither be released nor loaded again while a chart is in
 * use. FindFlowNode and the icon functions need only the finished pieces.
 */
#include "game/screen/flow_chart.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/system/log.h"

namespace {

// Record sizes in bytes, which have to agree with the field offsets used below: a piece's last
// number is at 36 and takes 4 bytes, which makes 40.
constexpr std::size_t kGroupBytes = 16;
constexpr std::size_t kPieceBytes = 40;
constexpr std::size_t kDescriptionBytes = 88;
constexpr std::size_t kSceneBytes = 48;
constexpr std::size_t kSettingBytes = 16;
constexpr std::size_t kLockBytes = 32;
constexpr std::size_t kEntryBytes = 8;
constexpr std::size_t kMaxScenes = 4;

// In the order of FlowTableId, as Load uses one index for both.
const char* const kFlowFiles[kFlowTableCount] = {"etc/flow.dat", "etc/flow_data.dat", "etc/flow_flag.dat",
                                                  "etc/flow_lock.dat"};

// Texts of a record that are optional read as "".
const char* TextOr(const BlockView& v, const char* r, std::size_t offset) {
  // Never gives null, so the results can go straight into strcmp or be indexed.
  const char* t = v.Text(r, offset);
  return t ? t : "";
}

// Null equals nothing, not even another null, so an absent text cannot match an absent name.
bool Equal(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

void CFlowTables::Load() {
  for (int i = 0; i < kFlowTableCount; ++i) {
    loaders_[i].Load(kFlowFiles[i]);
    tables_[i] = FlowTable{loaders_[i].View(), loaders_[i].Root()};
  }
  ReadDescriptions();
}

// Keeps pointers and copies nothing, so the caller's block must outlive its use here. Only the
// description table has a decoded copy that needs reading again.
void CFlowTables::Take(FlowTableId id, const void* root, const void* begin, const void* end) {
  tables_[id] = FlowTable{BlockView(begin, end), static_cast<const char*>(root)};
  if (id == kFlowData) ReadDescriptions();
}

// Views and descriptions point into the loaders' blocks, so they are dropped along with them.
void CFlowTables::Release() {
  for (int i = 0; i < kFlowTableCount; ++i) {
    loaders_[i].Release();
    tables_[i] = FlowTable{};
  }
  descriptions_.clear();
}

// Rebuilds the whole vector, which makes every pointer handed out by Describe invalid. Records
// without a node name are skipped, while other missing texts become empty.
void CFlowTables::ReadDescriptions() {
  descriptions_.clear();
  const FlowTable& t = tables_[kFlowData];
  const std::size_t n = TableLength(t.view, t.root, kDescriptionBytes);
  for (std::size_t i = 0; i < n; ++i) {
    const char* r = t.view.Record(t.root, i, kDescriptionBytes);
    FlowDescription d{t.view.Text(r, 0), TextOr(t.view, r, 8), TextOr(t.view, r, 32), TextOr(t.view, r, 40),
                      TextOr(t.view, r, 48), TextOr(t.view, r, 64), TextOr(t.view, r, 72), {}};
    if (!d.node) continue;
    const char* scenes = BlockView::Ref(r, 80);
    const std::size_t count = TableLength(t.view, scenes, kSceneBytes);
    for (std::size_t k = 0; k < count; ++k) {
      const char* s = t.view.Record(scenes, k, kSceneBytes);
      const char* label = t.view.Text(s, 0);
      if (!label) continue;
      // Tested only once a further labelled scene turns up, so a node with exactly four logs
      // nothing.
      if (d.scenes.size() == kMaxScenes) {
        LogFile("\tFlow node %s: more than %zu scenes, the rest is left out\n", d.node, kMaxScenes);
        break;
      }
      d.scenes.push_back(FlowScene{label, TextOr(t.view, s, 8), TextOr(t.view, s, 32), TextOr(t.view, s, 40)});
    }
    descriptions_.push_back(std::move(d));
  }
}

// The first match wins when a node is described twice, and a null name finds nothing.
const FlowDescription* CFlowTables::Describe(const char* node) const {
  for (const FlowDescription& d : descriptions_)
    if (Equal(d.node, node)) return &d;
  return nullptr;
}

// Goes on after a match, so several records with the same label all apply, in file order.
void CFlowTables::Settings(const char* label, const std::function<void(const char*, std::int32_t)>& apply) const {
  const FlowTable& t = tables_[kFlowFlags];
  const std::size_t n = TableLength(t.view, t.root, kSettingBytes);
  for (std::size_t i = 0; i < n; ++i) {
    const char* r = t.view.Record(t.root, i, kSettingBytes);
    if (!Equal(t.view.Text(r, 0), label)) continue;
    const char* list = BlockView::Ref(r, 8);
    const std::size_t count = TableLength(t.view, list, kSettingBytes);
    for (std::size_t k = 0; k < count; ++k) {
      const char* s = t.view.Record(list, k, kSettingBytes);
      const char* flag = t.view.Text(s, 0);
      // Ends this record's list only; later records with the label are still read.
      if (!flag || std::strcmp(flag, "none") == 0) break;
      apply(flag, FlowSettingValue(TextOr(t.view, s, 8)));
    }
  }
}

// Case counts: "true" is not matched and atoi makes it 0, as it does any text that does not begin
// with a number. The text must not be null.
std::int32_t FlowSettingValue(const char* text) {
  if (std::strcmp(text, "TRUE") == 0) return 1;
  if (std::strcmp(text, "FALSE") == 0) return 0;
  return std::atoi(text);
}

// Works in two passes, because an icon takes its place from a node and so needs all nodes to be
// there first.
std::vector<FlowPiece> BuildFlowChart(const CFlowTables& tables, const FlowFlagTest& isSet, const char* flowPoint,
                                      std::int32_t* cursor) {
  std::vector<FlowPiece> pieces;
  const FlowTable& g = tables.Table(kFlowGroups);
  const std::size_t groups = TableLength(g.view, g.root, kGroupBytes);
  for (std::size_t i = 0; i < groups; ++i) {
    const char* r = g.view.Record(g.root, i, kGroupBytes);
    const char* condition = g.view.Text(r, 0);
    if (!condition || (std::strcmp(condition, "BASE") != 0 && !isSet(condition))) continue;
    const char* table = BlockView::Ref(r, 8);
    // The end of this table is judged by the reference at offset 8, the kind, because the light
    // flag at offset 0 may be missing from a valid piece.
    const std::size_t n = TableLength(g.view, table, kPieceBytes, 8);
    for (std::size_t k = 0; k < n; ++k) {
      const char* p = g.view.Record(table, k, kPieceBytes);
      const char* kind = g.view.Text(p, 8);
      if (!kind) continue;
      FlowPiece piece;
      piece.x = BlockView::Int(p, 24);
      piece.y = BlockView::Int(p, 28);
      piece.lightFlag = TextOr(g.view, p, 0);
      if (std::strcmp(kind, "line") == 0) {
        piece.kind = kFlowLine;
        piece.x2 = BlockView::Int(p, 32);
        piece.y2 = BlockView::Int(p, 36);
        if (piece.y2 == piece.y) continue;
      } else if (std::strcmp(kind, "corner") == 0) {
        piece.kind = kFlowCorner;
        piece.bits = BlockView::Int(p, 32);
        piece.length = BlockView::Int(p, 36);
      } else if (std::strcmp(kind, "dot") == 0) {
        piece.kind = kFlowNode;
        piece.lightFlag = "";
        piece.name = TextOr(g.view, p, 16);
        piece.description = tables.Describe(piece.name);
        if (const FlowDescription* d = piece.description) {
          // The piece is not stored yet, so the current size is the index it will get. A node
          // without a description cannot take the cursor, and of several with the same name the
          // last one does.
          if (cursor && flowPoint && std::strcmp(piece.name, flowPoint) == 0)
            *cursor = static_cast<std::int32_t>(pieces.size());
          piece.open = d->openFlag[0] == 0 || isSet(d->openFlag);
          // Counts up from 1: three scenes, one of them labelled "none", give 3.
          for (const FlowScene& s : d->scenes)
            if (std::strcmp(s.label, "none") != 0) ++piece.textCount;
        }
      } else {
        continue;
      }
      pieces.push_back(piece);
    }
  }
  // Key icons, at the first open node of their name.
  const FlowTable& l = tables.Table(kFlowLocks);
  const std::size_t locks = TableLength(l.view, l.root, kLockBytes);
  const char* previous = nullptr;
  std::int32_t counts[2] = {0, 0};
  // Fixed before icons are added, so the search below covers only the chart's own pieces.
  const std::size_t nodes = pieces.size();
  for (std::size_t i = 0; i < locks; ++i) {
    const char* r = l.view.Record(l.root, i, kLockBytes);
    const char* node = l.view.Text(r, 16);
    const FlowPiece* at = nullptr;
    for (std::size_t k = 0; k < nodes && node; ++k)
      if (pieces[k].kind == kFlowNode && pieces[k].open && std::strcmp(pieces[k].name, node) == 0) {
        // Points into the vector, which the push_back at the end of this pass may move, so
        // everything needed from it is copied before then.
        at = &pieces[k];
        break;
      }
    if (!at) continue;
    // The counts restart whenever the name changes, so the records of one node have to stand
    // together in the table for its icons to be numbered on.
    if (!Equal(previous, node)) counts[0] = counts[1] = 0;
    previous = node;
    FlowPiece icon;
    icon.lock = Equal(l.view.Text(r, 0), "Lock");
    const char* colour = TextOr(l.view, r, 8);
    icon.colour = std::strcmp(colour, "yellow") == 0 ? 1 : std::strcmp(colour, "red") == 0 ? 2 : 0;
    std::int32_t& n = counts[icon.lock ? 1 : 0];
    if (n >= 2) {
      LogFile("\tFlow node %s: a third key icon of one kind is left out\n", node);
      continue;
    }
    // The first key becomes kind 3 and the second 4; locks become 5 and 6.
    icon.kind = (icon.lock ? kFlowLock1 : kFlowKey1) + n++;
    icon.x = at->x;
    icon.y = at->y;
    icon.name = at->name;
    const char* list = BlockView::Ref(r, 24);
    const std::size_t entries = TableLength(l.view, list, kEntryBytes);
    bool passed = false;
    for (std::size_t k = 0; k < entries; ++k) {
      const char* e = l.view.Text(l.view.Record(list, k, kEntryBytes), 0);
      if (!e) continue;
      // Leading names that start with "$" decide whether the icon shows. The first name without it
      // only divides the list and is not stored; all later names go to openIf, with or without
      // "$". So "$A", "x", "$B" gives visibleIf "$A" and openIf "$B".
      if (!passed && e[0] == '$') icon.visibleIf.push_back(e);
      else if (!passed) passed = true;
      else icon.openIf.push_back(e);
    }
    pieces.push_back(std::move(icon));
  }
  return pieces;
}

// Scores the nodes on the wanted side and returns the lowest; on a tie the earlier piece stays.
// Open and closed nodes count alike, so a caller that cares has to test the result.
std::int32_t FindFlowNode(const std::vector<FlowPiece>& pieces, std::int32_t x, std::int32_t y, std::int32_t dx,
                          std::int32_t dy) {
  if (dx == 0 && dy == 0) return -1;
  // Distances in 64 bits: grid positions come from the data file.
  std::int32_t best = -1;
  std::int64_t bestScore = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const FlowPiece& p = pieces[i];
    if (p.kind != kFlowNode) continue;
    const std::int64_t ddx = std::int64_t{p.x} - x, ddy = std::int64_t{p.y} - y;
    // A move to greater y stays in the same column and, by the score test below, reaches at most 4
    // rows. A move to smaller y takes any column.
    if (dy == 1 && !(ddx == 0 && ddy > 0)) continue;
    if (dy == -1 && !(ddy < 0)) continue;
    if (dx == 1 && !(ddx > 0)) continue;
    if (dx == -1 && !(ddx < 0)) continue;
    std::int64_t score;
    if (dx == 0) {
      score = std::llabs(ddy) + std::llabs(ddx);
      if (dy == 1 && score >= 5) continue;
    } else {
      if (std::llabs(ddy) >= 2) continue;
      // Sideways moves reach one row up or down, and columns count double. From (3, 4) going
      // right, (4, 5) scores 1 + 2 = 3 and beats (5, 4) with 4.
      score = std::llabs(ddy) + 2 * std::llabs(ddx);
    }
    if (best < 0 || score < bestScore) {
      best = static_cast<std::int32_t>(i);
      bestScore = score;
    }
  }
  return best;
}

// With the second part closed 4000 becomes 3430, with it open 4000 stays; 500 becomes 630 either
// way.
float ClampFlowCameraY(float y, bool secondPartOpen) {
  const float high = secondPartOpen ? 4390.0f : 3430.0f;
  return y < 630.0f ? 630.0f : y > high ? high : y;
}

// One set flag is enough, and an icon with no such flags never shows.
bool FlowIconVisible(const FlowPiece& icon, const FlowFlagTest& isSet) {
  for (const char* f : icon.visibleIf)
    if (isSet(f)) return true;
  return false;
}

const char* FlowIconPicture(const FlowPiece& icon, const FlowFlagTest& isSet) {
  static const char* const kNames[3][4] = {
      {"keyicon_a_01", "keyicon_a_02", "keyicon_a_03", "keyicon_a_04"},
      {"keyicon_b_01", "keyicon_b_02", "keyicon_b_03", "keyicon_b_04"},
      {"keyicon_c_01", "keyicon_c_02", "keyicon_c_03", "keyicon_c_04"},
  };
  // Starts true, so an icon without conditions counts as met.
  bool met = true;
  for (const char* f : icon.openIf) met = met && isSet(f);
  // Columns run key unmet, key met, lock unmet, lock met. A red lock whose flags are all set is
  // row 2, column 3: "keyicon_c_04".
  const int column = (met ? 1 : 0) + (icon.lock ? 2 : 0);
  return kNames[icon.colour < 0 || icon.colour > 2 ? 0 : icon.colour][column];
}
