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

TEST_F(SampleTablesTest, TheChartJoinsTheOpeningSceneAndTheRoom) {
  CFlowTables tables;
  tables.Load();
  const FlowDescription* start = tables.Describe("START");
  const FlowDescription* room = tables.Describe("A11");
  ASSERT_NE(start, nullptr);
  ASSERT_NE(room, nullptr);
  EXPECT_STREQ(start->script, "START");
  EXPECT_STREQ(start->startLabel, "main");
  EXPECT_STREQ(start->openFlag, "");
  EXPECT_STREQ(room->script, "A11");
  EXPECT_STREQ(room->startLabel, "START");
  EXPECT_STREQ(room->openFlag, "$START_SEEN");

  // The room opens once the opening was seen; the line between them lights
  // once the room was cleared.
  std::map<std::string, bool> flags = {{"$START_SEEN", true}};
  std::int32_t cursor = -1;
  const std::vector<FlowPiece> pieces =
      BuildFlowChart(tables, [&](const char* name) { return flags[name]; }, "A11", &cursor);
  std::vector<std::string> nodes;
  const FlowPiece* line = nullptr;
  for (const FlowPiece& p : pieces) {
    if (p.kind == kFlowNode) {
      nodes.push_back(p.name);
      EXPECT_TRUE(p.open) << p.name;
    }
    if (p.kind == kFlowLine) line = &p;
  }
  EXPECT_EQ(nodes, (std::vector<std::string>{"START", "A11"}));
  ASSERT_GE(cursor, 0);
  EXPECT_STREQ(pieces[static_cast<std::size_t>(cursor)].name, "A11");
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line->lightFlag, "$PASS_STAGE_A11");
  // Down from the opening reaches the room, up from the room the opening.
  const std::int32_t down = FindFlowNode(pieces, 5, 1, 0, 1);
  ASSERT_GE(down, 0);
  EXPECT_STREQ(pieces[static_cast<std::size_t>(down)].name, "A11");
  const std::int32_t up = FindFlowNode(pieces, 5, 3, 0, -1);
  ASSERT_GE(up, 0);
  EXPECT_STREQ(pieces[static_cast<std::size_t>(up)].name, "START");

  // A restart from the room keeps the opening seen and the room not cleared.
  std::vector<std::pair<std::string, std::int32_t>> settings;
  tables.Settings("A11", [&](const char* flag, std::int32_t value) { settings.emplace_back(flag, value); });
  EXPECT_EQ(settings, (std::vector<std::pair<std::string, std::int32_t>>{{"$START_SEEN", 1}, {"$PASS_STAGE_A11", 0}}));
  tables.Release();
}

}  // namespace
