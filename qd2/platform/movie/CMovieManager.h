// The movie manager and its renderer filter (see MovieManager.h).
#pragma once

#include <vector>

#include "MovieManager.h"
#include "dshow/dshow.h"

namespace movie {

class CMovieManager;

extern const CLSID CLSID_TextureRenderer;

// Takes 32-bit RGB video only and copies each frame into its manager's
// buffer under the manager's frame lock.
class CTextureRenderer : public CBaseVideoRenderer {
 public:
  CTextureRenderer(CMovieManager* manager, HRESULT* phr);
  ~CTextureRenderer() override;

  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;

 private:
  CMovieManager* m_pManager;
};

class CMovieManager : public IMovieManager {
 public:
  CMovieManager();
  ~CMovieManager() override;

  const uint32_t* GetFrame() override;
  bool Open(LPCWSTR path, long volume) override;
  void Pause(bool pause) override;
  void Update() override;
  int GetState() override;
  void Close() override;
  bool CopyFrame(uint32_t* dst) override;

 private:
  friend class CTextureRenderer;
  bool OpenGraph(LPCWSTR path, long volume);

  IGraphBuilder* m_pGraph = nullptr;
  IMediaControl* m_pControl = nullptr;
  IMediaPosition* m_pPosition = nullptr;
  IMediaEvent* m_pEvent = nullptr;
  IBasicAudio* m_pAudio = nullptr;
  IBaseFilter* m_pRenderer = nullptr;
  int m_Width = 0;
  int m_Height = 0;
  int m_Pitch = 0;
  std::vector<uint32_t> m_Frame;
  bool m_HasFrame = false;
  CCritSec m_FrameLock;
};

}  // namespace movie
