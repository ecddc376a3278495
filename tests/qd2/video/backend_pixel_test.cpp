// One list of scenes drawn for real by every back end: OpenGL, OpenGL ES 2
// and Direct3D 9 (its draws on the headless stand-in drawn again with the
// GLSL the build translated from its own .fx files, fed from the registers
// the stand-in recorded).  Each scene reads a few of the fixed pipeline's
// uniforms or one material renderer, and names the colours it must give at
// a few points; Direct3D 9's picture must also match OpenGL's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CD3D9Driver.h"
#include "CD3D9Shaders.h"
#include "CVideoEx.h"
#include "D3DXAccess.h"
#include "SMeshBuffer.h"
#include "d3d9/standin.h"
#include "d3dx9/standin.h"
#include "irrRenderGlobals.h"
#include "irrlicht.h"
#include "support/video/d3d9_asm_glsl.h"
#include "support/video/d3d9_replay.h"
#include "support/video/gl_readback.h"
#include "support/video/log_capture.h"
#include "support/video/scene_builders.h"
#include "tools/mesh/skinned_ribbon.h"

using irr::core::dimension2du;
using irr::video::SColor;
using irr::video::SColorf;
using irr::video::SMaterial;

namespace {

constexpr int kW = 64, kH = 48;
enum Backend { kOpenGL, kOpenGLES2, kDirect3D9 };
const char* const kBackendNames[] = {"OpenGL", "OpenGLES2", "Direct3D9"};

// The engine's matrices keep the translation in elements 3, 7 and 11.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// What a scene draws with: the driver, and textures and quads it owns.
struct Frame {
  irr::video::IVideoDriver* driver;
  bool libraryOrder = false;  // Direct3D 9 takes world matrices transposed, as mesh nodes publish them
  irr::scene::ISceneManager* smgr = nullptr;
  std::vector<irr::scene::SMeshBuffer*> buffers;
  float world[16];
  ~Frame() {
    for (auto* b : buffers) b->drop();
  }
  irr::video::ITexture* texture(const char* name, dimension2du size, std::vector<SColor> pixels) {
    return qdtest::AddPixelTexture(driver, name, size, pixels);
  }
  irr::scene::SMeshBuffer* quad(float x0, float y0, float x1, float y1, SColor colour = SColor(255, 255, 255, 255)) {
    irr::scene::SMeshBuffer* mb = qdtest::NewQuad(x0, y0, x1, y1);
    for (irr::u32 i = 0; i < mb->Vertices.size(); ++i) mb->Vertices[i].Color = colour;
    buffers.push_back(mb);
    return mb;
  }
  // A 3D frame; positions are clip space unless a scene sets a view.
  void begin3D(SColor clear) {
    driver->beginScene(true, true, clear);
    driver->setTransform(irr::video::ETS_VIEW, irr::core::IdentityMatrix);
    driver->setTransform(irr::video::ETS_PROJECTION, irr::core::IdentityMatrix);
    driver->beginPass3D();
  }
  static SMaterial plain(irr::s32 type = 0) {
    SMaterial m;
    m.MaterialType = (irr::video::E_MATERIAL_TYPE)type;
    m.Lighting = false;
    m.BackfaceCulling = false;
    return m;
  }
  // Draws a mesh buffer under the world matrix `matrix`.
  void draw(const SMaterial& m, irr::scene::IMeshBuffer* mb, const float* matrix = kIdentity) {
    driver->setMaterial(m);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) world[r * 4 + c] = libraryOrder ? matrix[c * 4 + r] : matrix[r * 4 + c];
    g_WorldMatrixPointer = world;
    driver->drawMeshBuffer(mb);
  }
};

struct Probe {
  int x, y;
  SColor colour;
};

struct Scene {
  const char* name;
  std::function<void(Frame&)> draw;
  std::vector<Probe> probes;
  // Where Direct3D 9 gives other colours by design (then its picture is
  // not compared with OpenGL's).
  std::vector<Probe> direct3D9Probes = {};
  // Where OpenGL ES 2 gives other colours by design.
  std::vector<Probe> openGLES2Probes = {};
  // Another way to the same picture, drawn on the same back end.
  std::function<void(Frame&)> reference = nullptr;
};

const SColor kRed(255, 255, 0, 0), kGreen(255, 0, 255, 0), kBlue(255, 0, 0, 255), kGrey(255, 40, 40, 40),
    kWhite(255, 255, 255, 255), kBlack(255, 0, 0, 0);

// An 8 by 8 texture of four quarters: red, green on top; blue, white below.
irr::video::ITexture* Quadrants(Frame& f) {
  std::vector<SColor> pixels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pixels.push_back(y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite));
  return f.texture("quadrants", dimension2du(8, 8), pixels);
}

// A 3D frame on grey and a material with the quarters texture, clamped.
SMaterial QuadrantsFrame(Frame& f) {
  irr::video::ITexture* t = Quadrants(f);
  f.begin3D(kGrey);
  SMaterial m = Frame::plain();
  m.TextureLayer[0].Texture = t;
  m.TextureLayer[0].TextureWrapU = m.TextureLayer[0].TextureWrapV = irr::video::ETC_CLAMP_TO_EDGE;
  return m;
}

// Half-transparent orange texel over a blue clear: each renderer of the
// table blends it its own way.
void RendererQuad(Frame& f, irr::s32 type, irr::f32 param = 0.f) {
  irr::video::ITexture* t = f.texture("half", dimension2du(1, 1), {SColor(128, 255, 128, 0)});
  f.begin3D(SColor(255, 0, 0, 200));
  SMaterial m = Frame::plain(type);
  m.TextureLayer[0].Texture = t;
  m.MaterialTypeParam = param;
  f.draw(m, f.quad(-1, 1, 0, -1, SColor(128, 255, 255, 255)));
}

// A red quad wound clockwise as seen on the left, a green one wound the
// other way on the right, under front- or back-face culling.
void CullingQuads(Frame& f, bool front) {
  f.begin3D(kGrey);
  SMaterial m = Frame::plain();
  m.FrontfaceCulling = front;
  m.BackfaceCulling = !front;
  f.draw(m, f.quad(-1, 1, 0, -1, kRed));
  f.draw(m, f.quad(0, -1, 1, 1, kGreen));
}

// A 2D quad over the left half in the given sprite mode.
void Sprite(Frame& f, SColor clear, SColorf colour, int blendMode, bool reverseSubtract) {
  qd2video::VideoEx().g_SpriteBlendMode = blendMode;
  qd2video::VideoEx().g_SpriteReverseSubtract = reverseSubtract;
  f.driver->beginScene(true, true, clear);
  f.driver->beginPass2D(0);
  // Wound counter-clockwise as seen, which the 2D material's culling keeps
  // on every back end.
  f.driver->draw2DMeshBuffer(nullptr, f.quad(0, kH, kW / 2, 0), {0, 0}, 0, colour, false,
                             irr::core::IdentityMatrix);
}

// A 2D quad over pixels 10..29 and rows 8..19 of a 20 by 12 texture whose
// columns 0..9 and 10..19 and rows 0..5 and 6..11 differ (red, green over
// blue, white), texel for pixel; texture row 0 lies at the quad's bottom.
// Every border has a probe on each side and the texel borders one pixel
// each side: a whole-pixel shift moves a border over a probe, a half-pixel
// error blends two texels, a flipped row puts blue at the top.
void EdgeQuad2D(Frame& f) {
  std::vector<SColor> pixels;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) pixels.push_back(y < 6 ? (x < 10 ? kRed : kGreen) : (x < 10 ? kBlue : kWhite));
  irr::video::ITexture* t = f.texture("edges2d", dimension2du(20, 12), pixels);
  f.driver->beginScene(true, true, SColor(255, 0, 0, 0));
  f.driver->beginPass2D(0);
  f.driver->draw2DMeshBuffer(t, f.quad(10, 20, 30, 8), {0, 0}, 0, SColorf(1, 1, 1, 1), false,
                             irr::core::IdentityMatrix);
}

// A 3D quad over clip x -0.5..0.25 and y -0.25..0.5 (pixels 16..39, rows
// 12..29) on grey with a 24 by 18 texture, texel for pixel, clamped: rows
// 0..8 red in columns 0..11 and green in 12..23, rows 9..17 blue; texture
// row 0 at the top.  OpenGL samples at pixel centres, Direct3D 9 half a
// texel up and left of them, so there a texel border pixel blends the two.
void EdgeQuad3D(Frame& f) {
  std::vector<SColor> pixels;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 24; ++x) pixels.push_back(y < 9 ? (x < 12 ? kRed : kGreen) : kBlue);
  irr::video::ITexture* t = f.texture("edges3d", dimension2du(24, 18), pixels);
  f.begin3D(kGrey);
  SMaterial m = Frame::plain();
  m.TextureLayer[0].Texture = t;
  m.TextureLayer[0].TextureWrapU = m.TextureLayer[0].TextureWrapV = irr::video::ETC_CLAMP_TO_EDGE;
  f.draw(m, f.quad(-0.5f, 0.5f, 0.25f, -0.25f));
}

// A quad over the whole target of tangent-space vertices (tangent x,
// binormal y, normal z; u across, v down) with an 8 by 1 texture whose
// left and right halves are `left` and `right`, clamped; lights at
// `lights` (position, colour); the eye at `eye`, set by the view and undone
// by the projection, so positions stay clip space; the quad under `world`.
void TangentQuad(Frame& f, irr::s32 type, irr::f32 param, SColor left, SColor right,
                 std::vector<std::pair<irr::core::vector3df, SColorf>> lights, irr::core::vector3df eye,
                 const irr::core::matrix4& world = irr::core::IdentityMatrix) {
  std::vector<SColor> pixels;
  for (int x = 0; x < 8; ++x) pixels.push_back(x < 4 ? left : right);
  irr::video::ITexture* t = f.texture("tangent", dimension2du(8, 1), pixels);
  f.begin3D(SColor(255, 0, 0, 0));
  irr::core::matrix4 view, projection;
  view.setTranslation(-eye);
  projection.setTranslation(eye);
  f.driver->setTransform(irr::video::ETS_VIEW, view);
  f.driver->setTransform(irr::video::ETS_PROJECTION, projection);
  f.driver->setTransform(irr::video::ETS_WORLD, world);
  f.driver->beginPass3D();
  for (const auto& [position, colour] : lights) {
    irr::video::SLight l;
    l.Position = position;
    l.DiffuseColor = colour;
    l.Radius = 10.f;
    f.driver->addDynamicLight(l);
  }
  irr::scene::SMeshBufferTangents* mb = new irr::scene::SMeshBufferTangents();
  const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  for (const auto& c : corners)
    mb->Vertices.push_back(irr::video::S3DVertexTangents(c[0], c[1], 0, 0, 0, 1, kWhite, (c[0] + 1) / 2,
                                                         (1 - c[1]) / 2, 1, 0, 0, 0, 1, 0));
  for (irr::u16 i : {0, 1, 2, 0, 2, 3}) mb->Indices.push_back(i);
  SMaterial m = Frame::plain(type);
  m.TextureLayer[0].Texture = t;
  m.TextureLayer[0].TextureWrapU = m.TextureLayer[0].TextureWrapV = irr::video::ETC_CLAMP_TO_EDGE;
  m.MaterialTypeParam = param;
  f.driver->setMaterial(m);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) f.world[r * 4 + c] = f.libraryOrder ? world[c * 4 + r] : world[r * 4 + c];
  g_WorldMatrixPointer = f.world;
  // Direct3D 9's renderers see the vertex type of the draw before (the
  // declaration is chosen after them): a first triangle of no area selects
  // tangent vertices.
  const irr::u16 nothing[3] = {0, 0, 0};
  f.driver->drawVertexPrimitiveList(mb->Vertices.const_pointer(), 4, nothing, 1, irr::video::EVT_TANGENTS,
                                    irr::scene::EPT_TRIANGLES, irr::video::EIT_16BIT);
  f.driver->drawMeshBuffer(mb);
  mb->drop();
}

// The normal-map scene: a flat normal map (128, 128, 255), so (0, 0, 1)
// once expanded from 0..1; a red light straight above the centre, a green
// one at (0, -2, 1).  At the centre the red light falls square (the texel's
// red, 128, whole) and the green one at cos = 1 / sqrt(5) (128 x 0.447);
// half way up the red one at 1 / 1.118, the green one at 1 / 2.693; half
// way right the red one at 1 / 1.118, the green one at 0.99 / 2.291.
// OpenGL has no such renderers and draws the texel.
void NormalMapLit(Frame& f, irr::s32 type) {
  const SColor n(255, 128, 128, 255);
  TangentQuad(f, type, 0.f, n, n, {{{0, 0, 1}, SColorf(1, 0, 0)}, {{0, -2, 1}, SColorf(0, 1, 0)}}, {0, 0, 0});
}
const std::vector<Probe> kNormalMapFlat = {{32, 24, SColor(255, 128, 128, 255)}, {32, 12, SColor(255, 128, 128, 255)}};
const std::vector<Probe> kNormalMapLit = {
    {32, 24, SColor(255, 128, 57, 0)}, {32, 12, SColor(255, 114, 47, 0)}, {48, 24, SColor(255, 114, 55, 0)}};

// The parallax scene: the left half of the map is flat and dark (128, 128,
// 128: a normal of almost nothing), the right half the flat (128, 128,
// 255), height 1 everywhere, scale 0.5; the eye far to the right (4, 0, 1)
// moves every lookup about half the map to the right (by 0.5 x the eye
// vector's x), so the left half shows the lit right half: a white light
// straight above the centre at cos 0.896 at x -0.5, 1 at the centre.
// OpenGL draws the texels.
void ParallaxLit(Frame& f, irr::s32 type) {
  TangentQuad(f, type, 0.5f, SColor(255, 128, 128, 128), SColor(255, 128, 128, 255),
              {{{0, 0, 1}, SColorf(1, 1, 1)}}, {4, 0, 1});
}
const std::vector<Probe> kParallaxFlat = {{16, 24, SColor(255, 128, 128, 128)}, {48, 24, SColor(255, 128, 128, 255)}};
const std::vector<Probe> kParallaxLit = {{16, 24, SColor(255, 115, 115, 228)},
                                         {32, 24, SColor(255, 128, 128, 255)},
                                         {48, 24, SColor(255, 114, 114, 228)}};

// A ribbon of 30 joints (several sub-buffers with palettes of their own
// when skinned on the GPU), bent by `bend` degrees a joint, with colours
// changing along it and across it, drawn skinned by its animated-mesh node
// (`gpu`) or skinned on the processor and drawn static under the joints'
// parent transformation.
void Ribbon(Frame& f, bool gpu, float bend) {
  const irr::u32 joints = 30, rows = 4;
  irr::scene::CSkinnedMesh* m = new irr::scene::CSkinnedMesh();
  qdmesh::BuildRibbon(m, joints, rows);
  qdmesh::ColourRibbon(m, 100, 30);
  m->finalize();
  irr::scene::ISceneNode* holder = f.smgr->addEmptySceneNode();
  holder->setScale(irr::core::vector3df(1.f / 16));
  holder->setPosition(irr::core::vector3df(-0.7f, -0.3f, 0));
  std::vector<irr::scene::ISceneNode*> chain;
  for (irr::u32 i = 0; i < joints; ++i) chain.push_back(f.smgr->addEmptySceneNode(i ? chain.back() : holder));
  irr::scene::IAnimatedMeshSceneNode* node = nullptr;
  if (gpu) {
    m->setHardwareSkinning(true);
    node = f.smgr->addAnimatedMeshSceneNode(m);
    node->setMaterialFlag(irr::video::EMF_LIGHTING, false);
    node->setMaterialFlag(irr::video::EMF_BACK_FACE_CULLING, false);
    for (irr::scene::ISceneNode* joint : chain) node->getHardwareSkinningData()->JointNodes.push_back(joint);
  }
  qdmesh::PoseRibbon(bend, chain, m);
  f.smgr->getRootSceneNode()->OnAnimate(0);
  f.begin3D(SColor(255, 0, 0, 0));
  if (gpu) {
    m->skinMesh(node);
    node->render();
  } else {
    m->getMesh(2);  // a new frame: the joints' local matrices
    m->skinMesh();
    // A material other than the node's: Direct3D 9 applies a material's
    // states (culling among them) only when the material changes, after
    // the pass start has set culling of its own.
    SMaterial plain = Frame::plain();
    plain.Shininess = 1.f;
    f.draw(plain, m->LocalBuffers[0], holder->getAbsoluteTransformation().pointer());
  }
  if (node) node->remove();
  holder->remove();
  m->drop();
}

// A 2D frame.  The library's 2D draws give Direct3D 9's 2D renderer no
// colour: it keeps the one of the display object drawn before (here white,
// from a quad outside the target).
void Begin2D(Frame& f) {
  f.driver->beginScene(true, true, kBlack);
  f.driver->draw2DMeshBuffer(nullptr, f.quad(-20, -10, -10, -20), {0, 0}, 0, SColorf(1, 1, 1, 1), false,
                             irr::core::IdentityMatrix);
}

// A white quad over the whole target lit by `light` (added after the pass
// began, as a light switched on between draws is), under an identity view:
// view space is clip space, the quad at z 0 faces +z.
void LitQuad(Frame& f, const irr::video::SLight& light) {
  f.begin3D(kBlack);
  f.driver->addDynamicLight(light);
  SMaterial m = Frame::plain();
  m.Lighting = true;
  f.draw(m, f.quad(-1, 1, 1, -1));
}

// A white quad over the whole target whose depth grows from 0 on the left
// to 0.8 on the right, in the driver's fog of type `type` (blue).
void FoggedQuad(Frame& f, irr::video::E_FOG_TYPE type, float density, bool pixelFog) {
  f.begin3D(kBlack);
  f.driver->setFog(kBlue, type, 0.f, 1.f, density, pixelFog, false);
  irr::scene::SMeshBuffer* mb = f.quad(-1, 1, 1, -1);
  mb->Vertices[1].Pos.Z = mb->Vertices[2].Pos.Z = 0.8f;
  SMaterial m = Frame::plain();
  m.FogEnable = true;
  f.draw(m, mb);
}

// The library's 2D primitives: lines and a pixel at integer positions land
// inside their pixels (the 3/8 pixel offset), rows from the top.
void LinesAndPixel2D(Frame& f) {
  Begin2D(f);
  f.driver->draw2DLine({2, 5}, {12, 5}, kRed);
  f.driver->draw2DLine({20, 2}, {20, 12}, kBlue);
  f.driver->drawPixel(30, 20, kGreen);
  f.driver->drawPixel(kW + 4, 20, kWhite);  // outside the target: nothing
}

// A full-frame rectangle with a colour per corner.
void Gradient2D(Frame& f, SColor leftUp, SColor rightUp, SColor leftDown, SColor rightDown) {
  Begin2D(f);
  f.driver->draw2DRectangle(irr::core::rect<irr::s32>(0, 0, kW, kH), leftUp, rightUp, leftDown, rightDown);
}

// The quarters texture scaled four times into the upper left rectangle.
void ImageToRectangle2D(Frame& f) {
  irr::video::ITexture* t = Quadrants(f);
  Begin2D(f);
  f.driver->draw2DImage(t, irr::core::rect<irr::s32>(0, 0, 32, 24), irr::core::rect<irr::s32>(0, 0, 8, 8));
}

// Two pieces of the quarters texture in one batch, the second cut by the
// clip rectangle after two rows.
void ImageBatch2D(Frame& f) {
  irr::video::ITexture* t = Quadrants(f);
  Begin2D(f);
  irr::core::array<irr::core::position2d<irr::s32>> positions;
  positions.push_back({0, 0});
  positions.push_back({40, 20});
  irr::core::array<irr::core::rect<irr::s32>> sources;
  sources.push_back(irr::core::rect<irr::s32>(0, 0, 4, 4));
  sources.push_back(irr::core::rect<irr::s32>(4, 4, 8, 8));
  const irr::core::rect<irr::s32> clip(0, 0, kW, 22);
  f.driver->draw2DImageBatch(t, positions, sources, &clip);
}

// A 3D line and a flat box in clip space, placed where both pixel-centre
// rules pick the same rows and columns (a quarter past a pixel edge).
void LinesAndBox3D(Frame& f) {
  f.begin3D(kBlack);
  f.driver->setMaterial(Frame::plain());
  f.driver->setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
  const float y = 1.f - 21.25f / 24.f;
  f.driver->draw3DLine(irr::core::vector3df(-0.5f, y, 0), irr::core::vector3df(0.5f, y, 0), kRed);
  const irr::core::aabbox3df box(3.25f / 32.f - 1.f, 1.f - 44.25f / 24.f, 0, 60.25f / 32.f - 1.f,
                                 1.f - 30.25f / 24.f, 0);
  f.driver->draw3DBox(box, kGreen);
}

const std::vector<Scene>& Scenes() {
  static const std::vector<Scene> scenes = {
      // World, view and projection: scaled by 0.5 and moved right by 0.75
      // by the world, back left by 0.25 by the view, y halved by the
      // projection: the quad covers clip x 0..1, y -0.25..0.25.
      {"TexturedMeshUnderWorldViewProjection",
       [](Frame& f) {
         SMaterial m = QuadrantsFrame(f);
         irr::core::matrix4 view, projection;
         view[3] = -0.25f;
         projection[5] = 0.5f;
         f.driver->setTransform(irr::video::ETS_VIEW, view);
         f.driver->setTransform(irr::video::ETS_PROJECTION, projection);
         f.driver->beginPass3D();
         static const float world[16] = {0.5f, 0, 0, 0.75f, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
         f.draw(m, f.quad(-1, 1, 1, -1), world);
       },
       {{40, 21, kRed}, {56, 21, kGreen}, {40, 26, kBlue}, {16, 24, kGrey}, {48, 10, kGrey}, {48, 38, kGrey}}},
      // The driver's own world transform (as the library's nodes set it)
      // reaches the fixed pipeline: the quad at clip x -0.5..0 moves right
      // by 0.5.
      {"DriverWorldTransformIsTheDraws",
       [](Frame& f) {
         f.begin3D(kGrey);
         irr::core::matrix4 world;
         world.setTranslation(irr::core::vector3df(0.5f, 0, 0));
         g_WorldMatrixPointer = nullptr;
         f.driver->setTransform(irr::video::ETS_WORLD, world);
         f.driver->setMaterial(Frame::plain());
         f.driver->drawMeshBuffer(f.quad(-0.5f, 0.5f, 0, -0.5f, kRed));
       },
       {{40, 24, kRed}, {24, 24, kGrey}}},
      // A mesh buffer that asks for hardware mapping draws from the
      // device's buffers, where it stood.
      {"MeshBufferFromDeviceBuffers",
       [](Frame& f) {
         f.driver->setMinHardwareBufferVertexCount(0);
         f.begin3D(kGrey);
         irr::scene::SMeshBuffer* mb = f.quad(-0.5f, 0.5f, 0, -0.5f, kRed);
         mb->setHardwareMappingHint(irr::scene::EHM_STATIC);
         f.draw(Frame::plain(), mb);
         irr::scene::SMeshBuffer* dynamic = f.quad(0, 0.5f, 0.5f, -0.5f, kGreen);
         dynamic->setHardwareMappingHint(irr::scene::EHM_DYNAMIC);
         f.draw(Frame::plain(), dynamic);
       },
       {{24, 24, kRed}, {40, 24, kGreen}, {8, 24, kGrey}, {56, 24, kGrey}}},
      // Scrolling by the material's texture offset: half a texture in u
      // brings the right column to the left (the rest clamps to it).
      {"TextureOffsetScrolls",
       [](Frame& f) {
         SMaterial m = QuadrantsFrame(f);
         m.TextureOffset.X = 0.5f;
         f.draw(m, f.quad(-1, 1, 1, -1));
       },
       {{16, 12, kGreen}, {48, 12, kGreen}, {16, 36, kWhite}, {48, 36, kWhite}}},
      // Two draws a quarter texture scrolled, the left clamped, the right
      // repeated: each draws with its own wrap mode (the sampler states set
      // between the two), so the right quarter of each half differs.
      {"WrapModesChangeBetweenDraws",
       [](Frame& f) {
         SMaterial m = QuadrantsFrame(f);
         m.TextureOffset.X = 0.25f;
         f.draw(m, f.quad(-1, 1, 0, -1));
         m.TextureLayer[0].TextureWrapU = m.TextureLayer[0].TextureWrapV = irr::video::ETC_REPEAT;
         f.draw(m, f.quad(0, 1, 1, -1));
       },
       {{4, 12, kRed}, {28, 12, kGreen}, {28, 36, kWhite}, {36, 12, kRed}, {44, 12, kGreen}, {60, 12, kRed},
        {60, 36, kBlue}}},
      // The texture matrix of layer 0 (a half-texture shift in v) brings the
      // lower row to the top (the rest clamps to it).
      {"TextureMatrixMovesCoordinates",
       [](Frame& f) {
         SMaterial m = QuadrantsFrame(f);
         irr::core::matrix4 shift;
         shift.setTextureTranslate(0.f, 0.5f);
         m.setTextureMatrix(0, shift);
         f.draw(m, f.quad(-1, 1, 1, -1));
       },
       {{16, 12, kBlue}, {48, 12, kWhite}, {16, 36, kBlue}, {48, 36, kWhite}}},
      // Lighting: diffuse 0.4 lifted by the scene's diffuse light 0.5 (x1.5),
      // emission 0.1, ambient material 1 times the ambient light 0.2.
      {"LightingReadsSceneDiffuseAndAmbient",
       [](Frame& f) {
         f.begin3D(kGrey);
         const float diffuse[4] = {0.5f, 0.5f, 0.5f, 1.f};
         std::copy(diffuse, diffuse + 4, qd2video::VideoEx().g_SceneDiffuse);
         f.driver->setAmbientLight(SColorf(0.2f, 0.f, 0.4f, 1.f));
         f.driver->beginPass3D();
         SMaterial m = Frame::plain();
         m.Lighting = true;
         m.DiffuseColor = SColor(255, 102, 102, 0);
         m.EmissiveColor = SColor(255, 25, 0, 0);
         m.AmbientColor = SColor(255, 255, 255, 255);
         f.draw(m, f.quad(-1, 1, 1, -1));
       },
       {{32, 24, SColor(255, 229, 153, 102)}},
       {},
       // ES 2 uploads no emission and no ambient material colour.
       {{32, 24, SColor(255, 153, 153, 0)}}},
      // Culling: the red quad is wound clockwise as seen, the green one
      // counter-clockwise.  OpenGL takes clockwise as the front
      // (glFrontFace(GL_CW)); Direct3D 9 culls counter-clockwise for the
      // front and clockwise for the back.
      {"FrontFaceCulling", [](Frame& f) { CullingQuads(f, true); }, {{16, 24, kGrey}, {48, 24, kGreen}},
       {{16, 24, kRed}, {48, 24, kGrey}}},
      {"BackFaceCulling", [](Frame& f) { CullingQuads(f, false); }, {{16, 24, kRed}, {48, 24, kGrey}},
       {{16, 24, kGrey}, {48, 24, kGreen}}},
      // Two joints: joint 0 moves right by 0.8, joint 1 stays; weights 1
      // and 0 put the quad at clip x 0.6..1.0.
      {"SkinningPaletteMovesTheQuad",
       [](Frame& f) {
         f.begin3D(SColor(255, 0, 0, 0));
         f.driver->setMaterial(Frame::plain());
         static qdtest::SkinnedQuad skinned(0.8f, 1.f);
         g_WorldMatrixPointer = kIdentity;
         skinned.draw(f.driver);
       },
       {{58, 24, SColor(255, 255, 255, 255)}, {48, 24, SColor(255, 0, 0, 0)}, {32, 24, SColor(255, 0, 0, 0)}}},
      // The renderer table over one half-transparent orange texel (alpha
      // 128) under vertex alpha 128 (together a quarter) on blue (0, 0, 200).
      {"RendererSolidBlendsBelowFullAlpha", [](Frame& f) { RendererQuad(f, 0); },
       {{16, 24, SColor(255, 64, 32, 150)}, {48, 24, SColor(255, 0, 0, 200)}}},
      {"RendererTransparentAddColour", [](Frame& f) { RendererQuad(f, 12); }, {{16, 24, SColor(255, 255, 128, 200)}}},
      {"RendererTransparentAlphaChannel", [](Frame& f) { RendererQuad(f, 13); }, {{16, 24, SColor(255, 64, 32, 150)}}},
      {"RendererTransparentAlphaChannelAdd", [](Frame& f) { RendererQuad(f, 14); },
       {{16, 24, SColor(255, 64, 32, 200)}}},
      // A quarter is below the reference of a half: nothing drawn.
      {"RendererTransparentAlphaChannelRef", [](Frame& f) { RendererQuad(f, 15); }, {{16, 24, SColor(255, 0, 0, 200)}}},
      // (ONE, INVSRCALPHA): the colour whole, the background by three quarters.
      {"RendererTransparentVertexAlpha", [](Frame& f) { RendererQuad(f, 16); },
       {{16, 24, SColor(255, 255, 128, 150)}}},
      // The rest of the table.  The lightmap, detail-map and sphere-map
      // renderers bind the fixed pipeline without a blend of their own, so
      // they draw with the pass's blend (source alpha): as solid does.
      {"RendererLightmap", [](Frame& f) { RendererQuad(f, 2); }, {{16, 24, SColor(255, 64, 32, 150)}}},
      {"RendererLightmapAdd", [](Frame& f) { RendererQuad(f, 3); }, {{16, 24, SColor(255, 64, 32, 150)}}},
      {"RendererLightmapM2", [](Frame& f) { RendererQuad(f, 4); }, {{16, 24, SColor(255, 64, 32, 150)}}},
      {"RendererLightmapM4", [](Frame& f) { RendererQuad(f, 5); }, {{16, 24, SColor(255, 64, 32, 150)}}},
      {"RendererLightmapLighting", [](Frame& f) { RendererQuad(f, 6); }, {{16, 24, SColor(255, 64, 32, 150)}}},
      {"RendererLightmapLightingM2", [](Frame& f) { RendererQuad(f, 7); }, {{16, 24, SColor(255, 64, 32, 150)}}},
      {"RendererLightmapLightingM4", [](Frame& f) { RendererQuad(f, 8); }, {{16, 24, SColor(255, 64, 32, 150)}}},
      {"RendererDetailMap", [](Frame& f) { RendererQuad(f, 9); }, {{16, 24, SColor(255, 64, 32, 150)}}},
      {"RendererSphereMap", [](Frame& f) { RendererQuad(f, 10); }, {{16, 24, SColor(255, 64, 32, 150)}}},
      // The two-layer types bind no program and upload no material: first
      // in a frame they leave nothing the alpha test lets through.
      {"RendererSolid2Layer", [](Frame& f) { RendererQuad(f, 1); }, {{16, 24, SColor(255, 0, 0, 200)}}},
      {"RendererTransparentReflection2Layer", [](Frame& f) { RendererQuad(f, 17); },
       {{16, 24, SColor(255, 0, 0, 200)}}},
      // The reflection type puts the texture on stage 1, which the fixed
      // pipeline does not sample: black at the vertex alpha (half).
      {"RendererReflection2Layer", [](Frame& f) { RendererQuad(f, 11); }, {{16, 24, SColor(255, 0, 0, 100)}}},
      // One-texture blend: source alpha for a texture with alpha (OpenGL
      // has no renderer for 24 and draws it as solid, which gives the same).
      {"RendererOneTextureBlend", [](Frame& f) { RendererQuad(f, 24); }, {{16, 24, SColor(255, 64, 32, 150)}}},
      // The normal-map renderer over add-colour on black (see NormalMapLit).
      {"NormalMapLightsInTangentSpace", [](Frame& f) { NormalMapLit(f, 19); }, kNormalMapFlat, kNormalMapLit},
      // The other two normal-map types (over solid, over vertex alpha) draw
      // the same on black; OpenGL draws 18 with its one-texture blend and 20
      // as solid, both the opaque texel.
      // Moved right by a quarter of the target under the world matrix, with
      // the lights moved along: the same light, a quarter further right,
      // and nothing on the left.
      {"NormalMapMovedByTheWorld",
       [](Frame& f) {
         const SColor n(255, 128, 128, 255);
         irr::core::matrix4 moved;
         moved.setTranslation(irr::core::vector3df(0.5f, 0, 0));
         TangentQuad(f, 19, 0.f, n, n, {{{0.5f, 0, 1}, SColorf(1, 0, 0)}, {{0.5f, -2, 1}, SColorf(0, 1, 0)}},
                     {0, 0, 0}, moved);
       },
       {{8, 24, kBlack}, {40, 24, SColor(255, 128, 128, 255)}},
       {{8, 24, kBlack}, {48, 24, SColor(255, 128, 57, 0)}, {48, 12, SColor(255, 114, 47, 0)}}},
      {"NormalMapOverSolid", [](Frame& f) { NormalMapLit(f, 18); }, kNormalMapFlat, kNormalMapLit},
      {"NormalMapOverVertexAlpha", [](Frame& f) { NormalMapLit(f, 20); }, kNormalMapFlat, kNormalMapLit},
      // The same quad turned half round about y under the world matrix
      // faces away from both lights, so no light reaches the surface: the
      // tangent frame turns with the world before it meets the lights.
      {"NormalMapTurnedAwayIsDark",
       [](Frame& f) {
         const SColor n(255, 128, 128, 255);
         irr::core::matrix4 turned;
         turned.setRotationDegrees(irr::core::vector3df(0, 180, 0));
         TangentQuad(f, 19, 0.f, n, n, {{{0, 0, 1}, SColorf(1, 0, 0)}, {{0, -2, 1}, SColorf(0, 1, 0)}}, {0, 0, 0},
                     turned);
       },
       {{32, 24, SColor(255, 128, 128, 255)}, {16, 12, SColor(255, 128, 128, 255)}},
       {{32, 24, SColor(255, 0, 0, 0)}, {32, 12, SColor(255, 0, 0, 0)}, {48, 24, SColor(255, 0, 0, 0)},
        {16, 36, SColor(255, 0, 0, 0)}}},
      {"ParallaxTurnedAwayIsDark",
       [](Frame& f) {
         const SColor n(255, 128, 128, 255);
         irr::core::matrix4 turned;
         turned.setRotationDegrees(irr::core::vector3df(0, 180, 0));
         TangentQuad(f, 22, 0.5f, n, n, {{{0, 0, 1}, SColorf(1, 1, 1)}}, {0, 0, 1}, turned);
       },
       {{32, 24, SColor(255, 128, 128, 255)}},
       {{32, 24, SColor(255, 0, 0, 0)}, {16, 24, SColor(255, 0, 0, 0)}, {48, 24, SColor(255, 0, 0, 0)}}},
      // The parallax renderer over add-colour on black (see ParallaxLit),
      // and over solid and vertex alpha.
      {"ParallaxShiftsTowardsTheEye", [](Frame& f) { ParallaxLit(f, 22); }, kParallaxFlat, kParallaxLit},
      // Solid blends by source alpha for a texture with an alpha channel,
      // and the programs' alpha is the texel's times the light's.
      {"ParallaxOverSolid", [](Frame& f) { ParallaxLit(f, 21); }, kParallaxFlat,
       {{16, 24, SColor(255, 103, 103, 206)}, {32, 24, SColor(255, 128, 128, 255)},
        {48, 24, SColor(255, 102, 102, 204)}}},
      {"ParallaxOverVertexAlpha", [](Frame& f) { ParallaxLit(f, 23); }, kParallaxFlat, kParallaxLit},
      // Borders exact to the pixel on every back end (see EdgeQuad2D and
      // EdgeQuad3D): the pixel each side of each border of the primitive and
      // of the texels inside it.
      {"EdgesOf2DQuadAndItsTexels", [](Frame& f) { EdgeQuad2D(f); },
       {{9, 16, kBlack}, {10, 16, kRed}, {19, 16, kRed}, {20, 16, kGreen}, {29, 16, kGreen}, {30, 16, kBlack},
        {15, 7, kBlack}, {15, 8, kBlue}, {15, 13, kBlue}, {15, 14, kRed}, {15, 19, kRed}, {15, 20, kBlack},
        {25, 8, kWhite}, {25, 19, kGreen}}},
      {"EdgesOf3DQuadAndItsTexels", [](Frame& f) { EdgeQuad3D(f); },
       {{15, 15, kGrey}, {16, 15, kRed}, {27, 15, kRed}, {28, 15, kGreen}, {39, 15, kGreen}, {40, 15, kGrey},
        {22, 11, kGrey}, {22, 12, kRed}, {22, 20, kRed}, {22, 21, kBlue}, {22, 29, kBlue}, {22, 30, kGrey}},
       {{15, 15, kGrey}, {16, 15, kRed}, {27, 15, kRed}, {28, 15, SColor(255, 128, 128, 0)}, {29, 15, kGreen},
        {39, 15, kGreen}, {40, 15, kGrey}, {22, 11, kGrey}, {22, 12, kRed}, {22, 20, kRed},
        {22, 21, SColor(255, 128, 0, 128)}, {22, 22, kBlue}, {22, 29, kBlue}, {22, 30, kGrey}}},
      // GPU skinning with several palettes gives the processor's picture.
      {"GpuSkinnedRibbonStraight", [](Frame& f) { Ribbon(f, true, 0.f); }, {}, {}, {},
       [](Frame& f) { Ribbon(f, false, 0.f); }},
      {"GpuSkinnedRibbonBent", [](Frame& f) { Ribbon(f, true, 6.f); }, {}, {}, {},
       [](Frame& f) { Ribbon(f, false, 6.f); }},
      {"GpuSkinnedRibbonBentBack", [](Frame& f) { Ribbon(f, true, -8.f); }, {}, {}, {},
       [](Frame& f) { Ribbon(f, false, -8.f); }},
      // The library's 2D and 3D primitives.
      {"LinesAndPixel2D", [](Frame& f) { LinesAndPixel2D(f); },
       {{4, 5, kRed}, {8, 5, kRed}, {10, 5, kRed}, {8, 4, kBlack}, {8, 6, kBlack}, {14, 5, kBlack},
        {20, 4, kBlue}, {20, 8, kBlue}, {19, 8, kBlack}, {21, 8, kBlack}, {20, 14, kBlack},
        {30, 20, kGreen}, {29, 20, kBlack}, {31, 20, kBlack}, {30, 19, kBlack}, {30, 21, kBlack}}},
      {"GradientRectangleAcross2D", [](Frame& f) { Gradient2D(f, kRed, kBlue, kRed, kBlue); },
       {{16, 10, SColor(255, 190, 0, 65)}, {48, 30, SColor(255, 63, 0, 192)}}},
      {"GradientRectangleDown2D", [](Frame& f) { Gradient2D(f, kGreen, kGreen, kWhite, kWhite); },
       {{10, 12, SColor(255, 65, 255, 65)}, {40, 36, SColor(255, 193, 255, 193)}}},
      {"ImageScaledToARectangle2D", [](Frame& f) { ImageToRectangle2D(f); },
       {{8, 6, kRed}, {24, 6, kGreen}, {8, 18, kBlue}, {24, 18, kWhite}, {40, 6, kBlack}, {8, 30, kBlack}}},
      {"ImageBatch2D", [](Frame& f) { ImageBatch2D(f); },
       {{1, 1, kRed}, {2, 2, kRed}, {5, 2, kBlack}, {41, 20, kWhite}, {43, 21, kWhite}, {41, 22, kBlack},
        {45, 20, kBlack}}},
      {"LinesAndBox3D", [](Frame& f) { LinesAndBox3D(f); },
       {{20, 21, kRed}, {32, 21, kRed}, {44, 21, kRed}, {32, 19, kBlack}, {32, 23, kBlack}, {32, 30, kGreen},
        {32, 44, kGreen}, {3, 37, kGreen}, {60, 37, kGreen}, {32, 37, kBlack}}},
      // The 2D renderer's blends.
      {"Sprite2DHalfAlpha", [](Frame& f) { Sprite(f, SColor(255, 0, 0, 0), SColorf(1, 1, 1, 0.5f), 0, false); },
       {{8, 20, SColor(255, 128, 128, 128)}, {56, 20, SColor(255, 0, 0, 0)}}},
      {"Sprite2DAdditive", [](Frame& f) { Sprite(f, SColor(255, 0, 0, 100), SColorf(0.8f, 0, 0, 1), 1, false); },
       {{8, 20, SColor(255, 204, 0, 100)}}},
      {"Sprite2DReverseSubtract",
       [](Frame& f) { Sprite(f, SColor(255, 200, 200, 200), SColorf(0.8f, 0.4f, 0, 0.5f), 0, true); },
       {{8, 20, SColor(255, 98, 149, 200)}}},
      // The scene's lights, fog and user clip planes reach the fixed
      // pipeline on every back end.  Lighting is per vertex: a point light of
      // red 2 at (-1, 0, 0.5), attenuation 1 + d, lights the left corners
      // by 0.447 / 2.118 and the right ones by 0.218 / 3.291; the pixels
      // between take the blend.
      {"PointLightBrightensTowardIt",
       [](Frame& f) {
         irr::video::SLight l;
         l.Position = irr::core::vector3df(-1, 0, 0.5f);
         l.DiffuseColor = SColorf(2, 0, 0, 1);
         l.Attenuation = irr::core::vector3df(1, 1, 0);
         LitQuad(f, l);
       },
       {{8, 24, SColor(255, 98, 0, 0)}, {56, 24, SColor(255, 42, 0, 0)}}},
      // A spot light of red 2 at (-1, 0, 0.5) straight down -z, its outer
      // cone 70 degrees (cos 0.342), falloff 1: the left corners lie at cos
      // 0.447 inside the cone (0.447 by the angle, 0.447 by the falloff), the
      // right ones at cos 0.218 outside it.
      {"SpotLightConeAndFalloff",
       [](Frame& f) {
         irr::video::SLight l;
         l.Type = irr::video::ELT_SPOT;
         l.Position = irr::core::vector3df(-1, 0, 0.5f);
         l.Direction = irr::core::vector3df(0, 0, -1);
         l.OuterCone = 70.f;
         l.Falloff = 1.f;
         l.DiffuseColor = SColorf(2, 0, 0, 1);
         l.Attenuation = irr::core::vector3df(1, 0, 0);
         LitQuad(f, l);
       },
       {{8, 24, SColor(255, 88, 0, 0)}, {56, 24, SColor(255, 12, 0, 0)}}},
      // A directional light falling at cos 0.8 colours the quad evenly with
      // its diffuse colour, plus its ambient colour (ES 2 uploads no ambient
      // material colour, so there the ambient part is 0).
      {"DirectionalLightColoursTheQuad",
       [](Frame& f) {
         irr::video::SLight l;
         l.Type = irr::video::ELT_DIRECTIONAL;
         l.Direction = irr::core::vector3df(0.6f, 0, -0.8f);
         l.DiffuseColor = SColorf(0, 1, 0.5f, 1);
         l.AmbientColor = SColorf(0.2f, 0, 0, 1);
         LitQuad(f, l);
       },
       {{8, 24, SColor(255, 51, 204, 102)}, {56, 24, SColor(255, 51, 204, 102)}},
       {},
       {{8, 24, SColor(255, 0, 204, 102)}, {56, 24, SColor(255, 0, 204, 102)}}},
      // Specular light: the eye at (0, 0, 1) (set by the view, undone by the
      // projection), a directional light of specular blue falling square on
      // the left quad, shininess 8: at its outer corners the half vector
      // meets the normal at 1.577 / 1.776 (0.888 to the 8th is 0.387), at its
      // inner ones at 1.707 / 1.848 (0.531); pixel 16 lies half way.  Without
      // a shininess (the right quad) there is no highlight.
      {"SpecularLightNeedsShininess",
       [](Frame& f) {
         f.begin3D(kBlack);
         irr::core::matrix4 view, projection;
         view.setTranslation(irr::core::vector3df(0, 0, -1));
         projection.setTranslation(irr::core::vector3df(0, 0, 1));
         f.driver->setTransform(irr::video::ETS_VIEW, view);
         f.driver->setTransform(irr::video::ETS_PROJECTION, projection);
         f.driver->beginPass3D();
         irr::video::SLight l;
         l.Type = irr::video::ELT_DIRECTIONAL;
         l.Direction = irr::core::vector3df(0, 0, -1);
         l.DiffuseColor = SColorf(0, 0, 0, 1);
         l.SpecularColor = SColorf(0, 0, 1, 1);
         f.driver->addDynamicLight(l);
         SMaterial m = Frame::plain();
         m.Lighting = true;
         m.Shininess = 8.f;
         f.draw(m, f.quad(-1, 1, 0, -1));
         m.Shininess = 0.f;
         f.draw(m, f.quad(0, 1, 1, -1));
       },
       {{16, 24, SColor(255, 0, 0, 118)}, {48, 24, kBlack}}},
      // Linear fog from 0 to 1: at depth 0.106 the quad keeps 0.894 of its
      // white, at 0.706 0.294.
      {"LinearFogBlendsWithDepth", [](Frame& f) { FoggedQuad(f, irr::video::EFT_FOG_LINEAR, 0.f, false); },
       {{8, 24, SColor(255, 228, 228, 255)}, {56, 24, SColor(255, 75, 75, 255)}}},
      // Exponential fog of density 2 per pixel: exp(-0.2125) and
      // exp(-1.4125) of the white; per vertex the corners' 1 and exp(-1.6)
      // blend linearly, so the two differ between them.
      {"ExpFogPerPixel", [](Frame& f) { FoggedQuad(f, irr::video::EFT_FOG_EXP, 2.f, true); },
       {{8, 24, SColor(255, 206, 206, 255)}, {56, 24, SColor(255, 62, 62, 255)}}},
      {"ExpFogPerVertex", [](Frame& f) { FoggedQuad(f, irr::video::EFT_FOG_EXP, 2.f, false); },
       {{8, 24, SColor(255, 228, 228, 255)}, {56, 24, SColor(255, 75, 75, 255)}}},
      // A clip plane keeping world x >= 0, under a view that moves the
      // world right by 0.5 and a projection that moves it back by 0.25: the
      // red quad over world x -1.25..0.75 covers the target and is cut at
      // target x 0.25 (pixel 40).  The plane tested against clip-space
      // positions would cut at 0.5, the plane taken as view space at -0.25.
      {"ClipPlaneCutsTheQuad",
       [](Frame& f) {
         f.begin3D(kGrey);
         irr::core::matrix4 view;
         view.setTranslation(irr::core::vector3df(0.5f, 0, 0));
         f.driver->setTransform(irr::video::ETS_VIEW, view);
         irr::core::matrix4 projection;
         projection.setTranslation(irr::core::vector3df(-0.25f, 0, 0));
         f.driver->setTransform(irr::video::ETS_PROJECTION, projection);
         f.driver->beginPass3D();
         f.driver->setClipPlane(0, irr::core::plane3df(irr::core::vector3df(1, 0, 0), 0.f), true);
         f.draw(Frame::plain(), f.quad(-1.25f, 1, 0.75f, -1, kRed));
         f.driver->enableClipPlane(0, false);
       },
       {{8, 24, kGrey}, {38, 24, kGrey}, {42, 24, kRed}, {60, 24, kRed}}},
      // The 2D alpha test drops alpha below 2/255 even when blending adds.
      {"Sprite2DAlphaTestDropsNearZeroAlpha",
       [](Frame& f) { Sprite(f, SColor(255, 0, 0, 100), SColorf(1, 1, 1, 1.f / 255.f), 1, false); },
       {{8, 20, SColor(255, 0, 0, 100)}}},
  };
  return scenes;
}

std::string ProbeFailures(const qdtest::Picture& p, const Scene& s, const char* backend) {
  std::string out;
  for (const Probe& probe : s.probes) {
    const SColor got(p.at(probe.x, probe.y));
    const int d = std::max({std::abs((int)got.getRed() - (int)probe.colour.getRed()),
                            std::abs((int)got.getGreen() - (int)probe.colour.getGreen()),
                            std::abs((int)got.getBlue() - (int)probe.colour.getBlue())});
    if (d > 4)
      out += std::string(backend) + ": (" + std::to_string(probe.x) + ", " + std::to_string(probe.y) + ") is " +
             qdtest::ColourText(got.color) + ", expected " + qdtest::ColourText(probe.colour.color) + "\n";
  }
  if (!out.empty()) out += "picture in " + qdtest::DumpPng(p, std::string(s.name) + "_" + backend) + "\n";
  return out;
}

// Pixels of `p` outside the colours of `reference` around the same pixel
// (within 6 a channel): the back ends sample pixels (and so textures) half a
// pixel apart, so each channel lies within the other's neighbourhood.
// The outermost ring has no neighbours beyond the picture: probes hold it.
int Differing(const qdtest::Picture& p, const qdtest::Picture& reference) {
  int differing = 0;
  for (int y = 1; y + 1 < kH; ++y)
    for (int x = 1; x + 1 < kW; ++x) {
      bool inside = true;
      for (int shift = 0; shift < 24; shift += 8) {
        int low = 255, high = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int v = (reference.at(x + dx, y + dy) >> shift) & 0xFF;
            low = std::min(low, v);
            high = std::max(high, v);
          }
        const int v = (p.at(x, y) >> shift) & 0xFF;
        inside = inside && v >= low - 6 && v <= high + 6;
      }
      differing += inside ? 0 : 1;
    }
  return differing;
}

// The picture covers something besides its clear colour (the corner's).
bool DrawsSomething(const qdtest::Picture& p) {
  int covered = 0;
  for (irr::u32 c : p.argb) covered += c != p.at(0, 0);
  return covered > kW * kH / 50;
}

class BackendPixels : public ::testing::TestWithParam<std::tuple<int, int>> {
 protected:
  void TearDown() override {
    qd2video::VideoEx().reset();
    g_SkinPalette = nullptr;
    g_WorldMatrixPointer = nullptr;
    if (gl) gl->drop();
    if (d3d) d3d->drop();
    d3d9standin::Configure(false);
  }
  irr::IrrlichtDevice* open(irr::video::E_DRIVER_TYPE type) {
    char cwd[4096];
    EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(chdir(QD2_DEMO_DIR), 0);
    irr::SIrrlichtCreationParameters p;
    p.DriverType = type;
    p.WindowSize = dimension2du(kW, kH);
    p.ZBufferBits = 24;
    p.EventReceiver = &log;
    irr::IrrlichtDevice* device = irr::createDeviceEx(p);
    EXPECT_EQ(chdir(cwd), 0);
    return device;
  }
  // Draws the scene on a GL-based driver and reads the back buffer.
  // With `reference`, the scene's reference drawing too.
  qdtest::Picture drawGL(irr::video::E_DRIVER_TYPE type, const Scene& s, qdtest::Picture* reference = nullptr) {
    gl = open(type);
    if (!gl) return {};
    Frame f{gl->getVideoDriver()};
    f.smgr = gl->getSceneManager();
    s.draw(f);
    const qdtest::Picture p = qdtest::ReadGLPixels(0, 0, kW, kH);
    if (reference && s.reference) {
      s.reference(f);
      *reference = qdtest::ReadGLPixels(0, 0, kW, kH);
    }
    return p;
  }
  // A scene with a reference gives the reference's picture.
  void expectReference(const Scene& s, const qdtest::Picture& p, const qdtest::Picture& reference,
                       const char* backend) {
    if (!s.reference) return;
    EXPECT_TRUE(DrawsSomething(reference)) << qdtest::DumpPng(reference, std::string(s.name) + "_reference");
    EXPECT_EQ(Differing(p, reference), 0)
        << backend << " in " << qdtest::DumpPng(p, std::string(s.name) + "_" + backend) << ", its reference in "
        << qdtest::DumpPng(reference, std::string(s.name) + "_" + backend + "_reference");
  }

  qdtest::LogCapture log;
  irr::IrrlichtDevice* gl = nullptr;
  irr::IrrlichtDevice* d3d = nullptr;
};

TEST_P(BackendPixels, SceneGivesItsColours) {
  const Scene& s = Scenes()[std::get<0>(GetParam())];
  const int backend = std::get<1>(GetParam());
  if (backend != kDirect3D9) {
    qdtest::Picture reference;
    const qdtest::Picture p =
        drawGL(backend == kOpenGL ? irr::video::EDT_OPENGL : irr::video::EDT_OGLES2, s, &reference);
    ASSERT_NE(gl, nullptr) << log.all();
    Scene own = s;
    if (backend == kOpenGLES2 && !s.openGLES2Probes.empty()) own.probes = s.openGLES2Probes;
    EXPECT_EQ(ProbeFailures(p, own, kBackendNames[backend]), "");
    expectReference(s, p, reference, kBackendNames[backend]);
    return;
  }
  // Direct3D 9 on the stand-in.
  d3d9standin::Adapter adapter;
  adapter.windowWidth = kW;
  adapter.windowHeight = kH;
  d3d9standin::Configure(true, adapter);
  d3dx9standin::InstallLibrary();
  qd2video::ResetD3DXAccess();
  d3d = open(irr::video::EDT_DIRECT3D9);
  ASSERT_NE(d3d, nullptr) << log.all();
  auto* driver = static_cast<irr::video::CD3D9Driver*>(d3d->getVideoDriver());
  // The shader objects that tell the draws of each program apart.
  std::vector<qdtest::D3D9ReplayProgram> programs(2);
  irr::video::CD3D9HLSLMaterialRenderer* shaders[2] = {driver->getFixedPipelineShader(), driver->getRenderer2D()};
  const char* files[2] = {"CD3D9FixedPipeline.fx", "CD3D9Renderer2D.fx"};
  for (int i = 0; i < 2; ++i) {
    shaders[i]->bindShaders();
    programs[i].vertexShader = d3d9standin::GetStats().vertexShader;
    programs[i].vertexTable = shaders[i]->getVertexConstants();
    programs[i].pixelTable = shaders[i]->getPixelConstants();
    programs[i].fxPath = std::string(QD2_DEMO_DIR) + "/shaders/" + files[i];
    programs[i].glslDir = QD2_GLSL_DIR;
  }
  std::vector<d3d9standin::IndexedDraw> draws, referenceDraws;
  {
    Frame f{driver, true};
    f.smgr = d3d->getSceneManager();
    s.draw(f);
    driver->endScene();
    draws = d3d9standin::GetStats().indexedDraws;
    if (s.reference) {
      s.reference(f);
      driver->endScene();
      referenceDraws = d3d9standin::GetStats().indexedDraws;
    }
  }
  ASSERT_FALSE(draws.empty());
  // OpenGL's picture of the same scene, then the replay on its context.
  qd2video::VideoEx().reset();
  g_SkinPalette = nullptr;
  const qdtest::Picture reference = drawGL(irr::video::EDT_OPENGL, s);
  ASSERT_NE(gl, nullptr) << log.all();
  std::string error;
  const qdtest::Picture p = qdtest::ReplayD3D9Draws(draws, programs, &error);
  ASSERT_EQ(error, "");
  if (s.reference) {
    const qdtest::Picture own = qdtest::ReplayD3D9Draws(referenceDraws, programs, &error);
    ASSERT_EQ(error, "");
    expectReference(s, p, own, "Direct3D9");
    // Not OpenGL's picture: geometry thinner than a few pixels meets pixel
    // centres half a pixel apart on the two, and both of Direct3D 9's
    // pictures (processor skinning too) differ from OpenGL's at the same
    // edge pixels.
    return;
  }
  if (!s.direct3D9Probes.empty()) {
    Scene own = s;
    own.probes = s.direct3D9Probes;
    EXPECT_EQ(ProbeFailures(p, own, "Direct3D9"), "");
    return;
  }
  EXPECT_EQ(ProbeFailures(p, s, "Direct3D9"), "");
  // The two pictures agree within a pixel (see Differing).
  EXPECT_EQ(Differing(p, reference), 0) << "Direct3D 9 in " << qdtest::DumpPng(p, std::string(s.name) + "_d3d9")
                                        << ", OpenGL in " << qdtest::DumpPng(reference, std::string(s.name) + "_gl");
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, BackendPixels,
    ::testing::Combine(::testing::Range(0, static_cast<int>(Scenes().size())),
                       ::testing::Values(kOpenGL, kOpenGLES2, kDirect3D9)),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
      return std::string(Scenes()[std::get<0>(info.param)].name) + "_" + kBackendNames[std::get<1>(info.param)];
    });

// The assembly the replay runs is translated only as far as it is known:
// anything else is refused with its line, never drawn some other way.
TEST(D3D9AssemblyTranslation, RefusesWhatItDoesNotKnow) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"ps.1.4\nmov r0, v0\n", "assembly line 1 (ps.1.4): unknown version"},
      {"vs.1.1\ndcl_position v0\nsge r0, v0, c0\n", "assembly line 3 (sge r0, v0, c0): unknown instruction"},
      {"vs.1.1\ndcl_position v0\nmov oPos, c[a0.x]\n", "unknown operand \"c[a0.x]\""},
      {"ps.2.0\ndcl t0.xy\nmov_x2 r0, t0\n", "unknown instruction \"mov_x2\""},
      {"ps.2.0\ndcl t0\nmov r0, t0_bx2\n", "unknown operand"},
      {"vs.1.1\nmov oPos, v0\n", "undeclared input"},
      {"ps.2.0\ndcl t0\ntexld r0, t0, s0\n", "an undeclared sampler"},
      {"vs.1.1\ndcl_position v0\nmov oC0, v0\n", "an output of the other stage"},
      {"vs.1.1\ndcl_position v0\nmov r0.yx, v0\n", "a write mask out of order"},
      {"vs.1.1\ndcl_position v0\nm4x4 oPos, v0, c254\n", "the matrix runs past the constants"},
      {"vs.1.1\ndcl_position v0\nmov oPos, v0, v0\n", "wrong number of operands"},
  };
  for (const auto& c : cases) {
    qdtest::D3D9AssemblyStage stage;
    std::string error;
    EXPECT_FALSE(qdtest::TranslateD3D9Assembly(c.text, &stage, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
  }
  // What the driver's programs use translates.
  qdtest::D3D9AssemblyStage stage;
  std::string error;
  EXPECT_TRUE(qdtest::TranslateD3D9Assembly(
      "vs.1.1\ndcl_position v0\ndcl_texcoord0 v3\nm4x4 oPos, v0, c0\nm4x3 r0, v0, c4\nadd r1, c8, -r0\n"
      "dp3 r2.x, v3, r1\nmov oT0.xy, v3\n",
      &stage, &error))
      << error;
  EXPECT_EQ(stage.inputs, (std::vector<std::pair<int, int>>{{0, 0}, {5, 0}}));
}

}  // namespace

