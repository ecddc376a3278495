// SVG paths: the cubic chain read from files written here, its length and
// the point at a distance.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "CSVG.h"

namespace {

class SvgTest : public testing::Test {
 protected:
  void SetUp() override {
    device = irr::createDevice(irr::video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    fs = device->getFileSystem();
    dir = testing::TempDir();
  }
  void TearDown() override { device->drop(); }
  // Writes an SVG file with one path element per entry; returns its name.
  std::string Write(const std::string& name, const std::string& body) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg>\n" << body << "</svg>\n";
    return path;
  }
  static std::string Path(const std::string& d) { return "  <path id=\"p\" d=\"" + d + "\"/>\n"; }

  irr::IrrlichtDevice* device = nullptr;
  irr::io::IFileSystem* fs = nullptr;
  std::string dir;
};

void ExpectPos(const CSVG& svg, float d, float x, float y, float eps = 1e-3f) {
  const irr::core::vector2df p = svg.getPos(d);
  EXPECT_NEAR(p.X, x, eps) << "at " << d;
  EXPECT_NEAR(p.Y, y, eps) << "at " << d;
}

TEST_F(SvgTest, StraightCubicHasItsLengthAndEvenSpeed) {
  CSVG svg;
  svg.load(fs, Write("line.svg", Path("M 0 0 C 0 0 10 0 10 0")).c_str());
  ASSERT_EQ(svg.segments.size(), 1u);
  EXPECT_NEAR(svg.getLen(), 10.f, 1e-4);
  ExpectPos(svg, 5.f, 5.f, 0.f);
  ExpectPos(svg, 10.f, 10.f, 0.f);  // the total length: the end point
  ExpectPos(svg, 99.f, 10.f, 0.f);
  // A negative distance lies on the cubic's extension before its start (on
  // this evenly drawn cubic: the straight line).
  CSVG even;
  even.addPathData("M 0 0 C 2 0 4 0 6 0");
  ExpectPos(even, -1.f, -1.f, 0.f);
}

TEST_F(SvgTest, ReadsTheCasesOfThePathData) {
  struct Case {
    const char* name;
    std::string body;
    std::size_t segments;
    float length;
  };
  const Case cases[] = {
      {"twelve numbers make two segments", Path("M 0,0 C 0,0 10,0 10,0 10,0 10,5 10,5"), 2, 15.f},
      {"separators of all kinds", Path("M\t0\r\n0 ,C 0 0 ,, 3 0\n3 0"), 1, 3.f},
      {"lower case and joined letters are not commands", Path("m 0 0 c 1 1 2 2 3 3 M5,5"), 0, 0.f},
      {"tokens before C are skipped one at a time", Path("M 0 0 L 4 4 Z C 0 0 0 4 0 4"), 1, 4.f},
      {"a cut-short cubic is dropped", Path("M 0 0 C 0 0 2 0 2 0 9 9 9"), 1, 2.f},
      {"a cut-short move ends the walk", Path("M 0 0 C 0 0 2 0 2 0 M 5"), 1, 2.f},
      {"a path without d adds nothing", "  <path id=\"x\"/>\n", 0, 0.f},
      {"other elements are ignored", "  <paths d=\"M 0 0 C 0 0 1 0 1 0\"/>\n  <Path d=\"M 0 0 C 0 0 1 0 1 0\"/>\n",
       0, 0.f},
      {"each path starts from the origin",
       Path("M 4 0 C 4 0 6 0 6 0") + "  <g>\n" + Path("C 0 0 0 3 0 3") + "  </g>\n", 2, 5.f},
      {"numbers with exponents and signs", Path("M -1e1 0 C -1e1 0 1.5E1 0 15 0"), 1, 25.f},
  };
  int n = 0;
  for (const Case& c : cases) {
    CSVG svg;
    svg.load(fs, Write("case" + std::to_string(n++) + ".svg", c.body).c_str());
    EXPECT_EQ(svg.segments.size(), c.segments) << c.name;
    EXPECT_NEAR(svg.getLen(), c.length, 1e-3) << c.name;
  }
}

TEST_F(SvgTest, MovesBetweenSegmentsLeaveGaps) {
  CSVG svg;
  svg.load(fs, Write("gap.svg", Path("M 0 0 C 0 0 4 0 4 0 M 10 10 C 10 10 10 13 10 13")).c_str());
  ASSERT_EQ(svg.segments.size(), 2u);
  EXPECT_NEAR(svg.getLen(), 7.f, 1e-4) << "the jump has no length";
  EXPECT_EQ(svg.segments[1].points[0], 10.f);
  ExpectPos(svg, svg.segments[0].length, 10.f, 10.f);  // the end of a segment: the next one's start
  ExpectPos(svg, svg.segments[0].length + 1.5f, 10.f, 11.5f, 1e-2f);
  // The second cubic of a group starts where the first ended.
  CSVG chained;
  chained.load(fs, Write("chain.svg", Path("M 1 1 C 1 1 2 1 2 1 2 1 2 2 2 2")).c_str());
  ASSERT_EQ(chained.segments.size(), 2u);
  EXPECT_EQ(chained.segments[1].points[0], 2.f);
  EXPECT_EQ(chained.segments[1].points[1], 1.f);
}

TEST_F(SvgTest, LoadingAppendsAndMissingFilesChangeNothing) {
  CSVG svg;
  EXPECT_EQ(svg.getLen(), 0.f);
  ExpectPos(svg, 3.f, 0.f, 0.f);  // no segments: the origin
  const std::string name = Write("twice.svg", Path("M 0 0 C 0 0 2 0 2 0"));
  svg.load(fs, name.c_str());
  svg.load(fs, name.c_str());
  EXPECT_EQ(svg.segments.size(), 2u);
  EXPECT_NEAR(svg.getLen(), 4.f, 1e-4);
  svg.load(fs, (dir + "/no-such.svg").c_str());
  svg.load(nullptr, name.c_str());
  EXPECT_EQ(svg.segments.size(), 2u);
}

TEST(SvgCurve, PointsLieOnTheTrueCubic) {
  CSVG svg;
  svg.addPathData("M 0 0 C 0 10 10 10 10 0");
  ASSERT_EQ(svg.segments.size(), 1u);
  const SSVGSegment& s = svg.segments[0];
  float sum = 0.f;
  for (float e : s.sampleLengths) sum += e;
  EXPECT_FLOAT_EQ(s.length, sum);
  // Half the length is the apex by symmetry: (5, 7.5).
  ExpectPos(svg, s.length / 2, 5.f, 7.5f, 1e-2f);
  // Degenerate cubics (all points equal): no division by a zero sample.
  CSVG dot;
  dot.addPathData("M 3 3 C 3 3 3 3 3 3");
  ExpectPos(dot, 0.f, 3.f, 3.f);
  ExpectPos(dot, -1.f, 3.f, 3.f);
}

}  // namespace
