// "Rect": an untextured rectangle of one colour.  Its alpha is the colour's
// alpha byte scaled by the inherited alpha.
#pragma once

#include "CReleasePool.h"
#include "display/CGUI.h"
#include "irr_ptr.h"

class CRect : public CGUI {
 public:
  CRect();
  void Render(const SDrawContext& context) override;
  // The save string holds the bare display-object record (no GUI fields).
  void Serialize(CBinarySerializer& s) override { CDisplayObject::Serialize(s); }

  irr::scene::IMeshBuffer* GetMeshBuffer() const { return mesh->GetMeshBuffer(); }

 private:
  irr_ptr<CSafeMesh> mesh;
  irr::core::dimension2df cached_size{-1.0f, -1.0f};
  irr::core::vector2df cached_at{0.0f, 0.0f};
};
