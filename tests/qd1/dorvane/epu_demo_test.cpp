// The sample game's "~Common" and "~START", run from the sample archive the
// build packs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "epu_rig.h"
#include "texttable/sjis.h"

namespace qdtest {
namespace {

TEST_F(EpuTest, SampleStartRunsFromTheSampleArchive) {
  ASSERT_TRUE(ArchiveOpen(QD1_SAMPLE_ARCHIVE));
  Make();
  ASSERT_TRUE(epu->HasCommonScript());
  // The answer is fixed beforehand because the choice is offered during the run.
  fakes.text.choose = 0;
  epu->LoadScriptByName("~START");
  ASSERT_TRUE(epu->Run("~START.main", 0, 0, CountFrame));
  // The whole log is compared, so an extra, missing or reordered text call fails too.
  EXPECT_EQ(fakes.text.log,
            (std::vector<std::string>{"line 1", "novel start_001", "line 2", "say &Rin start_002 0,0,0,0",
                                      "novel common_greet", "clear choices", "choice start_yes",
                                      "choice start_no"}));
  EXPECT_EQ(fakes.flags.Get("$START_SEEN", 0), 1);
  // The 0 has to come from the run, not from the 99 passed here.
  EXPECT_EQ(fakes.flags.Get("$___r", 99), 0);
  EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);

  // The message operands are the message keys.
  const uint8_t* said = epu->FindDat("start_002", true);
  // Stops here on a missing key, since the record is read through this pointer.
  ASSERT_NE(said, nullptr);
  const MessageRecordView v = ReadMessageRecord(said);
  EXPECT_STREQ(v.kind, "Talk");
  EXPECT_STREQ(v.speaker, "Rin");
  // The stored text is Shift-JIS and is converted before the comparison.
  EXPECT_EQ(texttable::SjisToUtf8(v.text), "Where is this?");
}

}  // namespace
}  // namespace qdtest
