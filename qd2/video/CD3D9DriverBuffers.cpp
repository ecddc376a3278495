// Vertex and index buffers of CD3D9Driver for mesh buffers that ask for
// them: static buffers are written once, the others are dynamic and
// rewritten whole (discarded) when their mesh buffer changes.
#include <cstring>

#include "CD3D9Driver.h"
#include "S3DVertex.h"

namespace irr {
namespace video {

namespace {

// The flexible-format code of the vertex types buffers hold (0: none).
DWORD BufferFormat(E_VERTEX_TYPE type) {
  const DWORD base = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;
  switch (type) {
    case EVT_STANDARD: return base | D3DFVF_TEX1;
    case EVT_2TCOORDS: return base | D3DFVF_TEX2;
    case EVT_TANGENTS: return base | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE3(2);
    default: return 0;
  }
}

// Writes `bytes` into the buffer, made anew when missing or too small.
template <class Buffer, class Make>
bool Fill(Buffer** buffer, u32* size, const void* data, u32 bytes, scene::E_HARDWARE_MAPPING hint, Make make) {
  if (!bytes) return false;
  const bool dynamic = hint != scene::EHM_STATIC;
  if (!*buffer || bytes > *size) {
    if (*buffer) (*buffer)->Release();
    *buffer = 0;
    *size = 0;
    if (make(bytes, D3DUSAGE_WRITEONLY | (dynamic ? D3DUSAGE_DYNAMIC : 0), buffer) < 0 || !*buffer) return false;
    *size = bytes;
  }
  void* at = 0;
  if ((*buffer)->Lock(0, bytes, &at, dynamic ? D3DLOCK_DISCARD : 0) < 0) return false;
  std::memcpy(at, data, bytes);
  (*buffer)->Unlock();
  return true;
}

}  // namespace

CD3D9Driver::SHWBufferLink* CD3D9Driver::createHardwareBuffer(const scene::IMeshBuffer* mb) {
  if (!mb || !Device || (mb->getHardwareMappingHint_Vertex() == scene::EHM_NEVER &&
                         mb->getHardwareMappingHint_Index() == scene::EHM_NEVER))
    return 0;
  SHWBufferLink_d3d9* link = new SHWBufferLink_d3d9(mb);
  HWBufferMap.insert(link->MeshBuffer, link);
  link->Mapped_Vertex = mb->getHardwareMappingHint_Vertex();
  link->Mapped_Index = mb->getHardwareMappingHint_Index();
  link->ChangedID_Vertex = mb->getChangedID_Vertex() - 1;
  link->ChangedID_Index = mb->getChangedID_Index() - 1;
  // Skinning vertices fail here: the link goes again and the mesh buffer
  // draws from memory.
  if (!updateHardwareBuffer(link)) {
    deleteHardwareBuffer(link);
    return 0;
  }
  return link;
}

bool CD3D9Driver::updateHardwareBuffer(SHWBufferLink* buffer) {
  if (!buffer) return false;
  SHWBufferLink_d3d9* link = static_cast<SHWBufferLink_d3d9*>(buffer);
  const scene::IMeshBuffer* mb = link->MeshBuffer;
  if (link->Mapped_Vertex != scene::EHM_NEVER && link->ChangedID_Vertex != mb->getChangedID_Vertex()) {
    const E_VERTEX_TYPE type = mb->getVertexType();
    const DWORD format = BufferFormat(type);
    if (!format) return false;
    const u32 bytes = getVertexPitchFromType(type) * mb->getVertexCount();
    if (!Fill(&link->VertexBuffer, &link->VertexBufferSize, mb->getVertices(), bytes, link->Mapped_Vertex,
              [&](u32 n, DWORD usage, IDirect3DVertexBuffer9** out) {
                return Device->CreateVertexBuffer(n, usage, format, D3DPOOL_DEFAULT, out, 0);
              }))
      return false;
    link->ChangedID_Vertex = mb->getChangedID_Vertex();
  }
  if (link->Mapped_Index != scene::EHM_NEVER && link->ChangedID_Index != mb->getChangedID_Index()) {
    const bool wide = mb->getIndexType() == EIT_32BIT;
    const u32 bytes = (wide ? 4 : 2) * mb->getIndexCount();
    if (!Fill(&link->IndexBuffer, &link->IndexBufferSize, mb->getIndices(), bytes, link->Mapped_Index,
              [&](u32 n, DWORD usage, IDirect3DIndexBuffer9** out) {
                return Device->CreateIndexBuffer(n, usage, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                                 out, 0);
              }))
      return false;
    link->ChangedID_Index = mb->getChangedID_Index();
  }
  return true;
}

void CD3D9Driver::drawHardwareBuffer(SHWBufferLink* buffer) {
  if (!buffer) return;
  SHWBufferLink_d3d9* link = static_cast<SHWBufferLink_d3d9*>(buffer);
  const scene::IMeshBuffer* mb = link->MeshBuffer;
  const bool filled = updateHardwareBuffer(link);
  link->LastUsed = 0;
  // A draw from buffers reads both from them; with only one of the two
  // mapped the mesh buffer draws from memory.
  if (filled && link->VertexBuffer && link->IndexBuffer) {
    Device->SetStreamSource(0, link->VertexBuffer, 0, getVertexPitchFromType(mb->getVertexType()));
    Device->SetIndices(link->IndexBuffer);
    drawVertexPrimitiveList(0, mb->getVertexCount(), 0, mb->getIndexCount() / 3, mb->getVertexType(),
                            scene::EPT_TRIANGLES, mb->getIndexType());
    Device->SetStreamSource(0, 0, 0, 0);
    Device->SetIndices(0);
    return;
  }
  drawVertexPrimitiveList(mb->getVertices(), mb->getVertexCount(), mb->getIndices(), mb->getIndexCount() / 3,
                          mb->getVertexType(), scene::EPT_TRIANGLES, mb->getIndexType());
}

void CD3D9Driver::deleteHardwareBuffer(SHWBufferLink* buffer) {
  if (!buffer) return;
  SHWBufferLink_d3d9* link = static_cast<SHWBufferLink_d3d9*>(buffer);
  if (link->VertexBuffer) link->VertexBuffer->Release();
  if (link->IndexBuffer) link->IndexBuffer->Release();
  CNullDriver::deleteHardwareBuffer(buffer);
}

}  // namespace video
}  // namespace irr
