// The item screen: the turning arithmetic, and whole runs over a small item
// table, a room script run by the real interpreter, the game sound module
// on OpenAL's null device and a real screen (SDL offscreen, Mesa): combine
// needs two items, a combination tries both label orders and applies the
// script's "Operate" result only under "$USEITEM_DONE", examine runs the
// item's label, the held item is cleared by choosing it again, the hints
// slide out after the first input, and the held model turns on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dorvane/epu.h"
#include "framework/input/pad.h"
#include "framework/system/debug_hooks.h"
#include "framework/sound/SoundManager.h"
#include "fsb/fsb_assembler.h"
#include "game/game/director.h"
#include "game/game/item.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/state_links.h"
#include "qd1/gamestate/script_rig.h"
#include "game/render/palette.h"
#include "game/render/render.h"
#include "game/screen/item_screen.h"
#include "game/screen/screen_builtins.h"
#include "game/sound/sound.h"
#include "pad_script.h"
#include "picture/model_writer.h"
#include "qd1/gamestate/state_rig.h"
#include "render_fixture.h"
#include "sir/sir_source.h"
#include "support/sound/tone_ogg.h"

namespace item_screen_test {

using qdtest::ScriptPad;

TEST(ItemTurnTest, AMovementTurnsAboutTheScreenAxesAndIsHeldToAHalfTurn) {
  const float h = std::sqrt(0.75f), q = std::sqrt(0.5f);
  struct Case {
    float dx, dy;
    ItemTurn want;
  };
  const Case cases[] = {
      {0, 0, {0, 0, 0, 1}},
      {-50, 0, {0, 0.5f, 0, h}},        // a = 0.5: about the vertical axis
      {0, 50, {-0.5f, 0, 0, h}},        // b = 0.5: about the horizontal axis
      {30, -40, {0.4f, -0.3f, 0, h}},   // both, length 0.5
      {60, 80, {-0.8f, -0.6f, 0, 0}},   // length exactly 1: w 0
      {300, 0, {0, -1, 0, 0}},          // beyond: held to length 1
      {-600, 800, {-0.8f, 0.6f, 0, 0}}, // held, direction kept
  };
  for (const Case& c : cases) {
    const ItemTurn t = TurnItem(ItemTurn{}, c.dx, c.dy);
    EXPECT_NEAR(t.x, c.want.x, 1e-5) << c.dx << "," << c.dy;
    EXPECT_NEAR(t.y, c.want.y, 1e-5) << c.dx << "," << c.dy;
    EXPECT_NEAR(t.z, c.want.z, 1e-5) << c.dx << "," << c.dy;
    EXPECT_NEAR(t.w, c.want.w, 1e-5) << c.dx << "," << c.dy;
  }
  // Two quarter turns about the vertical axis make a half turn; a turn
  // about the horizontal axis after a vertical quarter turn is applied
  // before it (in screen space).
  const ItemTurn quarter = TurnItem(ItemTurn{}, -100 * q, 0);
  const ItemTurn half = TurnItem(quarter, -100 * q, 0);
  EXPECT_NEAR(std::fabs(half.y), 1.0f, 1e-5);
  EXPECT_NEAR(half.w, 0.0f, 1e-5);
  const ItemTurn both = TurnItem(quarter, 0, 100 * q);
  EXPECT_NEAR(both.x, -0.5f, 1e-5);
  EXPECT_NEAR(both.y, 0.5f, 1e-5);
  EXPECT_NEAR(both.z, -0.5f, 1e-5);
  EXPECT_NEAR(both.w, 0.5f, 1e-5);
}

TEST(ItemTurnTest, TheMatrixTurnsAxesAndTableValuesKeepTheTurn) {
  float m[16];
  // A quarter turn about y takes x to -z and z to x (column-major).
  const float q = std::sqrt(0.5f);
  ItemTurnMatrix(ItemTurn{0, q, 0, q}, m);
  const float want[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], want[i], 1e-5) << i;
  std::int32_t v[4];
  ItemTurnToTable(ItemTurn{0, q, 0, q}, v);
  EXPECT_EQ(v[1], 2896);
  EXPECT_EQ(v[3], 2896);
  const ItemTurn back = ItemTurnFromTable(v);
  EXPECT_NEAR(back.y, q, 1e-4);
  EXPECT_NEAR(back.w, q, 1e-4);
  // An entry that holds no turn (all zero in the file) is the identity.
  const std::int32_t zero[4] = {0, 0, 0, 0};
  const ItemTurn id = ItemTurnFromTable(zero);
  EXPECT_EQ(id.w, 1.0f);
  EXPECT_EQ(id.x + id.y + id.z, 0.0f);
}

// ---- whole runs ------------------------------------------------------------

// Display names: "^E" has one 60 characters (120 bytes) long, "^" none.
std::string LongName() {
  std::string s;
  for (int i = 0; i < 60; ++i) s += "\\x82\\xa0";
  return s;
}

std::string ItemTable() {
  struct Item {
    const char* key;
    std::string display, model;
  };
  const std::vector<Item> items = {{"^A", "Alpha", "turn"}, {"^B", "Beta", "-"}, {"^C", "Gamma", "-"},
                                   {"^D", "Delta", "-"},   {"^E", LongName(), "-"}, {"^", "Nameless", "-"}};
  std::string s = "root t\nt:\nptr p\nptr l\nnull\nnull\nl:\n";
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string n = std::to_string(i);
    s += "ptr k" + n + "\nptr d" + n + "\nptr m" + n + "\nzero 16\n";
  }
  s += "null\nnull\nnull\nzero 16\np:\nstr \"P\"\n";
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string n = std::to_string(i);
    s += "k" + n + ":\nstr \"" + items[i].key + "\"\nd" + n + ":\nstr \"" + items[i].display + "\"\nm" + n +
         ":\nstr \"" + items[i].model + "\"\n";
  }
  return s;
}

// A with B gives C (and D as the extra item) and says so; B with D is
// tried but not done; examining A marks it, examining B asks for the
// detail again.
const char kScript[] =
    "label @~P^A.B\n  frame\n  call ?Item Operate, ^A, ^B, ^D, ^C\n  pop\n"
    "  push $USEITEM_DONE\n  push 1.0\n  set\n  pop\n  ret\n"
    "label @~P^B.D\n  frame\n  push $TRIED\n  push 1.0\n  set\n  pop\n  ret\n"
    "label @ITEM.A\n  frame\n  push $EXAMINED\n  push 1.0\n  set\n  pop\n  ret\n"
    "label @ITEM.B\n  frame\n  call ?System AskDetail\n  pop\n  ret\n";

const char* const kSounds[] = {"SE_GEN_ITEM_GET", "SE_SYS_DECISION", "SE_SYS_NO_SELECT", "SE_SYS_CANCEL"};

// A square model of two faces: red facing the viewer on the right of the
// centre, blue facing away on the same place.  Half a turn shows the blue
// face on the left.
std::string TurnModel() {
  picturetool::ModelSource m;
  picturetool::ModelTexture t;
  t.palette = {0x0000, 0x001F, 0x7C00};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) t.pixels.push_back(x < 4 ? 1 : 2);
  m.textures.push_back(t);
  picturetool::ModelNode node;
  picturetool::ModelMesh mesh;
  mesh.groups.push_back({{0, 4096, 0, 0, 0}, {4096, 4096, 0, 48, 0}, {4096, -4096, 0, 48, 128}, {0, -4096, 0, 0, 128}});
  mesh.groups.push_back(
      {{0, -4096, 0, 80, 128}, {4096, -4096, 0, 128, 128}, {4096, 4096, 0, 128, 0}, {0, 4096, 0, 80, 0}});
  node.meshes.push_back(mesh);
  m.nodes.push_back(node);
  return picturetool::WriteModel(m);
}

std::vector<ArchiveWriterEntry> Files() {
  std::vector<ArchiveWriterEntry> e = qdtest::ShaderEntries();
  e.push_back({"scr/P.fsb", fsbtool::AssembleScript(kScript, "~P")});
  e.push_back({"item/turn.b3d", TurnModel()});
  qdtest::sound::OggTone tone;
  tone.runs = {{4410, 440, 0.5}};
  for (const char* s : kSounds) e.push_back({std::string("sound/") + s + ".ogg", qdtest::sound::BuildToneOgg(tone)});
  return e;
}

qdtest::PadScript g_pad;
std::vector<std::string> g_played;
std::vector<float> g_hintOffsets;
// Frames at which the screen is drawn and its pixels at (x, 272) kept.
struct PixelProbe {
  int frame, x;
  qdtest::Pixel seen;
};
std::vector<PixelProbe> g_probes;

void NoteSounds() {
  if (!g_pSound) return;
  for (const char* s : kSounds) {
    if (!g_pSound->IsPlaying(s)) continue;
    g_played.push_back(s);
    g_pSound->StopByName(s, 0);
  }
}

std::int32_t Hook(std::int32_t) {
  NoteSounds();
  const int frame = g_pad.frame;
  g_pad.Step();
  if (CItemScreen* s = OpenItemScreen()) {
    s->Draw();
    g_hintOffsets.push_back(s->HintOffset());
    for (PixelProbe& p : g_probes) {
      if (p.frame != frame) continue;
      g_pRender->Draw();
      p.seen = qdtest::ReadPixel(p.x, 272);
    }
  }
  return 0;
}

class ItemScreenTest : public qdtest::StateTest {
 protected:
  static void SetUpTestSuite() {
    qdtest::StateTest::SetUpTestSuite();
    qdtest::OpenArchive("item_screen", Files());
  }
  static void TearDownTestSuite() { ArchiveClose(); }

  void SetUp() override {
    std::vector<std::string> names = DefaultNames();
    for (const char* n : {"~P", "$USEITEM_DONE", "$TRIED", "$EXAMINED"}) names.push_back(n);
    LoadStrings(names);
    MakeFlags();
    qdtest::OpenDisplay(qdtest::Backend::kOpenGL, 960, 544);
    g_pRender = IRender::Create();
    g_pPalette = IPalette::Create();
    g_pMeta = IMeta::Create();
    ASSERT_TRUE(g_pRender && g_pPalette && g_pMeta);
    Meta().SetPlace("~P");
    table_ = std::make_unique<qdtest::RelocatedBlock>(
        sirtool::AssembleSirBlock(ItemTable(), sirtool::SirFormat::kSir0));
    g_pTotalItem = TaggedHeapCreate<CTotalItem>("CTotalItem");
    g_pCarryItem = TaggedHeapCreate<CCarryItem>("CCarryItem");
    ASSERT_TRUE(g_pTotalItem && g_pCarryItem);
    ASSERT_TRUE(g_pTotalItem->TakeTable(table_->root(), table_->begin(), table_->end()));
    ASSERT_TRUE(g_pTotalItem->LoadItemsOf(Meta().place, "~P"));
    static qdtest::TestMemberDispatcher builtins({{"AskDetail", [](const EpuCall&) {
                                                    if (CItemScreen* s = OpenItemScreen()) s->RequestDetail();
                                                  }}});
    EpuLinks links = GameStateEpuLinks();
    links.builtins = &builtins;
    g_pEPU = IEPU::Create(links);
    ASSERT_NE(g_pEPU, nullptr);
    g_pEPU->LoadScriptByName("~P");
    static_cast<EPU*>(g_pEPU)->SetErrorHook([](const char* text, const char*, int) { ADD_FAILURE() << text; });
    InstallItemScreen();
    manager_ = ISoundManager::Create();
    ASSERT_NE(manager_, nullptr);
    g_pSound = ISound::Create(manager_, [] { return 0.0; });
    ASSERT_NE(g_pSound, nullptr);
    g_GameFrameHook = &Hook;
    g_played.clear();
    g_hintOffsets.clear();
    g_probes.clear();
  }
  void TearDown() override {
    g_GameFrameHook = nullptr;
    ISound::Destroy(g_pSound);
    ISoundManager::Destroy(manager_);
    if (g_pEPU) TaggedHeapDestroy(g_pEPU, "EPU");
    ScreenFactoryFor(kTypeItem) = ScreenFactory{};
    TaggedHeapDestroy(g_pCarryItem, "CCarryItem");
    TaggedHeapDestroy(g_pTotalItem, "CTotalItem");
    table_.reset();
    IMeta::Destroy(g_pMeta);
    IPalette::Destroy(g_pPalette);
    IRender::Destroy(g_pRender);
    qdtest::CloseDisplay();
    PadState = PadStateRecord{};
    GetPartDefaults() = PartDefaults{};
    StateTest::TearDown();
  }
  static CMeta& Meta() { return *static_cast<CMeta*>(g_pMeta); }

  // Carries the items and holds the first.
  void Carry(std::initializer_list<const char*> items) {
    for (const char* i : items) g_pCarryItem->AddItemByName(i);
    g_pCarryItem->SelectByName(*items.begin());
    g_pCarryItem->ConfirmSelection();
  }
  std::string Held() {
    const ItemRecord* r = g_pTotalItem->Record(g_pCarryItem->HeldItem());
    return r ? r->key.get() : "-";
  }
  std::int32_t StateOf(const char* item) { return g_pTotalItem->EntryByName(item)->state; }
  bool Carried(const char* item) { return g_pCarryItem->FindSlotByName(item).slot >= 0; }

  // A click on a carried item's slot.
  static PadStateRecord ClickOn(const char* item) {
    std::int32_t x, y;
    CarryIconPosition(g_pCarryItem->FindSlotByName(item).slot, &x, &y);
    PadStateRecord p = ScriptPad(0);
    p.pressX = p.pointerX = static_cast<std::int16_t>(x + 10);
    p.pressY = p.pointerY = static_cast<std::int16_t>(y + 10);
    return p;
  }
  // Three idle frames, then each step followed by `gap` idle frames; B at
  // the end (unless `leave` is false) leaves in browse state.
  std::int32_t Run(std::vector<PadStateRecord> steps, std::int32_t itemGet = 0, int gap = 12, bool leave = true) {
    g_pad.frames.assign(3, ScriptPad(0));
    if (leave) steps.push_back(ScriptPad(kPadB));
    for (const PadStateRecord& s : steps) {
      g_pad.frames.push_back(s);
      g_pad.frames.insert(g_pad.frames.end(), static_cast<size_t>(gap), ScriptPad(0));
    }
    g_pad.frame = 0;
    g_pad.cap = 600;
    auto* s = static_cast<CItemScreen*>(CItemScreen::Create());
    EXPECT_NE(s, nullptr);
    if (!s) return -1;
    const std::int32_t result = s->Main(&Hook, itemGet, 1, 0);
    NoteSounds();
    last_ = {s->GetState(), s->Name(), s->Button("combine").disabled, g_pItem3DView};
    CItemScreen::Destroy(s);
    return result;
  }
  int Count(const char* sound) { return static_cast<int>(std::count(g_played.begin(), g_played.end(), sound)); }

  struct Last {
    std::int32_t state;
    std::string name;
    std::uint8_t combineDisabled;
    CItem3DView* viewerAfter;
  } last_{};
  std::unique_ptr<qdtest::RelocatedBlock> table_;
  ISoundManager* manager_ = nullptr;
};

// The screen's trace tags, in the order of the player's steps: open,
// examine, combine, the action or a cancel, leave.
class ItemTraceTest : public ItemScreenTest {
 protected:
  std::vector<std::string> TagsOf(std::vector<PadStateRecord> steps) {
    const int before = DebugTraceCount();
    EXPECT_EQ(Run(std::move(steps)), 0);
    std::vector<std::string> tags;
    for (int i = DebugTraceCount() - before - 1; i >= 0; --i) tags.push_back(DebugTraceName(i));
    return tags;
  }
};

TEST_F(ItemTraceTest, ExamineCombineActLeave) {
  Carry({"^A", "^B"});
  EXPECT_EQ(TagsOf({ScriptPad(kPadA), ScriptPad(kPadY), ClickOn("^B"), ScriptPad(kPadA)}),
            (std::vector<std::string>{"ITEM_START", "SHOW", "USE", "ACTION", "SEARCH", "ITEM_IEND"}));
}

TEST_F(ItemTraceTest, CombineCancelLeave) {
  Carry({"^A", "^B"});
  EXPECT_EQ(TagsOf({ScriptPad(kPadY), ScriptPad(kPadB)}),
            (std::vector<std::string>{"ITEM_START", "USE", "CANCEL", "SEARCH", "ITEM_IEND"}));
}

TEST_F(ItemScreenTest, CombineStaysDisabledWithOneItem) {
  Carry({"^A"});
  EXPECT_EQ(Run({ScriptPad(kPadY)}), 0);
  EXPECT_EQ(last_.state, CItemScreen::kBrowse);
  EXPECT_EQ(last_.combineDisabled, 1);
  EXPECT_EQ(Count("SE_SYS_NO_SELECT"), 1) << "Y on the disabled button";
  EXPECT_EQ(Count("SE_SYS_DECISION"), 0);
  EXPECT_EQ(Held(), "^A");
  EXPECT_EQ(last_.viewerAfter, nullptr) << "the screen's viewer is gone, the one before is current";
}

TEST_F(ItemScreenTest, AWithBRunsTheLabelAndTheResultIsGivenAndHeld) {
  Carry({"^A", "^B"});
  EXPECT_EQ(Run({ScriptPad(kPadY), ClickOn("^B"), ScriptPad(kPadA)}), 0);
  EXPECT_STREQ(Meta().label, "@~P^A.B") << "held item first, the other without its '^'";
  EXPECT_EQ(g_pFlag->Get("$USEITEM_DONE", 0), 1);
  EXPECT_EQ(StateOf("^A"), 2);
  EXPECT_EQ(StateOf("^B"), 2);
  EXPECT_FALSE(Carried("^A"));
  EXPECT_FALSE(Carried("^B"));
  EXPECT_TRUE(Carried("^D")) << "the extra item is given";
  EXPECT_EQ(StateOf("^D"), 1);
  EXPECT_TRUE(Carried("^C"));
  EXPECT_EQ(Held(), "^C") << "the result is held";
  EXPECT_EQ(last_.state, CItemScreen::kBrowse);
  EXPECT_EQ(last_.name, "Gamma");
  EXPECT_EQ(Count("SE_SYS_DECISION"), 1);
  EXPECT_EQ(Count("SE_GEN_ITEM_GET"), 1);
  EXPECT_EQ(Count("SE_SYS_NO_SELECT"), 0);
}

TEST_F(ItemScreenTest, WithoutUseitemDoneTheSwappedLabelRunsAndBothItemsStay) {
  Carry({"^D", "^B"});
  // D with B: "@~P^D.B" does not exist, "@~P^B.D" runs but does not say
  // done; B then cancels the combination and B again leaves.
  EXPECT_EQ(Run({ScriptPad(kPadY), ClickOn("^B"), ScriptPad(kPadY), ScriptPad(kPadB)}), 0);
  EXPECT_STREQ(Meta().label, "@~P^B.D");
  EXPECT_EQ(g_pFlag->Get("$TRIED", 0), 1);
  EXPECT_EQ(g_pFlag->Get("$USEITEM_DONE", 9), 0) << "cleared before the label";
  EXPECT_TRUE(Carried("^B"));
  EXPECT_TRUE(Carried("^D"));
  EXPECT_EQ(StateOf("^B"), 0);
  EXPECT_EQ(Held(), "^D") << "the cancel goes back to the held item";
  EXPECT_EQ(Count("SE_SYS_NO_SELECT"), 1);
  EXPECT_EQ(Count("SE_GEN_ITEM_GET"), 0);
  EXPECT_EQ(Count("SE_SYS_CANCEL"), 2) << "the cancel and the leaving";
  EXPECT_EQ(last_.state, CItemScreen::kBrowse);
}

TEST_F(ItemScreenTest, AnItemGetOpeningPlaysTheGetSound) {
  Carry({"^A"});
  for (int get : {1, 0}) {
    g_played.clear();
    EXPECT_EQ(Run({}, get), 0);
    EXPECT_EQ(Count("SE_GEN_ITEM_GET"), get) << get;
  }
}

TEST_F(ItemScreenTest, HintsShowUntilTheFirstInputThenSlideOut) {
  Carry({"^A"});
  EXPECT_EQ(Run({ScriptPad(kPadX)}), 0);
  // Frames before the X: offset 0; from it on, 13.33 more a frame until
  // past 200, where it stays.
  ASSERT_GT(g_hintOffsets.size(), 30u);
  size_t first = 0;
  while (first < g_hintOffsets.size() && g_hintOffsets[first] == 0.0f) ++first;
  EXPECT_EQ(first, 4u) << "shown while nothing was pressed (the X comes with frame 3)";
  for (size_t i = first; i < first + 15; ++i)
    EXPECT_NEAR(g_hintOffsets[i], 13.333333f * static_cast<float>(i - first + 1), 1e-3) << i;
  EXPECT_GT(g_hintOffsets[first + 15], 200.0f);
  EXPECT_EQ(g_hintOffsets[first + 16], g_hintOffsets[first + 15]) << "no further once past 200";
}

TEST_F(ItemScreenTest, ChoosingTheHeldItemAgainClearsItAndAnotherIsHeld) {
  Carry({"^A", "^B"});
  const PadStateRecord onA = ClickOn("^A"), onB = ClickOn("^B");
  EXPECT_EQ(Run({onA}), 0);
  EXPECT_EQ(Held(), "-");
  EXPECT_EQ(last_.name, "") << "no held item, no name";
  EXPECT_EQ(Run({onB}), 0);
  EXPECT_EQ(Held(), "^B");
  EXPECT_EQ(last_.name, "Beta");
}

TEST_F(ItemScreenTest, ExamineRunsTheItemsLabelAndADetailRequestRefreshes) {
  Carry({"^A", "^B"});
  EXPECT_EQ(Run({ScriptPad(kPadA)}), 0);
  EXPECT_STREQ(Meta().label, "@ITEM.A");
  EXPECT_EQ(g_pFlag->Get("$EXAMINED", 0), 1);
  EXPECT_EQ(Count("SE_SYS_DECISION"), 1);
  EXPECT_EQ(Count("SE_GEN_ITEM_GET"), 0);
  // R examines too; B's label asks for the detail again.
  g_played.clear();
  g_pCarryItem->SelectByName("^B");
  g_pCarryItem->ConfirmSelection();
  EXPECT_EQ(Run({ScriptPad(kPadR)}), 0);
  EXPECT_STREQ(Meta().label, "@ITEM.B");
  EXPECT_EQ(Count("SE_GEN_ITEM_GET"), 1);
  EXPECT_EQ(last_.name, "Beta");
}

TEST_F(ItemScreenTest, NamesAreBoundedAndANamelessItemRunsNoLabel) {
  Carry({"^E", "^"});
  EXPECT_EQ(Run({}), 0);
  // 60 two-byte characters: 49 fit the 100-byte name with its end.
  EXPECT_EQ(last_.name.size(), 98u);
  for (size_t i = 0; i < last_.name.size(); i += 2) EXPECT_EQ(last_.name.substr(i, 2), "\x82\xa0") << i;
  // "^" has no name after its mark: neither examine nor a combination with
  // it makes a label.
  Meta().label[0] = 0;
  g_pCarryItem->SelectByName("^");
  g_pCarryItem->ConfirmSelection();
  EXPECT_EQ(Run({ScriptPad(kPadA), ScriptPad(kPadY), ClickOn("^E"), ScriptPad(kPadA), ScriptPad(kPadB)}), 0);
  EXPECT_STREQ(Meta().label, "");
  EXPECT_EQ(Count("SE_SYS_NO_SELECT"), 1) << "the combination refused";
  EXPECT_TRUE(Carried("^E"));
}

TEST_F(ItemScreenTest, DebugAutoPlayLeavesByItselfWithItemsCarried) {
  Carry({"^A", "^B"});
  g_DebugAutoMode = [] { return true; };
  for (unsigned seed : {0u, 1u, 2u, 3u}) {
    std::srand(seed);
    // The pad script presses nothing: only the injected input can end the
    // screen (else the frame cap fails the run).
    EXPECT_EQ(Run({}, 0, 12, false), 0) << seed;
    EXPECT_LT(g_pad.frame, 60) << "left within the first draws " << seed;
  }
  g_DebugAutoMode = nullptr;
}

TEST_F(ItemScreenTest, DraggingTurnsTheHeldModelOnScreen) {
  Carry({"^A"});
  PadStateRecord down = ScriptPad(0), drag = ScriptPad(0);
  down.pointerX = 300, down.pointerY = 300;
  drag.pointerX = 500, drag.pointerY = 300;  // 200 pixels: held to half a turn
  // Frames 0..2 idle, 3 pointer down, 4 moved, then idle: drawn before
  // the drag and after it.
  std::vector<PadStateRecord> steps = {down, drag};
  steps.insert(steps.end(), 12, ScriptPad(0));
  g_probes = {{2, 525, {}}, {2, 435, {}}, {8, 525, {}}, {8, 435, {}}};
  EXPECT_EQ(Run(steps, 0, 0), 0);
  const qdtest::Pixel black{0, 0, 0, 0};
  EXPECT_TRUE(qdtest::Near(g_probes[0].seen, qdtest::Pixel{248, 0, 0, 255}, 8)) << "red right " << g_probes[0].seen;
  EXPECT_FALSE(qdtest::Near(g_probes[1].seen, qdtest::Pixel{0, 0, 248, 255}, 8)) << g_probes[1].seen;
  EXPECT_TRUE(qdtest::Near(g_probes[2].seen, black, 8)) << "turned away " << g_probes[2].seen;
  EXPECT_TRUE(qdtest::Near(g_probes[3].seen, qdtest::Pixel{0, 0, 248, 255}, 8)) << "blue left " << g_probes[3].seen;
  const ItemEntry* e = g_pTotalItem->EntryByName("^A");
  EXPECT_EQ(e->orientation[3], 0) << "the table keeps the half turn";
  EXPECT_EQ(std::abs(e->orientation[1]), 4096);
}

}  // namespace item_screen_test
