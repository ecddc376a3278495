// Helpers for renderers of 32-bit RGB video: the media-type check and the
// copy of a bottom-up sample into a top-down frame buffer.
#pragma once

#include "dshow/baseclasses.h"

namespace dshow {

// E_POINTER without a type, E_INVALIDARG for a format other than a
// VIDEOINFOHEADER, E_FAIL for anything but RGB32 video, else S_OK.
HRESULT CheckRgb32Video(const CMediaType* mt);

// The picture a checked type describes: width, absolute height, and the
// bytes per source row (`pitch`).
struct Rgb32Picture {
  int width = 0;
  int height = 0;
  int pitch = 0;
};
Rgb32Picture Rgb32PictureOf(const CMediaType* mt);

// Copies min(height, dstHeight) rows of min(width, dstWidth) pixels from the
// sample, last row first, into `dst` (dstWidth pixels a row).  False, with
// nothing copied, when the sample holds fewer than height x pitch bytes.
bool CopyBottomUpFrame(IMediaSample* sample, const Rgb32Picture& picture, uint32_t* dst, int dstWidth, int dstHeight);

}  // namespace dshow
