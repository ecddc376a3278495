// The screens' tables of the built sample archive, read by the game's own
// readers: the file screen's two documents with their hints, the escape
// screen's room and its replay label, the room's top views and the
// flowchart of the opening scene and the room.  A layout slip in a source
// under demo/qd1/text makes a reader see a damaged (empty) table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/archive/Archive.h"
#include "framework/file/file_reader.h"
#include "game/screen/escape_rooms.h"
#include "game/screen/file_screen.h"
#include "game/screen/flow_chart.h"
#include "game/screen/table_loader.h"
#include "game/screen/topview_table.h"
#include "game/screen/total_file_item.h"
#include "ruz/tagged_heap.h"
#include "support/qd1game/sample_archive.h"

namespace {

using SampleTablesTest = qdtest::SampleArchiveTest;

TEST_F(SampleTablesTest, TheFileScreenListsTwoDocumentsWithTheirHints) {
  CTotalFileItem documents(FilePlatformTag());
  ASSERT_EQ(documents.Count(), 2);
  const struct {
    const char* flag;
    const char* title;
    const char* picture;
    std::vector<std::string> hints;
  } expected[] = {
      {"$FILE_PAGE", "A torn page", "doc_page", {"The page speaks of a key kept near the light."}},
      {"$FILE_HINT", "Notes on the room", "doc_notes",
       {"Light the lamp on the desk.", "A key opens the door of the hall."}},
  };
  for (int i = 0; i < 2; ++i) {
    const FileDocument* d = documents.Get(i);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->flag, expected[i].flag);
    EXPECT_STREQ(d->title, expected[i].title);
    EXPECT_STREQ(d->picture, expected[i].picture);
    // The screen opens a document as a sprite: its definition and picture.
    for (const char* ext : {".dat", ".png"})
      EXPECT_TRUE(FileExists(("bg/novel/" + std::string(d->picture) + ext).c_str())) << d->picture << ext;
    std::vector<std::string> hints;
    for (int k = 0; const char* h = documents.Hint(*d, k); ++k) hints.push_back(h);
    EXPECT_EQ(hints, expected[i].hints) << d->title;
  }
}

TEST_F(SampleTablesTest, TheEscapeScreenListsTheRoomReplayedFromMemory) {
  EscapeRoomList rooms;
  rooms.Load("etc/room.dat");
  ASSERT_EQ(rooms.Count(), 1);
  const EscapeRoom& room = rooms.Rooms()[0];
  EXPECT_STREQ(room.label, "A11") << "\"~Memory.A11\" replays it";
  EXPECT_STREQ(room.flag, "$PASS_STAGE_A11") << "the flag the room's door sets";
  EXPECT_STREQ(room.preview, "preview");
  EXPECT_STREQ(room.locked, "locked");
}

TEST_F(SampleTablesTest, TheTopViewHasAnEntryForEachViewOfTheRoom) {
  CTableLoader table;
  ASSERT_TRUE(table.Load("etc/camera.dat"));
  const struct {
    const char* view;
    const char* caption;
    const char* picture;
    std::int32_t icon;
  } cases[] = {{"@hall", "The hall", "a11_hall", 0}, {"@desk", "The desk", "a11_desk", 1}};
  for (const auto& c : cases) {
    TopViewEntry e{};
    ASSERT_TRUE(FindTopViewEntry(table.View(), table.Root(), "~A11", c.view, &e)) << c.view;
    EXPECT_STREQ(e.caption, c.caption);
    EXPECT_STREQ(e.picture, c.picture);
    EXPECT_EQ(e.icon, c.icon);
  }
  TopViewEntry e{};
  EXPECT_FALSE(FindTopViewEntry(table.View(), table.Root(), "~START", "@hall", &e)) << "only the room has views";
}

TEST_F(SampleTablesTest, TheChartBranchesFromTheOpeningToBothAnswersAndTheEnding) {
  CFlowTables tables;
  tables.Load();
  const struct {
    const char* node;
    const char* script;
    const char* label;
    const char* openFlag;
  } nodes[] = {
      {"START", "START", "OPENING", ""},
      {"A11", "A11", "START", "$START_LOOKED"},
      {"WAIT", "START", "WAIT", "$START_WAITED"},
      {"ED", "START", "ED", "$NOVEL_ED_A1"},
  };
  for (const auto& n : nodes) {
    const FlowDescription* d = tables.Describe(n.node);
    ASSERT_NE(d, nullptr) << n.node;
    EXPECT_STREQ(d->script, n.script) << n.node;
    EXPECT_STREQ(d->startLabel, n.label) << n.node;
    EXPECT_STREQ(d->openFlag, n.openFlag) << n.node;
  }

  // Only the answer taken ("Look around") opens its node and lights its
  // line; the other answer's node stays shut, its corner and lines unlit.
  std::map<std::string, bool> flags = {{"$START_LOOKED", true}};
  std::int32_t cursor = -1;
  const std::vector<FlowPiece> pieces =
      BuildFlowChart(tables, [&](const char* name) { return flags[name]; }, "A11", &cursor);
  std::map<std::string, bool> open;
  std::vector<std::string> lit;
  for (const FlowPiece& p : pieces) {
    if (p.kind == kFlowNode) open[p.name] = p.open;
    if ((p.kind == kFlowLine || p.kind == kFlowCorner) && flags[p.lightFlag])
      lit.push_back(std::to_string(p.x) + "," + std::to_string(p.y));
  }
  EXPECT_EQ(open, (std::map<std::string, bool>{{"START", true}, {"A11", true}, {"WAIT", false}, {"ED", false}}));
  EXPECT_EQ(lit, (std::vector<std::string>{"5,1"})) << "the line down to the room alone";
  ASSERT_GE(cursor, 0);
  EXPECT_STREQ(pieces[static_cast<std::size_t>(cursor)].name, "A11");
  // Down from the opening reaches the room, and down from the room the
  // ending; up from either answer the opening.
  const auto below = [&](int x, int y, int dy) {
    const std::int32_t i = FindFlowNode(pieces, x, y, 0, dy);
    return i >= 0 ? std::string(pieces[static_cast<std::size_t>(i)].name) : std::string("none");
  };
  EXPECT_EQ(below(5, 1, 1), "A11");
  EXPECT_EQ(below(5, 3, 1), "ED");
  EXPECT_EQ(below(5, 3, -1), "START");
  EXPECT_EQ(below(7, 3, -1), "START");

  // A restart from the room keeps the opening seen and its answer taken,
  // and the room not cleared; one from "Wait" keeps that answer taken.
  std::vector<std::pair<std::string, std::int32_t>> settings;
  const auto record = [&](const char* flag, std::int32_t value) { settings.emplace_back(flag, value); };
  tables.Settings("A11", record);
  EXPECT_EQ(settings, (std::vector<std::pair<std::string, std::int32_t>>{
                          {"$START_SEEN", 1}, {"$START_LOOKED", 1}, {"$PASS_STAGE_A11", 0}}));
  settings.clear();
  tables.Settings("WAIT", record);
  EXPECT_EQ(settings, (std::vector<std::pair<std::string, std::int32_t>>{{"$START_WAITED", 1}}));
  tables.Release();
}

}  // namespace
