/*
 * Checks the scene's table of (view, object) entries through CScene itself, with a fake symbol
 * table for names and a fake room set that writes down what it is told. A change made through the
 * scene shows up in two places: in its own entries, read with count and Find, and in the recorded
 * calls, which appear when the change concerns the room set's current view or when Apply is run.
 * The recorder must hold its symbol table before the first call reaches it, and tests clear its
 * list when only later calls matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game/scene.h"
#include "qd1/gamestate/state_rig.h"

namespace {

using qdtest::StateTest;

// The first room set as the scene sees it, recording what it is told.
struct RecordingRoomSet final : ISceneRoomSet {
  SymbolId current = kSymbolNone, base = kSymbolNone;
  std::vector<std::string> calls;
  qdtest::FakeSymbols* names = nullptr;
  SymbolId CurrentView() override { return current; }
  SymbolId BaseView() override { return base; }
  void AddObject(SymbolId o) override { calls.push_back(std::string("add ") + names->SymbolName(o)); }
  void RemoveObject(SymbolId o) override { calls.push_back(std::string("remove ") + names->SymbolName(o)); }
  void SetBaseViewOnly(SymbolId v) override {
    base = v;
    calls.push_back(std::string("base ") + names->SymbolName(v));
  }
};

class SceneTest : public StateTest {
 protected:
  // The base loads the strings first. The recorder gets its names before it is installed, because
  // its calls dereference that pointer. The scene and g_pScene are one object, which the base
  // TearDown destroys.
  void SetUp() override {
    StateTest::SetUp();
    g_pScene = IScene::Create(&symbols);
    scene = static_cast<CScene*>(g_pScene);
    room.names = &symbols;
    g_pSceneRoomSet1 = &room;
  }
  void TearDown() override {
    // The recorder is a member of this fixture, so the global pointer is cleared before the
    // fixture goes away.
    g_pSceneRoomSet1 = nullptr;
    StateTest::TearDown();
  }
  SymbolId S(const char* name) { return symbols.FindSymbol(name); }
  // A second handle with the same name: entries compare by name.
  SymbolId Alias(const char* name) {
    // The name is appended without a search, so the handle differs from the one FindSymbol gives:
    // with Hall and Key at indexes 0 and 1, their aliases land on 2 and 3.
    symbols.names.push_back(name);
    return static_cast<SymbolId>(kSymbolLocal | (symbols.names.size() - 1));
  }

  CScene* scene = nullptr;
  RecordingRoomSet room;
};

TEST_F(SceneTest, AddKeepsOneEntryPerViewAndObjectAndShowsItInTheCurrentView) {
  room.current = S("Hall");
  scene->Add(S("Hall"), S("Key"), 0);
  scene->Add(Alias("Hall"), Alias("Key"), 0);
  // A third argument of 1 makes the entry start with hittable 0. Attic is not the current view, so
  // the room set hears nothing about Box.
  scene->Add(S("Attic"), S("Box"), 1);
  EXPECT_EQ(scene->count, 2);
  // One call only: adding Key again through aliases neither makes a second entry nor announces it
  // twice.
  EXPECT_EQ(room.calls, (std::vector<std::string>{"add Key"}));
  EXPECT_EQ(scene->Find(S("Attic"), S("Box"))->hittable, 0);
  scene->DisableHit(S("Hall"), S("Key"));
  EXPECT_EQ(scene->Find(S("Hall"), S("Key"))->hittable, 0);
  EXPECT_TRUE(scene->IsPlaced(S("Key")));
  EXPECT_FALSE(scene->IsPlaced(S("Box")));
}

TEST_F(SceneTest, RemoveTakesOnlyTheGivenViewsEntry) {
  room.current = S("Hall");
  scene->Add(S("Hall"), S("Key"), 0);
  scene->Add(S("Attic"), S("Key"), 0);
  room.calls.clear();
  scene->Remove(S("Attic"), S("Key"));
  EXPECT_EQ(scene->count, 1);
  EXPECT_NE(scene->Find(S("Hall"), S("Key")), nullptr);
  // The Hall entry belongs to the current view: the picture loses it too.
  ASSERT_FALSE(room.calls.empty());
  // The number of calls is left open; at least one must come, and none may name another object.
  for (const std::string& c : room.calls) EXPECT_EQ(c, "remove Key");
}

TEST_F(SceneTest, PictureSubstitutionShowsBothViewsObjects) {
  scene->Add(S("Hall"), S("Key"), 0);
  scene->Add(S("Dark"), S("Lamp"), 0);
  scene->Add(S("Attic"), S("Box"), 0);
  scene->SetPicture(S("Hall"), S("Attic"));
  scene->SetPicture(S("Hall"), S("Dark"));  // replaces the substitution
  // A substitution takes an entry of its own: three objects and one picture make 4. A second
  // picture for Hall stored beside the first would make 5.
  EXPECT_EQ(scene->count, 4);
  room.calls.clear();
  scene->Apply(&room, S("Hall"));
  // The base view is set first, then come the objects of Hall, then those of Dark. Box stays out
  // because Attic is no longer the substitute.
  EXPECT_EQ(room.calls, (std::vector<std::string>{"base Dark", "add Key", "add Lamp"}));
}

TEST_F(SceneTest, ListObjectsCutsTheViewPrefix) {
  scene->Add(S("Hall"), S("Hall_Key"), 0);
  scene->Add(S("Hall"), S("Hall_X"), 0);  // only one character longer than the prefix plus one
  scene->Add(S("Hall"), S("Clock"), 0);
  const char* out[kSceneEntries];
  // Hall_Key leaves three characters after the prefix and underscore and is cut; Hall_X would
  // leave one and keeps its full name. The array has room for the whole table, since one view may
  // own all entries.
  ASSERT_EQ(scene->ListObjects(S("Hall"), out), 3);
  EXPECT_STREQ(out[0], "Key");
  EXPECT_STREQ(out[1], "Hall_X");
  EXPECT_STREQ(out[2], "Clock");
}

TEST_F(SceneTest, TheThirtyThirdEntryIsRefused) {
  for (int i = 0; i < kSceneEntries; ++i) scene->Add(S("Hall"), S(("O" + std::to_string(i)).c_str()), 0);
  scene->Add(S("Hall"), S("Extra"), 0);
  // A picture needs an entry too, so a full table refuses it just as it refuses an object, and the
  // count stays put.
  scene->SetPicture(S("Hall"), S("Attic"));
  EXPECT_EQ(scene->count, kSceneEntries);
  EXPECT_EQ(scene->Find(S("Hall"), S("Extra")), nullptr);
  EXPECT_TRUE(SceneDataValid(*scene));
}

}  // namespace
