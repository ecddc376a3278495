// The movie player: plays the game's AVI movies from the data archive
// through a filter graph and shows them as the canvas of a sprite, copied
// once per game frame by Update.  One player exists (IMovie::Create), one
// movie plays at a time; all calls come from the game fiber.
#pragma once

#include "framework/movie/movie_host.h"

class IMovie {
 public:
  // Makes the player in the tagged pool ("CMovie"); null when there is no
  // room.  Destroy it with IMovie::Destroy.
  static IMovie* Create();
  static void Destroy(IMovie*& movie);

  virtual ~IMovie() = default;
  // Opens "movie/<name>.avi" ("us/movie/<name>.avi" first in English) into
  // `sprite`; callers learn of a failure only through IsPlaying.
  virtual void Open(IMovieSprite* sprite, const char* name, uint8_t skippable, uint8_t loop,
                    const char* afterPicture) = 0;
  virtual void Update() = 0;
  virtual bool IsPlaying() = 0;
  virtual bool IsReady() = 0;
  virtual void Tick() = 0;
  virtual void FrameEnd() = 0;
  virtual void Reserved() = 0;
  virtual void Close() = 0;
  virtual void Resume() = 0;
  virtual void Suspend() = 0;
  virtual const char* GetName() = 0;
  virtual float GetPosition() = 0;
  virtual void SetVolume(float scale) = 0;
  // How the open movie was opened: it loops / the player may stop it.
  virtual bool IsLooping() { return false; }
  virtual bool IsSkippable() { return false; }
};

// Copies `height` rows of `width` pixels of a movie frame (B, G, R, X bytes,
// `width` pixels a row) into a canvas with `pitch` bytes a row: B, G, R, 255
// for Direct3D, R, G, B, 255 for OpenGL.
void CopyMovieFrame(const uint32_t* frame, int width, int height, uint8_t* pixels, int pitch, bool direct3d);

// The attenuation put to the movie's sound for a volume factor (clamped to
// 0..1): -10000 for 0, else -4000 x (10^(1-factor) - 1) / 9 truncated.
long MovieAttenuation(float factor);
