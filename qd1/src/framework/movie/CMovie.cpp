/*
 * Plays one AVI from the data archive through a DirectShow filter graph and copies its frames into
 * a sprite's canvas. Open builds the graph in m_State: the texture renderer and the archive source
 * filter go in, then the source's pin is rendered and the graph runs. The graph hands frames to
 * the renderer, and Update picks up the latest one under the renderer's lock. PollEvents decides
 * whether the movie still plays, and may itself tear the graph down. g_StreamError outlives single
 * movies, and g_RegisteredMovie lets the frame services pause and resume the player.
 */
#include "framework/movie/CMovie.h"

#include <iconv.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "framework/app/fatal.h"
#include "framework/fiber/frame_services.h"
#include "framework/system/log.h"
#include "ruz/tagged_heap.h"

namespace {

// Set when the source pin is not found or cannot be rendered, and kept for later movies: IsReady
// then answers true without a frame, and Update waits by the clock instead of counting frames.
uint8_t g_StreamError = 0;
CMovie* g_RegisteredMovie = nullptr;

constexpr size_t kPathBytes = 260;

// The path as UTF-16 (it is code page 932 text).
std::u16string WidePath(const char* path) {
  // Converts into a fixed buffer of 260 units, the last kept free, then cuts it to what iconv left
  // unused. For the 13 bytes of "movie/abc.avi" 492 of 518 bytes remain, so the length is 259 -
  // 246 = 13.
  std::u16string out(kPathBytes, u'\0');
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    char* in = const_cast<char*>(path);
    size_t inLeft = std::strlen(path);
    char* dst = reinterpret_cast<char*>(&out[0]);
    size_t outLeft = (out.size() - 1) * sizeof(char16_t);
    const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (r != static_cast<size_t>(-1) && inLeft == 0) {
      out.resize((out.size() - 1) - outLeft / sizeof(char16_t));
      return out;
    }
  }
  out.clear();
  for (const char* p = path; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

}  // namespace

// ---- creation ---------------------------------------------------------------

IMovie* IMovie::Create() { return TaggedHeapCreate<CMovie>("CMovie"); }

void IMovie::Destroy(IMovie*& movie) {
  CMovie* m = static_cast<CMovie*>(movie);
  TaggedHeapDestroy(m, "CMovie");
  movie = nullptr;
}

namespace {

// Puts a row of B, G, R, X pixels into canvas order in place: R and B
// swapped when `swapRedBlue`, every pixel opaque.  The thread sanitizer does
// not instrument it: it touches only bytes that the row's memcpy has just
// written (and the sanitizer has checked there), and checking each byte of a
// whole frame again every frame made the movie-playing runs many times
// slower under it.
__attribute__((no_sanitize("thread"))) void ToCanvasOrder(uint8_t* row, int width, bool swapRedBlue) {
  for (int x = 0; x < width; ++x, row += 4) {
    if (swapRedBlue) {
      const uint8_t blue = row[0];
      row[0] = row[2];
      row[2] = blue;
    }
    row[3] = 255;
  }
}

}  // namespace

// Frame rows are packed while canvas rows are `pitch` bytes apart, so the copy goes row by row. At
// width 960 and pitch 4096, row 2 goes from pixel 1920 to byte 8192, and the 256 bytes after its
// 3840 stay untouched.
void CopyMovieFrame(const uint32_t* frame, int width, int height, uint8_t* pixels, int pitch, bool direct3d) {
  if (width <= 0) return;
  for (int y = 0; y < height; ++y) {
    uint8_t* out = pixels + static_cast<size_t>(y) * pitch;
    std::memcpy(out, frame + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4);
    ToCanvasOrder(out, width, !direct3d);
  }
}

// The negated test sends NaN to -10000 too. Full volume gives 0, half gives -4000 x (3.162 - 1) /
// 9 = -961, and factors just above 0 approach -4000, so silence is a jump and not the end of the
// curve.
long MovieAttenuation(float factor) {
  if (!(factor > 0.0f)) return -10000;
  if (factor > 1.0f) factor = 1.0f;
  const float a = -10000.0f * 0.4f * (std::pow(10.0f, 1.0f - factor) - 1.0f) / (10.0f - 1.0f);
  return static_cast<long>(a);
}

CMovie::CMovie() {
  // When this throws the destructor does not run, so CoUninitialize is called just for an
  // initialisation that succeeded.
  if (FAILED(CoInitialize(nullptr))) throw std::runtime_error("[DSHOW] Error in co initialize");
  // The source filter's reader thread: the program's crash translator, its
  // quit flag and its fatal-error exit.
  sys::fs::arc::movie::ReaderHooks hooks;
  hooks.threadStart = [] { _set_se_translator(WriteCrashDump); };
  hooks.quitRequested = [] { return g_QuitFlag != 0; };
  hooks.fatalError = FatalErrorBox;
  sys::fs::arc::movie::SetReaderHooks(hooks);
  ResetState();
  g_RegisteredMovie = this;
  FrameServices& services = GetFrameServices();
  services.movieSuspend = [] {
    if (g_RegisteredMovie) g_RegisteredMovie->Suspend();
  };
  services.movieResume = [] {
    if (g_RegisteredMovie) g_RegisteredMovie->Resume();
  };
}

// The COM objects have to be gone before CoUninitialize. ReleaseGraph returns early when openCount
// is 0, so DestroyGraphObjects is called as well.
CMovie::~CMovie() {
  ReleaseGraph();
  DestroyGraphObjects();
  m_Name.clear();
  if (g_RegisteredMovie == this) {
    g_RegisteredMovie = nullptr;
    GetFrameServices().movieSuspend = nullptr;
    GetFrameServices().movieResume = nullptr;
  }
  CoUninitialize();
}

void CMovie::ResetStreamErrorForTesting() { g_StreamError = 0; }

void CMovie::ResetState() { m_State = PlayerState{}; }

// ---- operations ---------------------------------------------------------------

void CMovie::Open(IMovieSprite* sprite, const char* name, uint8_t skippable, uint8_t loop,
                  const char* afterPicture) {
  m_Name = name ? name : "";
  m_pSprite = sprite;
  m_Skippable = skippable;
  std::snprintf(m_AfterPicture, sizeof m_AfterPicture, "%s", afterPicture ? afterPicture : "");
  if (!OpenGraph(m_Name.c_str(), sprite, loop)) DestroyGraphObjects();  // nothing half-built stays
  m_Skippable = skippable;
  SetVolume(1.0f);
}

bool CMovie::IsReady() { return g_StreamError != 0 || m_State.frameShown != 0; }

void CMovie::Close() {
  LogPrint("## Close 0\n");
  ReleaseGraph();
  DestroyGraphObjects();
  // The picture is given back: a second Close (or one after its owner went
  // away) must not reach it again.
  if (m_pSprite) m_pSprite->Release();
  m_pSprite = nullptr;
  m_Name.clear();
  LogPrint("## Close 1\n");
}

// IsPlaying polls the events and may release the graph, so m_State.control is tested after it, not
// before. A paused graph still counts as playing, which is what lets Resume reach it.
void CMovie::Resume() {
  if (IsPlaying() && m_State.control) m_State.control->Run();
}

void CMovie::Suspend() {
  if (IsPlaying() && m_State.control) m_State.control->Pause();
}

float CMovie::GetPosition() {
  LONGLONG position = 0;
  if (!m_State.seeking || FAILED(m_State.seeking->GetCurrentPosition(&position))) return 0.0f;
  // Positions are in units of 100 ns: 25000000 is 2.5 seconds.
  return static_cast<float>(position) / 10000000.0f;
}

void CMovie::SetVolume(float scale) {
  IMovieHost* host = GetMovieHost();
  float factor = static_cast<float>(host->EffectLevel()) / 10.0f * static_cast<float>(host->MovieVolume()) / 128.0f;
  if (host->EffectSwitch()) factor = 0.0f;
  factor *= scale;
  factor = std::min(1.0f, std::max(0.0f, factor));
  if (!m_State.audio) return;
  m_State.audio->put_Volume(MovieAttenuation(factor));
}

// ---- the graph ---------------------------------------------------------------

bool CMovie::OpenGraph(const char* name, IMovieSprite* sprite, uint8_t loop) {
  ReleaseGraph();
  DestroyGraphObjects();
  PlayerState& s = m_State;
  s.frameShown = 0;
  s.loop = loop;

  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&s.graph))))
    return false;
  if (FAILED(s.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&s.control))) ||
      FAILED(s.graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&s.events))) ||
      FAILED(s.graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&s.seeking))))
    return false;
  // Sound is optional: without the interface the pointer stays null and SetVolume puts nothing.
  s.graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&s.audio));

  HRESULT hr = S_OK;
  s.renderer = new (std::nothrow) CTextureRenderer(&hr);
  if (!s.renderer || FAILED(hr)) {
    delete s.renderer;
    s.renderer = nullptr;
    LogFile("Could not create texture renderer object!\n");
  } else if (FAILED(s.graph->AddFilter(s.renderer, u"TEXTURERENDERER"))) {
    // The graph took no reference, so the filter is deleted directly; a null renderer makes
    // CopyFrame return at once.
    delete s.renderer;
    s.renderer = nullptr;
    LogFile("Could not add renderer filter to graph!\n");
  }

  char path[kPathBytes];
  std::snprintf(path, sizeof path, "movie/%s.avi", name);
  IMovieHost* host = GetMovieHost();
  if (host->IsEnglish()) {
    char english[kPathBytes];
    std::snprintf(english, sizeof english, "us/movie/%s.avi", name);
    if (host->FileExists(english)) std::snprintf(path, sizeof path, "%s", english);
  }
  const std::u16string wide = WidePath(path);

  if (!sys::fs::arc::movie::ArchiveIsOpen()) {
    // Start-up ends without the archive, so loose movie files are never read.
    LogFile("[DSHOW] No data archive for %s\n", path);
    return false;
  }
  s.source = new (std::nothrow) sys::fs::arc::movie::CFileStreamFilter(nullptr, &hr);
  if (!s.source) return false;
  if (FAILED(hr)) {
    delete s.source;
    s.source = nullptr;
    return false;
  }
  // This takes the first reference on the source. Once it succeeds the source's lifetime hangs on
  // sourceFilter, and `source` is a plain second pointer that must not be deleted.
  if (FAILED(s.source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&s.sourceFilter)))) {
    delete s.source;
    s.source = nullptr;
    s.sourceFilter = nullptr;
    return false;
  }
  if (FAILED(s.graph->AddFilter(s.sourceFilter, u"File Stream Filter"))) return false;
  if (FAILED(s.source->Load(wide.c_str(), nullptr))) return false;

  if (FAILED(s.sourceFilter->FindPin(u"SourceOutput", &s.outputPin))) {
    LogFile("[DSHOW] Could not find output pin!\n");
    // Not a failed open: the movie still counts as playing, and the error flag makes IsReady true
    // so that a skip can end it.
    g_StreamError = 1;
    s.outputPin = nullptr;
  } else if (FAILED(s.graph->Render(s.outputPin))) {
    LogFile("[DSHOW} Could not render source output pin!\n");
    g_StreamError = 1;
  }

  s.width = CTextureRenderer::kWidth;
  s.height = CTextureRenderer::kHeight;
  s.sizePending = 1;
  s.playing = 1;
  s.sprite = sprite;
  s.framesCopied = 0;
  s.startTick = host->GetTickCount();
  ++s.openCount;
  s.control->Run();
  return true;
}

// Empties the event queue, then asks for the graph's state. Completion clears `playing` or, in a
// loop, seeks back to 0 without stopping; a graph found stopped is released. A paused graph
// answers true.
bool CMovie::PollEvents() {
  PlayerState& s = m_State;
  if (!s.playing || !s.graph) return false;
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // With a wait of 0 GetEvent answers E_ABORT once the queue is empty, which ends the loop.
  while (s.events && s.events->GetEvent(&code, &p1, &p2, 0) != E_ABORT) {
    if (code == EC_COMPLETE) {
      if (!s.loop) {
        s.playing = 0;
        return false;
      }
      LONGLONG zero = 0;
      s.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
      return true;
    }
    if (FAILED(s.events->FreeEventParams(code, p1, p2))) {
      s.control->Pause();
      return false;
    }
  }
  OAFilterState state = State_Stopped;
  // VFW_S_STATE_INTERMEDIATE is a success code, so a state change still under way is not taken for
  // a failure.
  if (FAILED(s.control->GetState(0, &state))) {
    s.control->Pause();
    return false;
  }
  if (state != State_Stopped) return true;
  ReleaseGraph();
  return false;
}

void CMovie::Update() {
  IMovieHost* host = GetMovieHost();
  const bool skip = m_Skippable == 1 && host->IsAnyInputHeld() && IsReady();
  if (!PollEvents()) return;
  // frameShown is set by CopyFrame below, so the play mode is first set in the update after the
  // first copied frame.
  if ((m_Name == "seekawayout_010" || m_Name == "seekawayout_020") && m_State.frameShown)
    host->SetPlayMode(0, 0, 1, 0);
  CopyFrame();
  if (PollEvents() && !skip) return;
  if (g_StreamError) {
    if (host->GetTickCount() - m_State.startTick < 300) return;
  } else if (m_State.framesCopied < 15) {
    return;
  }
  IMovieSprite* sprite = m_State.sprite;
  ReleaseGraph();
  DestroyGraphObjects();
  m_Name.clear();
  if (!sprite) return;
  if (m_AfterPicture[0]) {
    char picture[kPathBytes];
    // The first character of the name is dropped: "xroom" loads "bg/novel/room.dat".
    std::snprintf(picture, sizeof picture, "bg/novel/%s.dat", m_AfterPicture + 1);
    sprite->Load(picture, 0, 0);
  } else {
    sprite->Release();
  }
}

void CMovie::CopyFrame() {
  PlayerState& s = m_State;
  if (!s.playing || !s.graph || !s.renderer || !s.sprite) return;
  const bool direct3d = GetMovieHost()->IsDirect3D();
  // The copy runs under the renderer's lock, so no new sample can overwrite the frame halfway.
  // Refresh waits until the lock is free again.
  const bool copied = s.renderer->WithFrame([&](const uint32_t* frame) {
    if (s.sizePending == 1) {
      s.sizePending = 0;
      s.sprite->CreateCanvas(s.width, s.height, 0);
    }
    s.frameShown = 1;
    // Counts copies, not distinct frames: the same frame copied in two updates counts twice. The
    // cap of 20 is above the 15 that Update tests.
    if (s.framesCopied < 20) ++s.framesCopied;
    uint8_t* pixels = nullptr;
    int pitch = 0;
    if (s.sprite->GetPixels(&pixels, &pitch) && pixels) CopyMovieFrame(frame, s.width, s.height, pixels, pitch, direct3d);
  });
  if (copied) s.sprite->Refresh();
}

void CMovie::ReleaseGraph() {
  PlayerState& s = m_State;
  if (s.openCount == 0) return;
  --s.openCount;
  s.framesCopied = 0;
  if (s.control) {
    OAFilterState state = State_Stopped;
    if (s.control->GetState(1000, &state) != E_FAIL && state != State_Stopped) s.control->Stop();
  }
  if (!s.graph) return;
  DestroyGraphObjects();
}

// Works on a half-built graph and can be called twice, since the pointers are tested and cleared.
// The graph is stopped before its filters leave it, and is released last.
void CMovie::DestroyGraphObjects() {
  PlayerState& s = m_State;
  if (s.control) s.control->Stop();
  if (s.graph && s.sourceFilter) s.graph->RemoveFilter(s.sourceFilter);
  SafeRelease(s.outputPin);
  if (s.sourceFilter) {
    SafeRelease(s.sourceFilter);  // the last reference: the source goes
  } else {
    delete s.source;
  }
  s.source = nullptr;
  if (s.graph && s.renderer) s.graph->RemoveFilter(s.renderer);  // the graph held the only reference
  s.renderer = nullptr;
  SafeRelease(s.seeking);
  SafeRelease(s.audio);
  SafeRelease(s.control);
  SafeRelease(s.events);
  SafeRelease(s.graph);
  s.playing = 0;
  s.openCount = 0;
}
