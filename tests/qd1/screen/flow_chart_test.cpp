// The chart's tables and pieces apart from drawing, over tables made by the
// block assembler: which groups and pieces are built, open and closed
// nodes, key icons and their pictures, the flag settings, the direction
// search, the camera's limits, and tables that leave their block.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/screen/flow_chart.h"
#include "qd1/gamestate/state_rig.h"
#include "support/qd1screens/screen_tables.h"

namespace {

using qdtest::FlowGroupSource;
using qdtest::FlowLockSource;
using qdtest::FlowNodeSource;
using qdtest::FlowPieceSource;
using qdtest::FlowSettingsSource;
using qdtest::RelocatedBlock;

// The four tables relocated and handed to a CFlowTables.
struct ChartFixture {
  // Each table is built as bytes, relocated in its own block, and then handed over as root, begin
  // and end, so the tables know the bounds of the memory they read. A test can leave any list
  // empty and still get a table for that id.
  ChartFixture(const std::vector<FlowGroupSource>& groups, const std::vector<FlowNodeSource>& nodes,
               const std::vector<FlowSettingsSource>& settings, const std::vector<FlowLockSource>& locks) {
    TaggedHeapStartUp();
    blocks[kFlowGroups] = std::make_unique<RelocatedBlock>(qdtest::FlowDatBytes(groups));
    blocks[kFlowData] = std::make_unique<RelocatedBlock>(qdtest::FlowDataBytes(nodes));
    blocks[kFlowFlags] = std::make_unique<RelocatedBlock>(qdtest::FlowFlagBytes(settings));
    blocks[kFlowLocks] = std::make_unique<RelocatedBlock>(qdtest::FlowLockBytes(locks));
    // All four slots must be filled before this loop, because it dereferences every one; a new
    // table id needs its own block above.
    for (int i = 0; i < kFlowTableCount; ++i) {
      // A constructor cannot use the ASSERT_ macros, so a null root is reported with its table
      // index and the loop goes on.
      EXPECT_NE(blocks[i]->root(), nullptr) << i;
      tables.Take(static_cast<FlowTableId>(i), blocks[i]->root(), blocks[i]->begin(), blocks[i]->end());
    }
  }
  // Declared before the tables, so the blocks are destroyed after them.
  std::unique_ptr<RelocatedBlock> blocks[kFlowTableCount];
  CFlowTables tables;
};

FlowPieceSource Dot(const std::string& name, int x, int y) { return {"dot", "", name, x, y, 0, 0}; }

std::map<std::string, bool> g_flags;
// Looking up a name that is not in the map adds it as false, so an unlisted flag such as "$OPEN_B"
// reads as clear. The map is shared by the tests, and one that depends on flags assigns the whole
// map first.
bool IsSet(const char* name) { return g_flags[name]; }

TEST(FlowChartTest, BuildsDrawnGroupsNodesLinesAndKeyIcons) {
  g_flags = {{"$GROUP2", false}, {"$OPEN_C", true}, {"$SEEN", true}};
  // BASE has seven source pieces. Dropping the line from (5, 2) to (7, 2) leaves indices 0 to 5,
  // and the three accepted icons of C follow as 6 to 8. X has no entry in the node table on
  // purpose.
  ChartFixture f({{"BASE",
                   {Dot("A", 5, 1), {"line", "$LIT", "", 5, 1, 5, 3}, {"line", "", "", 5, 2, 7, 2},
                    {"corner", "", "", 6, 3, 3, -1}, Dot("B", 5, 3), Dot("C", 6, 4), Dot("X", 7, 4)}},
                  {"$GROUP2", {Dot("D", 5, 6)}}},
                 {{"A", "A01", "", "Start", "a", "", "pa", {{"s1", "A01", "L1", "one"}, {"none", "", "", ""}}},
                  {"B", "B01", "B_START", "Second", "b", "$OPEN_B", "pb", {}},
                  {"C", "C01", "", "Third", "c", "$OPEN_C", "pc", {{"s1", "", "", "x"}, {"s2", "", "", "y"}}}},
                 {},
                 {{"Key", "red", "C", {"$SEEN", "-", "$X"}},
                  {"Lock", "yellow", "C", {"$SEEN", "-"}},
                  {"Key", "white", "C", {"$SEEN"}},
                  {"Key", "white", "B", {"$SEEN"}},  // B is closed: no icon
                  {"Key", "white", "Q", {}},          // not on the chart
                  {"Key", "white", "C", {}}});        // a third key of C: left out
  // Starts at a value that is no index, so the 3 expected below must have been written by the
  // call.
  std::int32_t cursor = -1;
  const std::vector<FlowPiece> p = BuildFlowChart(f.tables, &IsSet, "B", &cursor);
  ASSERT_EQ(p.size(), 9u) << "the equal-y line and the undrawn group are not built";
  EXPECT_EQ(p[0].kind, kFlowNode);
  EXPECT_TRUE(p[0].open);
  EXPECT_EQ(p[0].textCount, 2) << "a \"none\" scene gets no text";
  EXPECT_EQ(p[1].kind, kFlowLine);
  EXPECT_STREQ(p[1].lightFlag, "$LIT");
  EXPECT_EQ(p[2].kind, kFlowCorner);
  // A corner carries its shape in the source's second coordinate pair: 3 arrives as the bits and
  // -1 as the length.
  EXPECT_EQ(p[2].bits, 3);
  EXPECT_EQ(p[2].length, -1);
  EXPECT_STREQ(p[3].name, "B");
  EXPECT_FALSE(p[3].open) << "its opening flag is not set";
  EXPECT_EQ(cursor, 3) << "the node of the flow point";
  EXPECT_TRUE(p[4].open);
  // One text for the node itself and one for each scene not named "none": 1 + 2 here, 1 + 1 for A.
  EXPECT_EQ(p[4].textCount, 3);
  EXPECT_STREQ(p[5].name, "X");
  EXPECT_EQ(p[5].description, nullptr);
  EXPECT_FALSE(p[5].open) << "without a description a node stays closed";
  // Icons of C: kinds by Lock-ness and order, all at C.
  EXPECT_EQ(p[6].kind, kFlowKey1);
  EXPECT_EQ(p[7].kind, kFlowLock1);
  // Keys and locks are numbered separately, so the lock between the two keys does not use up a key
  // number.
  EXPECT_EQ(p[8].kind, kFlowKey2);
  // Packs the grid place into one number: 6 * 100 + 4 for C at (6, 4).
  for (int i = 6; i < 9; ++i) EXPECT_EQ(p[i].x * 100 + p[i].y, 604) << i;
  EXPECT_EQ(p[6].colour, 2);
  EXPECT_EQ(p[7].colour, 1);
  // The expected list is made from the icon's own first entry, so this pins the length at one:
  // "$X", which follows the "-", belongs to the opening conditions instead.
  EXPECT_EQ(p[6].visibleIf, std::vector<const char*>{p[6].visibleIf[0]});
  ASSERT_EQ(p[6].openIf.size(), 1u) << "the first entry without '$' is passed over";
  EXPECT_STREQ(p[6].openIf[0], "$X");

  g_flags["$GROUP2"] = true;
  // Only D is added, 9 + 1. An empty flow point and a null cursor are accepted.
  EXPECT_EQ(BuildFlowChart(f.tables, &IsSet, "", nullptr).size(), 10u);
}

// The letter follows the colour, 0 to 2 giving a to c. The number is 01 or 02 for a key and 03 or
// 04 for a lock, the higher one when the opening conditions are met. One clear flag among them is
// enough to fail, as "$ON" with "$OFF" gives 01.
TEST(FlowChartTest, KeyIconPictureByColourConditionsAndLock) {
  struct Case {
    bool lock;
    std::int32_t colour;
    std::vector<const char*> openIf;
    bool visible;
    const char* picture;
  };
  g_flags = {{"$ON", true}, {"$OFF", false}};
  const Case cases[] = {
      {false, 0, {}, true, "keyicon_a_02"},          // no conditions: met
      {false, 1, {"$ON", "$OFF"}, true, "keyicon_b_01"},
      {true, 2, {"$ON"}, true, "keyicon_c_04"},
      {true, 0, {"$OFF"}, false, "keyicon_a_03"},
  };
  for (const Case& c : cases) {
    FlowPiece icon;
    icon.lock = c.lock;
    icon.colour = c.colour;
    icon.openIf = c.openIf;
    // A visible icon still has one clear flag in its list, so a single set flag is enough to show
    // it, unlike the opening conditions, which must all be set.
    icon.visibleIf = {c.visible ? "$ON" : "$OFF", "$OFF"};
    EXPECT_EQ(FlowIconVisible(icon, &IsSet), c.visible) << c.picture;
    EXPECT_STREQ(FlowIconPicture(icon, &IsSet), c.picture);
  }
}

TEST(FlowChartTest, DirectionSearch) {
  //   x: 5     6     7
  //   y1 A
  //   y2       F
  //   y3 B           G
  //   y6 D
  //   y8 E
  ChartFixture f({{"BASE",
                   {Dot("A", 5, 1), Dot("B", 5, 3), Dot("D", 5, 6), Dot("E", 5, 8), Dot("F", 6, 2), Dot("G", 7, 3),
                    {"line", "", "", 5, 1, 5, 8}}}},
                 {}, {}, {});
  // No node has a description, so all are closed, and the search must find them all the same.
  const std::vector<FlowPiece> p = BuildFlowChart(f.tables, &IsSet, "", nullptr);
  struct Case {
    const char* from;
    int dx, dy;
    const char* to;  // "" none
  };
  // The lowest score wins. Sideways it is |dy| + 2 * |dx|, which favours a near column over the
  // same row; upwards it is |dx| + |dy|.
  const Case cases[] = {
      {"A", 0, 1, "B"},   // down: same column only
      {"B", 0, 1, "D"},   // 3 away: score 3 < 5
      {"D", 0, 1, "E"},   // 2 away
      {"F", 0, 1, ""},    // nothing below in column 6
      {"G", 0, -1, "F"},  // up: any column; F scores 1 + 1, A 2 + 2
      {"E", 0, -1, "D"},
      {"B", 1, 0, "F"},   // right: |dy| < 2, F scores 1 + 2 = 3, G 0 + 4
      {"A", 1, 0, "F"},
      {"G", -1, 0, "F"},  // left: F 1 + 2 = 3 beats B 0 + 4
      {"D", 1, 0, ""},    // nothing within one row
      {"A", 0, -1, ""},
  };
  // Gives a node's position in the whole piece list, the same numbering FindFlowNode returns;
  // lines are skipped before their name is read.
  auto index = [&](const char* name) {
    for (size_t i = 0; i < p.size(); ++i)
      if (p[i].kind == kFlowNode && std::string(p[i].name) == name) return static_cast<int>(i);
    return -1;
  };
  for (const Case& c : cases) {
    const int from = index(c.from);
    const std::int32_t found = FindFlowNode(p, p[from].x, p[from].y, c.dx, c.dy);
    // An empty target name stands for no node, expected as -1.
    EXPECT_EQ(found, *c.to ? index(c.to) : -1) << c.from << " " << c.dx << "," << c.dy;
  }
  // Down looks at most 4 grid units away.
  ChartFixture far({{"BASE", {Dot("A", 5, 1), Dot("Z", 5, 6)}}}, {}, {}, {});
  const std::vector<FlowPiece> q = BuildFlowChart(far.tables, &IsSet, "", nullptr);
  EXPECT_EQ(FindFlowNode(q, 5, 1, 0, 1), -1);
  // The same gap of 5 is crossed upwards, so the distance limit is not shared by both directions.
  EXPECT_EQ(FindFlowNode(q, 5, 6, 0, -1), 0);
}

TEST(FlowChartTest, CameraLimits) {
  struct Case {
    float y;
    bool open;
    float clamped;
  };
  // The lower limit is 630 either way; the upper one is 3430, or 4390 when open. The pair at 3431
  // shows the flag alone changing the result.
  for (const Case& c : {Case{0, false, 630}, Case{629.5f, true, 630}, Case{2000, false, 2000},
                        Case{3431, false, 3430}, Case{3431, true, 3431}, Case{5000, true, 4390}})
    EXPECT_EQ(ClampFlowCameraY(c.y, c.open), c.clamped) << c.y << " " << c.open;
}

TEST(FlowChartTest, SettingsOfALabelInFileOrderUntilNone) {
  ChartFixture f({}, {},
                 {{"A", {{"$X", "TRUE"}, {"$Y", "FALSE"}, {"$Z", "17"}}},
                  {"B", {{"$X", "3"}, {"none", "1"}, {"$W", "1"}}},
                  {"A", {{"$X", "0"}}}},
                 {});
  std::vector<std::pair<std::string, int>> got;
  auto collect = [&](const char* label) {
    got.clear();
    f.tables.Settings(label, [&](const char* flag, std::int32_t v) { got.emplace_back(flag, v); });
    return got;
  };
  using Got = std::vector<std::pair<std::string, int>>;
  // Both entries labelled A are reported, so "$X" comes twice, first 1 and then 0; a caller that
  // sets flags in this order ends with 0.
  EXPECT_EQ(collect("A"), (Got{{"$X", 1}, {"$Y", 0}, {"$Z", 17}, {"$X", 0}}));
  // "none" ends the entry, so "$W" after it is not reported.
  EXPECT_EQ(collect("B"), (Got{{"$X", 3}}));
  EXPECT_EQ(collect("C"), Got{});
}

TEST(FlowChartTest, TablesThatLeaveTheirBlockAreAbsent) {
  ChartFixture f({{"BASE", {Dot("A", 5, 1), Dot("B", 5, 3)}}}, {{"A", "A01", "", "t", "", "", "p", {}}}, {}, {});
  // A second set of tables over the same memory, given nearer ends, so the data stays intact and
  // only the bounds differ.
  CFlowTables cut;
  const RelocatedBlock& g = *f.blocks[kFlowGroups];
  const char* root = static_cast<const char*>(g.root());
  // The group table itself cut before its end record: no pieces.
  cut.Take(kFlowGroups, g.root(), g.begin(), root + 16 + 15);
  EXPECT_TRUE(BuildFlowChart(cut, &IsSet, "", nullptr).empty());
  // Descriptions cut: the node is built without one.
  const RelocatedBlock& d = *f.blocks[kFlowData];
  // Taking the same id again replaces the shortened group table, so only the descriptions are cut
  // in this half. The flag and lock tables are never given to this object, and the chart is still
  // built.
  cut.Take(kFlowGroups, g.root(), g.begin(), g.end());
  cut.Take(kFlowData, d.root(), d.begin(), static_cast<const char*>(d.root()) + 88);
  const std::vector<FlowPiece> p = BuildFlowChart(cut, &IsSet, "A", nullptr);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].description, nullptr);
}

}  // namespace
