// Small scene pieces the driver tests draw: a texture from a pixel list, a
// quad mesh buffer and a GPU-skinned quad.
#pragma once

#include <vector>

#include "IVideoDriver.h"
#include "SMeshBuffer.h"
#include "irrRenderGlobals.h"

namespace qdtest {

// An A8R8G8B8 texture of `size` from `pixels` (rows top to bottom).
inline irr::video::ITexture* AddPixelTexture(irr::video::IVideoDriver* driver, const char* name,
                                             irr::core::dimension2du size,
                                             const std::vector<irr::video::SColor>& pixels) {
  irr::video::IImage* image = driver->createImage(irr::video::ECF_A8R8G8B8, size);
  for (irr::u32 y = 0; y < size.Height; ++y)
    for (irr::u32 x = 0; x < size.Width; ++x) image->setPixel(x, y, pixels[y * size.Width + x]);
  irr::video::ITexture* t = driver->addTexture(name, image);
  image->drop();
  return t;
}

// A white quad of S3DVertex from (x0, y0) to (x1, y1) at depth z, texture v
// 0 at y0, as two triangles; the caller drops it.
inline irr::scene::SMeshBuffer* NewQuad(float x0, float y0, float x1, float y1, float z = 0) {
  using irr::video::S3DVertex;
  irr::scene::SMeshBuffer* mb = new irr::scene::SMeshBuffer();
  const irr::video::SColor white(255, 255, 255, 255);
  mb->Vertices.push_back(S3DVertex(x0, y0, z, 0, 0, 1, white, 0, 0));
  mb->Vertices.push_back(S3DVertex(x1, y0, z, 0, 0, 1, white, 1, 0));
  mb->Vertices.push_back(S3DVertex(x1, y1, z, 0, 0, 1, white, 1, 1));
  mb->Vertices.push_back(S3DVertex(x0, y1, z, 0, 0, 1, white, 0, 1));
  for (irr::u16 i : {0, 1, 2, 0, 2, 3}) mb->Indices.push_back(i);
  return mb;
}

// A white quad of skinning vertices, clip x and y -0.2..0.2, on two joints:
// joint 0 moves x by `move`, joint 1 stays; every vertex gives joint 0
// `weight0` and joint 1 the rest.  draw() hands the palette to the next
// draw as a skinned mesh does.
struct SkinnedQuad {
  irr::core::array<irr::f32> palette;
  irr::video::S3DVertexSkinning vertices[4];
  irr::u16 indices[6] = {0, 1, 2, 0, 2, 3};

  SkinnedQuad(float move, float weight0) {
    for (float f : {1.f, 0.f, 0.f, move, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f,  //
                    1.f, 0.f, 0.f, 0.f,  0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f})
      palette.push_back(f);
    const float xy[4][2] = {{-0.2f, -0.2f}, {0.2f, -0.2f}, {0.2f, 0.2f}, {-0.2f, 0.2f}};
    for (int i = 0; i < 4; ++i) {
      vertices[i].Pos.set(xy[i][0], xy[i][1], 0);
      vertices[i].Color = irr::video::SColor(255, 255, 255, 255);
      vertices[i].JointIndex[0] = 0;
      vertices[i].JointIndex[1] = 1;
      vertices[i].JointWeight[0] = weight0;
      vertices[i].JointWeight[1] = 1.f - weight0;
    }
  }
  void draw(irr::video::IVideoDriver* driver) {
    g_SkinPalette = &palette;
    driver->drawVertexPrimitiveList(vertices, 4, indices, 2, irr::video::EVT_SKINNING, irr::scene::EPT_TRIANGLES,
                                    irr::video::EIT_16BIT);
  }
};

}  // namespace qdtest
