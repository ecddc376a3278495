// "Movie": the movie display object, after "Message".
#include <luabind/luabind.hpp>

#include "bindings/ScriptRegisterGameParts.h"
#include "display/CMovie.h"
#include "irr_ptr.h"

// CSprite9 is named as the base, so its class has to be registered on this state before this runs.
void ScriptRegisterMovie(lua_State* L) {
  using namespace luabind;
  // "setTextureExt" is bound to SetMovieTextureExt, the movie's own method; methods not listed
  // here are found through the CSprite9 base.
  module(L)[class_<CMovie, CSprite9, irr_ptr<CMovie>>("Movie")
                .def(constructor<>())
                .def("play", &CMovie::Play)
                .def("stop", &CMovie::Stop)
                .def("setTextureExt", &CMovie::SetMovieTextureExt)
                .def("is_playing", &CMovie::IsPlaying)];
}
