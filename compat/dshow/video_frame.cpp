/*
 * Checks that a media type describes RGB32 video, derives the picture's size from it and copies a
 * sample's rows in reverse order. CheckRgb32Video must accept a type before Rgb32PictureOf casts
 * its format block, and the resulting picture gives CopyBottomUpFrame its row size.
 */
#include "dshow/video_frame.h"

#include <algorithm>
#include <cstring>

namespace dshow {

HRESULT CheckRgb32Video(const CMediaType* mt) {
  if (!mt) return E_POINTER;
  if (*mt->FormatType() != FORMAT_VideoInfo || mt->FormatLength() < sizeof(VIDEOINFOHEADER) || !mt->Format())
    return E_INVALIDARG;
  if (*mt->Type() != MEDIATYPE_Video || *mt->Subtype() != MEDIASUBTYPE_RGB32) return E_FAIL;
  return S_OK;
}

Rgb32Picture Rgb32PictureOf(const CMediaType* mt) {
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->Format());
  Rgb32Picture p;
  p.width = std::max<LONG>(0, vih->bmiHeader.biWidth);
  p.height = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
  p.pitch = (p.width * 4 + 3) & ~3;
  return p;
}

bool CopyBottomUpFrame(IMediaSample* sample, const Rgb32Picture& picture, uint32_t* dst, int dstWidth, int dstHeight) {
  uint8_t* data = nullptr;
  sample->GetPointer(&data);
  const long needed = static_cast<long>(picture.height) * picture.pitch;
  if (!data || !dst || picture.width <= 0 || picture.height <= 0 || sample->GetActualDataLength() < needed)
    return false;
  const int rows = std::min(picture.height, dstHeight);
  const size_t rowBytes = static_cast<size_t>(std::min(picture.width, dstWidth)) * 4;
  // Starts at the last stored row, the top of the picture: with 480 rows of 2560 bytes that is
  // offset 1226240. A shorter target thus loses the picture's bottom rows.
  const uint8_t* src = data + static_cast<size_t>(picture.height - 1) * picture.pitch;
  for (int r = 0; r < rows; ++r, src -= picture.pitch)
    std::memcpy(dst + static_cast<size_t>(r) * dstWidth, src, rowBytes);
  return true;
}

}  // namespace dshow
