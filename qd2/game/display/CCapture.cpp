/*
 * Takes a reference on each texture as it is queued and gives it back in Clear, which runs after a
 * copy and again on destruction.
 */
#include "display/CCapture.h"

#include "display/Draw2D.h"

CCapture::~CCapture() { Clear(); }

void CCapture::Capture(irr::video::ITexture* t) {
  if (!t) return;
  t->grab();
  queue.push_back(t);
}

void CCapture::Clear() {
  for (irr::video::ITexture* t : queue) t->drop();
  queue.clear();
}

void CCapture::Render(const SDrawContext& context) {
  (void)context;
  if (queue.empty()) return;
  // The copy comes before Clear, because Clear may drop the last reference to the texture.
  display2d::CopyLetterbox(queue.front());
  Clear();
}
