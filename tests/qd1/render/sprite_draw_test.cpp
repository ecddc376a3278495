// Sprite nodes drawn for real with OpenGL on SDL's offscreen driver (Mesa),
// read back pixel by pixel.  The window is 960 x 544, so logical and window
// pixels coincide.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "game/render/draw2d.h"
#include "game/render/effect.h"
#include "game/render/node.h"
#include "game/render/sprite.h"
#include "game/render/texture_manager.h"
#include "game/render/sprite3d.h"
#include "game/text/file_buffer.h"
#include "picture/model_writer.h"
#include "picture/sprite_def.h"
#include "render_fixture.h"

namespace {

using picturetool::DdsFormat;
using picturetool::EncodeDds;
using picturetool::EncodePng;
using picturetool::Picture;
using picturetool::Rgba;
using qdtest::Near;
using qdtest::Pixel;
using qdtest::ReadPixel;
using qdtest::SolidPicture;

// A frame source whose every texel differs from its neighbours: R = 4x,
// G = 4y, B = 128 (corners and edges of a nine-slice get distinct colours).
Picture Ramp(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y) {
    // Red stays in range up to a width of 64. Green takes y itself for pictures taller than 64,
    // because 4 * 64 = 256 would wrap to 0 in a byte and rows would repeat.
    for (int x = 0; x < w; ++x) p.Set(x, y, Rgba{uint8_t(4 * x), uint8_t(h > 64 ? y : 4 * y), 128, 255});
  }
  return p;
}

// A flat square from (-1, 1) to (1, -1) facing the viewer, its 8 x 8
// texture red on the left half and green on the right.
picturetool::ModelSource SquareModel() {
  picturetool::ModelSource m;
  picturetool::ModelTexture t;
  // The colours are 15-bit with red in the lowest five bits, so entry 1 is full red and entry 2
  // full green. No texel uses entry 0.
  t.palette = {0x0000, 0x001F, 0x03E0};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) t.pixels.push_back(x < 4 ? 1 : 2);
  }
  m.textures.push_back(t);
  picturetool::ModelNode node;
  picturetool::ModelMesh mesh;
  // Each vertex is x, y, z and then the texture position. 4096 stands for 1.0, and 128 for the
  // full side of 8 texels, which is 16 units per texel. The corners run clockwise from the top
  // left.
  mesh.groups.push_back({{-4096, 4096, 0, 0, 0}, {4096, 4096, 0, 128, 0}, {4096, -4096, 0, 128, 128},
                         {-4096, -4096, 0, 0, 128}});
  node.meshes.push_back(mesh);
  m.nodes.push_back(node);
  return m;
}

// A picture of side n: red, green over blue, white (top left, top right,
// bottom left, bottom right).
Picture Quadrants(int n) {
  // The right and lower parts take n - n / 2, so an odd side is still covered completely.
  Picture p(n, n);
  p.Fill(0, 0, n / 2, n / 2, Rgba{255, 0, 0, 255});
  p.Fill(n / 2, 0, n - n / 2, n / 2, Rgba{0, 255, 0, 255});
  p.Fill(0, n / 2, n / 2, n - n / 2, Rgba{0, 0, 255, 255});
  p.Fill(n / 2, n / 2, n - n / 2, n - n / 2, Rgba{255, 255, 255, 255});
  return p;
}

std::vector<ArchiveWriterEntry> Entries() {
  std::vector<ArchiveWriterEntry> e = qdtest::ShaderEntries();
  e.push_back({"pic/red.png", EncodePng(SolidPicture(40, 20, Rgba{255, 0, 0, 255}))});
  e.push_back({"pic/halfred.png", EncodePng(SolidPicture(40, 20, Rgba{200, 0, 0, 128}))});
  e.push_back({"pic/colour.png", EncodePng(SolidPicture(40, 20, Rgba{200, 100, 50, 255}))});
  e.push_back({"pic/dxt1.dds", EncodeDds(SolidPicture(40, 20, Rgba{0, 0, 255, 255}), DdsFormat::kDxt1)});
  // DXT3 keeps four bits of alpha. 136 is 8 * 17 and survives that exactly, so the drawn value can
  // be predicted.
  e.push_back({"pic/dxt3.dds", EncodeDds(SolidPicture(40, 20, Rgba{0, 255, 0, 136}), DdsFormat::kDxt3)});
  e.push_back({"pic/dxt5.dds", EncodeDds(SolidPicture(40, 20, Rgba{255, 0, 0, 102}), DdsFormat::kDxt5)});
  e.push_back({"pic/offset.png", EncodePng(SolidPicture(20, 20, Rgba{255, 255, 255, 255}))});
  // The first two numbers are the offset, 10 right and 20 down, which the sprite takes over only
  // when it is loaded with its definition.
  e.push_back({"pic/offset.dat", picturetool::WriteSpriteDefinition({10, 20, 20, 20, 0, 0})});
  e.push_back({"pic/frame.png", EncodePng(Ramp(48, 40))});
  e.push_back({"pic/frame.dat", picturetool::WriteSpriteDefinition({0, 0, 48, 40, 48, 40})});
  e.push_back({"pic/balloon.png", EncodePng(Ramp(60, 130))});
  e.push_back({"pic/balloon.dat", picturetool::WriteSpriteDefinition({0, 0, 60, 130, 60, 130})});
  e.push_back({"item/square.dat", picturetool::WriteModel(SquareModel())});
  // The damaged models start as the good square and differ in one detail each, so a refusal can
  // only come from that detail.
  picturetool::ModelSource badCode = SquareModel();
  badCode.textures[0].widthCode = 8;
  e.push_back({"item/badcode.dat", picturetool::WriteModel(badCode)});
  picturetool::ModelSource badCount = SquareModel();
  badCount.nodes[0].meshes[0].groups[0].pop_back();
  badCount.nodes[0].meshes[0].groups[0].pop_back();  // two vertices: no primitive
  e.push_back({"item/badgroup.dat", picturetool::WriteModel(badCount)});
  e.push_back({"item/picture.dat", picturetool::WriteModel(picturetool::SquareModel(Quadrants(16)))});
  return e;
}

class SpriteDrawTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qdtest::OpenArchive("sprite_draw", Entries()); }
  static void TearDownTestSuite() { ArchiveClose(); }
  void SetUp() override {
    TaggedHeapStartUp();
    // The tests read pixels back through OpenGL, so this fixture always opens that back end.
    qdtest::OpenDisplay(qdtest::Backend::kOpenGL, 960, 544);
    g_pTextureManager = ITextureManager::Create();
  }
  void TearDown() override {
    // The order matters: the root lets go of its children before the sprites are deleted, and the
    // sprites give up their textures before the texture manager goes. The display is closed last,
    // so that OpenGL objects are released while their context still exists.
    root_.ClearChildren();
    sprites_.clear();
    ITextureManager::Destroy(g_pTextureManager);
    DestroyEffects();
    qdtest::CloseDisplay();
  }
  // Draws `root_` on a black screen.
  void DrawScene() {
    OpenGLBeginFrame();
    SetUp2D();
    root_.DrawTree();
    glFinish();
  }
  CSprite1& Fill(CNode& parent, float x, float y, int w, int h, Rgba c, int order = 250) {
    // The vector owns the sprite through a pointer, so the returned reference stays valid when
    // later calls make the vector grow.
    sprites_.emplace_back(new CSprite1);
    CSprite1& s = *sprites_.back();
    // The colour is packed with red in the lowest byte and alpha in the highest.
    s.AttachScreen(uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16) | (uint32_t(c.a) << 24));
    s.x = x;
    s.y = y;
    s.width = w;
    s.height = h;
    s.drawOrder = order;
    parent.AddChild(&s);
    return s;
  }
  // Inside the fixture and its tests this name hides the picture type imported above, which is why
  // the tests spell out picturetool::Picture.
  CSprite1& Picture(CNode& parent, const char* name, float x, float y, bool definition = false) {
    sprites_.emplace_back(new CSprite1);
    CSprite1& s = *sprites_.back();
    s.Load(name, definition, false);
    s.x = x;
    s.y = y;
    parent.AddChild(&s);
    return s;
  }

  CNode root_;
  std::vector<std::unique_ptr<CSprite1>> sprites_;
};

TEST_F(SpriteDrawTest, DrawOrderTiesKeepInsertionOrderAndReparentingMoves) {
  CNode a, b;
  root_.AddChild(&a);
  root_.AddChild(&b);
  b.drawOrder = 100;  // drawn before `a` (250)
  // Red and green share a place and an order, so only insertion order decides between them. The
  // second pair is inserted with the higher order first, so there the order number has to win over
  // insertion.
  Fill(a, 0, 0, 50, 50, Rgba{255, 0, 0, 255}, 5);
  CSprite1& green = Fill(a, 0, 0, 50, 50, Rgba{0, 255, 0, 255}, 5);
  Fill(a, 100, 0, 50, 50, Rgba{0, 0, 255, 255}, 9);
  Fill(a, 100, 0, 50, 50, Rgba{255, 255, 0, 255}, 1);
  DrawScene();
  EXPECT_EQ(ReadPixel(25, 25), (Pixel{0, 255, 0, 255})) << "the later of two equal orders is on top";
  EXPECT_EQ(ReadPixel(125, 25), (Pixel{0, 0, 255, 255})) << "the higher order is on top";

  // Adding a node that already has a parent moves it: `a` drops from four children to three.
  b.AddChild(&green);
  EXPECT_EQ(green.parent(), &b);
  EXPECT_EQ(a.children().size(), 3u);
  DrawScene();
  EXPECT_EQ(ReadPixel(25, 25), (Pixel{255, 0, 0, 255})) << "moved into `b`, drawn before `a`'s red";
}

TEST_F(SpriteDrawTest, HiddenParentAndZeroAlphaDrawNothing) {
  CNode parent;
  root_.AddChild(&parent);
  CSprite1& child = Fill(parent, 0, 0, 50, 50, Rgba{255, 0, 0, 255});
  Fill(child, 60, 0, 50, 50, Rgba{0, 255, 0, 255});
  CSprite1& faded = Fill(root_, 200, 0, 50, 50, Rgba{0, 0, 255, 255});
  faded.alpha = 0.0f;
  // Positions are absolute and not relative to the parent. The white square covers x 260 to 309,
  // where it is read at 285; added to the parent's 200 it would be at 460.
  Fill(faded, 260, 0, 50, 50, Rgba{255, 255, 255, 255});
  DrawScene();
  EXPECT_EQ(ReadPixel(25, 25), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(ReadPixel(225, 25), (Pixel{0, 0, 0, 0})) << "alpha 0 draws nothing, fill or not";
  EXPECT_EQ(ReadPixel(285, 25), (Pixel{255, 255, 255, 255})) << "but its children still draw";
  parent.visible = 0;
  DrawScene();
  EXPECT_EQ(ReadPixel(25, 25), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(ReadPixel(85, 25), (Pixel{0, 0, 0, 0})) << "a hidden parent hides its whole subtree";
}

TEST_F(SpriteDrawTest, PngAndBlockPicturesDrawTheirColoursOverBlack) {
  struct Case {
    const char* name;
    Pixel expected;
  };
  // The block pictures are asked for as .dat but stored as .dds, so this also checks that the name
  // leads to the stored format. Over black, a component becomes component * alpha / 255, so 255 at
  // alpha 102 gives 102.
  const Case cases[] = {{"pic/red.png", {255, 0, 0, 0}},
                        {"pic/dxt1.dat", {0, 0, 255, 0}},
                        {"pic/dxt3.dat", {0, 136, 0, 0}},    // alpha 136/255 (4-bit 0x8 = 136)
                        {"pic/dxt5.dat", {102, 0, 0, 0}}};  // alpha 102/255
  float x = 0;
  for (const Case& c : cases) {
    CSprite1& s = Picture(root_, c.name, x, 0);
    EXPECT_EQ(s.width, 40) << c.name;
    x += 100;
  }
  DrawScene();
  x = 0;
  for (const Case& c : cases) {
    EXPECT_TRUE(Near(ReadPixel(int(x) + 20, 10), c.expected)) << c.name << " " << ReadPixel(int(x) + 20, 10);
    x += 100;
  }
}

TEST_F(SpriteDrawTest, BlendModesOverGrey) {
  struct Case {
    int mode;
    Pixel expected;  // picture (200, 0, 0, alpha 128/255) over (100, 100, 100)
  };
  // Alpha 128 / 255 is about one half. Mode 0 mixes: 200 / 2 + 100 / 2 = 150. Mode 1 adds the
  // weighted picture to the full background: 100 + 100 = 200. Mode 2 adds the unweighted picture
  // to the dimmed background: 200 + 50 = 250.
  const Case cases[] = {{0, {150, 50, 50, 0}}, {1, {200, 100, 100, 0}}, {2, {250, 50, 50, 0}}};
  // Order 0 puts the grey below the pictures, which keep the default order.
  Fill(root_, 0, 0, 960, 544, Rgba{100, 100, 100, 255}, 0);
  for (const Case& c : cases) {
    CSprite1& s = Picture(root_, "pic/halfred.png", float(100 * c.mode), 0);
    s.blendMode = c.mode;
  }
  DrawScene();
  for (const Case& c : cases) {
    EXPECT_TRUE(Near(ReadPixel(100 * c.mode + 20, 10), c.expected)) << c.mode << " " << ReadPixel(100 * c.mode + 20, 10);
  }
}

TEST_F(SpriteDrawTest, DefinitionOffsetMovesThePictureAndRotationTurnsAboutItsCentre) {
  // The offset places the 20 x 20 picture at x 110 to 129 and y 120 to 139. The four samples lie
  // just inside two opposite corners and just outside them.
  CSprite1& s = Picture(root_, "pic/offset.dat", 100, 100, true);
  EXPECT_EQ(s.offsetX, 10.0f);
  EXPECT_EQ(s.offsetY, 20.0f);
  DrawScene();
  EXPECT_EQ(ReadPixel(112, 122).r, 255) << "moved 10 right and 20 down";
  EXPECT_EQ(ReadPixel(128, 138).r, 255);
  EXPECT_EQ(ReadPixel(105, 105).r, 0);
  EXPECT_EQ(ReadPixel(131, 141).r, 0);

  // A 40 x 20 picture turned a quarter about its centre becomes 20 x 40 about
  // the same point (the offset frame: centre (20, 10) from the position).
  CSprite1& r = Picture(root_, "pic/red.png", 400, 200);
  // The turning point is (420, 210), so the turned picture covers x 410 to 430 and y 190 to 230.
  // The samples at y 192 and 227 lie outside the unturned area, those at x 403 and 436 inside it.
  r.rotation = float(M_PI / 2);
  r.centreX = 20;
  r.centreY = 10;
  s.visible = 0;
  DrawScene();
  EXPECT_EQ(ReadPixel(420, 192).r, 255) << "above the unturned picture";
  EXPECT_EQ(ReadPixel(420, 227).r, 255) << "below it";
  EXPECT_EQ(ReadPixel(403, 210).r, 0) << "left part now empty";
  EXPECT_EQ(ReadPixel(436, 210).r, 0) << "right part now empty";
}

TEST_F(SpriteDrawTest, NineSliceAtNaturalSizeEqualsItsSource) {
  auto* frame = new CSprite91;
  sprites_.emplace_back(frame);
  frame->Load("pic/frame.dat", false, false);
  ASSERT_EQ(frame->frameSourceWidth, 48);
  ASSERT_EQ(frame->frameSourceHeight, 40);
  // At exactly the source size no slice is stretched, so each pixel must match the source and a
  // seam or a slice shifted by one texel is counted as wrong.
  frame->frameWidth = 48;
  frame->frameHeight = 40;
  frame->x = 300;
  frame->y = 100;
  root_.AddChild(frame);
  DrawScene();
  const picturetool::Picture source = Ramp(48, 40);
  int wrong = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 48; ++x) {
      const Rgba c = source.At(x, y);
      if (!Near(ReadPixel(300 + x, 100 + y), Pixel{c.r, c.g, c.b, 255}, 1)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  // A larger frame keeps its 16-pixel corners unstretched.
  frame->frameWidth = 200;
  frame->frameHeight = 100;
  DrawScene();
  // The sample lies 3 right and 5 down inside the lower right corner slice. Unstretched, it shows
  // source texel (35, 29), which is red 140 and green 116.
  EXPECT_TRUE(Near(ReadPixel(300 + 200 - 16 + 3, 100 + 100 - 16 + 5), Pixel{4 * (48 - 16 + 3), 4 * (40 - 16 + 5), 128, 255}, 1));
}

TEST_F(SpriteDrawTest, BalloonOfSourceWidthDrawsBodyAndEndUnstretched) {
  auto* balloon = new CSprite91;
  sprites_.emplace_back(balloon);
  balloon->Load("pic/balloon.dat", false, false);
  balloon->balloon = 1;
  balloon->frameWidth = 60;  // W = SW: body 50 wide, end SW - 50 = 10 wide
  balloon->frameHeight = 130;
  balloon->x = 500;
  balloon->y = 50;
  root_.AddChild(balloon);
  DrawScene();
  // The body and the end cover the top 100 rows; the tail hangs below the
  // end only.
  const picturetool::Picture source = Ramp(60, 130);
  int wrong = 0;
  // Each third row is read, across the full width.
  for (int y = 0; y < 130; y += 3) {
    for (int x = 0; x < 60; ++x) {
      // From row 100 down only the columns from 50 on belong to the tail; the area left of it must
      // stay black.
      const Rgba c = y < 100 || x >= 50 ? source.At(x, y) : Rgba{0, 0, 0, 255};
      if (!Near(ReadPixel(500 + x, 50 + y), Pixel{c.r, c.g, c.b, 255}, 1)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(SpriteDrawTest, MonochromeEffectGivesGreyAndCameraMapsItsView) {
  // The effects are made after the display is open, and their shader files come from the archive's
  // shader entries. TearDown destroys them again.
  CreateEffects();
  ASSERT_NE(g_pEffect[0], nullptr);
  ASSERT_NE(g_pEffect[0]->program(), 0u);
  CSprite1& mono = Picture(root_, "pic/colour.png", 0, 0);
  mono.monochromeEffect = 1;
  CSprite1& plain = Picture(root_, "pic/colour.png", 100, 0);
  auto* frame = new CSprite91;  // drawn right after the monochrome sprite
  sprites_.emplace_back(frame);
  frame->Load("pic/frame.dat", false, false);
  frame->frameWidth = 48;
  frame->frameHeight = 40;
  frame->x = 700;
  root_.AddChild(frame);
  // The orders place the frame directly after the monochrome sprite, so effect state left switched
  // on would turn the frame grey.
  mono.drawOrder = 1;
  frame->drawOrder = 2;
  CCamera camera;
  root_.AddChild(&camera);
  // The arguments are left, right, bottom and top. The view is 480 x 272, so on the 960 x 544
  // screen everything in it is drawn at twice its size.
  camera.SetView(400, 880, 544, 272);  // the lower right quarter, doubled
  Picture(camera, "pic/red.png", 500, 300);
  DrawScene();
  const Pixel grey = ReadPixel(20, 10);
  EXPECT_EQ(grey.r, grey.g);
  EXPECT_EQ(grey.g, grey.b);
  EXPECT_TRUE(Near(grey, Pixel{124, 124, 124, 0}, 2)) << grey;  // 0.299 x 200 + 0.587 x 100 + 0.114 x 50
  EXPECT_EQ(ReadPixel(120, 10), (Pixel{200, 100, 50, 255})) << "no effect without the flag";
  EXPECT_TRUE(Near(ReadPixel(700 + 20, 10), Pixel{80, 40, 128, 255}, 1)) << "a frame never inherits the effect";
  (void)plain;
  // (500, 300) -> (200, 56); 40 x 20 -> 80 x 40.
  EXPECT_EQ(ReadPixel(205, 60).r, 255);
  EXPECT_EQ(ReadPixel(275, 92).r, 255);
  EXPECT_EQ(ReadPixel(285, 60).r, 0);
  EXPECT_EQ(ReadPixel(505, 305).r, 0) << "not at its own position";
}

// Loads a model file as the item viewer does; `bytes` of the block from the
// root on (0 for the whole block).
bool LoadModelFile(CSprite3D& sprite, FileBuffer& file, const char* name, size_t cut = 0) {
  if (!file.Load(name)) return false;
  const auto* block = static_cast<const uint8_t*>(file.Block());
  const auto* root = static_cast<const uint8_t*>(file.Data());
  // The root lies somewhere inside the block while the capacity counts from the block's start, so
  // the distance between them is taken off. Passing the whole capacity would let the model reach
  // beyond the buffer.
  const size_t bytes = file.Capacity() - static_cast<size_t>(root - block);
  // The result of this function tells only that the file was read. Whether the model was accepted
  // shows in the sprite's model pointer, and the name passed here turns up in the log line of a
  // refusal.
  sprite.LoadModel(root, cut ? cut : bytes, "item/none.png");
  return true;
}

TEST_F(SpriteDrawTest, ModelShowsItsPaletteColoursAndTwoDDrawingIsRestoredAfterIt) {
  // Declared before the sprite, the buffer is destroyed after it.
  FileBuffer file;
  CSprite3D model;
  ASSERT_TRUE(LoadModelFile(model, file, "item/square.dat"));
  ASSERT_NE(model.model, nullptr);
  model.drawOrder = 1;
  root_.AddChild(&model);
  Fill(root_, 0, 0, 50, 50, Rgba{0, 0, 255, 255}, 2);
  // Loaded without its definition, the picture has no offset and covers (470, 262) to (489, 281),
  // over the middle of the model.
  CSprite1& white = Picture(root_, "pic/offset.png", 470, 262);
  white.drawOrder = 3;
  DrawScene();
  // A full five-bit component, 31, is expanded to 31 * 8 = 248, so the model's red is not 255.
  EXPECT_TRUE(Near(ReadPixel(430, 300), Pixel{248, 0, 0, 255})) << ReadPixel(430, 300);
  EXPECT_TRUE(Near(ReadPixel(530, 300), Pixel{0, 248, 0, 255})) << ReadPixel(530, 300);
  EXPECT_EQ(ReadPixel(380, 300), (Pixel{0, 0, 0, 0})) << "outside the square";
  EXPECT_EQ(ReadPixel(480, 272), (Pixel{255, 255, 255, 255})) << "a later 2D sprite draws over the model";
  EXPECT_EQ(ReadPixel(25, 25), (Pixel{0, 0, 255, 255})) << "and the 2D projection is back";
  model.visible = 0;
}

// The picture tool's item model: a square that shows its picture upright.
TEST_F(SpriteDrawTest, ModelMadeFromAPictureShowsThePicture) {
  FileBuffer file;
  CSprite3D model;
  ASSERT_TRUE(LoadModelFile(model, file, "item/picture.dat"));
  ASSERT_NE(model.model, nullptr);
  root_.AddChild(&model);
  DrawScene();
  // The samples lie on both sides of the screen's centre, (480, 272), one in each quadrant. A
  // flipped or mirrored picture would swap their colours.
  const struct {
    int x, y;
    Pixel colour;
  } cases[] = {{430, 245, {248, 0, 0, 255}},
               {530, 245, {0, 248, 0, 255}},
               {430, 300, {0, 0, 248, 255}},
               {530, 300, {248, 248, 248, 255}}};
  for (const auto& c : cases)
    EXPECT_TRUE(Near(ReadPixel(c.x, c.y), c.colour)) << c.x << "," << c.y << " " << ReadPixel(c.x, c.y);
  model.visible = 0;
  // Sides the format cannot hold and pictures of too many colours are refused.
  EXPECT_THROW(picturetool::SquareModel(Quadrants(24)), std::runtime_error);
  // 512 is a power of two, unlike 24, but is refused as well.
  EXPECT_THROW(picturetool::SquareModel(Quadrants(512)), std::runtime_error);
  // Each of the 1024 pixels gets its own pair of red and green steps, so the side of 32 is not
  // what makes this picture fail but the number of colours.
  picturetool::Picture many(32, 32);
  for (int i = 0; i < 32 * 32; ++i)
    many.Set(i % 32, i / 32, Rgba{static_cast<uint8_t>(i % 32 * 8), static_cast<uint8_t>(i / 32 * 8), 0, 255});
  EXPECT_THROW(picturetool::SquareModel(many), std::runtime_error);
}

TEST_F(SpriteDrawTest, DamagedModelsAreRefusedAndNeverDrawn) {
  struct Case {
    const char* name;
    size_t cut;
  };
  // The four cases are a bad width code, a group too short for a primitive, a good model cut to 60
  // bytes, and a sprite definition that is no model at all.
  for (const Case& c : {Case{"item/badcode.dat", 0}, Case{"item/badgroup.dat", 0}, Case{"item/square.dat", 60},
                        Case{"pic/frame.dat", 0}}) {
    // A new capture for each case starts with no lines, so the comparison below demands exactly
    // one message per refusal.
    qdtest::LogCapture log;
    FileBuffer file;
    CSprite3D model;
    ASSERT_TRUE(LoadModelFile(model, file, c.name, c.cut)) << c.name;
    EXPECT_EQ(model.model, nullptr) << c.name;
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Damaged model for item/none.png\n"}) << c.name;
    // A refused sprite still joins the tree; drawing it with a null model must leave the screen
    // black.
    root_.AddChild(&model);
    DrawScene();
    EXPECT_EQ(ReadPixel(480, 272), (Pixel{0, 0, 0, 0})) << c.name;
  }
}

}  // namespace
