// The deferred-release pool: textures and mesh buffers given up during a
// frame are dropped at the start of the next frame (draws recorded in the
// frame may still use them) and at the end of every script run.
#pragma once

#include <irrlicht.h>

class CReleasePool {
 public:
  CReleasePool() = default;
  ~CReleasePool();
  CReleasePool(const CReleasePool&) = delete;
  CReleasePool& operator=(const CReleasePool&) = delete;

  // The process-wide pool (null before the game object makes one).
  static CReleasePool* Instance();
  // Makes `pool` the process-wide pool, deleting the previous one.
  static void Install(CReleasePool* pool);

  // Both take a reference of their own.
  void AddTexture(irr::video::ITexture* texture);
  void AddObject(irr::IReferenceCounted* object);

  // Drops what was handed over: a texture whose only other holder is then
  // the driver's cache is removed from `driver`; textures named "capture…"
  // or "rt…" stay held.
  void Update(irr::video::IVideoDriver* driver);

  irr::u32 TextureCount() const { return Textures.size(); }
  irr::u32 ObjectCount() const { return Objects.size(); }

 private:
  irr::core::array<irr::video::ITexture*> Textures;
  irr::core::array<irr::IReferenceCounted*> Objects;
};

// The holder of one mesh buffer that a drawing object owns.
class CSafeMesh : public virtual irr::IReferenceCounted {
 public:
  using Buffer = irr::scene::CMeshBuffer<irr::video::S3DVertex>;
  CSafeMesh() = default;
  ~CSafeMesh() override;
  CSafeMesh(const CSafeMesh&) = delete;
  CSafeMesh& operator=(const CSafeMesh&) = delete;

  // A new, empty buffer with room for `vertices` and `indices`; the old one
  // goes to the release pool so that a draw in flight keeps it.
  Buffer* Rebuild(irr::u32 vertices, irr::u32 indices);
  Buffer* GetMeshBuffer() const { return MeshBuffer; }

 private:
  Buffer* MeshBuffer = nullptr;
};

// Textures named "capture..." or "rt..." belong to their makers: the pool
// keeps them held and sprites never hand them over.
bool IsKeptTexture(const irr::video::ITexture* texture);

// Marks a rewritten buffer's vertex and index data as touched.
void TouchMeshBuffer(irr::scene::IMeshBuffer* buffer);
