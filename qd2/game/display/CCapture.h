// "Capture": copies what the frame has drawn so far into a texture.  Each
// draw fills the first texture queued since the last draw; the others
// queued with it get nothing.  Queued textures are held until then.
#pragma once

#include <vector>

#include "CDisplayObject.h"

class CCapture : public CDisplayObject {
 public:
  ~CCapture() override;
  void Render(const SDrawContext& context) override;
  // Script "capture".
  void Capture(irr::video::ITexture* t);
  std::size_t Queued() const { return queue.size(); }

 private:
  void Clear();
  std::vector<irr::video::ITexture*> queue;
};
