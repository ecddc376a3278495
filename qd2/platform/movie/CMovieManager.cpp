/*
 * Plays one movie through a filter graph and keeps its latest picture in a buffer of fixed size.
 * Opening builds the graph in a set order: the renderer goes in first, then the source, then the
 * graph connects the two and runs. The renderer writes the manager's buffer as samples arrive, and
 * readers take the picture from there, so both sides share it under m_FrameLock. The end of a
 * movie is noticed only by polling for graph events, which asking for the state also does.
 */
#include "CMovieManager.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "dshow/video_frame.h"
#include "sys/fs/arc/movie/FileStreamFilter.h"

namespace movie {

const CLSID CLSID_TextureRenderer = {0xE20239DDu, 0x3D46, 0x4D7B, {0xA1, 0x6D, 0xEB, 0xAF, 0x7C, 0x27, 0x2C, 0x50}};

// ---- renderer -----------------------------------------------------------------

CTextureRenderer::CTextureRenderer(CMovieManager* manager, HRESULT* phr)
    : CBaseVideoRenderer(CLSID_TextureRenderer, "Texture Renderer", nullptr, phr), m_pManager(manager) {}

CTextureRenderer::~CTextureRenderer() { Stop(); }

HRESULT CTextureRenderer::CheckMediaType(const CMediaType* mt) { return dshow::CheckRgb32Video(mt); }

HRESULT CTextureRenderer::SetMediaType(const CMediaType* mt) {
  const dshow::Rgb32Picture picture = dshow::Rgb32PictureOf(mt);
  CAutoLock lock(&m_pManager->m_FrameLock);
  m_pManager->m_Width = picture.width;
  m_pManager->m_Height = picture.height;
  // The pitch is in bytes, four to a pixel: a picture 640 pixels wide has a pitch of 2560.
  m_pManager->m_Pitch = picture.width * 4;
  // The buffer has 960 x 544 pixels whatever the movie's own size; the constructor already gave it
  // that length.
  m_pManager->m_Frame.resize(kFramePixels);
  return S_OK;
}

HRESULT CTextureRenderer::DoRenderSample(IMediaSample* sample) {
  CMovieManager& m = *m_pManager;
  CAutoLock lock(&m.m_FrameLock);
  const dshow::Rgb32Picture picture{m.m_Width, m.m_Height, m.m_Pitch};
  if (!dshow::CopyBottomUpFrame(sample, picture, m.m_Frame.data(), kFrameWidth, kFrameHeight)) {
    std::fprintf(stderr, "Texture Renderer: short sample dropped (%ld bytes)\n", sample->GetActualDataLength());
    // The sample is skipped without reporting an error to the caller, and m_HasFrame keeps its
    // value.
    return S_OK;
  }
  m.m_HasFrame = true;
  return S_OK;
}

// ---- manager -----------------------------------------------------------------

IMovieManager* CreateMovieManager() { return new (std::nothrow) CMovieManager; }

CMovieManager::CMovieManager() { m_Frame.assign(kFramePixels, 0); }

CMovieManager::~CMovieManager() { Close(); }

const uint32_t* CMovieManager::GetFrame() {
  CAutoLock lock(&m_FrameLock);
  return m_HasFrame ? m_Frame.data() : nullptr;
}

bool CMovieManager::CopyFrame(uint32_t* dst) {
  CAutoLock lock(&m_FrameLock);
  if (!m_HasFrame || !dst) return false;
  // `dst` needs room for the full buffer, 960 * 544 * 4 = 2088960 bytes, even when the movie is
  // smaller.
  std::memcpy(dst, m_Frame.data(), kFramePixels * 4);
  return true;
}

bool CMovieManager::Open(LPCWSTR path, long volume) {
  Close();
  if (OpenGraph(path, volume)) return true;
  // OpenGraph returns from many points and leaves the members it has filled so far; this releases
  // them.
  Close();
  return false;
}

bool CMovieManager::OpenGraph(LPCWSTR path, long volume) {
  if (!path) return false;
  {
    // Hides the previous movie's last picture until the new one delivers a frame. The lock covers
    // just this flag, because SetMediaType and DoRenderSample take it themselves.
    CAutoLock lock(&m_FrameLock);
    m_HasFrame = false;
  }
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&m_pGraph))))
    return false;
  HRESULT hr = S_OK;
  auto* renderer = new (std::nothrow) CTextureRenderer(this, &hr);
  if (!renderer) return false;
  m_pRenderer = renderer;
  // The manager's own reference, separate from the one the graph takes; Close gives it back.
  m_pRenderer->AddRef();
  if (FAILED(hr) || FAILED(m_pGraph->AddFilter(m_pRenderer, u"TEXTURERENDERER"))) return false;

  std::u16string name(path, WideLength(path));
  const std::u16string winfiles = u"../winfiles/";
  const size_t at = name.find(winfiles);
  // Keeps what follows the marker: "data/../winfiles/movie/a.wmv" becomes "movie/a.wmv". A path
  // without it is used whole.
  if (at != std::u16string::npos) name = name.substr(at + winfiles.size());

  IBaseFilter* source = nullptr;
  const char16_t* pinName = u"SourceOutput";
  if (sys::fs::arc::movie::ArchiveIsOpen()) {
    auto* filter = new (std::nothrow) sys::fs::arc::movie::CFileStreamFilter(nullptr, &hr);
    if (!filter) return false;
    if (FAILED(hr) || FAILED(filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&source)))) {
      delete filter;
      return false;
    }
    IFileSourceFilter* load = filter;
    if (FAILED(m_pGraph->AddFilter(source, u"File Stream Filter"))) {
      delete filter;
      return false;
    }
    if (FAILED(load->Load(name.c_str(), nullptr))) {
      m_pGraph->RemoveFilter(source);  // drops the graph's reference
      source->Release();               // and ours: the filter goes
      return false;
    }
  } else {
    if (FAILED(m_pGraph->AddSourceFilter(name.c_str(), u"SOURCE", &source))) return false;
    pinName = u"Output";
  }
  IPin* pin = nullptr;
  hr = source->FindPin(pinName, &pin);
  // The graph holds its own reference to the source, so ours can go once the pin is found, or was
  // not.
  source->Release();
  if (FAILED(hr)) return false;
  // The graph completes the chain from this pin. The texture renderer was added beforehand so that
  // it can be chosen for the video.
  hr = m_pGraph->Render(pin);
  pin->Release();
  if (FAILED(hr)) return false;

  if (FAILED(m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl))) ||
      FAILED(m_pGraph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&m_pPosition))) ||
      FAILED(m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pEvent))))
    return false;
  // Audio is optional: without this interface the movie still plays, and m_pAudio stays null.
  if (SUCCEEDED(m_pGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_pAudio))))
    m_pAudio->put_Volume(volume);
  return SUCCEEDED(m_pControl->Run());
}

void CMovieManager::Pause(bool pause) {
  if (!m_pControl) return;
  if (pause)
    m_pControl->Pause();
  else
    m_pControl->Run();
}

void CMovieManager::Update() {
  if (!m_pEvent) return;
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // A timeout of 0 makes this a poll: with no event waiting it returns at once.
  if (m_pEvent->GetEvent(&code, &p1, &p2, 0) != S_OK) return;
  // A graph goes on running after its last sample, so it has to be stopped here for GetState to
  // report 2.
  if (code == EC_COMPLETE && m_pControl) m_pControl->Stop();
  m_pEvent->FreeEventParams(code, p1, p2);
}

int CMovieManager::GetState() {
  Update();
  if (!m_pControl) return 2;
  OAFilterState state = State_Stopped;
  // Waits at most 1 ms. A state change still under way does not give S_OK and counts as running.
  if (m_pControl->GetState(1, &state) != S_OK) return 0;
  if (state == State_Stopped) return 2;
  return state == State_Paused ? 1 : 0;
}

void CMovieManager::Close() {
  // Stop first, without the frame lock: it joins the streaming threads, one
  // of which may be waiting for that lock inside DoRenderSample.  Once they
  // are joined nothing writes the frame any more, and the graph goes
  // without the lock too (its teardown takes the filters' locks).
  if (m_pControl) m_pControl->Stop();
  // OpenGraph can fail after creating the graph but before storing m_pControl; the graph is then
  // stopped through a temporary interface.
  if (m_pGraph && !m_pControl) {
    IMediaControl* control = nullptr;
    if (SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)))) {
      control->Stop();
      control->Release();
    }
  }
  SafeRelease(m_pRenderer);
  SafeRelease(m_pAudio);
  SafeRelease(m_pControl);
  SafeRelease(m_pEvent);
  SafeRelease(m_pPosition);
  SafeRelease(m_pGraph);
}

}  // namespace movie
