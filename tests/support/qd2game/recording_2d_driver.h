// A null video driver that records what the 2D display classes ask of it:
// every draw2DMeshBuffer with a copy of the vertices and indices drawn, and
// every screen copy into a texture.  Textures are fakes of a given size and
// format made by the test (AddFake) or by addRenderTargetTexture; getTexture
// finds them by name only.  Needs the engine's internal headers
// (irrlicht_internal).
#pragma once

#include <irrlicht.h>

#include <CNullDriver.h>

#include <map>
#include <string>
#include <vector>

namespace qdtest {

class FakeTexture2D : public irr::video::ITexture {
 public:
  FakeTexture2D(const irr::io::path& name, irr::core::dimension2du size, irr::video::ECOLOR_FORMAT format,
                bool screenSized = false)
      : ITexture(name), size(size), format(format), screenSized(screenSized) {}
  void* lock(irr::video::E_TEXTURE_LOCK_MODE = irr::video::ETLM_READ_WRITE, irr::u32 = 0) override {
    return nullptr;
  }
  void unlock() override {}
  const irr::core::dimension2du& getOriginalSize() const override { return size; }
  const irr::core::dimension2du& getSize() const override { return size; }
  irr::video::E_DRIVER_TYPE getDriverType() const override { return irr::video::EDT_OPENGL; }
  irr::video::ECOLOR_FORMAT getColorFormat() const override { return format; }
  irr::u32 getPitch() const override { return size.Width * 4; }
  void regenerateMipMapLevels(void* = 0) override {}
  bool isScreenSizedTarget() const override { return screenSized; }

  irr::core::dimension2du size;
  irr::video::ECOLOR_FORMAT format;
  bool screenSized;
};

// One draw as it stood at the moment of the call. Vertices and indices are copies, so they stay
// right if the caller refills its mesh buffer afterwards; the texture is a bare pointer with no
// reference taken, good for comparing identity while the driver lives.
struct Recorded2DDraw {
  const irr::video::ITexture* texture;
  std::vector<irr::video::S3DVertex> vertices;
  std::vector<irr::u16> indices;
  irr::core::vector2df position;
  irr::video::SColorf colour;
  bool useAlpha;
  irr::core::matrix4 transform;
  // This field and those after it are not arguments of the draw call: they are read from the
  // sprite state in VideoEx() while the draw is recorded.
  irr::s32 blendMode, reverseSubtract, mask;
  irr::u8 mono;
  irr::f32 subtract;
};

// Filled by position in copyBackBufferToTexture, so the order of the fields must stay that of the
// braces there.
struct RecordedCopy {
  irr::video::ITexture* texture;
  irr::s32 dstX, dstY, srcX, srcY, width, height;
};

// The overridden calls only record and are not passed on to the null driver. Draws and copies go
// to separate lists, so the order between a draw and a copy is not kept, and both lists grow until
// the test clears them.
class Recording2DDriver : public irr::video::CNullDriver {
 public:
  Recording2DDriver() : CNullDriver(nullptr, irr::core::dimension2du(960, 544)) {}
  ~Recording2DDriver() override {
    // Releases the reference each texture was created with. Pointers from AddFake, getTexture and
    // addRenderTargetTexture are borrowed, and hold beyond the driver only if the user grabbed the
    // texture.
    for (auto& t : fakes) t.second->drop();
    for (auto* t : targets) t->drop();
  }

  // A texture the driver hands out under `name`.
  FakeTexture2D* AddFake(const std::string& name, irr::u32 w, irr::u32 h,
                         irr::video::ECOLOR_FORMAT format = irr::video::ECF_A8R8G8B8, bool screenSized = false) {
    auto* t = new FakeTexture2D(name.c_str(), irr::core::dimension2du(w, h), format, screenSized);
    fakes[name] = t;
    return t;
  }

  // Looks for the exact name among the AddFake textures and loads nothing. An unknown name gives
  // null, and so does the name of a render target, since those are kept in their own list.
  irr::video::ITexture* getTexture(const irr::io::path& name) override {
    auto it = fakes.find(name.c_str());
    return it == fakes.end() ? nullptr : it->second;
  }
  irr::video::ITexture* addRenderTargetTexture(const irr::core::dimension2du& size, const irr::io::path& name,
                                               irr::video::ECOLOR_FORMAT format) override {
    // Lets a test take the path where the driver cannot make a target; nothing is added to the
    // list then.
    if (refuseTargets) return nullptr;
    targets.push_back(new FakeTexture2D(name, size, format));
    return targets.back();
  }
  void draw2DMeshBuffer(const irr::video::ITexture* texture, const irr::scene::IMeshBuffer* mb,
                        const irr::core::vector2df& position, irr::u32, const irr::video::SColorf& colour,
                        bool useAlpha, const irr::core::matrix4& transform) override;
  void copyBackBufferToTexture(irr::video::ITexture* texture, irr::s32 dstX, irr::s32 dstY, irr::s32 srcX,
                               irr::s32 srcY, irr::s32 width, irr::s32 height) override {
    copies.push_back({texture, dstX, dstY, srcX, srcY, width, height});
  }

  std::map<std::string, FakeTexture2D*> fakes;
  std::vector<FakeTexture2D*> targets;
  std::vector<Recorded2DDraw> draws;
  std::vector<RecordedCopy> copies;
  bool refuseTargets = false;
};

}  // namespace qdtest

#include "qd2/video/CVideoEx.h"

// Defined after the class because the body needs CVideoEx.h, which is included only below the
// namespace. The unnamed integer argument is not recorded.
inline void qdtest::Recording2DDriver::draw2DMeshBuffer(const irr::video::ITexture* texture,
                                                        const irr::scene::IMeshBuffer* mb,
                                                        const irr::core::vector2df& position, irr::u32,
                                                        const irr::video::SColorf& colour, bool useAlpha,
                                                        const irr::core::matrix4& transform) {
  Recorded2DDraw d;
  d.texture = texture;
  // The cast requires a mesh buffer of standard S3DVertex vertices; another vertex type would be
  // copied with the wrong stride.
  const auto* v = static_cast<const irr::video::S3DVertex*>(mb->getVertices());
  d.vertices.assign(v, v + mb->getVertexCount());
  d.indices.assign(mb->getIndices(), mb->getIndices() + mb->getIndexCount());
  d.position = position;
  d.colour = colour;
  d.useAlpha = useAlpha;
  d.transform = transform;
  // The sprite state must be read now: the caller may change it for its next draw.
  const qd2video::CVideoEx& ex = qd2video::VideoEx();
  d.blendMode = ex.g_SpriteBlendMode;
  d.reverseSubtract = ex.g_SpriteReverseSubtract;
  d.mask = ex.g_SpriteMask;
  d.mono = ex.g_SpriteMono;
  d.subtract = ex.g_SpriteSubtract;
  draws.push_back(std::move(d));
}
