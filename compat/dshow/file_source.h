// The graph's own file source (IGraphBuilder::AddSourceFilter): a disk file
// offered through IAsyncReader on the pin "Output".  Reads are served on the
// caller's thread.
#pragma once

#include <cstdio>
#include <deque>
#include <mutex>

#include "dshow/baseclasses.h"

namespace dshow {

class CAsyncFileSource : public CBaseFilter, public IFileSourceFilter {
 public:
  explicit CAsyncFileSource(HRESULT* phr);
  ~CAsyncFileSource() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  // VFW_E_NOT_FOUND when the file cannot be opened.
  HRESULT Load(LPCWSTR fileName, const AM_MEDIA_TYPE* mt) override;
  HRESULT GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* mt) override;

 private:
  class OutputPin;
  friend class OutputPin;
  HRESULT ReadAt(LONGLONG position, LONG length, uint8_t* buffer, LONG* done);

  CCritSec lock_;
  std::mutex fileMutex_;
  OutputPin* pin_ = nullptr;
  FILE* file_ = nullptr;
  LONGLONG size_ = 0;
  std::u16string name_;
};

}  // namespace dshow
