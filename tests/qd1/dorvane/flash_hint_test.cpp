// The timeline player's hints: the two hint tables and their counter, the
// keys, the bounded line buffer and the lines shown from a writer-made
// "etc/sysmes.dat".
#include "dorvane/flash_hint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qd1/src/framework/archive/Archive.h"
#include "ruz/tagged_heap.h"
#include "sir/sysmes_writer.h"
#include "support/archive/archive_fixture.h"

namespace {

// The counter is passed by reference and moved on by NextFlashHint, so the calls of one run depend
// on each other; a new run starts again at 0.
std::vector<int> HintRun(const char* scene, int traces) {
  std::vector<int> shown;
  int counter = 0;
  for (int i = 0; i < traces; ++i) shown.push_back(NextFlashHint(scene, counter));
  return shown;
}

TEST(FlashHintTest, CounterWalksTheSceneTableAndRepeatsTheLastHint) {
  // The table for this scene has ten entries, 0 0 1 0 2 0 3 0 4 5. The tenth call reaches the
  // closing 5 and later calls repeat it. A 0 means that this trace shows no hint. The "~A51_final"
  // table works the same way with 21 entries, ending in 9.
  EXPECT_EQ(HintRun("~B31_gear", 14), (std::vector<int>{0, 0, 1, 0, 2, 0, 3, 0, 4, 5, 5, 5, 5, 5}));
  EXPECT_EQ(HintRun("~A51_final", 24),
            (std::vector<int>{0, 0, 1, 2, 0, 3, 4, 0, 5, 0, 6, 7, 0, 0, 0, 0, 0, 0, 8, 0, 9, 9, 9, 9}));
  int counter = 0;
  for (int i = 0; i < 100; ++i) NextFlashHint("~Any", counter);
  EXPECT_EQ(counter, 9) << "the counter stays on the last entry";
  // "~A51_final" has keys of its own, while another scene of the same prefix gets the password
  // keys. The number is written without padding.
  EXPECT_EQ(FlashHintKey("~A51_final", 3), "A51_FINAL_HINT3");
  EXPECT_EQ(FlashHintKey("~A51_anagram", 12), "A51_PASSWORD_HINT12");
}

TEST(FlashHintTest, LinesEndWithTheMarkAndAreCutAtACharacterBoundary) {
  const std::string mark = "\x81\xA5";
  struct Case {
    const char* name;
    std::string line;
    std::string expected;
  };
  // The two-byte mark and the terminating zero take three bytes, so the text may fill the buffer
  // size less 3. With four bytes left after the letters, a two-byte character no longer fits
  // beside them; it is dropped whole and one byte stays unused.
  const std::string fits(kFlashHintBufferBytes - 3, 'a');
  const std::string wide = "\x82\xA0";  // one two-byte character
  const Case cases[] = {
      {"short", "Look under the plate.", "Look under the plate." + mark},
      {"empty", "", mark},
      {"two-byte text", "\x83\x71\x83\x93\x83\x67", "\x83\x71\x83\x93\x83\x67" + mark},
      {"exactly full", fits, fits + mark},
      {"one byte over", fits + "b", fits + mark},
      {"a character across the end", std::string(kFlashHintBufferBytes - 4, 'a') + wide + "z",
       std::string(kFlashHintBufferBytes - 4, 'a') + mark},
      {"a character just fitting", std::string(kFlashHintBufferBytes - 5, 'a') + wide + "z",
       std::string(kFlashHintBufferBytes - 5, 'a') + wide + mark},
      {"far too long", std::string(3 * kFlashHintBufferBytes, 'q'), std::string(kFlashHintBufferBytes - 3, 'q') + mark},
  };
  // The 16 bytes behind the stated size are a guard: they must still hold '#' after each call,
  // even for a line three times too long.
  std::vector<char> buffer(kFlashHintBufferBytes + 16, '#');
  for (const Case& c : cases) {
    std::fill(buffer.begin(), buffer.end(), '#');
    const std::size_t n = FormatFlashHintLine(buffer.data(), kFlashHintBufferBytes, c.line.c_str());
    EXPECT_EQ(std::string(buffer.data()), c.expected) << c.name;
    EXPECT_EQ(n, c.expected.size()) << c.name;
    EXPECT_EQ(std::string(buffer.data() + kFlashHintBufferBytes, 16), std::string(16, '#'))
        << c.name << ": nothing written past the buffer";
  }
  // The mark with its terminator needs three bytes, so two are not enough and the length returned
  // is 0.
  char tiny[2] = {'#', '#'};
  EXPECT_EQ(FormatFlashHintLine(tiny, sizeof tiny, "abc"), 0u);
  EXPECT_EQ(tiny[0], 0) << "a buffer too small for the mark is left empty";
}

class FlashHintFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string longLine = std::string(kFlashHintBufferBytes, 'L');
    // "A51_PASSWORD_HINT1" occurs twice in the main file and again under "us/", each time with
    // other text, so a wrong choice of record or file shows in the lines.
    const std::vector<ArchiveWriterEntry> entries = {
        {"etc/sysmes.dat", sirtool::WriteSystemMessages({
                               {"A51_PASSWORD_HINT1", 0, 0, 600, 90, {"The clock", "\x82\xA0\x82\xA2"}},
                               {"A51_FINAL_HINT1", 0, 0, 600, 90, {"final one"}},
                               {"A51_PASSWORD_HINT1", 0, 0, 600, 90, {"shadowed"}},
                               {"A51_PASSWORD_HINT2", 0, 0, 600, 90, {}},
                               {"A51_PASSWORD_HINT3", 0, 0, 600, 90, {longLine}},
                           })},
        {"us/etc/sysmes.dat", sirtool::WriteSystemMessages({{"A51_PASSWORD_HINT1", 0, 0, 1, 1, {"english"}}})},
        {"etc/sysmes_cut.dat", std::string("SIR0\x10\0\0\0\x08\0\0\0", 12)},
    };
    ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive("flash_hint", entries, Qd1ArchiveOptions()).c_str()));
  }
  static void TearDownTestSuite() { ArchiveClose(); }
  void SetUp() override { TaggedHeapStartUp(); }

  std::vector<std::string> Shown(const char* scene, int hint, const char* path = "etc/sysmes.dat") {
    // The callback copies the text into a string at once, so the check does not depend on how long
    // the line's buffer lives.
    std::vector<std::string> lines;
    const int n = ShowFlashHint(scene, hint, [&](const char* line) { lines.push_back(line); }, path);
    EXPECT_EQ(n, static_cast<int>(lines.size()));
    return lines;
  }
};

TEST_F(FlashHintFileTest, ShowsTheLinesOfTheFirstRecordOfTheKeyAndFreesTheFile) {
  const std::size_t before = TaggedHeapBlocks().size();
  EXPECT_EQ(Shown("~B31_gear", 1),
            (std::vector<std::string>{"The clock\x81\xA5", "\x82\xA0\x82\xA2\x81\xA5"}));
  EXPECT_EQ(Shown("~A51_final", 1), (std::vector<std::string>{"final one\x81\xA5"}));
  const std::vector<std::string> cut = Shown("~Any", 3);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0], std::string(kFlashHintBufferBytes - 3, 'L') + "\x81\xA5");
  // Nothing is shown for hint 0, a record without lines, a key the file
  // lacks, or a file that is missing or damaged.
  EXPECT_TRUE(Shown("~B31_gear", 0).empty());
  // Hint 2 exists here as a record without lines. The next check asks for the final scene's hint
  // 2, which the file lacks, and the password record of the same number must not stand in for it.
  EXPECT_TRUE(Shown("~B31_gear", 2).empty());
  EXPECT_TRUE(Shown("~A51_final", 2).empty());
  EXPECT_TRUE(Shown("~B31_gear", 1, "etc/sysmes_cut.dat").empty());
  EXPECT_TRUE(Shown("~B31_gear", 1, "etc/nothing.dat").empty());
  EXPECT_EQ(TaggedHeapBlocks().size(), before) << "the message file's block is freed after each hint";
}

}  // namespace
