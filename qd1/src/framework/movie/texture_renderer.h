// The movie player's renderer filter: takes 32-bit RGB video only and keeps
// the latest frame in a 960 x 544 buffer (rows top-down) under its lock.
#pragma once

#include <vector>

#include "dshow/dshow.h"

extern const CLSID CLSID_TextureRenderer;

class CTextureRenderer : public CBaseVideoRenderer {
 public:
  static constexpr int kWidth = 960;
  static constexpr int kHeight = 544;

  explicit CTextureRenderer(HRESULT* phr);
  ~CTextureRenderer() override;

  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;

  // Runs `copy(frame)` under the renderer's lock when a frame has arrived
  // (the frame is kWidth x kHeight 32-bit pixels); false otherwise.
  template <class Copy>
  bool WithFrame(Copy copy) {
    CAutoLock lock(&m_FrameLock);
    if (!m_bHasFrame || m_Frame.empty()) return false;
    copy(m_Frame.data());
    return true;
  }

 private:
  int m_VideoWidth = 0;
  int m_VideoHeight = 0;
  int m_Pitch = 0;
  std::vector<uint32_t> m_Frame;
  bool m_bHasFrame = false;
  CCritSec m_FrameLock;
};
