// The system message table: lookups over a file made by the writer, the
// key itself for a missing key, and damaged tables refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/file/sir_block.h"
#include "game/screen/system_messages.h"
#include "ruz/tagged_heap.h"
#include "sir/sir_source.h"
#include "sir/sysmes_writer.h"
#include "support/gamestate/state_builders.h"

namespace {

const std::string& WithPool(const std::string& file) {
  TaggedHeapStartUp();
  return file;
}

// A relocated copy of a block in the pool and the table check over it.
struct Relocated : qdtest::RelocatedBlock {
  explicit Relocated(const std::string& file) : RelocatedBlock(WithPool(file)) {}
  int Check() const { return root() ? CheckSystemMessages(root(), begin(), end()) : -2; }
};

TEST(SystemMessagesTest, FindsRecordsAndShowsAMissingKeyItself) {
  Relocated t(sirtool::WriteSystemMessages({{"SAVE_FAIL", 100, 200, 400, 120, {"Could not save.", "Try again."}},
                                            {"DATA_CORRUPT", 1, 2, 3, 4, {}},
                                            {"SAVE_FAIL", 9, 9, 9, 9, {"second"}}}));
  ASSERT_EQ(t.Check(), 3);
  SystemMessage m = FindSystemMessage(t.root(), "SAVE_FAIL");
  EXPECT_TRUE(m.found);
  EXPECT_EQ(m.x, 100);
  EXPECT_EQ(m.y, 200);
  EXPECT_EQ(m.width, 400);
  EXPECT_EQ(m.height, 120);
  ASSERT_EQ(m.lineCount, 2);
  EXPECT_STREQ(m.lines[0], "Could not save.");
  EXPECT_STREQ(m.lines[1], "Try again.");
  m = FindSystemMessage(t.root(), "DATA_CORRUPT");
  EXPECT_TRUE(m.found);
  EXPECT_EQ(m.lineCount, 0);
  m = FindSystemMessage(t.root(), "DELETE_FAIL");
  EXPECT_FALSE(m.found);
  ASSERT_EQ(m.lineCount, 1);
  EXPECT_STREQ(m.lines[0], "DELETE_FAIL");
  m = FindSystemMessage(nullptr, "QUIT");
  EXPECT_STREQ(m.lines[0], "QUIT") << "no table: every key shows itself";
}

TEST(SystemMessagesTest, DamagedTablesAreRefused) {
  struct Case {
    const char* name;
    const char* source;
  };
  const Case cases[] = {
      // The record array runs out before its terminator.
      {"NoTerminator", "root t\nt:\nptr k\nu32 0\ni32 0 0 0 0\nnull\nu32 0\nk:\nstr \"A\"\n"},
      // The line list has no terminator inside the block.
      {"LinesRunOut", "root t\nt:\nptr k\nu32 0\ni32 0 0 0 0\nptr l\nu32 0\nnull\nu32 0\ni32 0 0 0 0\nnull\n"
                      "u32 0\nk:\nstr \"A\"\nl:\nptr x\nu32 0\nx:\nstr \"x\"\n"},
  };
  for (const Case& c : cases) {
    Relocated t(sirtool::AssembleSirBlock(c.source, sirtool::SirFormat::kSir0, false));
    EXPECT_LT(t.Check(), 0) << c.name;
  }
  sirtool::SysMesSource many{"MANY", 0, 0, 1, 1, {}};
  for (int i = 0; i <= kSysMesMaxLines; ++i) many.lines.push_back("line");
  Relocated t(sirtool::WriteSystemMessages({many}));
  EXPECT_LT(t.Check(), 0) << "more lines than a window takes";
  many.lines.pop_back();
  Relocated ok(sirtool::WriteSystemMessages({many}));
  EXPECT_EQ(ok.Check(), 1);
}

}  // namespace
