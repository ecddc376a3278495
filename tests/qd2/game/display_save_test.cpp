/*
 * Checks the byte strings in which display objects are saved: their layout, a full round trip for
 * each class, and the relinking of a tree from saved ids. A string is the class's own fields, then
 * a common record of 56 bytes, then the name with its length in front. Loading overwrites an
 * existing object, including its id, and looks its parent up through the fake game, so parents
 * must be loaded before children. A string that is refused must leave the target as it was, which
 * the tests prove by serializing it before and after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CDisplayObject.h"
#include "CGame.h"
#include "display/CCapture.h"
#include "display/CGUI.h"
#include "display/CRect.h"
#include "display/CSprite.h"
#include "display/CSprite9.h"
#include "display_game.h"
#include "CGraphics.h"
#include "support/qd2game/recording_2d_driver.h"

namespace {

class DisplaySave : public testing::Test {
 protected:
  // Loading looks up the saved parent id through this game, whose root stays null unless a test
  // sets it; without a root no parent is found.
  void SetUp() override { CDisplayObject::SetGameForTests(&game); }
  void TearDown() override { CDisplayObject::SetGameForTests(nullptr); }
  qdtest::DisplayGame game;
};

// Every saved field set away from its default.
void Fill(CDisplayObject& o, const char* name) {
  // The id and the parent are not touched, so they still come from construction and from the tree.
  o.depth = -7;
  o.color = 0x80402010;
  o.align = ALIGN_RIGHT | ALIGN_BOTTOM;
  o.alpha = 99;
  o.pos.set(12.5f, -3.25f);
  o.size.set(640.0f, 0.5f);
  o.visible = false;
  o.update_on_hide = 1;
  o.focus = 0;
  o.size_set = 1;
  o.reserved = 0xDEADBEEF;
  o.thread_id = 42;
  o.mask = 3;
  o.name = name;
}

// Reads a little-endian number, starting from its highest byte: 10 20 40 80 in hex gives
// 0x80402010. The cast keeps a byte above 0x7F from being sign-extended over the others. The
// caller makes sure that four bytes exist at the offset.
std::uint32_t U32At(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

// Floats are compared exactly, since saving must not lose a bit. The id is included because a
// loaded object takes over the saved one; the parent is left to the tests.
void ExpectSameData(const CDisplayObject& a, const CDisplayObject& b) {
  EXPECT_EQ(a.depth, b.depth);
  EXPECT_EQ(a.color, b.color);
  EXPECT_EQ(a.align, b.align);
  EXPECT_EQ(a.alpha, b.alpha);
  EXPECT_EQ(a.pos, b.pos);
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.visible, b.visible);
  EXPECT_EQ(a.update_on_hide, b.update_on_hide);
  EXPECT_EQ(a.focus, b.focus);
  EXPECT_EQ(a.size_set, b.size_set);
  EXPECT_EQ(a.reserved, b.reserved);
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.thread_id, b.thread_id);
  EXPECT_EQ(a.mask, b.mask);
  EXPECT_EQ(a.name, b.name);
}

struct SaveCase {
  const char* name;
  // Returns a new object whose single reference belongs to the caller, who has to drop it.
  std::function<CDisplayObject*()> make;
  std::size_t fieldsBeforeData;  // bytes of the class's own fields
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

// The 12 bytes are handleEvent, pad and rep at four bytes each. A grid sprite without a picture
// puts three zero counts before them, for the file name and the two grids: 3 * 4 + 12 = 24.
const SaveCase kClasses[] = {
    {"Layer", [] { return new CDisplayObject; }, 0},
    {"GUI", [] { return new CGUI; }, 12},
    {"Sprite", [] { return new CSprite; }, 12},
    // No GUI fields: 12 bytes shorter than a sprite with the same name.
    {"Rect", [] { return new CRect; }, 0},
    {"Capture", [] { return new CCapture; }, 0},
    // An unloaded grid sprite: empty file name and two empty grids first.
    {"Sprite9", [] { return new CSprite9; }, 24},
};

class SavePerClass : public DisplaySave, public testing::WithParamInterface<SaveCase> {};

TEST_P(SavePerClass, RoundTripTakesTheSavedIdentity) {
  const SaveCase& c = GetParam();
  // The empty name checks that a record may end right after a zero length.
  for (const char* name : {"button_ok", ""}) {
    CDisplayObject* saved = c.make();
    Fill(*saved, name);
    // A rectangle passes this cast as well and gets the values, but does not write them; the size
    // check below would notice if it did.
    if (CGUI* g = dynamic_cast<CGUI*>(saved)) {
      g->handleEvent = 1;
      g->pad = 0x01020304;
      g->rep = 1;
    }
    const std::string bytes = saved->SerializeToString();
    ASSERT_EQ(bytes.size(), c.fieldsBeforeData + 56 + 4 + std::strlen(name));
    const std::size_t data = c.fieldsBeforeData;
    EXPECT_EQ(U32At(bytes, data + 4), 0x80402010u);  // colour after depth
    EXPECT_EQ(U32At(bytes, data + 40), saved->id);
    EXPECT_EQ(U32At(bytes, data + 52), 0u);  // a root saves parent id 0
    EXPECT_EQ(U32At(bytes, data + 56), std::strlen(name));

    CDisplayObject* fresh = c.make();
    fresh->name = "old name";
    // The new object starts with an id of its own, so the equal ids checked after loading can only
    // come from the string.
    EXPECT_NE(fresh->id, saved->id);
    EXPECT_TRUE(fresh->DeserializeFromString(bytes)) << name;
    ExpectSameData(*saved, *fresh);
    EXPECT_EQ(fresh->GetParent(), nullptr);
    // A rectangle is a GUI object that saves no GUI fields.
    if (CGUI* g = dynamic_cast<CGUI*>(fresh); g && !dynamic_cast<CRect*>(fresh)) {
      EXPECT_EQ(g->handleEvent, 1);
      EXPECT_EQ(g->pad, 0x01020304u);
      EXPECT_EQ(g->rep, 1);
    }
    saved->drop();
    fresh->drop();
  }
}

TEST_P(SavePerClass, ShortOrOverlongCountsAreRefusedUnchanged) {
  const SaveCase& c = GetParam();
  CDisplayObject* saved = c.make();
  Fill(*saved, "abc");
  const std::string bytes = saved->SerializeToString();
  saved->drop();
  std::string overlong = bytes;
  // Changes the low byte of the name length from 3 to 127 while only three bytes follow.
  overlong[c.fieldsBeforeData + 56] = '\x7F';  // a name count beyond the bytes left
  std::vector<std::string> bad{overlong};
  // Each shorter prefix is tried, so a cut inside any field is covered as well as one between
  // fields.
  for (std::size_t n = 0; n < bytes.size(); ++n) bad.push_back(bytes.substr(0, n));
  for (const std::string& b : bad) {
    CDisplayObject* target = c.make();
    target->name = "keep";
    target->pos.set(1.0f, 2.0f);
    // Serves as a snapshot of the saved fields. The name and position set above differ from those
    // in the string, so a load that fails halfway would show.
    const std::string before = target->SerializeToString();
    EXPECT_FALSE(target->DeserializeFromString(b)) << b.size() << " bytes";
    EXPECT_EQ(target->SerializeToString(), before) << b.size() << " bytes";
    target->drop();
  }
}

INSTANTIATE_TEST_SUITE_P(Display, SavePerClass, testing::ValuesIn(kClasses),
                         [](const testing::TestParamInfo<SaveCase>& i) { return std::string(i.param.name); });

TEST_F(DisplaySave, FlagsReadAsAnyNonZeroValue) {
  CGUI* g = new CGUI;
  std::string bytes = g->SerializeToString();
  // Flags are stored as four-byte numbers. Loading turns 5 and 2 into 1, so code that compares a
  // flag with 1 keeps working.
  bytes[0] = 5;  // handleEvent
  bytes[8] = 2;  // rep
  ASSERT_TRUE(g->DeserializeFromString(bytes));
  EXPECT_EQ(g->handleEvent, 1);
  EXPECT_EQ(g->rep, 1);
  g->drop();
}

TEST_F(DisplaySave, ParentFirstRestoreRelinksTheTree) {
  std::string rootBytes, parentBytes, childBytes, strayBytes;
  {
    CDisplayObject* root = new CDisplayObject;
    CDisplayObject* parent = new CGUI;
    CDisplayObject* child = new CDisplayObject;
    root->Add(parent);
    parent->Add(child);
    parent->drop();
    child->drop();
    parent->name = "parent";
    child->name = "child";
    rootBytes = root->SerializeToString();
    parentBytes = parent->SerializeToString();
    childBytes = child->SerializeToString();
    // A plain object has no fields of its own, so the parent id is at offset 52 of the whole
    // string.
    EXPECT_EQ(U32At(childBytes, 52), parent->id);
    // A child whose parent no longer exists anywhere.
    CDisplayObject* gone = new CDisplayObject;
    CDisplayObject* stray = new CDisplayObject;
    gone->Add(stray);
    stray->drop();
    strayBytes = stray->SerializeToString();
    // The originals are gone before anything is loaded, so a parent found later can only be one of
    // the new objects.
    gone->drop();
    root->drop();
  }
  CDisplayObject* root = new CDisplayObject;
  CDisplayObject* parent = new CGUI;
  CDisplayObject* child = new CDisplayObject;
  CDisplayObject* stray = new CDisplayObject;
  ASSERT_TRUE(root->DeserializeFromString(rootBytes));
  // Must come after the root is loaded, when it has its saved id, and before the parent is, whose
  // lookup starts here. The child is then found through the parent that has just been linked in.
  game.root = root;
  ASSERT_TRUE(parent->DeserializeFromString(parentBytes));
  ASSERT_TRUE(child->DeserializeFromString(childBytes));
  // A parent id that no longer leads anywhere is no error: the load succeeds and the object stays
  // without a parent.
  ASSERT_TRUE(stray->DeserializeFromString(strayBytes));
  EXPECT_EQ(root->GetParent(), nullptr);
  EXPECT_EQ(parent->GetParent(), root);
  EXPECT_EQ(child->GetParent(), parent);
  EXPECT_EQ(stray->GetParent(), nullptr);
  EXPECT_EQ(root->Find(child->id), child);
  parent->drop();
  child->drop();
  stray->drop();
  root->drop();
}

TEST_F(DisplaySave, RectStringIsTwelveBytesShorterThanSprite) {
  CRect* r = new CRect;
  CSprite* s = new CSprite;
  r->name = s->name = "same";
  EXPECT_EQ(r->SerializeToString().size() + 12, s->SerializeToString().size());
  r->drop();
  s->drop();
}

// The counterpart of U32At(), lowest byte first: 7 is written as 07 00 00 00.
void PutU32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A grid sprite string: the file name, a grid of the given row lengths
// (points (1, 2) each), another grid, then a GUI record.
std::string Sprite9String(const std::vector<std::uint32_t>& uvRows, const std::vector<std::uint32_t>& posRows) {
  std::string s;
  PutU32(s, 7);
  s += "pic.png";
  for (const auto* rows : {&uvRows, &posRows}) {
    PutU32(s, static_cast<std::uint32_t>(rows->size()));
    for (std::uint32_t n : *rows) {
      // A row is its point count followed by eight bytes per point, so callers can make rows of
      // unequal length that SetMeshSize() would not produce.
      PutU32(s, n);
      s.append(std::size_t(n) * 8, '\0');
    }
  }
  // Borrows a valid tail from a real object, so a refusal is due to the grids and not to the
  // record behind them.
  CGUI* gui = new CGUI;
  s += gui->SerializeToString();
  gui->drop();
  return s;
}

class Sprite9Save : public DisplaySave {
 protected:
  void SetUp() override {
    DisplaySave::SetUp();
    // The driver is a global, so the previous one is kept and put back in TearDown(); otherwise
    // later tests would use a destroyed driver.
    saved = g_VideoDriver;
    g_VideoDriver = &driver;
    driver.AddFake("pic.png", 64, 32);
    driver.AddFake("other.png", 16, 16);
  }
  void TearDown() override {
    g_VideoDriver = saved;
    DisplaySave::TearDown();
  }
  qdtest::Recording2DDriver driver;
  irr::video::IVideoDriver* saved = nullptr;
};

TEST_F(Sprite9Save, RoundTripKeepsFileNameGridsAndData) {
  CSprite9* s = new CSprite9;
  s->Load("pic.png");
  ASSERT_TRUE(s->SetMeshSize(3, 2));
  // Each vertex gets different coordinates, so swapped rows, columns or grids cannot pass: column
  // 2, row 1 gets (64, 32) and (21, 3).
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      s->SetVertice(c, r, irr::core::vector2df(c * 32.0f, r * 32.0f), irr::core::vector2df(c * 10.0f + r, r * 5.0f - c));
  Fill(*s, "card");
  s->handleEvent = 1;
  const std::string bytes = s->SerializeToString();
  // The name takes 4 + 7 bytes and each grid 4 + 2 * (4 + 3 * 8) = 60, so the first row count is
  // at 11 and its first point count at 15. With 12 + 56 + 4 + 4 for the rest the total is 207.
  ASSERT_EQ(bytes.size(), 4 + 7 + 2 * (4 + 2 * (4 + 3 * 8)) + 12 + 56 + 4 + 4);
  EXPECT_EQ(U32At(bytes, 0), 7u);
  EXPECT_EQ(U32At(bytes, 11), 2u);  // rows
  EXPECT_EQ(U32At(bytes, 15), 3u);  // points in the first row

  CSprite9* fresh = new CSprite9;
  // Starts from another picture, so that the texture check shows that loading replaced it.
  fresh->Load("other.png");
  ASSERT_TRUE(fresh->DeserializeFromString(bytes));
  EXPECT_EQ(fresh->file_name, "pic.png");
  EXPECT_EQ(fresh->GetTexture(), driver.getTexture("pic.png"));
  EXPECT_EQ(fresh->uv_grid, s->uv_grid);
  EXPECT_EQ(fresh->pos_grid, s->pos_grid);
  // The saved size and place win over what the load set.
  ExpectSameData(*s, *fresh);
  EXPECT_EQ(fresh->handleEvent, 1);
  EXPECT_EQ(fresh->SerializeToString(), bytes);
  s->drop();
  fresh->drop();
}

struct BadGridCase {
  const char* name;
  std::string bytes;
};

TEST_F(Sprite9Save, ImpossibleGridsAndShortStringsAreRefusedUnchanged) {
  const std::string good = Sprite9String({2, 2}, {2, 2});
  std::string manyRows = good;
  manyRows[11 + 3] = '\x10';  // 0x10000002 rows
  std::string longRow = good;
  longRow[15 + 3] = '\x7F';  // a row of 0x7F000002 points
  // The limit applies to the whole grid and not to a row: 257 rows of 256 points are small one by
  // one but make 65792. The two huge counts have to be checked against the bytes left before
  // memory is reserved for them; 0x7F000002 points of eight bytes do not even fit in 32 bits.
  std::vector<BadGridCase> cases{
      {"beyond 65536 points in one row", Sprite9String({65537}, {65537})},
      {"beyond 65536 points in rows", Sprite9String(std::vector<std::uint32_t>(257, 256), std::vector<std::uint32_t>(257, 256))},
      {"rows beyond the bytes left", manyRows},
      {"points beyond the bytes left", longRow},
      {"rows of different lengths", Sprite9String({2, 3}, {2, 3})},
      {"grids of different shapes", Sprite9String({2, 2}, {2})},
  };
  for (std::size_t n = 0; n < good.size(); ++n) cases.push_back({"prefix", good.substr(0, n)});
  for (const BadGridCase& c : cases) {
    CSprite9* target = new CSprite9;
    target->Load("other.png");
    target->SetMeshSize(3, 1);
    target->name = "keep";
    const std::string before = target->SerializeToString();
    EXPECT_FALSE(target->DeserializeFromString(c.bytes)) << c.name << " " << c.bytes.size();
    EXPECT_EQ(target->SerializeToString(), before) << c.name << " " << c.bytes.size();
    // The string holds only the file name, so the texture itself needs a check of its own.
    EXPECT_EQ(target->GetTexture(), driver.getTexture("other.png")) << c.name;
    target->drop();
  }
  // The largest grid a 16-bit index reaches is taken.
  CSprite9* big = new CSprite9;
  // 65536 points have the indices 0 to 65535, exactly what 16 bits can hold, so this count must
  // still pass.
  EXPECT_TRUE(big->DeserializeFromString(Sprite9String({65536}, {65536})));
  EXPECT_EQ(big->Columns(), 65536);
  big->drop();
}
}  // namespace
