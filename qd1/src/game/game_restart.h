// The restart jump of the game: thrown on the game fiber when a language
// switch or a slot load must begin the game again from the top of its entry,
// where every module is destroyed and created anew.  Code between the throw
// and that catch only has to stay consistent; nothing resumes it.
#pragma once

#include <exception>

struct GameRestart : std::exception {
  const char* what() const noexcept override { return "game restart"; }
};
