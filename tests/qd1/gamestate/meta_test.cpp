/*
 * Checks the state object that holds the current place, the header texts and a set of run bytes,
 * and that starts script labels named after the place. A label is formatted from the place name,
 * kept in the object and run by an interpreter, whose calls to one builtin are recorded so that a
 * test can tell which code ran. The fixture loads the strings first, then creates the object and
 * publishes it in a global. Tests that run labels also build an archive with one script. A last
 * test reads numeric keys from a definition text without the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorvane/epu.h"
#include "fsb/fsb_assembler.h"
#include "framework/app/options.h"
#include "game/game/data.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/state_links.h"
#include "qd1/gamestate/state_rig.h"
#include "qd1/src/framework/archive/Archive.h"
#include "support/archive/archive_fixture.h"
#include "support/dorvane/epu_fakes.h"
#include "texttable/text_table.h"

namespace {

using qdtest::StateTest;

class MetaTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    // The names must be interned before the object is created, since its starting place is the id
    // of "~START".
    LoadStrings({"~START", "~ROOM%1", "$X"});
    g_TextLanguage = 0;
    meta = static_cast<CMeta*>(IMeta::Create());
    ASSERT_NE(meta, nullptr);
    g_pMeta = meta;
  }
  void TearDown() override {
    IMeta::Destroy(g_pMeta);
    g_TextLanguage = 1;
    // Only the tests that run labels create an interpreter. It is destroyed while the archive its
    // script came from is still open.
    if (g_pEPU) TaggedHeapDestroy(g_pEPU, "EPU");
    ArchiveClose();
    StateTest::TearDown();
  }
  void TakePlaces(const std::vector<std::pair<std::string, std::string>>& places) {
    // Kept in a member so that the table's memory stays valid for the rest of the test.
    places_ = std::make_unique<qdtest::RelocatedBlock>(qdtest::PlaceDatBytes(places));
    ASSERT_TRUE(meta->TakePlaceTable(places_->root(), places_->begin(), places_->end()));
  }
  // An interpreter on the real game-state links whose "?Test Out" calls
  // are recorded.
  void MakeInterpreter(const std::string& source) {
    // Closes an archive that may still be open before the new one is opened.
    ArchiveClose();
    ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive(
                                "meta", {{"scr/START.fsb", fsbtool::AssembleScript(source, "~START")}},
                                Qd1ArchiveOptions())
                                .c_str()));
    EpuLinks links = GameStateEpuLinks();
    // Resolves the argument through the interpreter that made the call, then divides by kFixedOne
    // to turn fixed point into a whole number: 4.0 in the script is recorded as 4.
    builtins.onCall = [this](const EpuCall& c) { outs.push_back(c.epu->Resolve(c.Arg(0)).number / kFixedOne); };
    // The links keep the address of a fixture member, which lives until after TearDown has
    // destroyed the interpreter.
    links.builtins = &builtins;
    g_pEPU = IEPU::Create(links);
    ASSERT_NE(g_pEPU, nullptr);
    g_pEPU->LoadScriptByName("~START");
  }

  CMeta* meta = nullptr;
  std::unique_ptr<qdtest::RelocatedBlock> places_;
  qdtest::FakeBuiltins builtins;
  std::vector<int> outs;
};

TEST_F(MetaTest, ConstructionValues) {
  // Values of different widths are widened to one type so that a single loop can compare them. The
  // four switches are joined with AND, so a 0 in one of them fails the row. The escape values are
  // joined with OR, so a nonzero one fails it.
  struct Byte {
    const char* what;
    std::uint32_t value;
    std::uint32_t expected;
  } bytes[] = {
      {"place", meta->place, g_pGlobalString->IdOf("~START")},
      {"view", meta->view, kSymbolNone},
      {"switches", static_cast<std::uint32_t>(meta->switches[0] & meta->switches[1] & meta->switches[2] & meta->switches[3]), 1},
      {"text byte", meta->run[kRunText], 0},
      {"skip latch", meta->run[kRunSkipLatch], 1},
      {"screen byte", meta->run[kRunScreen], 0},
      {"option byte", meta->run[kRunOption], 1},
      {"room-view byte", meta->run[kRunRoomView], 1},
      {"guide byte", meta->run[kRunGuide], 0},
      {"saved byte", meta->run[kRunSaved], 1},
      {"abort byte", meta->run[kRunAbort], 0},
      {"guide switch", meta->run[kRunGuideSwitch], 1},
      {"layer A colour flag", meta->layers[0].fill, 1},
      {"layer A number", static_cast<std::uint32_t>(meta->layers[0].channel), 8},
      {"layer B number", static_cast<std::uint32_t>(meta->layers[1].channel), 9},
      {"layer A value", static_cast<std::uint32_t>(meta->layers[0].fade), 1},
      {"layer A picture", static_cast<std::uint32_t>(meta->layers[0].name[0]), 0},
      {"escape values", static_cast<std::uint32_t>(meta->escape[0] | meta->escape[1]), 0},
  };
  for (const Byte& b : bytes) EXPECT_EQ(b.value, b.expected) << b.what;
}

TEST_F(MetaTest, PlaceTextsAndHeaderTexts) {
  TakePlaces({{"ROOM_A", "ホール"}, {"ROOM_B", "Attic"}});
  const std::string hall = texttable::Utf8ToSjis("ホール");
  EXPECT_EQ(meta->FindPlaceText("ROOM_A"), hall);
  EXPECT_STREQ(meta->FindPlaceText("NONE"), "NONE");
  EXPECT_STREQ(meta->FindPlaceText("ROOM_Z"), "???");
  // The order is crossed: the first argument ends up in header2 and the second in header1.
  meta->SetHeaderTexts("NONE", "ROOM_B");
  EXPECT_STREQ(meta->header2, "NONE");
  EXPECT_STREQ(meta->header1, "Attic");
}

TEST_F(MetaTest, DamagedPlaceTablesAreRefused) {
  qdtest::RelocatedBlock block(qdtest::PlaceDatBytes({{"ROOM_A", "Hall"}}));
  const char* root = static_cast<const char*>(block.root());
  // The end is set right after the first record, so the rest of the table lies outside the block.
  // Nothing of a refused table is kept, and even its intact first record is not found.
  EXPECT_FALSE(meta->TakePlaceTable(root, block.begin(), root + sizeof(PlaceRecord)));
  EXPECT_STREQ(meta->FindPlaceText("ROOM_A"), "???");
}

TEST_F(MetaTest, HeaderTextsAreCutOnACharacterBoundary) {
  // 63 bytes of text fit beside the terminator. After 62 letters a two-byte character would need
  // bytes 63 and 64, so it is dropped whole and 62 remain. After 61 letters it ends exactly at 63
  // and stays.
  struct Case {
    std::string text;
    size_t kept;
  } cases[] = {
      {std::string(63, 'a'), 63},
      {std::string(80, 'a'), 63},
      {std::string(62, 'a') + "\x82\xA0", 62},  // the two-byte character would end at 64
      {std::string(61, 'a') + "\x82\xA0", 63},
  };
  for (const Case& c : cases) {
    char out[kHeaderTextBytes];
    // Filled with a nonzero byte so that a terminator found by strlen must have been written by
    // the copy.
    std::memset(out, 'x', sizeof out);
    CopyHeaderText(out, c.text.c_str());
    EXPECT_EQ(std::strlen(out), c.kept) << c.text.size();
    EXPECT_EQ(std::string(out), c.text.substr(0, c.kept));
  }
}

TEST_F(MetaTest, PlaceEntryRunsTheMapInLabelOfTheCurrentPlace) {
  MakeInterpreter("label ~START.MapIn\n  frame\n  call ?Test Out, 4.0\n  pop\n  ret\n");
  meta->RunPlaceEntry(nullptr);
  EXPECT_STREQ(meta->label, "~START.MapIn");
  EXPECT_EQ(outs, std::vector<int>{4});
}

TEST_F(MetaTest, FormattedLabelsEscapeThePlaceNameAndStayInBounds) {
  MakeInterpreter("label ~START.Look3\n  frame\n  call ?Test Out, 3.0\n  pop\n  ret\n");
  // "%M" stands for the current place and "%d" takes the argument, which gives "~START.Look3".
  meta->RunFormatted("%M.Look%d", 3);
  EXPECT_STREQ(meta->label, "~START.Look3");
  EXPECT_EQ(outs, std::vector<int>{3});

  meta->SetPlace("~ROOM%1");
  meta->RunFormatted("%M.%s", "Click");
  EXPECT_STREQ(meta->label, "~ROOM%1.Click") << "the '%' of the name is not a directive";

  const std::string longName(200, 'n');
  meta->RunFormatted("%M.%s", longName.c_str());
  EXPECT_STREQ(meta->label, "") << "a label that does not fit is not run";
  // The one entry is from Look3. Neither the label of the other place nor the one that was too
  // long reached the builtin.
  EXPECT_EQ(outs.size(), 1u);
}

TEST_F(MetaTest, AbortClearsTheRoomCharactersOnlyForOne) {
  // Static because the hook below is a lambda without captures, which cannot reach an ordinary
  // local. It is set to 0 again on each run so that a repeated test starts fresh.
  static int clears = 0;
  clears = 0;
  g_ClearRoomCharacters = [] { ++clears; };
  meta->SetAbort(0);
  EXPECT_EQ(clears, 0);
  meta->SetAbort(1);
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(meta->run[kRunAbort], 1);
  // The hook is global and would otherwise stay set for the tests that follow.
  g_ClearRoomCharacters = nullptr;
}

TEST(GameValuesTest, KeysReadFromTheDefinitionText) {
  const std::string text = texttable::TextTable()
                               .Entry("VersionInfo", "3")
                               .Entry("BGMVolume", "100")
                               .Entry("MovieVolume", "96")
                               .Entry("NarrationKeyWait", "4")
                               .Build();
  CData data;
  data.LoadText(text.c_str());
  struct Case {
    const char* key;
    std::int32_t value;
  } cases[] = {{"VersionInfo", 3}, {"BGMVolume", 100}, {"MovieVolume", 96}, {"SEVolume", 0}, {"Unknown", 0}};
  for (const Case& c : cases) EXPECT_EQ(data.Value(c.key), c.value) << c.key;
  EXPECT_EQ(data.GetNarrationKeyWait(), 4);
}

}  // namespace
