/*
 * Copies the screen shot into a fixed-size image, turns that and writes it, dropping each image
 * once it is done with. TurnCapture returns a new image that the caller must drop.
 */
#include "WriteCapture.h"

#include <CImage.h>

#include "CGraphics.h"

irr::video::IImage* TurnCapture(irr::video::IImage* source) {
  using namespace irr;
  video::CImage* turned = new video::CImage(video::ECF_A8R8G8B8, core::dimension2du(800, 480));
  // Result (0, 0) comes from source (959, 799), and (799, 479) from (480, 0).
  for (u32 r = 0; r < 480; ++r)
    for (u32 c = 0; c < 800; ++c) turned->setPixel(c, r, source->getPixel(959 - r, 799 - c));
  return turned;
}

bool WriteCaptureToFile(const char* name) {
  using namespace irr;
  if (!g_VideoDriver || !name) return false;
  video::CImage* source = new video::CImage(video::ECF_A8R8G8B8, core::dimension2du(960, 800));
  // Covers what a smaller or failed screen shot leaves unset.
  source->fill(video::SColor(0));
  if (video::IImage* shot = g_VideoDriver->createScreenShot()) {
    const core::dimension2du size = shot->getDimension();
    for (u32 y = 0; y < 800 && y < size.Height; ++y)
      for (u32 x = 0; x < 960 && x < size.Width; ++x) source->setPixel(x, y, shot->getPixel(x, y));
    shot->drop();
  }
  video::IImage* turned = TurnCapture(source);
  source->drop();
  const bool ok = g_VideoDriver->writeImageToFile(turned, name, 0);
  turned->drop();
  return ok;
}
