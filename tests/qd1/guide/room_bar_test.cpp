// The guide bar in an escape room over part definitions with hit areas: a
// click on a room-bar button reaches the room search as that button's press,
// a disabled button refuses with its rejected flag, the move icon toggles and
// is hit, the help panel closes on input, the movie hides and gives back the
// novel buttons, the room timers are kept and put back; while a timeline
// player exists the pad counts as in a timeline scene and the pointer follows
// the player's cursor.  On a real screen, the item-use glyph is drawn
// between the carried items' icons and what covers the message windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/archive/Archive.h"
#include "framework/input/pad.h"
#include "game/bg/file_manager.h"
#include "game/game/director.h"
#include "game/game/meta.h"
#include "game/guide/guide.h"
#include "game/guide/pad_pointer.h"
#include "picture/sprite_def.h"
#include "ruz/tagged_heap.h"
#include "support/archive/archive_fixture.h"
#include "support/qd1builtins/flash_double.h"
#include "../bg/picture_screen.h"
#include "game/game/item.h"
#include "game/render/render.h"

namespace {

class RoomBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TaggedHeapStartUp();
    picturetool::SpriteDefinitionSource def{0, 0, 40, 20, 40, 20};
    def.areas = {picturetool::RectangleArea("body", 0, 0, 40, 20)};
    const std::string dat = picturetool::WriteSpriteDefinition(def);
    std::vector<ArchiveWriterEntry> entries;
    for (const char* n : {"esclape_down", "esclape_left", "esclape_right", "L_item", "L_item_d", "R_menu", "X_map", "move_left",
                          "move_center", "move_right"})
      entries.push_back({std::string("bg/minigame/room/resource/") + n + ".dat", dat});
    for (const char* n : {"menu", "adv_screen", "icon_stop_s"})
      entries.push_back({std::string("bg/minigame/novel/resource/") + n + ".dat", dat});
    ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive("guide_room", entries, Qd1ArchiveOptions()).c_str()));
    g_pFileManager = IFileManager::Create();
    g_pMeta = IMeta::Create();
    ASSERT_NE(IRuredGame::Create(), nullptr);
    g_pRuredGame->EnterEscape();
    ASSERT_NE(IGuide::Create(), nullptr);
    guide_ = static_cast<CGuide*>(g_pGuide);
    PadState = PadStateRecord{};
    PadState.pointerX = PadState.pointerY = PadState.pressX = PadState.pressY = -1;
  }
  void TearDown() override {
    IGuide::Destroy(g_pGuide);
    IRuredGame::Destroy(g_pRuredGame);
    IMeta::Destroy(g_pMeta);
    IFileManager::Destroy(g_pFileManager);
    ArchiveClose();
    PadState = PadStateRecord{};
  }
  // The room bar drawn once with every button usable but the item button.
  void DrawBar() {
    guide_->SetRoomBar(1);
    for (int i : {0, 2, 3, 5, 6}) guide_->room[i].flag = 1;
    guide_->SetItemButton(0);
    guide_->ShowRoomBar();
    guide_->Draw();
    guide_->ShowRoomBar();
  }
  static void ClickAt(int x, int y) {
    PadState.pressX = static_cast<std::int16_t>(x);
    PadState.pressY = static_cast<std::int16_t>(y);
  }
  CGuide* guide_ = nullptr;
};

// A screen of the map's type that shows a room's view (answers 0) for its
// second half: the guide bar is drawn with A pressed once each way.
struct MapLikeScreen final : IGameScreen {
  std::int32_t Main(FrameFunction, std::int32_t, std::int32_t, std::int32_t) override {
    for (const std::int32_t r : {1, 0}) {
      running = r;
      PadState.triggered = PadState.held = kPadA;
      g_pGuide->Draw();
      clicks.push_back(g_PadPointerClick[0] >= 0);
      PadState.triggered = PadState.held = 0;
      g_pGuide->Draw();
    }
    return 0;
  }
  std::int32_t Running() const override { return running; }
  std::int32_t running = 1;
  static std::vector<bool> clicks;
};
std::vector<bool> MapLikeScreen::clicks;

// On the map screen A clicks at the pad pointer, except while the screen
// refuses the pointer (a room's view shown).
TEST_F(RoomBarTest, OnTheMapScreenANeverClicksWhileTheScreenRefusesThePointer) {
  ScreenFactory& f = ScreenFactoryFor(kTypeMapView);
  const ScreenFactory kept = f;
  f.name = "MapLikeScreen";
  f.create = [] { return static_cast<IGameScreen*>(new MapLikeScreen); };
  f.destroy = [](IGameScreen* s) { delete s; };
  MapLikeScreen::clicks.clear();
  g_pRuredGame->ShowScreen(kTypeMapView, 0);
  f = kept;
  EXPECT_EQ(MapLikeScreen::clicks, (std::vector<bool>{true, false}));
}

// The item-use glyph on a real screen (SDL offscreen, Mesa), with pad
// glyphs on: while a carried item is selected in a room it is drawn over
// the carried items' icons (260) and under what is drawn over the message
// windows (301: the backlog's buttons, the yes/no pointers).
class ItemUseGlyphTest : public ::testing::Test {
 protected:
  static constexpr int kGlyph = 24;
  void SetUp() override {
    TaggedHeapStartUp();
    std::vector<ArchiveWriterEntry> entries = qdtest::ShaderEntries();
    const auto solid = [](int size, picturetool::Rgba c) {
      return picturetool::EncodePng(qdtest::SolidPicture(size, size, c));
    };
    entries.push_back({"bg/sprite/button/steam/crosskey_u.png", solid(kGlyph, {255, 0, 255, 255})});
    entries.push_back({"bg/sprite/item_icon.png", solid(48, {255, 0, 0, 255})});
    entries.push_back({"bg/sprite/cover.png", solid(48, {0, 255, 255, 255})});
    qdtest::OpenArchive("item_use_glyph", entries);
    qdtest::OpenPictureModules();
    ASSERT_TRUE(g_pTextureManager && g_pRender && g_pFileManager);
    g_pMeta = IMeta::Create();
    ASSERT_NE(IRuredGame::Create(), nullptr);
    g_pRuredGame->EnterEscape();
    g_pCarryItem = TaggedHeapCreate<CCarryItem>("CCarryItem");
    GetPartDefaults().hint = 1;
    ASSERT_NE(IGuide::Create(), nullptr);
    PadState = PadStateRecord{};
    PadState.pointerX = PadState.pointerY = PadState.pressX = PadState.pressY = -1;
  }
  void TearDown() override {
    cover_.Release();
    IGuide::Destroy(g_pGuide);
    TaggedHeapDestroy(g_pCarryItem, "CCarryItem");
    g_pCarryItem = nullptr;
    IRuredGame::Destroy(g_pRuredGame);
    IMeta::Destroy(g_pMeta);
    GetPartDefaults() = PartDefaults{};
    qdtest::ClosePictureScreen();
    ArchiveClose();
    PadState = PadStateRecord{};
  }
  CSprite1 cover_;
};

TEST_F(ItemUseGlyphTest, TheGlyphIsDrawnOverTheCarriedItemsAndUnderWhatCoversTheMessageWindows) {
  // The glyph sits at (50, 500); the first slot's icon lies under all of it,
  // the cover over its right half.
  CSprite1* icon = g_pCarryItem->Icon(0);
  ASSERT_NE(icon, nullptr);
  icon->Load("bg/sprite/item_icon.png", true, false);
  icon->x = 38.0f;
  icon->y = 488.0f;
  icon->visible = 1;
  g_pCarryItem->selected.slot = 0;
  g_pGuide->Draw();
  cover_.Load("bg/sprite/cover.png", true, false);
  cover_.x = 62.0f;
  cover_.y = 488.0f;
  cover_.drawOrder = 301;
  GetRenderNodes().mainRoot->AddChild(&cover_);
  g_pRender->Draw();
  const qdtest::Pixel glyph{255, 0, 255, 255}, item{255, 0, 0, 255}, cover{0, 255, 255, 255};
  EXPECT_TRUE(qdtest::Near(qdtest::ReadPixel(45, 495), item)) << "the icon round the glyph";
  EXPECT_TRUE(qdtest::Near(qdtest::ReadPixel(56, 512), glyph)) << "over the icon " << qdtest::ReadPixel(56, 512);
  EXPECT_TRUE(qdtest::Near(qdtest::ReadPixel(68, 512), cover)) << "under the cover " << qdtest::ReadPixel(68, 512);
  // Without a selected item the glyph is not drawn.
  g_pCarryItem->selected.slot = -1;
  g_pGuide->Draw();
  g_pRender->Draw();
  EXPECT_TRUE(qdtest::Near(qdtest::ReadPixel(56, 512), item)) << qdtest::ReadPixel(56, 512);
}

TEST_F(RoomBarTest, AClickOnAButtonIsItsPress) {
  DrawBar();
  struct Case {
    const char* what;
    int x, y;
    std::uint32_t bit;
    std::int32_t entry;
  };
  for (const Case& c : {Case{"left arrow", 25, 205, kPadL, 2}, Case{"right arrow", 905, 205, kPadR, 3},
                        Case{"down arrow", 445, 485, kPadB, 0}, Case{"menu", 820, 10, kPadSelect, 5},
                        Case{"map", 840, 490, 0x1000, 6}}) {
    ClickAt(c.x, c.y);
    std::uint32_t pressed = 0;
    guide_->PollRoomBar(pressed);
    EXPECT_EQ(pressed, c.bit) << c.what;
    EXPECT_EQ(guide_->LatestRoomEntry(), c.entry) << c.what;
    EXPECT_EQ(PadState.pressX, -1) << "the click was taken: " << c.what;
  }
  // Nothing hit: nothing pressed; the button itself still counts.
  ClickAt(500, 300);
  std::uint32_t pressed = 0;
  guide_->PollRoomBar(pressed);
  EXPECT_EQ(pressed, 0u);
  PadState.pressX = PadState.pressY = -1;
  pressed = kPadR;
  guide_->PollRoomBar(pressed);
  EXPECT_EQ(pressed, kPadR);
  EXPECT_EQ(guide_->LatestRoomEntry(), 3);
}

TEST_F(RoomBarTest, ADisabledButtonRefusesAndAHiddenOneIsNotPolled) {
  DrawBar();
  ClickAt(5, 5);  // the item button, disabled without items
  std::uint32_t pressed = 0;
  guide_->PollRoomBar(pressed);
  EXPECT_EQ(pressed, 0u);
  EXPECT_EQ(guide_->RoomPart(4).rejected, 1);
  // The left arrow switched off: its click is not a press.
  guide_->SetLeftArrow(0);
  ClickAt(25, 205);
  guide_->PollRoomBar(pressed);
  EXPECT_EQ(pressed, 0u);
  // The up entry has no button on screen but takes part with input bit 1.
  guide_->SetInputFlags(1, 0);
  pressed = kPadUp;
  guide_->PollRoomBar(pressed);
  EXPECT_EQ(guide_->LatestRoomEntry(), 1);
}

TEST_F(RoomBarTest, TimersRunOutAndArePutBackAfterAFade) {
  DrawBar();
  guide_->Draw();
  EXPECT_EQ(guide_->room[2].timer, 0) << "one frame shown";
  guide_->ShowRoomBar();
  guide_->SaveRoomTimers();
  guide_->Draw();
  EXPECT_EQ(guide_->room[2].timer, 0);
  guide_->RestoreRoomTimers();
  EXPECT_EQ(guide_->room[2].timer, 1);
  guide_->room[6].timer = 0;
  guide_->ShowLatestRoomEntry();
  EXPECT_EQ(guide_->room[6].timer, 0) << "no entry hit yet";
}

TEST_F(RoomBarTest, TheMoveIconTogglesTakesItsTextAndIsClicked) {
  EXPECT_TRUE(guide_->MoveIcon(100, 50, 2));
  EXPECT_EQ(guide_->moveIconX, 86);
  EXPECT_EQ(guide_->moveIconY, 44);
  EXPECT_FALSE(guide_->MoveIcon(100, 50, 2)) << "a second call hides it";
  guide_->SetMoveIconText("door");  // stored while hidden
  EXPECT_TRUE(guide_->MoveIcon(30, 20, 1));
  guide_->SetMoveIconText("door");
  EXPECT_TRUE(guide_->moveIconShown) << "the same text keeps it";
  guide_->SetMoveIconText("window");
  EXPECT_FALSE(guide_->moveIconShown) << "another text hides it";
  EXPECT_STREQ(guide_->moveIconText, "window");
  EXPECT_TRUE(guide_->MoveIcon(30, 20, 1));
  guide_->SetMoveIconText(nullptr);
  EXPECT_FALSE(guide_->moveIconShown);
  EXPECT_STREQ(guide_->moveIconText, "");
  // A long text is cut to the field, terminated.
  const std::string longText(300, 'x');
  guide_->SetMoveIconText(longText.c_str());
  EXPECT_EQ(std::strlen(guide_->moveIconText), kMoveIconTextBytes - 1);
  // Shown in the room (circles off) at the mapped position; a click on it
  // copies the text into the search's label.
  guide_->SetMoveIconText("door");
  ASSERT_FALSE(guide_->moveIconShown);
  EXPECT_TRUE(guide_->MoveIcon(30, 20, 1));
  guide_->SetCircles(0);
  DrawBar();
  const int x = 20 * 544 / 192 + 117, y = 13 * 544 / 192;  // the corner (20, 13) on the screen
  EXPECT_EQ(guide_->RoomPart(7).x, x);
  EXPECT_EQ(guide_->RoomPart(7).y, y);
  EXPECT_STREQ(guide_->RoomPart(7).name, "move_center");
  char label[kMoveIconTextBytes] = {};
  ClickAt(x + 5, y + 5);
  guide_->PollMoveIcon(label);
  EXPECT_STREQ(label, "door");
  char other[kMoveIconTextBytes] = {};
  ClickAt(0, 300);
  guide_->PollMoveIcon(other);
  EXPECT_STREQ(other, "");
}

TEST_F(RoomBarTest, HelpClosesOnInputAndTheMovieGivesTheButtonsBack) {
  guide_->OpenHelp();
  EXPECT_EQ(guide_->HelpOpen(), 1);
  EXPECT_STREQ(guide_->HelpPart(0).name, "stm_save");
  guide_->PollHelp();
  EXPECT_EQ(guide_->HelpOpen(), 1) << "no input";
  EXPECT_EQ(guide_->HelpSeen(), 1);
  PadState.triggered = kPadA;
  guide_->PollHelp();
  EXPECT_EQ(guide_->HelpOpen(), 0);
  PadState.triggered = 0;

  guide_->SetEnabled(1);
  const std::uint8_t toggle = guide_->NovelPart(kEntryToggle).enabled;
  ASSERT_EQ(guide_->NovelPart(kEntryMenu).enabled, 1);
  guide_->HideForMovie();
  EXPECT_EQ(guide_->NovelPart(kEntryMenu).enabled, 0);
  EXPECT_EQ(guide_->ReadModeIcon().enabled, 0);
  guide_->RestoreAfterMovie();
  EXPECT_EQ(guide_->NovelPart(kEntryMenu).enabled, 1);
  EXPECT_EQ(guide_->NovelPart(kEntryToggle).enabled, toggle);
  guide_->RestoreAfterMovie();  // nothing kept: nothing changes
  EXPECT_EQ(guide_->NovelPart(kEntryMenu).enabled, 1);
}

// A player whose pad cursor jumps to a button at (700, 300) when `moves`.
struct SteeringPlayer : qdtest::FlashDouble {
  static inline std::vector<std::pair<std::int32_t, std::int32_t>> asked;
  static inline bool moves = true;
  bool MoveCursor(std::int32_t* point) override {
    asked.emplace_back(point[0], point[1]);
    if (!moves) return false;
    point[0] = 700;
    point[1] = 300;
    return true;
  }
};

TEST_F(RoomBarTest, ATimelinePlayerSteersThePadPointer) {
  using Asked = std::vector<std::pair<std::int32_t, std::int32_t>>;
  SteeringPlayer::asked.clear();
  SteeringPlayer::moves = true;
  qdtest::FlashDouble::Install<SteeringPlayer>();
  ASSERT_NE(GetPadContext().timelineActive, nullptr);
  EXPECT_FALSE(GetPadContext().timelineActive()) << "no player yet";
  guide_->Draw();
  EXPECT_TRUE(SteeringPlayer::asked.empty());

  g_pFlash = IFlash::Create();
  ASSERT_NE(g_pFlash, nullptr);
  EXPECT_TRUE(GetPadContext().timelineActive());
  guide_->Draw();
  EXPECT_EQ(SteeringPlayer::asked, (Asked{{480, 272}})) << "asked from where the pointer stands";
  EXPECT_FLOAT_EQ(guide_->Pointer().X(), 700.0f);
  EXPECT_FLOAT_EQ(guide_->Pointer().Y(), 300.0f);
  EXPECT_FLOAT_EQ(guide_->Pointer().Alpha(), 1.0f) << "a move shows the pointer";

  // A cursor that stays leaves the pointer where it is.
  SteeringPlayer::moves = false;
  guide_->Draw();
  EXPECT_EQ(SteeringPlayer::asked.back(), std::make_pair(700, 300));
  EXPECT_FLOAT_EQ(guide_->Pointer().X(), 700.0f);

  // With the pointer switched off (during a hint) the player is not asked.
  const std::uint8_t kept = g_PadPointerSwitch;
  g_PadPointerSwitch = 0;
  SteeringPlayer::moves = true;
  guide_->Draw();
  EXPECT_EQ(SteeringPlayer::asked.size(), 2u);
  g_PadPointerSwitch = kept;

  IFlash::Destroy(g_pFlash);
  EXPECT_EQ(g_pFlash, nullptr);
  EXPECT_FALSE(GetPadContext().timelineActive());
  guide_->Draw();
  EXPECT_EQ(SteeringPlayer::asked.size(), 2u) << "no player, no question";
  qdtest::FlashDouble::Uninstall();

  IGuide::Destroy(g_pGuide);
  EXPECT_EQ(GetPadContext().timelineActive, nullptr) << "the guide takes its answer with it";
}

}  // namespace
