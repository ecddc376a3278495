// The scene builder's text form: what it takes, what it refuses (with the
// line), and the command line writing the scene's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "flash/flash_builder.h"

namespace {

using flashtool::ParseFlashSource;

TEST(FlashBuilder, ReadsDefinitionsListsKeyframesAndScripts) {
  // One source exercises the statements together; the lines are joined by hand because the parser
  // works line by line and indices below follow their order.
  const flashtool::SceneSource s = ParseFlashSource(
      "# a scene\n"
      "def 4 3 40 20 1 -2 \"./resource/a b\" \"name\"\nname 4 1\npicture \"pic\" 3 2 1 2 3 4 nohit\n"
      "root\nplace 4 \"s_main\"\nkey 1 5 1.5 -2 3 4 50 stepped\nkey 6 1 0 0 0 0 100\n"
      "list 4\nscript 2 3 \"go\"\nscript 7 1\nplace 4\nkey 1 1 0 0 0 0 100\nease 1 2 3 4\npath 0.25 1\n");
  ASSERT_EQ(s.definitions.size(), 1u);
  EXPECT_EQ(s.definitions[0].path, "./resource/a b");
  EXPECT_EQ(s.definitions[0].originY, -2);
  EXPECT_EQ(s.names[0].definition, 1);
  EXPECT_FALSE(s.pictures[0].hit);
  ASSERT_EQ(s.root.size(), 1u);
  // Positions are stored multiplied by 256: 1.5 becomes 384 and -2 becomes -512. The path value
  // 0.25 further down becomes 64 in the same way.
  EXPECT_EQ(s.root[0].keys[0].x, 384) << "pixels in 1/256";
  EXPECT_EQ(s.root[0].keys[0].y, -512);
  EXPECT_EQ(s.root[0].keys[0].stepped, 1);
  ASSERT_EQ(s.lists.size(), 1u);
  EXPECT_EQ(s.lists[0].first, 4);
  // Two scripts and one place give two entries, not three, since both scripts are gathered into a
  // single record with id -3.
  ASSERT_EQ(s.lists[0].second.size(), 2u);
  EXPECT_EQ(s.lists[0].second[0].id, -3) << "the frame scripts' record stands where the first script was";
  EXPECT_EQ(s.lists[0].second[0].scripts.size(), 2u);
  EXPECT_FALSE(s.lists[0].second[0].scripts[1].hasLabel);
  // The four numbers of the ease statement are kept as two pairs; the refused cases below show
  // that three numbers are not accepted.
  EXPECT_EQ(s.lists[0].second[1].keys[0].ease.size(), 2u);
  EXPECT_EQ(s.lists[0].second[1].keys[0].path[0].first, 64);
}

TEST(FlashBuilder, RefusesMistakesNamingTheLine) {
  // Each source has one mistake, and the line is where it stands. The last case opens with an
  // empty line to show that blank lines are counted too.
  struct Case {
    const char* source;
    const char* line;
  } cases[] = {
      {"place 1\n", "line 1"},
      {"root\nkey 1 1 0 0 0 0 100\n", "line 2"},
      {"root\nplace 1\nkey 1 1 x 0 0 0 100\n", "line 3"},
      {"def 1 2 3\n", "line 1"},
      {"root\nplace 1\nkey 1 1 0 0 0 0 100\nease 1 2 3\n", "line 4"},
      {"root\nplace -255\n", "line 2"},
      {"root\nplace 1\nkey 1 1 0 0 0 0 100 wobbly\n", "line 3"},
      {"picture \"p\" 0 1 0 0 0 0\n", "line 1"},
      {"frobnicate\n", "line 1"},
      {"drawing \"p\"\n", "line 1"},
      {"drawing \"p\" \"../p.txt\"\n", "line 1"},
      {"\ndrawing \"p\" \"p.txt\" shiny\n", "line 2"},
  };
  for (const Case& c : cases) {
    try {
      ParseFlashSource(c.source);
      // Reached only if the parser accepted the source. The failure is recorded and the loop goes
      // on, so one run reports each case that was wrongly taken.
      ADD_FAILURE() << "taken: " << c.source;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.line), std::string::npos) << e.what();
    }
  }
}

TEST(FlashBuilder, TheToolWritesTheSceneAndItsPictures) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qd_flash_tool_test";
  // The folder has a fixed name, so leftovers of a run that stopped before its cleanup are removed
  // first; otherwise old output could satisfy the checks below.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    // The inner block closes both streams, so the text is on disk before the tool starts.
    std::ofstream src(dir / "scene.txt");
    // The drawing is named relative to the scene file, so ring.txt must sit beside scene.txt.
    src << "picture \"dot\" 2 2 255 0 0 255\ndrawing \"ring\" \"ring.txt\"\n"
           "def 1 2 2 2 0 0 \"./resource/dot\"\nroot\nplace 1\nkey 1 1 0 0 0 0 100\n";
    std::ofstream ring(dir / "ring.txt");
    ring << "size 30 20\ndisc 10 10 8 255 255 0 255\n";
  }
  // The tool takes the source, the scene's name and an output folder, and puts the scene below
  // bg/MiniGame under that name.
  const std::string command =
      std::string(QD_FLASH_EXE) + " " + (dir / "scene.txt").string() + " puzzle " + (dir / "out").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::filesystem::path scene = dir / "out/bg/MiniGame/puzzle";
  std::ifstream fld(scene / "action.fld", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(fld)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(0, 4), "SIR0");
  EXPECT_TRUE(std::filesystem::exists(scene / "resource/dot.png"));
  EXPECT_TRUE(std::filesystem::exists(scene / "resource/dot.dat"));
  // The drawing beside the source, drawn at its own size (the PNG's IHDR).
  std::ifstream png(scene / "resource/ring.png", std::ios::binary);
  std::string head((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
  ASSERT_GE(head.size(), 24u);
  // A PNG stores width at bytes 16 to 19 and height at 20 to 23, high byte first. Both sizes are
  // below 256, so the last byte of each is enough.
  EXPECT_EQ(static_cast<unsigned char>(head[19]), 30u) << "width";
  EXPECT_EQ(static_cast<unsigned char>(head[23]), 20u) << "height";
  {
    std::ofstream missing(dir / "missing.txt");
    missing << "drawing \"gone\" \"gone.txt\"\n";
  }
  EXPECT_NE(std::system((std::string(QD_FLASH_EXE) + " " + (dir / "missing.txt").string() + " x " +
                         (dir / "out3").string() + " 2>/dev/null")
                            .c_str()),
            0)
      << "a drawing that cannot be read";
  {
    std::ofstream bad(dir / "bad.txt");
    // A key before any place has nothing to belong to; the parser's error must reach the shell as
    // a nonzero exit code.
    bad << "root\nkey\n";
  }
  EXPECT_NE(std::system((std::string(QD_FLASH_EXE) + " " + (dir / "bad.txt").string() + " x " +
                         (dir / "out2").string() + " 2>/dev/null")
                            .c_str()),
            0);
  std::filesystem::remove_all(dir);
}

}  // namespace
