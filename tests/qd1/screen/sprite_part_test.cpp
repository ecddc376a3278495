// Screen parts over a small archive of part pictures and definitions with
// hit tables: the looks' suffixes, loading only on a changed path, hit tests
// (one click, one part; hold-mode frames; layout space), disabled buttons,
// the colour word's tint on screen and the pad glyph names.
#include <gtest/gtest.h>

#include <string>

#include "../bg/picture_screen.h"
#include "framework/input/pad.h"
#include "game/screen/sprite_part.h"
#include "picture/sprite_def.h"

namespace {

using picturetool::EncodePng;
using picturetool::Rgba;
using qdtest::SolidPicture;

// Stores one part as two archive entries, a 20x20 picture and its definition with origin (ox, oy).
// With areas false the definition carries no hit table, so the part can be drawn but not clicked.
void AddPart(std::vector<ArchiveWriterEntry>& e, const std::string& name, int ox, int oy, bool areas = true,
             Rgba colour = Rgba{255, 0, 0, 255}) {
  // Archive entries carry a "bg/" prefix and an extension that part paths lack: the part path
  // "minigame/save/resource/ok" is stored as "bg/minigame/save/resource/ok.png". The "save" folder
  // must match the group set in SetUp.
  const std::string base = "bg/minigame/save/resource/" + name;
  e.push_back({base + ".png", EncodePng(SolidPicture(20, 20, colour))});
  picturetool::SpriteDefinitionSource def{ox, oy, 20, 20, 20, 20};
  if (areas) def.areas = {picturetool::RectangleArea("body", 0, 0, 20, 20)};
  e.push_back({base + ".dat", picturetool::WriteSpriteDefinition(def)});
}

std::vector<ArchiveWriterEntry> Entries() {
  std::vector<ArchiveWriterEntry> e = qdtest::ShaderEntries();
  // All four looks of "ok" share one origin, so a change of look swaps the picture without moving
  // it.
  AddPart(e, "ok", 5, 7);
  AddPart(e, "ok_d", 5, 7);
  AddPart(e, "ok_p", 5, 7);
  AddPart(e, "ok_sel", 5, 7);
  AddPart(e, "plain", 0, 0);  // no look pictures
  AddPart(e, "bare", 0, 0, false);
  // White leaves the tint unchanged on screen, so the colour test can compare pixels with the
  // colour word directly.
  AddPart(e, "white", 0, 0, true, Rgba{255, 255, 255, 255});
  return e;
}

// Replaces the whole pad state, so a click used up by an earlier hit test is available again. The
// press and pointer positions agree; both are stored as 16-bit values.
void Click(int x, int y) {
  PadState = PadStateRecord{};
  PadState.pointerX = PadState.pressX = static_cast<std::int16_t>(x);
  PadState.pointerY = PadState.pressY = static_cast<std::int16_t>(y);
  PadState.wasPressed = 0;  // as the pad has it: not pressed the frame before
}

class SpritePartTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qdtest::OpenArchive("sprite_part", Entries()); }
  static void TearDownTestSuite() { ArchiveClose(); }
  void SetUp() override {
    qdtest::OpenPictureScreen();
    GetPartDefaults() = PartDefaults{};
    // The group becomes the folder in each part's path; without it the names would not lead to the
    // entries made by AddPart.
    GetPartDefaults().group = "save";
    PadState = PadStateRecord{};
  }
  void TearDown() override {
    // The defaults are shared by all parts, so the group set for this fixture must not reach later
    // tests.
    GetPartDefaults() = PartDefaults{};
    qdtest::ClosePictureScreen();
  }
};

TEST_F(SpritePartTest, SuffixFollowsDisabledThenPressedThenSelected) {
  struct Case {
    std::uint8_t disabled;
    std::int32_t flash;
    std::uint8_t selected;
    const char* path;
  };
  ButtonPart part;
  part.SetName("ok", false);
  // Cases with several states set show the priority: disabled 1, flash 3 and selected 1 together
  // give "_d", and the same without disabled gives "_p". The last case keeps the path of the one
  // before, so Sync also runs with an unchanged path.
  for (const Case& c : {Case{0, 0, 0, "minigame/save/resource/ok"}, Case{0, 0, 1, "minigame/save/resource/ok_sel"},
                        Case{0, 3, 1, "minigame/save/resource/ok_p"}, Case{1, 3, 1, "minigame/save/resource/ok_d"},
                        Case{1, 0, 0, "minigame/save/resource/ok_d"}}) {
    part.disabled = c.disabled;
    part.flash = c.flash;
    part.selected = c.selected;
    char path[kPartNameBytes];
    ASSERT_TRUE(part.ResourcePath(path, sizeof path));
    EXPECT_STREQ(path, c.path);
    part.Sync();
    EXPECT_STREQ(part.loadedPath, c.path) << "the look's picture is loaded";
  }
}

TEST_F(SpritePartTest, SyncPlacesThePictureAtPositionPlusOrigin) {
  SpritePart part;
  part.SetNameAt("ok", 100, 200, false);
  // Alpha runs from 0 to 255 on the part and from 0 to 1 on the sprite: 51 / 255 = 0.2.
  part.alpha = 51;
  part.Sync();
  EXPECT_EQ(part.sprite.visible, 1);
  // Position plus the definition's origin: 100 + 5 = 105 and, below, 200 + 7 = 207.
  EXPECT_EQ(part.sprite.x, 105.0f);
  EXPECT_EQ(part.sprite.y, 207.0f);
  EXPECT_FLOAT_EQ(part.sprite.alpha, 0.2f);
  part.hidden = 1;
  part.Sync();
  EXPECT_EQ(part.sprite.visible, 0);
  // The hidden field and Show are separate switches. With hidden back at 0, Show(false) alone must
  // still keep the sprite invisible.
  part.Show(false);
  part.hidden = 0;
  part.Sync();
  EXPECT_EQ(part.sprite.visible, 0);
}

// A part's colour word has red in its lowest byte (the map's panels: red
// 0xFF0000FF for the chosen room, green 0xFF00FF00 for the others).
TEST_F(SpritePartTest, TheColourWordTintsThePictureOnScreen) {
  struct Case {
    std::uint32_t colour;
    std::int32_t alpha;
    qdtest::Pixel seen;
  };
  // Read from the lowest byte up, 0xFFFF0000 is red 0, green 0, blue 255. In the last case alpha
  // 128 scales green 255 to about 128 over a black background.
  const Case cases[] = {{0xFF0000FF, 255, {255, 0, 0, 255}},
                        {0xFF00FF00, 255, {0, 255, 0, 255}},
                        {0xFFFF0000, 255, {0, 0, 255, 255}},
                        {0xFFFFFFFF, 255, {255, 255, 255, 255}},
                        {0xFF00FF00, 128, {0, 128, 0, 255}}};
  for (const Case& c : cases) {
    SpritePart part;
    part.SetNameAt("white", 100, 200, false);
    part.colour = c.colour;
    part.alpha = c.alpha;
    part.Sync();
    g_pRender->Draw();
    // The part covers 20 pixels from (100, 200), so (110, 210) lies in its middle, away from
    // filtered edges. The tolerance of 3 allows for rounding.
    EXPECT_TRUE(qdtest::Near(qdtest::ReadPixel(110, 210), c.seen, 3))
        << std::hex << c.colour << std::dec << " " << c.alpha << ": " << qdtest::ReadPixel(110, 210);
  }
}

TEST_F(SpritePartTest, AMissingLookFallsBackToTheNormalPictureNextFrame) {
  ButtonPart part;
  part.SetNameAt("plain", 0, 0, false);
  part.Sync();
  EXPECT_STREQ(part.loadedPath, "minigame/save/resource/plain");
  // A flash asks for the "_p" look, which "plain" does not have. Once Sync has cleared the flash,
  // the part is neither pressed, selected nor disabled, so the path has no suffix again.
  part.flash = 10;
  part.Sync();
  EXPECT_EQ(part.flash, 0) << "no \"_p\" picture: the flash ends";
  EXPECT_STREQ(part.loadedPath, "minigame/save/resource/plain");
}

TEST_F(SpritePartTest, OneClickHitsOnlyTheFirstPartTested) {
  SpritePart a, b;
  a.SetNameAt("ok", 100, 100, false);
  b.SetNameAt("ok", 100, 100, false);
  // Sync loads the definition with the hit table, so it has to come before the hit tests.
  a.Sync();
  b.Sync();
  Click(110, 110);
  // Both parts cover the point, but the hit on a uses up the press, so b finds none left.
  EXPECT_TRUE(a.HitTest(false, false));
  EXPECT_FALSE(b.HitTest(false, false));
  Click(99, 110);
  EXPECT_FALSE(a.HitTest(false, false)) << "outside the area";
  // The area starts at x 100, the part's position without the origin's 5, so 99 misses by one
  // pixel and a tolerance of 2 reaches it. The miss before left the click unused.
  EXPECT_TRUE(a.HitTest(false, false, 2)) << "within the tolerance";
  EXPECT_TRUE(b.HitTest(true, false)) << "forced";
}

TEST_F(SpritePartTest, WithoutHitTableOrDefinitionNothingHits) {
  SpritePart bare, unnamed;
  bare.SetNameAt("bare", 0, 0, false);
  bare.Sync();
  Click(5, 5);
  EXPECT_FALSE(bare.HitTest(false, false));
  // Showing the part rules out its being hidden as the reason for the miss; it has no name and so
  // no definition.
  unnamed.Show(true);
  EXPECT_FALSE(unnamed.HitTest(false, false));
}

TEST_F(SpritePartTest, LayoutSpacePartsMapThePointerBack) {
  SpritePart part;
  part.SetNameAt("ok", 10, 10, true);
  part.Sync();
  EXPECT_EQ(part.sprite.screenMapping, 1);
  // (160, 40) in the window is (15, 14) in layout units.
  Click(160, 40);
  // Layout point (15, 14) lies 5 and 4 units inside the area that starts at (10, 10).
  EXPECT_TRUE(part.HitTest(false, false));
  Click(15, 14);
  // As a window position, (15, 14) maps to another layout point. It would hit if the pointer were
  // compared without mapping.
  EXPECT_FALSE(part.HitTest(false, false));
}

TEST_F(SpritePartTest, HoldModeFiresOnFramesOneNineElevenThirteen) {
  SpritePart part;
  part.SetNameAt("ok", 0, 0, false);
  part.Sync();
  std::string fired;
  // The first frame fires, the next comes 8 frames later, then every second one. Frame 14 ends the
  // loop before 15 would fire.
  for (int frame = 1; frame <= 14; ++frame) {
    Click(5, 5);
    if (part.HitTest(false, true)) fired += std::to_string(frame) + " ";
  }
  EXPECT_EQ(fired, "1 9 11 13 ");
  PadState = PadStateRecord{};
  // A pointer at -1 means nothing is touched, which resets the repeat count, so the next click
  // fires at once like frame 1.
  PadState.pointerX = PadState.pointerY = -1;
  EXPECT_FALSE(part.HitTest(false, true));
  EXPECT_EQ(part.repeatCount, 0) << "letting go starts over";
  Click(5, 5);
  EXPECT_TRUE(part.HitTest(false, true));
}

TEST_F(SpritePartTest, DisabledButtonFlashesButIsRejected) {
  ButtonPart button;
  button.SetNameAt("ok", 0, 0, false);
  button.Sync();
  button.disabled = 1;
  Click(5, 5);
  // The click does land on the button: Activate returns false but starts the 10-frame flash and
  // sets rejected, so the caller can tell a refused click from a miss.
  EXPECT_FALSE(button.Activate(false, false));
  EXPECT_EQ(button.flash, 10);
  EXPECT_EQ(button.rejected, 1);
  button.disabled = 0;
  // Clearing the flash by hand separates the two halves of the test; rejected is left at 1 to show
  // that a successful Activate clears it.
  button.flash = 0;
  Click(5, 5);
  EXPECT_TRUE(button.Activate(false, false));
  EXPECT_EQ(button.rejected, 0);
  // Ten ticks match the flash length of 10 seen above, so nothing of it may remain.
  for (int i = 0; i < 10; ++i) button.Tick();
  EXPECT_EQ(button.flash, 0);
}

TEST_F(SpritePartTest, ALongPathLoadsNothing) {
  SpritePart part;
  // The 95-character name is kept whole, but "minigame/save/resource/" adds 23 characters, and the
  // resulting 118 do not fit the path buffer.
  part.SetName(std::string(95, 'n').c_str(), false);
  char path[kPartNameBytes];
  EXPECT_FALSE(part.ResourcePath(path, sizeof path));
  // On failure the buffer is emptied, so no cut-off path can be used for loading.
  EXPECT_STREQ(path, "");
  part.Sync();
  EXPECT_EQ(part.definition.Data(), nullptr);
  EXPECT_EQ(std::string(part.name).size(), 95u);
}

TEST(ButtonIconTest, GlyphNames) {
  struct Case {
    const char* key;
    int hint;
    const char* glyph;
  };
  // Hint 1 returns the key name itself, hint 2 the pad glyph. Both spellings of the back key lead
  // to one glyph, and "key_x", which has no other glyph, comes back unchanged.
  for (const Case& c : {Case{"key_a", 1, "key_a"}, Case{"key_a", 2, "ps4_batu"}, Case{"key_b", 2, "ps4_maru"},
                        Case{"key_y", 2, "ps4_sankaku"}, Case{"key_back", 2, "ps4_share"},
                        Case{"key_Back", 2, "ps4_share"}, Case{"crosskey_u", 2, "ps4_ue"},
                        Case{"crosskey_r", 2, "ps4_migi"}, Case{"crosskey_l", 2, "ps4_hidari"},
                        Case{"crosskey_d", 2, "ps4_sita"}, Case{"key_start", 2, "ps4_option"},
                        Case{"key_rb", 2, "ps4_r1"}, Case{"key_lb", 2, "ps4_l1"}, Case{"key_x", 2, "key_x"}})
    EXPECT_STREQ(ButtonIcon::GlyphName(c.key, c.hint), c.glyph) << c.key << " " << c.hint;
}

TEST(ButtonIconTest, GlyphsOffLeaveTheIconUnloaded) {
  // This test runs outside the fixture and opens no picture screen. Default settings leave the
  // glyphs off, so Set must not load anything.
  GetPartDefaults() = PartDefaults{};
  ButtonIcon icon;
  icon.Set("key_a", 10, 0);
  EXPECT_EQ(icon.loaded, 0);
}

}  // namespace
