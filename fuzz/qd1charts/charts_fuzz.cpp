// Input: one byte choosing the table (its value mod 6), then a relocatable
// block read as that table; the other tables of the chart are small fixed
// ones.
//   0: "etc/file.dat": the records taken for each platform, every hint line;
//   1-4: "etc/flow.dat", "etc/flow_data.dat", "etc/flow_flag.dat",
//      "etc/flow_lock.dat": the chart built for all flags on and off, a
//      direction search from every node, the key icons' pictures, the
//      settings of every node and scene label;
//   5: "etc/camera.dat": entry lookups by script and view names.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/file/sir_block.h"
#include "game/screen/flow_chart.h"
#include "game/screen/topview_table.h"
#include "game/screen/total_file_item.h"
#include "ruz/tagged_heap.h"
#include "support/qd1screens/screen_tables.h"

namespace {

// Relocates the input in a heap block and runs one of three readers over it, chosen by the first
// byte. Block owns the memory and gives its start, end and root to Documents, Chart or TopViews.
// Chart also builds fixed blocks for the three tables that the input does not replace, so that
// names in the tables can find matches in each other. The readers take strlen of the strings they
// get back, which reads them to their terminator, and abort when a result breaks a rule. The heap
// must be started before the first Block is made.
struct Block {
  explicit Block(const std::string& bytes) : Block(bytes.data(), bytes.size()) {}
  Block(const void* data, size_t size) {
    size_t capacity = SirRelocatedSize(data, size);
    // Relocation can need more room than the input has, and the copy below needs at least size
    // bytes, so the larger of the two is taken.
    if (capacity < size) capacity = size;
    // The extra byte keeps the request above zero for an empty input. It lies beyond end, so
    // readers are not told of it.
    block = static_cast<char*>(TaggedHeapAlloc(capacity + 1, kTagFile, "fuzz"));
    if (!block) return;
    if (size) std::memcpy(block, data, size);
    // Null when the bytes are refused as a block; the entry point then stops before using them.
    root = RelocateSirBlock(block, size, capacity);
    end = block + capacity;
  }
  ~Block() {
    if (block) TaggedHeapFree(block);
  }
  char* block = nullptr;
  char* end = nullptr;
  void* root = nullptr;
};

qdtest::FlowPieceSource Dot(const char* name, int x, int y) { return {"dot", "", name, x, y, 0, 0}; }

// The order matters twice: Chart takes element i for table i, and QdFuzzSeeds gives element i the
// first byte 1 + i. The tables share names on purpose: node A has a description, settings and
// locks, and scene s1 has settings.
std::vector<std::string> ChartSeeds() {
  return {qdtest::FlowDatBytes({{"BASE",
                                 {Dot("A", 5, 1), {"line", "$L", "", 5, 1, 5, 3}, {"corner", "", "", 6, 3, 3, -1},
                                  Dot("B", 5, 3), Dot("C", 6, 4)}},
                                {"$G", {Dot("D", 5, 6)}}}),
          qdtest::FlowDataBytes({{"A", "A01", "", "Start", "a", "", "pa", {{"s1", "A02", "L", "one"}, {"none", "", "", ""}}},
                                 {"B", "B01", "B_START", "Two", "b", "$OPEN_B", "pb", {}}}),
          qdtest::FlowFlagBytes({{"A", {{"$X", "TRUE"}, {"$Y", "12"}}}, {"s1", {{"$Z", "FALSE"}, {"none", "1"}}}}),
          qdtest::FlowLockBytes({{"Lock", "red", "A", {"$V", "-", "$O"}}, {"Key", "yellow", "A", {"$V"}}})};
}

// which runs from 0 to 3. That table comes from the input and the rest from the seeds.
void Chart(int which, const Block& input) {
  static const std::vector<std::string> seeds = ChartSeeds();
  // Declared before tables, so the blocks are freed after tables is destroyed.
  std::unique_ptr<Block> fixed[kFlowTableCount];
  CFlowTables tables;
  for (int i = 0; i < kFlowTableCount; ++i) {
    if (i == which) {
      tables.Take(static_cast<FlowTableId>(i), input.root, input.block, input.end);
      continue;
    }
    fixed[i] = std::make_unique<Block>(seeds[static_cast<size_t>(i)]);
    tables.Take(static_cast<FlowTableId>(i), fixed[i]->root, fixed[i]->block, fixed[i]->end);
  }
  // Every flag gives the same answer within a pass, so the chart is built once with all of them
  // off and once with all on.
  for (bool on : {false, true}) {
    const FlowFlagTest isSet = [on](const char* name) {
      if (!name) std::abort();
      (void)std::strlen(name);
      return on;
    };
    // Stays negative when there is no cursor node.
    std::int32_t cursor = -1;
    const std::vector<FlowPiece> pieces = BuildFlowChart(tables, isSet, "A", &cursor);
    // A cursor must index the pieces: three pieces allow at most 2, and an empty chart allows no
    // cursor from 0 up.
    if (cursor >= static_cast<std::int32_t>(pieces.size())) std::abort();
    for (const FlowPiece& p : pieces) {
      if (p.kind < kFlowNode || p.kind > kFlowLock2) std::abort();
      // A node's description may carry at most four scenes.
      if (p.kind == kFlowNode && p.description && p.description->scenes.size() > 4) std::abort();
      // Nine directions, including no movement at all (0, 0).
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
          // A negative result means no node that way. Otherwise it must be the index of a node,
          // not of a line, corner or icon.
          const std::int32_t found = FindFlowNode(pieces, p.x, p.y, dx, dy);
          if (found >= static_cast<std::int32_t>(pieces.size()) || (found >= 0 && pieces[found].kind != kFlowNode))
            std::abort();
        }
      // Kinds from kFlowKey1 up are the key and lock icons.
      if (p.kind >= kFlowKey1) {
        (void)FlowIconVisible(p, isSet);
        // The 8 compares just the prefix; the rest of the picture name is free.
        if (std::strncmp(FlowIconPicture(p, isSet), "keyicon_", 8) != 0) std::abort();
      }
      if (p.kind == kFlowNode) tables.Settings(p.name, [](const char* f, std::int32_t) { (void)std::strlen(f); });
    }
  }
  // Goes through the descriptions rather than the pieces, so it also reaches scenes whose node is
  // not in the chart. Flags play no part here, so once is enough.
  for (const FlowDescription& d : tables.Descriptions())
    for (const FlowScene& s : d.scenes) tables.Settings(s.label, [](const char* f, std::int32_t) { (void)std::strlen(f); });
}

void Documents(const Block& input) {
  for (const char* platform : {"STEAM", "STEAMGAMEPAD", "STEAMGAMEPAD_PS4"}) {
    CTotalFileItem item(input.root, input.block, input.end, platform);
    // Starts one before the first index and ends one after the last. With two records, -1 and 2
    // must give null, and 0 and 1 must not.
    for (std::int32_t i = -1; i <= item.Count(); ++i) {
      const FileDocument* d = item.Get(i);
      if ((d != nullptr) != (i >= 0 && i < item.Count())) std::abort();
      if (!d) continue;
      for (const char* t : {d->flag, d->title, d->picture, d->platform}) (void)std::strlen(t);
      // A null hint ends the list, and 64 caps the walk.
      for (std::int32_t k = 0; k < 64; ++k) {
        const char* hint = item.Hint(*d, k);
        if (!hint) break;
        (void)std::strlen(hint);
      }
    }
  }
}

void TopViews(const Block& input) {
  const BlockView view(input.block, input.end);
  // Script and room names include empty ones and ones with nothing after the marker. The room
  // literal before desk is split because \xA1 would otherwise take d and e as further hex digits.
  for (const char* script : {"~A10", "~A11", "", "~"})
    for (const char* room : {"@hall", "@hall\x81\xA1" "desk", "", "@\x81\xA1"}) {
      TopViewEntry e{};
      if (!FindTopViewEntry(view, static_cast<const char*>(input.root), script, room, &e)) continue;
      for (const char* t : {e.caption, e.picture, e.view}) (void)std::strlen(t);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The comma expression starts the heap once per process, on the first run.
  static const bool started = (TaggedHeapStartUp(), true);
  (void)started;
  if (size < 1) return 0;
  // A first byte of 9 gives 9 % 6 = 3, which goes to Chart as table 2, the flags.
  const int kind = data[0] % 6;
  const Block input(data + 1, size - 1);
  if (!input.block || !input.root) return 0;
  if (kind == 0) Documents(input);
  else if (kind == 5) TopViews(input);
  else Chart(kind - 1, input);
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  std::vector<std::string> out;
  // The selector is built with a count because a plain "\0" literal would convert to an empty
  // string.
  out.push_back(std::string(1, '\0') +
                qdtest::FileDatBytes({{"$F1", "one", "p1", "ALL", {"a hint", "two \x81\xA5"}},
                                      {"$F2", "two", "p2", "STEAMGAMEPAD", {}}}));
  const std::vector<std::string> chart = ChartSeeds();
  for (size_t i = 0; i < chart.size(); ++i) out.push_back(std::string(1, static_cast<char>(1 + i)) + chart[i]);
  // The stored names lack the ~ and @ that the lookups in TopViews put in front.
  out.push_back(std::string(1, '\5') +
                qdtest::CameraDatBytes({{"A10", {{"Hall", "hall_top", "hall", 10, 20, 3},
                                                 {"Desk", "desk_top", "hall\x81\xA1" "desk", 1, 2, 4}}}}));
  return out;
}
