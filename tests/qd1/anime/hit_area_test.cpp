// Hit-area tables written by the sprite-definition writer, relocated as the
// file buffer does, then tested: the half-open point test, the tolerance
// square, table order, the three point encodings, centres, and the checks
// that refuse a table that does not fit its block.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/render/hit_area.h"
#include "picture/sprite_def.h"
#include "relocated.h"

namespace {

using picturetool::AreaPathSource;
using picturetool::HitAreaSource;
using picturetool::PointEncoding;
using picturetool::RectangleArea;
using sirtool::SirFormat;

// Each test runs once per file format, so the expectations must hold for both layouts.
class HitAreaTest : public ::testing::TestWithParam<SirFormat> {
 protected:
  void SetUp() override { TaggedHeapStartUp(); }
  // The checked table of a definition holding `areas` (null when refused).
  const void* Table(const std::vector<HitAreaSource>& areas) {
    picturetool::SpriteDefinitionSource d;
    d.areas = areas;
    blocks_.emplace_back(new qdtest::RelocatedCopy(picturetool::WriteSpriteDefinition(d, GetParam())));
    const qdtest::RelocatedCopy& b = *blocks_.back();
    // Null comes back in two cases, a copy without a root and a table that fails its checks, so
    // tests for refusal need not tell them apart.
    if (!b.root()) return nullptr;
    return SpriteDefinitionHitAreas(b.root(), b.rootBytes(), b.begin(), b.end());
  }
  static std::string Hit(const void* table, int x, int y, int r = 0) {
    const char* name = HitTestAreas(table, AreaPoint{x, y}, r);
    return name ? name : "-";
  }
  // Owns the memory that the returned tables point into. Blocks are only added, so a table from an
  // earlier call stays valid until the test ends.
  std::vector<std::unique_ptr<qdtest::RelocatedCopy>> blocks_;
};

TEST_P(HitAreaTest, PointTestIsHalfOpenAndTheToleranceSquareTouchesEdges) {
  // Covers x from 10 up to but not including 30, and y from 10 up to but not including 20. The
  // point (15, 25) is 5 below the bottom edge, so a tolerance of 6 reaches it.
  const void* table = Table({RectangleArea("door", 10, 10, 20, 10)});
  ASSERT_NE(table, nullptr);
  struct Case {
    int x, y, r;
    const char* want;
  } cases[] = {
      {15, 15, 0, "door"}, {15, 10, 0, "door"},  // top edge inside
      {15, 20, 0, "-"},                          // bottom edge outside
      {10, 15, 0, "door"}, {30, 15, 0, "-"},     // left edge in, right out
      {5, 15, 0, "-"},     {5, 15, 4, "-"},      {5, 15, 6, "door"},  // 5 from the left edge
      {15, 25, 6, "door"}, {15, 40, 6, "-"},     {-1, -1, 0, "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hit(table, c.x, c.y, c.r), c.want) << c.x << "," << c.y << " r " << c.r;
}

TEST_P(HitAreaTest, FirstAreaThatContainsOrTouchesWins) {
  // "near" lies just left of the point, "under" contains it.
  const HitAreaSource near = RectangleArea("near", 0, 0, 10, 10);
  const HitAreaSource under = RectangleArea("under", 12, 0, 10, 10);
  const HitAreaSource again = RectangleArea("again", 12, 0, 10, 10);
  // The point (13, 5) lies inside "under", which starts at x = 12. With tolerance 4 the square
  // reaches back to x = 9 and so also meets the right edge of "near" at 10; table order alone
  // decides between them.
  EXPECT_EQ(Hit(Table({under, near}), 13, 5, 4), "under");
  EXPECT_EQ(Hit(Table({near, under}), 13, 5, 4), "near") << "an earlier touched area ends the test";
  EXPECT_EQ(Hit(Table({near, under}), 13, 5, 0), "under") << "without tolerance only containing counts";
  EXPECT_EQ(Hit(Table({under, again}), 13, 5, 0), "under");
}

TEST_P(HitAreaTest, ExcludedNamesAreSkippedAndTestedNamesListed) {
  const void* table = Table({RectangleArea("a", 0, 0, 10, 10), RectangleArea("b", 0, 0, 10, 10),
                             RectangleArea("c", 50, 50, 10, 10)});
  // The list of excluded names ends with a null pointer.
  const char* excluded[] = {"a", nullptr};
  const char* listed[4] = {};
  const char** cursor = listed;
  EXPECT_STREQ(HitTestAreas(table, AreaPoint{5, 5}, 0, &cursor, excluded), "b");
  // The cursor moves on by one for each name tested. "a" is skipped before it is listed, and the
  // hit on "b" ends the test before "c" is looked at.
  EXPECT_EQ(cursor - listed, 1);
  EXPECT_STREQ(listed[0], "b");
  // Holds exactly the three names of the table; the call gets no size, so the array must have room
  // for all of them.
  const char* all[3] = {};
  ASSERT_EQ(ListAreaNames(table, all), 3);
  EXPECT_STREQ(all[0], "a");
  EXPECT_STREQ(all[2], "c");
  EXPECT_EQ(ListAreaNames(nullptr, all), 0);
}

TEST_P(HitAreaTest, EmptyTablesAndPathlessAreasHitNothing) {
  EXPECT_EQ(HitTestAreas(nullptr, AreaPoint{0, 0}, 5), nullptr);
  const void* empty = Table({});
  EXPECT_EQ(empty, nullptr) << "a definition without areas has no table";
  // An area with a name but no paths still makes a valid table, unlike a definition without areas.
  const void* pathless = Table({HitAreaSource{"ghost", {}}});
  ASSERT_NE(pathless, nullptr);
  EXPECT_EQ(Hit(pathless, 0, 0, 5), "-");
  EXPECT_EQ(AreaCentre(pathless, false).x, 0);
}

TEST_P(HitAreaTest, EveryEncodingCarriesNegativeAndLargeDeltas) {
  struct Case {
    PointEncoding encoding;
    int x, y;
  } cases[] = {
      {PointEncoding::kNibbles, -4, 7},      {PointEncoding::kNibbles, 7, -8},
      {PointEncoding::kBytes, -100, 127},    {PointEncoding::kBytes, 63, -128},
      {PointEncoding::kWords, -30000, 32767}, {PointEncoding::kWords, 1000, -1},
      {PointEncoding::kSmallest, -7, -7},    {PointEncoding::kSmallest, 300, -2},
  };
  for (const Case& c : cases) {
    // The second point is half the first, so the step back to it is about half as large and fits
    // the same encoding: from -100 to -50 is a delta of 50.
    AreaPathSource move{0, {{c.x, c.y}}, c.encoding};
    // A second move relative to the first: deltas chain from the last point.
    AreaPathSource back{0, {{c.x / 2, c.y / 2}}, c.encoding};
    const void* one = Table({HitAreaSource{"p", {move}}});
    ASSERT_NE(one, nullptr);
    // The mean of a single point is the point itself, so this reads back the decoded first delta.
    const AreaPoint p = AreaCentre(one, false);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    const AreaPoint mean = AreaCentre(Table({HitAreaSource{"p", {move, back}}}), false);
    EXPECT_EQ(mean.x, static_cast<int>(static_cast<float>(c.x + c.x / 2) / 2)) << c.x;
  }
  EXPECT_EQ(picturetool::EncodeAreaPoint(1, 2).size(), 1u);
  EXPECT_EQ(picturetool::EncodeAreaPoint(-8, 7).size(), 1u) << "codes 15 and 14 make 0xEF";
  EXPECT_EQ(picturetool::EncodeAreaPoint(-8, -8).size(), 3u) << "0xFF cannot be a nibble pair";
  // 128 is one more than a signed byte holds, so the point moves on to the longest form.
  EXPECT_EQ(picturetool::EncodeAreaPoint(128, 0).size(), 6u);
  // A nibble holds -8 to 7. An encoding that was asked for by name is not widened when the value
  // does not fit.
  EXPECT_THROW(picturetool::EncodeAreaPoint(8, 0, PointEncoding::kNibbles), std::invalid_argument);
}

TEST_P(HitAreaTest, CentresAreTheCentroidOrTheMean) {
  const HitAreaSource rect = RectangleArea("r", 0, 0, 10, 20);
  // Points: (0,0) (10,0) (10,20) (0,20) (0,0).
  const void* table = Table({rect});
  const AreaPoint centroid = AreaCentre(table, true);
  EXPECT_EQ(centroid.x, 5);
  EXPECT_EQ(centroid.y, 10);
  const AreaPoint mean = AreaCentre(table, false);
  // The closing point counts again in the mean: x is (0 + 10 + 10 + 0 + 0) / 5 = 4 and y is (0 + 0
  // + 20 + 20 + 0) / 5 = 8, not the middle of the rectangle.
  EXPECT_EQ(mean.x, 4);
  EXPECT_EQ(mean.y, 8);
  // Curves: only the group end points count.
  const void* curved = Table({HitAreaSource{"c", {{0, {{0, 0}}}, {2, {{50, 50}, {60, 60}, {30, 0}}}}}});
  // Only (0, 0) and (30, 0) count. With the two control points included, x would be 140 / 4 = 35.
  EXPECT_EQ(AreaCentre(curved, false).x, 15);
  // A line back and forth has no area: (0, 0).
  const void* flat = Table({HitAreaSource{"f", {{0, {{10, 10}}}, {1, {{20, 10}, {10, 10}}}}}});
  // The centroid formula divides by the area, which is zero here, so this case needs an answer of
  // its own.
  EXPECT_EQ(AreaCentre(flat, true).x, 0);
  EXPECT_EQ(AreaCentre(flat, true).y, 0);
  EXPECT_EQ(AreaCentre(nullptr, true).x, 0);
}

TEST_P(HitAreaTest, CurveEdgesGoStraightToTheirEndPoints) {
  // A triangle whose second edge is a curve group bulging far to the right.
  const void* table = Table({HitAreaSource{
      "tri", {{0, {{0, 0}}}, {1, {{20, 0}}}, {2, {{200, 10}, {200, 20}, {0, 20}}}, {1, {{0, 0}}}}}});
  ASSERT_NE(table, nullptr);
  // The outline is the triangle (0, 0), (20, 0), (0, 20), whose slanted edge is x + y = 20. The
  // point (5, 10) is inside it, and (60, 10) is far outside although the control points reach to x
  // = 200.
  EXPECT_EQ(Hit(table, 5, 10), "tri");
  EXPECT_EQ(Hit(table, 60, 10), "-") << "control points are not part of the outline";
}

TEST_P(HitAreaTest, TablesThatDoNotFitTheirBlockAreRefused) {
  // Kind 2 takes its points in groups of three, two control points and an end point, and only two
  // are given.
  EXPECT_EQ(Table({HitAreaSource{"c", {{2, {{1, 1}, {2, 2}}}}}}), nullptr) << "curve group runs past n";
  AreaPathSource longer{1, {{1, 1}, {2, 2}}};
  // The written count claims 2000 points while only two are stored.
  longer.countOverride = 2000;
  EXPECT_EQ(Table({HitAreaSource{"l", {longer}}}), nullptr) << "points run past the block";
  EXPECT_EQ(Table({HitAreaSource{"k", {{7, {{1, 1}}}}}}), nullptr) << "unknown path kind";

  const void* good = Table({RectangleArea("ok", 0, 0, 4, 4)});
  ASSERT_NE(good, nullptr);
  // This is the block of the table just made; another call to Table in between would make it the
  // wrong one.
  const qdtest::RelocatedCopy& b = *blocks_.back();
  auto* table = static_cast<unsigned char*>(const_cast<void*>(good));
  const std::int32_t count = 1000;
  // The table begins with its four-byte entry count, here raised from 1 to 1000 in place.
  std::memcpy(table, &count, 4);
  EXPECT_FALSE(CheckHitAreaTable(table, b.begin(), b.end())) << "entries past the block";
  // Puts the count back to 1, low byte first. The check passing again shows that the count alone
  // caused the refusal.
  std::memcpy(table, "\x01\0\0\0", 4);
  EXPECT_TRUE(CheckHitAreaTable(table, b.begin(), b.end()));
  const std::uint32_t outside = 16;
  // Skips the four-byte count and then eight bytes into the first entry, where the shape pointer
  // is; address 16 lies outside the block.
  std::memcpy(table + 4 + 8, &outside, 4);
  EXPECT_FALSE(CheckHitAreaTable(table, b.begin(), b.end())) << "shape pointer outside";
  EXPECT_FALSE(CheckHitAreaTable(table, b.begin(), table + 8)) << "block ends inside the entry";
}

INSTANTIATE_TEST_SUITE_P(Formats, HitAreaTest, ::testing::Values(SirFormat::kSir1, SirFormat::kSir0),
                         [](const ::testing::TestParamInfo<SirFormat>& info) {
                           return info.param == SirFormat::kSir1 ? std::string("Sir1") : std::string("Sir0");
                         });

}  // namespace
