// The movie display object made most recently (current_movie), as far as
// the main loop needs it: while the window is in the background the loop
// pauses that movie's manager and resumes it on return.  The movie object
// sets current_movie when it is made and clears it when it dies (whichever
// movie was current).
#pragma once

namespace movie {
class IMovieManager;
}

class IMovieOwner {
 public:
  virtual ~IMovieOwner() = default;
  // The manager of the movie being shown, or null.
  virtual movie::IMovieManager* GetMovieManager() const = 0;
};

extern IMovieOwner* current_movie;

// The main loop's steps: pause (true) or resume (false) the current movie
// unless it has none or its manager reports it stopped.
void PauseCurrentMovie(bool pause);
