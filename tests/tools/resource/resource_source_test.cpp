// Program resources from text: an icon and a cursor read back as written,
// the faults a source can have named with their line, and the registration
// source the tool writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource/resource_source.h"

namespace {

using resource::ParseResource;
using resource::Resource;

// Feeds short sources to ParseResource and compares the resource or the exact fault text, then
// passes parsed resources on to WriteRegistration and searches the C++ source it returns. The
// parser reports failure by returning false and filling the error string, which starts with the
// given file name and a line number. In the first source a '#' line is a comment only before the
// header; after it, "#y " is a picture row. The carriage return is dropped, while spaces at either
// end of a row are kept.
TEST(ResourceSourceTest, IconsAndCursorsReadAsWritten) {
  Resource icon;
  std::string error;
  ASSERT_TRUE(ParseResource("# a comment\n\nicon 101\r\n r.\n#y \n\n", "i.txt", &icon, &error)) << error;
  EXPECT_EQ(icon.kind, Resource::kIcon);
  EXPECT_EQ(icon.id, 101);
  EXPECT_EQ(icon.rows, (std::vector<std::string>{" r.", "#y "}));

  Resource cursor;
  ASSERT_TRUE(ParseResource("cursor 103 2 1\n#..\n.#-\n", "c.txt", &cursor, &error)) << error;
  EXPECT_EQ(cursor.kind, Resource::kCursor);
  EXPECT_EQ(cursor.id, 103);
  // The hot spot counts from 0, so (2, 1) is the last pixel of this 3 x 2 picture and the furthest
  // one allowed.
  EXPECT_EQ(cursor.hotX, 2);
  EXPECT_EQ(cursor.hotY, 1);
  EXPECT_EQ(cursor.rows.size(), 2u);
}

TEST(ResourceSourceTest, FaultsAreNamedWithTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "s.txt:0: no resource"},
      {"# only\n", "s.txt:1: no resource"},
      {"icon 101\n", "s.txt:1: a resource without rows"},
      {"bitmap 101\n#\n", "s.txt:1: expected \"icon ID\" or \"cursor ID X Y\""},
      {"icon 0\n#\n", "s.txt:1: the id is 1 to 65535"},
      {"icon 65536\n#\n", "s.txt:1: the id is 1 to 65535"},
      {"icon -1\n#\n", "s.txt:1: the id is 1 to 65535"},
      {"icon 1 2\n#\n", "s.txt:1: an icon takes only its id"},
      {"cursor 102 0\n#\n", "s.txt:1: a cursor takes its id and its hot spot's x and y"},
      {"cursor 102 0 0 0\n#\n", "s.txt:1: a cursor takes its id and its hot spot's x and y"},
      {"cursor 102 1 0\n#\n", "s.txt:2: the hot spot lies outside the picture"},
      {"cursor 102 0 1\n#\n", "s.txt:2: the hot spot lies outside the picture"},
      {"icon 1\n##\n#\n", "s.txt:3: rows differ in length"},
      {"icon 1\n#\n\n#\n", "s.txt:4: a row after an empty line"},
      {"icon 1\n#\t\n", "s.txt:2: a row holds printable ASCII only"},
      {"icon 1\n#\xc3\xa9\n", "s.txt:2: a row holds printable ASCII only"},
  };
  for (const auto& c : cases) {
    Resource r;
    std::string error;
    EXPECT_FALSE(ParseResource(c.text, "s.txt", &r, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // At most 256 x 256.
  Resource r;
  std::string error;
  // 256 columns is the last width accepted, and 257 the first refused.
  EXPECT_TRUE(ParseResource("icon 1\n" + std::string(256, '#') + "\n", "s.txt", &r, &error)) << error;
  EXPECT_FALSE(ParseResource("icon 1\n" + std::string(257, '#') + "\n", "s.txt", &r, &error));
  std::string tall = "icon 1\n";
  for (int i = 0; i < 257; ++i) tall += "#\n";
  EXPECT_FALSE(ParseResource(tall, "s.txt", &r, &error));
  EXPECT_EQ(error, "s.txt:258: the picture is larger than 256 x 256");
}

TEST(ResourceSourceTest, TheRegistrationNamesEveryResourceWithItsRows) {
  Resource icon, cursor;
  std::string error;
  // The row is two characters, a quote and a backslash, which must both be escaped to survive
  // inside a C++ string literal.
  ASSERT_TRUE(ParseResource("icon 101\n\"\\\n", "i", &icon, &error)) << error;
  ASSERT_TRUE(ParseResource("cursor 102 1 0\n#.\n", "c", &cursor, &error)) << error;
  const std::string source = resource::WriteRegistration({icon, cursor}, "RegisterThem");
  EXPECT_NE(source.find("void RegisterThem() {"), std::string::npos) << source;
  EXPECT_NE(source.find("\"\\\"\\\\\""), std::string::npos) << "quotes and backslashes escaped:\n" << source;
  // Row arrays are numbered by position in the list, not by id. The values are the id, the rows
  // and the row count; a cursor adds its hot spot's x and y.
  EXPECT_NE(source.find("compat::win32::RegisterIconResource({101, kRows0, 1});"), std::string::npos) << source;
  EXPECT_NE(source.find("compat::win32::RegisterCursorResource({102, kRows1, 1, 1, 0});"), std::string::npos)
      << source;
}

}  // namespace
