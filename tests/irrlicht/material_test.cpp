// The engine's material: one texture layer, a trailing texture offset, and
// a texture matrix owned by the layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <irrlicht.h>

namespace {

using irr::core::matrix4;
using irr::video::SMaterial;
using irr::video::SMaterialLayer;

// The four bytes ZBuffer, AntiAliasing and the two flag bytes, read as one
// little-endian u32.
uint32_t FlagBytes(const SMaterial& m) {
  // Relies on the four bytes lying next to each other in the material, starting at ZBuffer; a
  // field inserted among them would shift every expected value in these tests.
  const auto* p = reinterpret_cast<const unsigned char*>(&m.ZBuffer);
  // Putting the first byte lowest by hand makes the result independent of the host's byte order:
  // 01 01 1F 1E gives 0x1E1F0101.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST(Material, NewMaterialHasOneLayerAndTheDefaults) {
  EXPECT_EQ(irr::video::MATERIAL_MAX_TEXTURES, 1u);
  SMaterial m;
  EXPECT_EQ(m.TextureOffset, irr::core::vector2df(0, 0));
  EXPECT_TRUE(m.TextureLayer[0].BilinearFilter);
  EXPECT_FALSE(m.TextureLayer[0].TrilinearFilter);
  EXPECT_EQ(m.TextureLayer[0].Texture, nullptr);
  // The low bytes are ZBuffer 1 and AntiAliasing 1; the upper two hold the packed flags.
  EXPECT_EQ(FlagBytes(m), 0x1E1F0101u);
  EXPECT_EQ(m.MaterialType, irr::video::EMT_SOLID);
  EXPECT_EQ(m.AmbientColor.color, 0xFFFFFFFFu);
  EXPECT_EQ(m.DiffuseColor.color, 0xFFFFFFFFu);
  EXPECT_EQ(m.EmissiveColor.color, 0u);
  EXPECT_EQ(m.SpecularColor.color, 0xFFFFFFFFu);
  EXPECT_EQ(m.Thickness, 1.0f);
  // No texture matrix yet: the const getter answers identity.
  const SMaterial& cm = m;
  // Reading through a const reference selects the const getter.
  EXPECT_TRUE(cm.getTextureMatrix(0).isIdentity());
}

TEST(Material, FlagBytesPackAsTheLibraryDoes) {
  struct Case {
    irr::video::E_MATERIAL_FLAG flag;
    bool value;
    uint32_t bytes;
  };
  // Each value is the default 0x1E1F0101 with one change. Wireframe sets bit 23, lighting off
  // clears bit 26 (1E to 1A), and colour mask off clears the low four bits of the third byte (1F
  // to 10).
  const Case cases[] = {
      {irr::video::EMF_WIREFRAME, true, 0x1E9F0101},
      {irr::video::EMF_POINTCLOUD, true, 0x1F1F0101},
      {irr::video::EMF_LIGHTING, false, 0x1A1F0101},
      {irr::video::EMF_ZWRITE_ENABLE, false, 0x161F0101},
      {irr::video::EMF_FRONT_FACE_CULLING, true, 0x3E1F0101},
      {irr::video::EMF_NORMALIZE_NORMALS, true, 0x9E1F0101},
      {irr::video::EMF_COLOR_MASK, false, 0x1E100101},
      {irr::video::EMF_ANTI_ALIASING, false, 0x1E1F0001},
  };
  for (const Case& c : cases) {
    // A fresh material for each case keeps one flag's change out of the next expected value.
    SMaterial m;
    m.setFlag(c.flag, c.value);
    EXPECT_EQ(FlagBytes(m), c.bytes) << "flag " << c.flag;
    EXPECT_EQ(m.getFlag(c.flag), c.value) << "flag " << c.flag;
  }
}

TEST(Material, LayerFlagsReachTheSingleLayer) {
  SMaterial m;
  m.setFlag(irr::video::EMF_TRILINEAR_FILTER, true);
  // Set after the trilinear flag to show that the two filters are independent: clearing one leaves
  // the other on.
  m.setFlag(irr::video::EMF_BILINEAR_FILTER, false);
  m.setFlag(irr::video::EMF_ANISOTROPIC_FILTER, true);
  m.setFlag(irr::video::EMF_TEXTURE_WRAP, true);  // value 1: clamp
  EXPECT_TRUE(m.TextureLayer[0].TrilinearFilter);
  EXPECT_FALSE(m.TextureLayer[0].BilinearFilter);
  // The flag is a bool but the field a number: true stores 0xFF, false stores 0.
  EXPECT_EQ(m.TextureLayer[0].AnisotropicFilter, 0xFF);
  EXPECT_EQ(m.TextureLayer[0].TextureWrapU, irr::video::ETC_CLAMP);
  EXPECT_EQ(m.TextureLayer[0].TextureWrapV, irr::video::ETC_CLAMP);
  EXPECT_FALSE(m.getFlag(irr::video::EMF_TEXTURE_WRAP));
  m.setFlag(irr::video::EMF_ANISOTROPIC_FILTER, false);
  EXPECT_EQ(m.TextureLayer[0].AnisotropicFilter, 0);

  // Layers past the first do not exist: asking for them is harmless.
  auto* tex = reinterpret_cast<irr::video::ITexture*>(0x1000);
  // The pointer is a made-up address that the material only stores and hands back; nothing may
  // read through it.
  m.setTexture(1, tex);
  EXPECT_EQ(m.getTexture(1), nullptr);
  m.setTexture(0, tex);
  EXPECT_EQ(m.getTexture(0), tex);
  m.setTextureMatrix(3, matrix4());
  EXPECT_TRUE(static_cast<const SMaterial&>(m).getTextureMatrix(3).isIdentity());
}

TEST(Material, TextureOffsetIsCopiedButNotCompared) {
  SMaterial a, b;
  a.TextureOffset.set(0.5f, 0.25f);
  // Materials that differ only in their offset count as equal, so code that skips work on equal
  // materials does not notice a changed offset.
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  b = a;
  EXPECT_EQ(b.TextureOffset, irr::core::vector2df(0.5f, 0.25f));
  // Assignment and copy construction are separate paths, and each has to carry the offset.
  SMaterial c(a);
  EXPECT_EQ(c.TextureOffset, irr::core::vector2df(0.5f, 0.25f));
}

TEST(Material, ComparisonSeesEveryComparedField) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*change)(SMaterial&);
  };
  const Case cases[] = {
      {"type", [](SMaterial& m) { m.MaterialType = irr::video::EMT_TRANSPARENT_ADD_COLOR; }},
      {"diffuse", [](SMaterial& m) { m.DiffuseColor = 0xFF00FF00; }},
      {"shininess", [](SMaterial& m) { m.Shininess = 3; }},
      {"param2", [](SMaterial& m) { m.MaterialTypeParam2 = 0.5f; }},
      {"zbuffer", [](SMaterial& m) { m.ZBuffer = 0; }},
      {"colour material", [](SMaterial& m) { m.ColorMaterial = 2; }},
      {"layer wrap", [](SMaterial& m) { m.TextureLayer[0].TextureWrapV = 2; }},
      {"layer bias", [](SMaterial& m) { m.TextureLayer[0].LODBias = -3; }},
  };
  for (const Case& c : cases) {
    SMaterial a, b;
    c.change(b);
    // Both operators are asked, so that they cannot drift apart.
    EXPECT_TRUE(a != b) << c.what;
    EXPECT_FALSE(a == b) << c.what;
  }
}

TEST(MaterialLayer, CopiedTextureMatrixIsTheDestinationsOwn) {
  matrix4 scale;
  scale.setScale(irr::core::vector3df(2, 3, 4));
  // Held on the heap so that the source can be destroyed before the copy is read.
  SMaterialLayer* src = new SMaterialLayer;
  src->setTextureMatrix(scale);
  SMaterialLayer dst;
  dst = *src;
  // The casts select the const getter, which hands out the stored matrix by reference, so the
  // addresses show whether the two layers share one.
  const matrix4* srcMatrix = &static_cast<const SMaterialLayer*>(src)->getTextureMatrix();
  const matrix4* dstMatrix = &static_cast<const SMaterialLayer&>(dst).getTextureMatrix();
  EXPECT_NE(srcMatrix, dstMatrix);
  delete src;  // the destination's matrix must survive this
  EXPECT_EQ(static_cast<const SMaterialLayer&>(dst).getTextureMatrix(), scale);

  // Copying a layer without a matrix frees the destination's.
  SMaterialLayer none;
  dst = none;
  EXPECT_TRUE(static_cast<const SMaterialLayer&>(dst).getTextureMatrix().isIdentity());
  // Getting the address of the shared identity, not just an equal value, shows that the layer no
  // longer holds a matrix.
  EXPECT_EQ(&static_cast<const SMaterialLayer&>(dst).getTextureMatrix(), &irr::core::IdentityMatrix);
}

TEST(MaterialLayer, MatricesOfDifferentValueMakeLayersDiffer) {
  SMaterialLayer a, b;
  EXPECT_FALSE(a != b);
  matrix4 m;
  m.setTranslation(irr::core::vector3df(1, 0, 0));
  a.setTextureMatrix(m);
  EXPECT_FALSE(a != b);  // only one side has a matrix
  // An identity set explicitly counts as a matrix, so now both sides have one and the values are
  // compared.
  b.setTextureMatrix(matrix4());
  EXPECT_TRUE(a != b);
  b.setTextureMatrix(m);
  // Each layer has its own matrix here, so equality comes from the elements and not from the
  // addresses.
  EXPECT_FALSE(a != b);
}

}  // namespace
