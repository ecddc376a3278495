// Values and records of the filter-graph stand-in: result and event codes,
// media types and their format blocks, filter states, allocator properties.
#pragma once

#include "dshow/com.h"

// Media time: 100 ns units.
using REFERENCE_TIME = LONGLONG;
// One second in media time.
constexpr REFERENCE_TIME UNITS = 10000000;
// One millisecond; 400 * MILLISECONDS is 4000000 units.
constexpr REFERENCE_TIME MILLISECONDS = 10000;

// The top bit is clear, so SUCCEEDED is true for this code: test for it by value. The VFW_E_ codes
// have the top bit set, hence the cast from unsigned to a negative HRESULT.
constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = static_cast<HRESULT>(0x80040207u);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_NO_ALLOCATOR = static_cast<HRESULT>(0x8004020Au);
constexpr HRESULT VFW_E_BADALIGN = static_cast<HRESULT>(0x8004020Eu);
constexpr HRESULT VFW_E_NOT_COMMITTED = static_cast<HRESULT>(0x80040211u);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
constexpr HRESULT VFW_E_TIMEOUT = static_cast<HRESULT>(0x8004022Eu);
constexpr HRESULT VFW_E_NO_TRANSPORT = static_cast<HRESULT>(0x80040266u);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);

// Event codes of IMediaEvent.
constexpr long EC_COMPLETE = 0x01;
constexpr long EC_USERABORT = 0x02;
constexpr long EC_ERRORABORT = 0x03;

using LONG_PTR = intptr_t;
using DWORD_PTR = uintptr_t;
using OAFilterState = long;
using OAEVENT = LONG_PTR;
using REFTIME = double;  // seconds

// Renderers accept samples in both the paused and the running state but take them off the queue
// only while running.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

constexpr DWORD AM_SEEKING_NoPositioning = 0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 1;

constexpr DWORD INFINITE = 0xFFFFFFFFu;

// Buffer count, then sizes in bytes: data per buffer, alignment, and room kept ahead of the data.
struct ALLOCATOR_PROPERTIES {
  long cBuffers;
  long cbBuffer;
  long cbAlign;
  long cbPrefix;
};

// formattype tells which structure pbFormat points to and cbFormat its length in bytes. Check
// both, and that the pointer is not null, before casting.
struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  uint8_t* pbFormat;  // from CoTaskMemAlloc
};

// biHeight can be negative for rows stored top-down, so take the absolute value before computing
// sizes.
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: rows bottom-up
  uint16_t biPlanes;
  uint16_t biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
constexpr DWORD BI_RGB = 0;

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  // In 100 ns units: 25 frames a second is 400000.
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};

// For PCM, nBlockAlign is channels times bits / 8, and nAvgBytesPerSec is that times the rate:
// 16-bit stereo at 44100 Hz has 4 and 176400.
struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  // Bytes of extra format data that follow this structure.
  uint16_t cbSize;
};
constexpr uint16_t WAVE_FORMAT_PCM = 1;

// These are declarations; one source file has to define each GUID. Types are compared by value, as
// in the audio renderer's test for MEDIATYPE_Audio with MEDIASUBTYPE_PCM.
extern const GUID GUID_NULL;
extern const GUID MEDIATYPE_Stream;
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIATYPE_Audio;
extern const GUID MEDIASUBTYPE_NULL;
extern const GUID MEDIASUBTYPE_MPEG1System;
extern const GUID MEDIASUBTYPE_Asf;
extern const GUID MEDIASUBTYPE_Avi;
extern const GUID MEDIASUBTYPE_RGB32;
extern const GUID MEDIASUBTYPE_PCM;
extern const GUID FORMAT_None;
extern const GUID FORMAT_VideoInfo;
extern const GUID FORMAT_WaveFormatEx;

extern const CLSID CLSID_FilterGraph;
extern const CLSID CLSID_NullRenderer;
