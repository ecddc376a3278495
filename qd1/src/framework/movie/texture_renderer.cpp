/*
 * Receives the video samples of the graph and keeps the latest as a fixed-size frame: SetMediaType
 * records the picture's layout and DoRenderSample copies a sample into m_Frame, both under
 * m_FrameLock, which WithFrame also takes.
 */
#include "framework/movie/texture_renderer.h"

#include "dshow/video_frame.h"
#include "framework/system/log.h"

const CLSID CLSID_TextureRenderer = {0xE20239DDu, 0x3D46, 0x4D7B, {0xA1, 0x6D, 0xEB, 0xAF, 0x7C, 0x27, 0x2C, 0x50}};

CTextureRenderer::CTextureRenderer(HRESULT* phr)
    : CBaseVideoRenderer(CLSID_TextureRenderer, "Texture Renderer", nullptr, phr) {}

// Stops while the frame and its lock still exist; the base destructor runs after they are gone.
CTextureRenderer::~CTextureRenderer() { Stop(); }

HRESULT CTextureRenderer::CheckMediaType(const CMediaType* mt) { return dshow::CheckRgb32Video(mt); }

HRESULT CTextureRenderer::SetMediaType(const CMediaType* mt) {
  const dshow::Rgb32Picture picture = dshow::Rgb32PictureOf(mt);
  CAutoLock lock(&m_FrameLock);
  m_VideoWidth = picture.width;
  m_VideoHeight = picture.height;
  m_Pitch = picture.pitch;
  m_Frame.resize(static_cast<size_t>(kWidth) * kHeight, 0);
  return S_OK;
}

HRESULT CTextureRenderer::DoRenderSample(IMediaSample* sample) {
  CAutoLock lock(&m_FrameLock);
  const dshow::Rgb32Picture picture{m_VideoWidth, m_VideoHeight, m_Pitch};
  if (m_Frame.empty() || !dshow::CopyBottomUpFrame(sample, picture, m_Frame.data(), kWidth, kHeight)) {
    LogPrint("[DSHOW] Short video sample dropped (%ld bytes)\n", sample->GetActualDataLength());
    // Answering S_OK keeps the stream going after a dropped sample; m_bHasFrame stays as it was.
    return S_OK;
  }
  m_bHasFrame = true;
  return S_OK;
}
