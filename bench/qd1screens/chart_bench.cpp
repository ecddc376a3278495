// The flowchart over 200 nodes (20 columns of 10, a line between each two
// of a column, a key icon on every tenth): building the chart from its
// tables, and the screen's view update of one frame (camera easing, every
// piece placed), which runs each frame while the chart is shown.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/file/sir_block.h"
#include "game/screen/flow_screen.h"
#include "ruz/tagged_heap.h"
#include "support/qd1screens/screen_tables.h"

namespace {

// Builds flowchart tables as file bytes, relocates each into its own heap block and feeds them to
// the chart code. One benchmark rebuilds the piece list from the tables on every pass; the other
// builds the chart once inside a screen and times only the view update. The blocks live in a
// static Chart, so they outlast the tables that were given pointers into them.
constexpr int kColumns = 20;
constexpr int kRows = 10;

// Owns one relocated block and frees it. A copy would free the same block twice, so Chart holds
// each one through a unique_ptr.
struct Relocated {
  explicit Relocated(const std::string& bytes) {
    size_t capacity = SirRelocatedSize(bytes.data(), bytes.size());
    // The capacity must never be below the file size, or the copy would overrun the block.
    if (capacity < bytes.size()) capacity = bytes.size();
    block = static_cast<char*>(TaggedHeapAlloc(capacity + 1, kTagFile, "bench"));
    std::memcpy(block, bytes.data(), bytes.size());
    root = RelocateSirBlock(block, bytes.size(), capacity);
    end = block + capacity;
  }
  ~Relocated() { TaggedHeapFree(block); }
  char* block;
  char* end;
  void* root;
};

struct Chart {
  Chart() {
    TaggedHeapStartUp();
    qdtest::FlowGroupSource group{"BASE", {}};
    std::vector<qdtest::FlowNodeSource> nodes;
    std::vector<qdtest::FlowLockSource> locks;
    for (int c = 0; c < kColumns; ++c)
      for (int r = 0; r < kRows; ++r) {
        const std::string name = "N" + std::to_string(c) + "_" + std::to_string(r);
        // Dots sit on odd rows and a line joins each to the next: r = 4 gives a dot at 9 and a
        // line from 9 to 11. The last row starts no line, so the group holds 200 dots and 180
        // lines.
        group.pieces.push_back({"dot", "", name, c, r * 2 + 1, 0, 0});
        if (r + 1 < kRows) group.pieces.push_back({"line", "$LIT", "", c, r * 2 + 1, c, r * 2 + 3});
        nodes.push_back({name, "A01", "", "Title " + name, "", "", "pic", {{"s1", "A01", "L", "scene"}}});
        // With ten rows this is true only for r = 0, which gives one lock per column, 20 in all.
        if (r % 10 == 0) locks.push_back({"Key", "red", name, {"$SEEN", "-", "$OPEN"}});
      }
    blocks[kFlowGroups] = std::make_unique<Relocated>(qdtest::FlowDatBytes({group}));
    blocks[kFlowData] = std::make_unique<Relocated>(qdtest::FlowDataBytes(nodes));
    blocks[kFlowFlags] = std::make_unique<Relocated>(qdtest::FlowFlagBytes({}));
    blocks[kFlowLocks] = std::make_unique<Relocated>(qdtest::FlowLockBytes(locks));
  }
  void Into(CFlowTables& tables) const {
    // Every table index needs its block filled in by the constructor, as each is dereferenced here
    // without a check.
    for (int i = 0; i < kFlowTableCount; ++i)
      tables.Take(static_cast<FlowTableId>(i), blocks[i]->root, blocks[i]->block, blocks[i]->end);
  }
  std::unique_ptr<Relocated> blocks[kFlowTableCount];
};

// Answers yes for every flag, so conditions such as "$LIT" count as met.
bool AllSet(const char*) { return true; }

void BM_FlowChartBuild(benchmark::State& state) {
  static const Chart chart;
  CFlowTables tables;
  chart.Into(tables);
  for (auto _ : state) {
    std::int32_t cursor = -1;
    // "N10_5" is the node in column 10, row 5. The cursor is reset each pass because the call
    // receives its address.
    std::vector<FlowPiece> pieces = BuildFlowChart(tables, &AllSet, "N10_5", &cursor);
    benchmark::DoNotOptimize(pieces.data());
  }
  // One more build after the loop, only to count the pieces, so it adds nothing to the measured
  // time.
  state.counters["pieces"] = static_cast<double>(BuildFlowChart(tables, &AllSet, "", nullptr).size());
}
BENCHMARK(BM_FlowChartBuild)->Unit(benchmark::kMicrosecond);

void BM_FlowChartViewFrame(benchmark::State& state) {
  static const Chart chart;
  auto* screen = static_cast<CFlowScreen*>(CFlowScreen::Create());
  chart.Into(screen->Tables());
  screen->BuildChart();
  for (auto _ : state) screen->UpdateView(true);
  state.counters["pieces"] = static_cast<double>(screen->Pieces().size());
  CFlowScreen::Destroy(screen);
}
BENCHMARK(BM_FlowChartViewFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
