// "Movie": a Sprite9 whose texture receives the frames of a playing movie.
// The script gives it a texture (say with "createTexture"), calls "play"
// and polls "is_playing".  Each update copies the manager's latest frame
// into the top-left 960 by 544 pixels of the texture (clipped to the
// texture, black while no frame is there).  The movie made most recently is
// `current_movie`, which the main loop pauses while the window is in the
// background.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CurrentMovie.h"
#include "display/CSprite9.h"

class CMovie : public CSprite9, public IMovieOwner {
 public:
  using ManagerFactory = movie::IMovieManager* (*)();

  CMovie();
  ~CMovie() override;

  void Update() override;

  // Script "play": a new manager (the previous one deleted first) opens
  // `name` at `volume` (0..1; below 0.01 silent).
  void Play(const std::string& name, irr::f32 volume);
  // Script "stop": the manager is deleted.
  void Stop();
  // Script "is_playing": whether the manager reports its movie running.
  bool IsPlaying();
  // Script "setTextureExt" of a movie: kept, never read.
  void SetMovieTextureExt(irr::video::ITexture* t) { ext_texture = t; }

  movie::IMovieManager* GetMovieManager() const override { return manager.get(); }
  const char* MovieName() const { return movie_name; }

  // The volume "play" opens with, in hundredths of a decibel.
  static long Volume(irr::f32 volume);
  // Makes the managers "play" creates (the platform's by default); returns
  // the previous factory.
  static ManagerFactory SetManagerFactory(ManagerFactory factory);

  irr::video::ITexture* ext_texture = nullptr;

 private:
  // Copies `frame` (null: black) into the texture's top-left area.
  void CopyToTexture(const std::uint32_t* frame);

  std::unique_ptr<movie::IMovieManager> manager;
  char movie_name[200] = {};
  std::vector<std::uint32_t> frame;
};
