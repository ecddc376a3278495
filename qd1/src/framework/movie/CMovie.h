// The movie player's implementation (see movie.h).
#pragma once

#include <string>

#include "dshow/dshow.h"
#include "framework/movie/movie.h"
#include "framework/movie/texture_renderer.h"
#include "sys/fs/arc/movie/FileStreamFilter.h"

// Holds the filter graph of one movie in m_State. Open fills it; Update, Close, the destructor and
// PollEvents can empty it, so code that calls one of these must read its pointers again.
class CMovie : public IMovie {
 public:
  CMovie();
  ~CMovie() override;

  void Open(IMovieSprite* sprite, const char* name, uint8_t skippable, uint8_t loop,
            const char* afterPicture) override;
  void Update() override;
  // More than a query: it consumes graph events and can end, rewind or release the movie.
  bool IsPlaying() override { return PollEvents(); }
  bool IsReady() override;
  void Tick() override {}
  void FrameEnd() override {}
  void Reserved() override {}
  void Close() override;
  void Resume() override;
  void Suspend() override;
  const char* GetName() override { return m_Name.c_str(); }
  float GetPosition() override;
  void SetVolume(float scale) override;
  bool IsLooping() override { return m_State.loop != 0; }
  bool IsSkippable() override { return m_Skippable != 0; }

  // Forgets the process-wide stream-error flag (tests only: the game never
  // clears it).
  static void ResetStreamErrorForTesting();

 private:
  // Has no initialisers of its own: PlayerState{} is what makes the pointers null, and the
  // teardown relies on that.
  struct PlayerState {
    IMovieSprite* sprite;
    uint8_t loop;
    uint8_t frameShown;
    uint8_t playing;
    int32_t framesCopied;
    // Set to 1 by a completed OpenGraph and back to 0 by the teardown; ReleaseGraph does nothing
    // at 0.
    int32_t openCount;
    uint32_t startTick;
    IGraphBuilder* graph;
    IMediaControl* control;
    IMediaEvent* events;
    IMediaSeeking* seeking;
    IBasicAudio* audio;
    int32_t width, height;
    uint8_t sizePending;
    CTextureRenderer* renderer;
    sys::fs::arc::movie::CFileStreamFilter* source;
    IPin* outputPin;
    IBaseFilter* sourceFilter;
  };

  void ResetState();
  bool OpenGraph(const char* name, IMovieSprite* sprite, uint8_t loop);
  bool PollEvents();
  void CopyFrame();
  void ReleaseGraph();
  void DestroyGraphObjects();

  uint8_t m_Skippable = 0;
  char m_AfterPicture[96] = {};
  PlayerState m_State{};
  IMovieSprite* m_pSprite = nullptr;
  std::string m_Name;
};
