// qd2's movie playback: one movie at a time through a filter graph, its
// latest video frame kept in a 960 x 544 buffer (rows top-down) that the
// movie display object copies every frame.  Movies come from the data
// archive through the movie source filter, or from disk when no archive is
// open.  Read frames with CopyFrame (which holds the frame lock); the
// pointer of GetFrame may change under a reader while a movie plays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dshow/com.h"

namespace movie {

constexpr int kFrameWidth = 960;
constexpr int kFrameHeight = 544;
constexpr size_t kFramePixels = static_cast<size_t>(kFrameWidth) * kFrameHeight;

class IMovieManager {
 public:
  virtual ~IMovieManager() = default;
  // The frame buffer, or null until the first frame of the current movie.
  virtual const uint32_t* GetFrame() = 0;
  // Builds and runs the graph for `path` (UTF-16) with `volume` in
  // hundredths of a decibel (-10000 silent .. 0 full).  An open movie is
  // closed first; on failure nothing stays open.
  virtual bool Open(LPCWSTR path, long volume) = 0;
  // true pauses, false runs.
  virtual void Pause(bool pause) = 0;
  // Handles at most one pending graph event (a finished movie stops).
  virtual void Update() = 0;
  // 2 stopped (or nothing open), 1 paused, 0 running.
  virtual int GetState() = 0;
  virtual void Close() = 0;
  virtual void Reserved0() {}
  virtual void Reserved1() {}
  // Copies the frame buffer (kFramePixels pixels) into `dst` under the frame
  // lock; false (nothing copied) until the first frame arrived.
  virtual bool CopyFrame(uint32_t* dst) = 0;
};

// A new manager in the stopped state; null when memory runs out.
IMovieManager* CreateMovieManager();

}  // namespace movie
