// What the movie player asks of the rest of the game, behind narrow
// interfaces so the player can be built and tested before (or without) the
// modules that answer: the sprite whose canvas shows the frames, and the
// game's input, play mode, settings, language, back end and clock.
#pragma once

#include <cstdint>

// The picture the movie is copied into (a sprite of the render module).
class IMovieSprite {
 public:
  virtual ~IMovieSprite() = default;
  // Makes the sprite a canvas of width x height 32-bit pixels.
  virtual bool CreateCanvas(int width, int height, int spare) = 0;
  // The canvas pixels and the bytes per row; false without a canvas.
  virtual bool GetPixels(uint8_t** pixels, int* pitch) = 0;
  // Uploads the canvas.
  virtual void Refresh() = 0;
  // Loads a picture file into the sprite.
  virtual bool Load(const char* name, int a, int b) = 0;
  // Gives the sprite's picture up.
  virtual void Release() = 0;
};

class IMovieHost {
 public:
  virtual ~IMovieHost() = default;
  virtual bool IsAnyInputHeld() = 0;
  // The game director's play mode (four arguments).
  virtual void SetPlayMode(int a, int b, int c, int d) = 0;
  // Effect level 0..10 and the effect switch (on: effects silent).
  virtual int EffectLevel() = 0;
  virtual bool EffectSwitch() = 0;
  // The game value "MovieVolume" (128 is full).
  virtual int MovieVolume() = 0;
  // Milliseconds of a monotonic clock.
  virtual uint32_t GetTickCount() = 0;
  // The back-end flag: true for Direct3D 9, false for OpenGL.
  virtual bool IsDirect3D() = 0;
  // Text language English (the "us/" data first).
  virtual bool IsEnglish() = 0;
  virtual bool FileExists(const char* name) = 0;
};

// The host of the running program: the options' language and back end, the
// file reader's FileExists and the system clock; input, play mode and the
// settings answer neutral values (no input, full volume) until their
// modules register.  Never null.
IMovieHost* GetMovieHost();
// Replaces the host (null restores the program's own).
void SetMovieHost(IMovieHost* host);
