// Buffer objects of COpenGLDriver for mesh buffers that ask for them.
#include "COpenGLDriver.h"
#include "S3DVertex.h"

namespace irr {
namespace video {

namespace {

// OpenGL ES 2 knows static and dynamic use only.
GLenum Usage(scene::E_HARDWARE_MAPPING hint, bool es2) {
  if (hint == scene::EHM_STATIC) return GL_STATIC_DRAW;
  // The stream hint reaches this line too: it gives GL_STREAM_DRAW on desktop and GL_DYNAMIC_DRAW
  // when es2 is set.
  return hint == scene::EHM_DYNAMIC || es2 ? GL_DYNAMIC_DRAW : GL_STREAM_DRAW;
}

// Fills `id` (made when 0) with `bytes`; a bigger size makes a new store.
bool Fill(GLenum target, u32* id, u32* size, const void* data, u32 bytes, scene::E_HARDWARE_MAPPING hint,
          bool es2) {
  if (!*id) glGenBuffers(1, id);
  if (!*id) return false;
  glBindBuffer(target, *id);
  // The size records the capacity of the store, not the bytes in use, so it never shrinks. After
  // 4800 bytes, an update of 3000 overwrites the front and leaves the last 1800 stale; draws stay
  // inside the new data because they take their counts from the mesh buffer.
  if (bytes <= *size) {
    glBufferSubData(target, 0, bytes, data);
  } else {
    glBufferData(target, bytes, data, Usage(hint, es2));
    *size = bytes;
  }
  // A buffer left bound would make later client-memory draws read their pointers as offsets into
  // it.
  glBindBuffer(target, 0);
  return glGetError() == GL_NO_ERROR;
}

}  // namespace

COpenGLDriver::SHWBufferLink* COpenGLDriver::createHardwareBuffer(const scene::IMeshBuffer* mb) {
  if (!mb || (mb->getHardwareMappingHint_Vertex() == scene::EHM_NEVER &&
              mb->getHardwareMappingHint_Index() == scene::EHM_NEVER))
    return 0;
  // Filling skinning vertices would fail on OpenGL: no link is tried for
  // them at all.  OpenGL ES 2 takes all four vertex types.
  if (!isGLES2() && mb->getVertexType() == EVT_SKINNING &&
      mb->getHardwareMappingHint_Vertex() != scene::EHM_NEVER)
    return 0;
  SHWBufferLinkGL* link = new SHWBufferLinkGL(mb);
  HWBufferMap.insert(link->MeshBuffer, link);
  link->Mapped_Vertex = mb->getHardwareMappingHint_Vertex();
  link->Mapped_Index = mb->getHardwareMappingHint_Index();
  // One less than the current id can never equal it, even when it wraps, so the update below
  // uploads every part that has a mapping hint.
  link->ChangedID_Vertex = mb->getChangedID_Vertex() - 1;
  link->ChangedID_Index = mb->getChangedID_Index() - 1;
  if (!updateHardwareBuffer(link)) {
    deleteHardwareBuffer(link);
    return 0;
  }
  return link;
}

// Uploads vertices and indices separately, each only if it is mapped and its change id differs
// from the one stored. The id is stored after a successful fill, so a failed part is tried again
// at the next draw.
bool COpenGLDriver::updateHardwareBuffer(SHWBufferLink* buffer) {
  SHWBufferLinkGL* link = static_cast<SHWBufferLinkGL*>(buffer);
  const scene::IMeshBuffer* mb = link->MeshBuffer;
  if (link->Mapped_Vertex != scene::EHM_NEVER && link->ChangedID_Vertex != mb->getChangedID_Vertex()) {
    // Skinning vertices stay in client memory on OpenGL.
    if (mb->getVertexType() == EVT_SKINNING && !isGLES2()) return false;
    const u32 bytes = getVertexPitchFromType(mb->getVertexType()) * mb->getVertexCount();
    if (!Fill(GL_ARRAY_BUFFER, &link->VertexBuffer, &link->VertexBytes, mb->getVertices(), bytes, link->Mapped_Vertex,
              isGLES2()))
      return false;
    link->ChangedID_Vertex = mb->getChangedID_Vertex();
  }
  if (link->Mapped_Index != scene::EHM_NEVER && link->ChangedID_Index != mb->getChangedID_Index()) {
    // For example, 300 indices take 600 bytes as 16-bit and 1200 as 32-bit.
    const u32 bytes = (mb->getIndexType() == EIT_32BIT ? 4 : 2) * mb->getIndexCount();
    if (!Fill(GL_ELEMENT_ARRAY_BUFFER, &link->IndexBuffer, &link->IndexBytes, mb->getIndices(), bytes, link->Mapped_Index,
              isGLES2()))
      return false;
    link->ChangedID_Index = mb->getChangedID_Index();
  }
  return true;
}

void COpenGLDriver::drawHardwareBuffer(SHWBufferLink* buffer) {
  if (!buffer) return;
  SHWBufferLinkGL* link = static_cast<SHWBufferLinkGL*>(buffer);
  const scene::IMeshBuffer* mb = link->MeshBuffer;
  updateHardwareBuffer(link);
  link->LastUsed = 0;
  const void* vertices = mb->getVertices();
  const void* indices = mb->getIndices();
  if (link->Mapped_Vertex != scene::EHM_NEVER && link->VertexBuffer) {
    glBindBuffer(GL_ARRAY_BUFFER, link->VertexBuffer);
    // With a buffer bound, OpenGL takes the pointer as a byte offset, so null means its start.
    // Vertices and indices switch independently: an unmapped part is still drawn from client
    // memory.
    vertices = 0;
    ++StateCounts.BufferObjectDraws;
  }
  if (link->Mapped_Index != scene::EHM_NEVER && link->IndexBuffer) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, link->IndexBuffer);
    indices = 0;
  }
  // The count is in triangles, so 36 indices give 12 primitives.
  drawVertexPrimitiveList(vertices, mb->getVertexCount(), indices, mb->getIndexCount() / 3, mb->getVertexType(),
                          scene::EPT_TRIANGLES, mb->getIndexType());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void COpenGLDriver::deleteHardwareBuffer(SHWBufferLink* buffer) {
  if (!buffer) return;
  SHWBufferLinkGL* link = static_cast<SHWBufferLinkGL*>(buffer);
  // The names are stored in the link, so they are deleted before the base class takes it over; 0
  // means no buffer was made.
  if (link->VertexBuffer) glDeleteBuffers(1, &link->VertexBuffer);
  if (link->IndexBuffer) glDeleteBuffers(1, &link->IndexBuffer);
  CNullDriver::deleteHardwareBuffer(buffer);
}

}  // namespace video
}  // namespace irr
