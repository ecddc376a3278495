/*
 * Keeps textures and buffers alive past their owner's release by holding an extra reference until
 * the next Update. CSafeMesh hands its old buffer to the pool before it drops its own reference,
 * so the count cannot reach zero in between. With no pool installed the buffer is simply dropped.
 */
#include "CReleasePool.h"

#include <memory>

#include "qd2/platform/memory/SysMemory.h"

namespace {

std::unique_ptr<CReleasePool>& PoolHolder() {
  static std::unique_ptr<CReleasePool> pool;
  return pool;
}

}  // namespace

bool IsKeptTexture(const irr::video::ITexture* texture) {
  const irr::io::path& name = texture->getName().getPath();
  return name.equalsn("capture", 7) || name.equalsn("rt", 2);
}

CReleasePool* CReleasePool::Instance() { return PoolHolder().get(); }

void CReleasePool::Install(CReleasePool* pool) { PoolHolder().reset(pool); }

CReleasePool::~CReleasePool() {
  for (irr::u32 i = 0; i < Textures.size(); ++i) Textures[i]->drop();
  for (irr::u32 i = 0; i < Objects.size(); ++i) Objects[i]->drop();
}

void CReleasePool::AddTexture(irr::video::ITexture* texture) {
  if (!texture) return;
  texture->grab();
  Textures.push_back(texture);
}

void CReleasePool::AddObject(irr::IReferenceCounted* object) {
  if (!object) return;
  object->grab();
  Objects.push_back(object);
}

void CReleasePool::Update(irr::video::IVideoDriver* driver) {
  // Runs backwards so that erase does not shift entries still to be visited.
  for (irr::s32 i = static_cast<irr::s32>(Textures.size()) - 1; i >= 0; --i) {
    irr::video::ITexture* t = Textures[i];
    if (IsKeptTexture(t)) continue;
    // A count of 2 is the pool's reference plus the cache's. A cached texture added twice has 3 at
    // the first visit and 2 at the second, so it is removed only with its last entry.
    Textures.erase(i);
    // After our drop a count of 1 means only the driver's cache holds it.
    const bool lastHolder = t->getReferenceCount() == 2;
    t->drop();
    if (lastHolder && driver) driver->removeTexture(t);
  }
  for (irr::s32 i = static_cast<irr::s32>(Objects.size()) - 1; i >= 0; --i) {
    irr::IReferenceCounted* o = Objects[i];
    Objects.erase(i);
    o->drop();
  }
}

CSafeMesh::~CSafeMesh() {
  if (MeshBuffer) {
    if (CReleasePool* pool = CReleasePool::Instance()) pool->AddObject(MeshBuffer);
    MeshBuffer->drop();
  }
}

CSafeMesh::Buffer* CSafeMesh::Rebuild(irr::u32 vertices, irr::u32 indices) {
  if (MeshBuffer) {
    if (CReleasePool* pool = CReleasePool::Instance()) pool->AddObject(MeshBuffer);
  }
  // Made while the old buffer is still held, so the new one cannot get the same address.
  Buffer* fresh = new Buffer();
  if (MeshBuffer) MeshBuffer->drop();
  MeshBuffer = fresh;
  MeshBuffer->Vertices.reallocate(vertices);
  MeshBuffer->Indices.reallocate(indices);
  MeshBuffer->setHardwareMappingHint(irr::scene::EHM_STATIC, irr::scene::EBT_VERTEX_AND_INDEX);
  return MeshBuffer;
}

void TouchMeshBuffer(irr::scene::IMeshBuffer* buffer) {
  if (!buffer) return;
  SysDevTouch(buffer->getVertices());
  SysDevTouch(buffer->getIndices());
}
