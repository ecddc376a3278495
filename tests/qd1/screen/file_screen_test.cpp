// The documents table and the file screen over tables made by the block
// assembler: which records a platform takes, damaged tables read as absent,
// paging and cursor wrapping, the return lock-out, reading a document (flag
// 1 -> 2, its marker gone), the hint lines' wait marker, the remembered entry
// and an empty list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/archive/Archive.h"
#include "framework/input/pad.h"
#include "game/screen/file_screen.h"
#include "pad_script.h"
#include "qd1/gamestate/state_rig.h"
#include "support/archive/archive_fixture.h"
#include "support/qd1screens/screen_tables.h"

namespace {

using qdtest::FileDocSource;
using qdtest::ScriptPad;

qdtest::PadScript g_pad;

std::int32_t Hook(std::int32_t) {
  g_pad.Step();
  return 0;
}

std::vector<std::string> Titles(CTotalFileItem& item) {
  std::vector<std::string> out;
  for (int i = 0; i < item.Count(); ++i) out.push_back(item.Get(i)->title);
  return out;
}

TEST(TotalFileItemTest, TakesAllAndThisPlatformsRecordsInOrder) {
  TaggedHeapStartUp();
  qdtest::RelocatedBlock t(qdtest::FileDatBytes({{"$F1", "one", "p1", "ALL", {}},
                                                 {"$F2", "pad", "p2", "STEAMGAMEPAD", {}},
                                                 {"$F3", "ps4", "p3", "STEAMGAMEPAD_PS4", {}},
                                                 {"$F4", "pc", "p4", "STEAM", {}},
                                                 {"$F5", "five", "p5", "ALL", {}},
                                                 {"$F6", "other", "p6", "SWITCH", {}}}));
  ASSERT_NE(t.root(), nullptr);
  struct Case {
    const char* platform;
    std::vector<std::string> titles;
  };
  for (const Case& c : {Case{"STEAM", {"one", "pc", "five"}}, Case{"STEAMGAMEPAD", {"one", "pad", "five"}},
                        Case{"STEAMGAMEPAD_PS4", {"one", "ps4", "five"}}}) {
    CTotalFileItem item(t.root(), t.begin(), t.end(), c.platform);
    EXPECT_EQ(Titles(item), c.titles) << c.platform;
    EXPECT_EQ(item.Get(item.Count()), nullptr);
    EXPECT_EQ(item.Get(-1), nullptr);
  }
}

TEST(TotalFileItemTest, ReferencesOutsideTheFileOrNoEndCountAsAbsent) {
  TaggedHeapStartUp();
  qdtest::RelocatedBlock t(qdtest::FileDatBytes({{"$F1", "one", "p1", "ALL", {"h1", "h2"}},
                                                 {"$F2", "two", "p2", "ALL", {}}}));
  ASSERT_NE(t.root(), nullptr);
  char* rec = static_cast<char*>(t.root());
  char* end = static_cast<char*>(t.end());
  auto ref = [](const char* record, int offset) {
    std::uint32_t v;
    std::memcpy(&v, record + offset, 4);
    return reinterpret_cast<char*>(static_cast<std::uintptr_t>(v));
  };
  {
    CTotalFileItem whole(t.root(), t.begin(), t.end(), "STEAM");
    ASSERT_EQ(Titles(whole), (std::vector<std::string>{"one", "two"}));
    EXPECT_STREQ(whole.Hint(*whole.Get(0), 1), "h2");
    EXPECT_EQ(whole.Hint(*whole.Get(0), 2), nullptr);
  }
  // The block cut just before the table's end record: no documents at all.
  {
    CTotalFileItem cut(t.root(), t.begin(), rec + 2 * 40 + 39, "STEAM");
    EXPECT_EQ(cut.Count(), 0);
  }
  // The hint list cut after its first entry: no hint lines.
  {
    CTotalFileItem cut(t.root(), t.begin(), ref(rec, 32) + 8 + 7, "STEAM");
    ASSERT_EQ(cut.Count(), 1) << "the first record's texts lie before the cut";
    EXPECT_EQ(cut.Hint(*cut.Get(0), 0), nullptr);
  }
  // A title that points past the block: that record is left out.
  const std::uint32_t outside = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(end + 64));
  std::memcpy(rec + 8, &outside, 4);
  CTotalFileItem item(t.root(), t.begin(), t.end(), "STEAM");
  EXPECT_EQ(Titles(item), std::vector<std::string>{"two"});
}

class FileScreenTest : public qdtest::StateTest {
 protected:
  void SetUp() override {
    std::vector<std::string> names = DefaultNames();
    for (int i = 0; i < 12; ++i) names.push_back("$FILE_" + std::to_string(i));
    LoadStrings(names);
    MakeFlags();
    RememberedFileEntry() = kGlobalStringNone;
    PadState = ScriptPad(0);
  }
  void TearDown() override {
    ArchiveClose();
    RememberedFileEntry() = kGlobalStringNone;
    PadState = PadStateRecord{};
    GetPartDefaults() = PartDefaults{};
    StateTest::TearDown();
  }
  // `count` documents $FILE_0.. (titles "doc0".., hints as given for doc 0)
  // plus one for another platform, written into the archive.
  void Documents(int count, const std::vector<std::string>& hints = {}) {
    std::vector<FileDocSource> docs;
    docs.push_back({"$FILE_11", "console", "c", "CONSOLE", {}});
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      docs.push_back({"$FILE_" + n, "doc" + n, "pic" + n, i % 2 ? "STEAM" : "ALL", i == 0 ? hints : std::vector<std::string>{}});
    }
    ASSERT_TRUE(ArchiveOpen(
        qdtest::WriteTestArchive("file_screen", {{"etc/file.dat", qdtest::FileDatBytes(docs)}}, Qd1ArchiveOptions())
            .c_str()));
  }
  void Unlock(int first, int count, int value = 1) {
    for (int i = first; i < first + count; ++i) g_pFlag->Set(("$FILE_" + std::to_string(i)).c_str(), value);
    g_pFlag->Set("$FILE_11", 1);
  }
  // Frames: two after the page build, then one state a pass.  `steps` are
  // repeat (directions, A) or pressed (B) bits, one a pass with an idle pass
  // after each; then B after the lock-out.
  static void Script(const std::vector<std::uint32_t>& steps, bool leave = true) {
    g_pad.frames.assign(2, ScriptPad(0));
    for (std::uint32_t s : steps) {
      g_pad.frames.push_back(s == kPadB ? ScriptPad(kPadB) : ScriptPad(0, s));
      g_pad.frames.push_back(ScriptPad(0));
    }
    if (leave) {
      g_pad.frames.insert(g_pad.frames.end(), 16, ScriptPad(0));
      g_pad.frames.push_back(ScriptPad(kPadB));
    }
    g_pad.frame = 0;
  }
  // Runs the screen; `check` sees it after Main.
  template <typename F>
  void Run(F check) {
    auto* screen = static_cast<CFileScreen*>(CFileScreen::Create());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Main(&Hook, 0, 0, 0), 0);
    check(*screen);
    CFileScreen::Destroy(screen);
  }
};

TEST_F(FileScreenTest, PagesWrapBothWaysAndTheCursorIsClampedToAShortPage) {
  ASSERT_NO_FATAL_FAILURE(Documents(9));
  Unlock(0, 9);
  g_pFlag->Set("$FILE_4", 0);  // locked: not listed
  struct Case {
    const char* name;
    std::vector<std::uint32_t> steps;
    std::int32_t pageFirst, row;
    const char* page;
  };
  const Case cases[] = {
      {"RightToShortLastPage", {kPadDown, kPadDown, kPadDown, kPadRight}, 6, 1, "2/2"},
      {"RightWrapsToFirst", {kPadRight, kPadLeftStickRight}, 0, 0, "1/2"},
      {"LeftWrapsToLast", {kPadDown, kPadDown, kPadDown, kPadDown, kPadLeft}, 6, 1, "2/2"},
      {"UpWrapsToLastRow", {kPadUp}, 0, 5, ""},
      {"DownWrapsOnShortPage", {kPadRightStickRight, kPadDown, kPadDown}, 6, 0, "2/2"},
  };
  for (const Case& c : cases) {
    RememberedFileEntry() = kGlobalStringNone;
    Script(c.steps);
    Run([&](CFileScreen& s) {
      EXPECT_EQ(s.EntryCount(), 8) << c.name;
      EXPECT_EQ(s.PageFirst(), c.pageFirst) << c.name;
      EXPECT_EQ(s.CursorRow(), c.row) << c.name;
      if (*c.page) {
        EXPECT_EQ(s.PageText(), c.page) << c.name;
      }
      if (c.pageFirst == 6) {
        EXPECT_EQ(s.RowTitle(0), "doc7") << c.name;
        EXPECT_EQ(s.RowTitle(1), "doc8") << c.name;
        EXPECT_EQ(s.RowTitle(2), "") << c.name;
        EXPECT_EQ(s.Panel(2).enabled, 0) << c.name << ": empty rows are hidden";
      }
    });
  }
}

TEST_F(FileScreenTest, ReturnIsLockedForFifteenPassesAfterAPageBuild) {
  ASSERT_NO_FATAL_FAILURE(Documents(2));
  Unlock(0, 2);
  // B held from the first pass: the 16th pass (frame 17) leaves.
  g_pad.frames.assign(2, ScriptPad(0));
  g_pad.frames.insert(g_pad.frames.end(), 40, ScriptPad(kPadB));
  g_pad.frame = 0;
  Run([](CFileScreen& s) {
    EXPECT_EQ(g_pad.frame, 2 + 15) << "two frames of the build, fifteen locked passes, then B";
    EXPECT_EQ(s.PageText(), "") << "one page: no page text";
    EXPECT_EQ(s.Arrow(0).name[0], '\0') << "one page: no arrows";
  });
}

TEST_F(FileScreenTest, OpeningMarksTheDocumentReadAndItsMarkerGoesAlsoAfterReopening) {
  ASSERT_NO_FATAL_FAILURE(Documents(3, {"first line", "ends \x81\xA5", "x"}));
  Unlock(0, 3);
  g_pFlag->Set("$FILE_2", 2);
  // A opens doc0; B closes it; B on the list (after its lock-out) leaves.
  g_pad.frames.assign(2, ScriptPad(0));
  g_pad.frames.push_back(ScriptPad(0, kPadA));
  g_pad.frames.insert(g_pad.frames.end(), 12, ScriptPad(0));
  g_pad.frame = 0;
  auto* screen = static_cast<CFileScreen*>(CFileScreen::Create());
  ASSERT_NE(screen, nullptr);
  // Run until the document is open, then look, then close and leave.
  g_pad.cap = 200;
  struct Seen {
    bool open = false, hint = false, dimmer = false, marker0 = true;
    std::vector<std::string> lines;
  };
  static Seen seen;
  seen = Seen{};
  static CFileScreen* current;
  current = screen;
  g_pad.frames.push_back(ScriptPad(0));
  const auto look = [](std::int32_t) -> std::int32_t {
    g_pad.Step();
    if (g_pad.frame == 16) {
      seen.open = current->DocumentOpen();
      seen.hint = current->HintShown();
      seen.dimmer = current->Dimmer().visible != 0;
      seen.marker0 = current->NewMarker(0).enabled != 0;
      seen.lines = current->HintLines();
    }
    return 0;
  };
  // Close with B after the 15-pass lock-out has no hold on the document.
  g_pad.frames.push_back(ScriptPad(kPadB));
  g_pad.frames.insert(g_pad.frames.end(), 16, ScriptPad(0));
  g_pad.frames.push_back(ScriptPad(kPadB));
  EXPECT_EQ(screen->Main(look, 0, 0, 0), 0);
  EXPECT_TRUE(seen.open);
  EXPECT_TRUE(seen.hint) << "a document opens with its hint shown";
  EXPECT_TRUE(seen.dimmer);
  EXPECT_FALSE(seen.marker0);
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"first line\x81\xA5", "ends \x81\xA5", "x"}))
      << "the marker is added once, not to a one-byte line";
  EXPECT_FALSE(screen->DocumentOpen());
  EXPECT_EQ(g_pFlag->Get("$FILE_0", 0), 2);
  EXPECT_EQ(g_pFlag->Get("$FILE_1", 0), 1);
  CFileScreen::Destroy(screen);

  // Reopened: doc0 (read) and doc2 have no marker, doc1 keeps its own.
  Script({});
  Run([](CFileScreen& s) {
    EXPECT_EQ(s.EntryCount(), 3);
    for (int r = 0; r < 3; ++r) {
      const bool shown = s.NewMarker(r).enabled != 0;
      EXPECT_EQ(shown, r == 1) << r;
    }
  });
}

TEST_F(FileScreenTest, ReopensOnThePageAndRowOfTheRememberedEntry) {
  ASSERT_NO_FATAL_FAILURE(Documents(10));
  Unlock(0, 10);
  Script({kPadRight, kPadDown, kPadDown});
  Run([](CFileScreen& s) {
    EXPECT_EQ(s.PageFirst(), 6);
    EXPECT_EQ(s.CursorRow(), 2);
  });
  // The entry remembered is the one under the cursor at the last page build
  // (page 2, row 0): the list opens there.
  EXPECT_STREQ(GlobalStringIds::Str(RememberedFileEntry()), "$FILE_6");
  Script({});
  Run([](CFileScreen& s) {
    EXPECT_EQ(s.PageFirst(), 6);
    EXPECT_EQ(s.CursorRow(), 0);
  });
}

TEST_F(FileScreenTest, AnEmptyOrMissingTableListsNothingAndStillLeaves) {
  for (bool missing : {false, true}) {
    if (missing) {
      ArchiveClose();
      ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive("file_none", {{"etc/other.dat", "x"}}, Qd1ArchiveOptions()).c_str()));
    } else {
      ASSERT_NO_FATAL_FAILURE(Documents(2));
    }
    Script({kPadA, kPadRight, kPadDown});
    Run([&](CFileScreen& s) {
      EXPECT_EQ(s.EntryCount(), 0) << missing;
      EXPECT_EQ(s.PageText(), "") << missing;
      EXPECT_FALSE(s.DocumentOpen()) << missing;
      EXPECT_EQ(s.CursorRow(), 0) << missing;
    });
  }
}

}  // namespace
