// The escape screen: its page arithmetic, the room table read inside its
// block (the test group closes the list, a damaged table lists nothing), and
// whole runs over a room table and a "~Memory" script in a test archive: no
// input for 30 frames, paging both ways with the cursor clamped, a cleared
// room replayed with "$MEMORY_CALL" set on a snapshot of the flags, an
// uncleared one refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/input/pad.h"
#include "game/save/save_slots.h"
#include "game/screen/escape_screen.h"
#include "game/screen/screen_builtins.h"
#include "qd1/gamestate/script_rig.h"
#include "qd1/screen/pad_script.h"
#include "qd1/screen/slot_progress.h"
#include "sir/sir_source.h"

namespace escape_screen_test {

TEST(EscapePagesTest, PagesWrapAndRowsFollowTheCount) {
  struct Case {
    std::int32_t count, page, next, previous, rows;
  };
  for (const Case& c : {Case{13, 0, 6, 12, 6}, Case{13, 6, 12, 0, 6}, Case{13, 12, 0, 6, 1}, Case{12, 0, 6, 6, 6},
                        Case{12, 6, 0, 0, 6}, Case{6, 0, 0, 0, 6}, Case{0, 0, 0, 0, 0}}) {
    EXPECT_EQ(EscapeNextPage(c.count, c.page), c.next) << c.count << "/" << c.page;
    EXPECT_EQ(EscapePreviousPage(c.count, c.page), c.previous) << c.count << "/" << c.page;
    EXPECT_EQ(EscapeRowsOnPage(c.count, c.page), c.rows) << c.count << "/" << c.page;
  }
}

TEST(EscapePagesTest, StoredPositionIsClampedToTheList) {
  struct Case {
    std::int32_t count, page, cursor, wantPage, wantCursor;
  };
  for (const Case& c : {Case{13, 12, 4, 12, 0}, Case{13, 18, 5, 0, 5}, Case{13, 7, 2, 6, 2}, Case{13, -6, -1, 0, 0},
                        Case{0, 6, 3, 0, 0}, Case{3, 0, 5, 0, 2}}) {
    std::int32_t page = c.page, cursor = c.cursor;
    ClampEscapePosition(c.count, page, cursor);
    EXPECT_EQ(page, c.wantPage) << c.count << " " << c.page << " " << c.cursor;
    EXPECT_EQ(cursor, c.wantCursor) << c.count << " " << c.page << " " << c.cursor;
  }
}

// A room table source: `groups` of room labels, then the closing record.
std::string RoomSource(const std::vector<std::pair<std::string, std::vector<std::string>>>& groups,
                       const std::string& closing = "null\nu32 0\nnull\nu32 0\n") {
  std::string s = "root groups\ngroups:\n";
  for (size_t g = 0; g < groups.size(); ++g)
    s += "ptr gn" + std::to_string(g) + "\nu32 0\nptr gr" + std::to_string(g) + "\nu32 0\n";
  s += closing;
  for (size_t g = 0; g < groups.size(); ++g) {
    s += "gn" + std::to_string(g) + ":\nsjis \"" + groups[g].first + "\"\n";
    s += "gr" + std::to_string(g) + ":\n";
    for (const std::string& r : groups[g].second)
      for (const char* f : {"l", "t", "f", "p", "k"}) s += std::string("ptr ") + f + r + "\nu32 0\n";
    s += "null\nu32 0\nzero 48\n";
    for (const std::string& r : groups[g].second) {
      s += "l" + r + ":\nstr \"" + r + "\"\nt" + r + ":\nstr \"Room " + r + "\"\nf" + r + ":\nstr \"$PASS_STAGE_" + r +
           "\"\np" + r + ":\nstr \"view\"\nk" + r + ":\nstr \"locked\"\n";
    }
  }
  return s;
}

const std::string& WithPool(const std::string& file) {
  TaggedHeapStartUp();
  return file;
}

// A relocated copy of a table in the pool, read as the list reads it:
// counted, then written; false (and no room) for a damaged table.
struct Relocated : qdtest::RelocatedBlock {
  explicit Relocated(const std::string& file) : RelocatedBlock(WithPool(file)) {}
  bool Read(std::vector<EscapeRoom>& out) const {
    out.clear();
    if (!root()) return false;
    const std::int32_t n = ReadEscapeRooms(root(), begin(), end(), nullptr, 0);
    if (n < 0) return false;
    out.resize(static_cast<size_t>(n));
    return ReadEscapeRooms(root(), begin(), end(), out.data(), n) == n;
  }
};

std::string Block(const std::string& source) {
  return sirtool::AssembleSirBlock(source, sirtool::SirFormat::kSir0, false);
}

TEST(EscapeRoomTableTest, ListsGroupsUpToTheTestGroup) {
  Relocated t(Block(RoomSource({{"A", {"A01", "A11"}}, {"B", {"B11"}}, {"テスト", {"C21"}}, {"D", {"C31"}}})));
  std::vector<EscapeRoom> rooms;
  ASSERT_TRUE(t.Read(rooms));
  ASSERT_EQ(rooms.size(), 3u);
  EXPECT_STREQ(rooms[0].label, "A01");
  EXPECT_STREQ(rooms[1].text, "Room A11");
  EXPECT_STREQ(rooms[2].flag, "$PASS_STAGE_B11");
  EXPECT_STREQ(rooms[2].preview, "view");
  EXPECT_STREQ(rooms[2].locked, "locked");
}

TEST(EscapeRoomTableTest, DamagedTablesListNothing) {
  struct Case {
    const char* what;
    std::string source;
  };
  const Case cases[] = {
      // The group list runs to the end of the block without its null record.
      {"no group terminator", "root g\ng:\nptr n\nu32 0\nnull\nu32 0\nn:\nstr \"A\"\n"},
      // A room whose fields stop at the end of the block.
      {"room past the block", "root g\ng:\nptr n\nu32 0\nptr r\nu32 0\nnull\nu32 0\nnull\nu32 0\n"
                              "n:\nstr \"A\"\nr:\nptr n\nu32 0\nptr n\nu32 0\n"},
      // A room with a null field.
      {"null field", "root g\ng:\nptr n\nu32 0\nptr r\nu32 0\nnull\nu32 0\nnull\nu32 0\n"
                     "r:\nptr n\nu32 0\nnull\nu32 0\nptr n\nu32 0\nptr n\nu32 0\nptr n\nu32 0\n"
                     "null\nu32 0\nzero 48\nn:\nstr \"A\"\n"},
  };
  for (const Case& c : cases) {
    Relocated t(Block(c.source));
    std::vector<EscapeRoom> rooms;
    EXPECT_FALSE(t.Read(rooms)) << c.what;
    EXPECT_TRUE(rooms.empty()) << c.what;
  }
}

// References that the writer cannot make, patched into a relocated table.
TEST(EscapeRoomTableTest, ReferencesOutsideTheBlockListNothing) {
  const std::string good = Block(RoomSource({{"A", {"A01", "A11"}}}));
  std::vector<EscapeRoom> rooms;
  {
    Relocated t(good);
    ASSERT_TRUE(t.Read(rooms));
    ASSERT_EQ(rooms.size(), 2u);
  }
  {
    Relocated t(good);
    t.PointPastEnd(0, 0);  // the group's name
    EXPECT_FALSE(t.Read(rooms));
    EXPECT_TRUE(rooms.empty());
  }
  {
    Relocated t(good);
    t.PointPastEnd(12, 8);  // the group's room table
    EXPECT_FALSE(t.Read(rooms));
    EXPECT_TRUE(rooms.empty());
  }
  {
    // The second room's picture while not cleared.
    Relocated t(good);
    EscapeGroupRecord group;
    std::memcpy(&group, t.root(), sizeof group);
    const std::size_t rooms0 = static_cast<std::size_t>(reinterpret_cast<const char*>(group.rooms.get()) -
                                                        static_cast<const char*>(t.root()));
    t.PointPastEnd(rooms0 + sizeof(EscapeRoomRecord) + offsetof(EscapeRoomRecord, locked), 1);
    EXPECT_FALSE(t.Read(rooms));
    EXPECT_TRUE(rooms.empty());
  }
}

// Whole runs of the screen over a test archive.
qdtest::PadScript g_pad;
std::vector<int> g_memoryCallSeen;
std::vector<std::string>& g_errors = qdtest::ScriptErrors();

std::int32_t Hook(std::int32_t) {
  g_pad.Step();
  return 0;
}
std::int32_t NoFrame(std::int32_t) { return 0; }

// "LogoScreen" in a replay notes the "$MEMORY_CALL" it runs under.
class Witness final : public IGameScreen {
 public:
  std::int32_t Main(FrameFunction, std::int32_t, std::int32_t, std::int32_t) override {
    g_memoryCallSeen.push_back(g_pFlag->Get("$MEMORY_CALL", -1));
    return 0;
  }
};

class EscapeScreenTest : public qdtest::DirectorScriptTest {
 protected:
  void SetUp() override {
    std::vector<std::string> names = DefaultNames();
    for (const char* n : {"$MEMORY_CALL", "$KEPT", "$PASS_STAGE_A01", "~Memory"}) names.push_back(n);
    LoadStrings(names);
    MakeFlags();
    ResetSaveSlotsForTest();
    ASSERT_NO_FATAL_FAILURE(StartDirector(&NoFrame));
    ScreenFactoryFor(kTypeLogo) = ScreenFactory{"CWitness", [] { return static_cast<IGameScreen*>(new Witness); },
                                                [](IGameScreen* s) { delete s; }};
    g_memoryCallSeen.clear();
  }
  void TearDown() override {
    PadState = PadStateRecord{};
    ResetSaveSlotsForTest();
    DirectorScriptTest::TearDown();
  }
  // An archive with `rooms` rooms in one group and the replay script.
  void MakeGame(int rooms) {
    std::vector<std::string> labels;
    for (int i = 0; i < rooms; ++i) labels.push_back(i == 0 ? "A01" : "R" + std::to_string(i));
    const std::string memory =
        "label ~Memory.A01\n  frame\n  call ?System LogoScreen\n  pop\n  ret\n"
        "label ~Memory.R1\n  frame\n  ret\n";
    OpenScripts("escape", {{"Memory", memory}}, {{"etc/room.dat", Block(RoomSource({{"A", labels}}))}});
  }
  // Runs the screen over `frames` (frame n's pad is seen after the n-th wait).
  std::int32_t Run(const std::vector<PadStateRecord>& frames) {
    g_pad.frames = frames;
    g_pad.frame = 0;
    g_pad.cap = 400;
    auto* screen = static_cast<CEscapeScreen*>(CEscapeScreen::Create());
    EXPECT_NE(screen, nullptr);
    if (!screen) return -1;
    const std::int32_t result = screen->Main(&Hook, 0, 0, 0);
    last_ = {screen->Cursor(), screen->PageStart(), screen->Count(), std::string(screen->Footer())};
    CEscapeScreen::Destroy(screen);
    return result;
  }
  struct Last {
    std::int32_t cursor, page, count;
    std::string footer;
  } last_{};
};

std::vector<PadStateRecord> Idle(int n) { return std::vector<PadStateRecord>(static_cast<size_t>(n), qdtest::ScriptPad(0)); }
std::vector<PadStateRecord> Then(std::vector<PadStateRecord> a, const std::vector<PadStateRecord>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<PadStateRecord> Repeat(std::uint32_t bits) { return {qdtest::ScriptPad(0, bits), qdtest::ScriptPad(0)}; }
std::vector<PadStateRecord> Press(std::uint32_t bits) { return {qdtest::ScriptPad(bits), qdtest::ScriptPad(0)}; }

TEST_F(EscapeScreenTest, ThirteenRoomsPageAtZeroSixTwelveAndInputWaitsThirtyFrames) {
  ASSERT_NO_FATAL_FAILURE(MakeGame(13));
  // B in the first frames is ignored; Left from page 0 goes to the last page
  // (one row: the cursor on row 4 is clamped to 0); Right wraps to 0.
  auto script = Then(Press(kPadB), Idle(30));
  for (int i = 0; i < 4; ++i) script = Then(script, Repeat(kPadDown));
  script = Then(script, Repeat(kPadLeft));
  script = Then(script, Press(kPadB));
  EXPECT_EQ(Run(script), 0);
  EXPECT_GE(g_pad.frame, 36) << "left only after the 30 frames";
  EXPECT_EQ(last_.count, 13);
  EXPECT_EQ(last_.page, 12);
  EXPECT_EQ(last_.cursor, 0);
  EXPECT_EQ(last_.footer, "3/3");
  auto* meta = static_cast<CMeta*>(g_pMeta);
  EXPECT_EQ(meta->escape[0], 0);
  EXPECT_EQ(meta->escape[1], 12) << "the page is kept for the next visit";
  // The next visit starts there: Right wraps to page 0, Right again to 6.
  EXPECT_EQ(Run(Then(Idle(31), Then(Repeat(kPadRight), Then(Repeat(kPadLeftStickRight), Press(kPadL))))), 0);
  EXPECT_EQ(last_.page, 6);
  EXPECT_EQ(last_.footer, "2/3");
}

TEST_F(EscapeScreenTest, TwelveRoomsLeftGoesToTheSecondOfTwoPages) {
  ASSERT_NO_FATAL_FAILURE(MakeGame(12));
  EXPECT_EQ(Run(Then(Idle(31), Then(Repeat(kPadRightStickLeft), Press(kPadB)))), 0);
  EXPECT_EQ(last_.page, 6);
  EXPECT_EQ(last_.footer, "2/2");
}

TEST_F(EscapeScreenTest, AClearedRoomReplaysUnderMemoryCallAndAnUnclearedOneDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(MakeGame(3));
  qdtest::AddSlotWithProgress(0, {"$PASS_STAGE_A01"});
  g_pFlag->Set("$KEPT", 7);
  // Row 1 (not cleared): A does nothing, the screen stays; then up to row 0
  // and A replays it.
  auto script = Then(Idle(31), Repeat(kPadDown));
  script = Then(script, Press(kPadA));
  script = Then(script, Repeat(kPadUp));
  script = Then(script, Press(kPadX));
  EXPECT_EQ(Run(script), 2);
  EXPECT_TRUE(g_errors.empty()) << g_errors.front();
  ASSERT_EQ(g_memoryCallSeen, std::vector<int>{1}) << "the replay ran under $MEMORY_CALL";
  EXPECT_EQ(g_pFlag->Get("$MEMORY_CALL", -1), 0);
  EXPECT_EQ(g_pFlag->Get("$KEPT", 0), 7) << "the snapshot came back";
  EXPECT_EQ(g_pFlag->Get("$PASS_STAGE_A01", 0), 2);
  EXPECT_EQ(last_.cursor, 0);
  auto* meta = static_cast<CMeta*>(g_pMeta);
  EXPECT_EQ(meta->escape[0], 0);
  EXPECT_EQ(meta->escape[1], 0);
}

TEST_F(EscapeScreenTest, AnEmptyOrMissingTableLeavesByReturn) {
  ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive("escape_empty", {{"etc/other.dat", "x"}}, Qd1ArchiveOptions()).c_str()));
  auto* meta = static_cast<CMeta*>(g_pMeta);
  meta->escape[0] = 4;
  meta->escape[1] = 12;
  EXPECT_EQ(Run(Then(Idle(31), Then(Repeat(kPadDown), Then(Press(kPadA), Press(kPadB))))), 0);
  EXPECT_EQ(last_.count, 0);
  EXPECT_EQ(last_.cursor, 0);
  EXPECT_EQ(last_.page, 0);
}

}  // namespace escape_screen_test
