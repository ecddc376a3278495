// Timeline scenes for qd1 from a small text form: the scene file
// ("action.fld", a "SIR0" relocatable block) and its pictures (PNG and
// sprite definition under "resource/").
//
//   # comment
//   def ID KIND W H OX OY "PATH" ["NAME"]   a definition (kind 2 picture, 3 clip)
//   name ID INDEX                           a name record (one-based definition index)
//   picture "NAME" W H R G B A [nohit]      a one-colour picture in resource/, hit
//                                           area the whole picture unless nohit
//   drawing "NAME" "FILE" [nohit]           a picture in resource/ drawn from the
//                                           picture tool's text form in FILE (beside
//                                           the source; see ReadDrawings), hit area
//                                           as for picture
//   root                                    placements from here go to the root list
//   list ID                                 ... to the child list of clip ID
//   place ID ["NAME"]                       a placement of the current list
//   key START LEN X Y AX AY ALPHA [stepped] a keyframe of the last placement
//                                           (X, Y in pixels, fractions allowed)
//   ease X Y [X Y ...]                      easing points (0..256) of the last keyframe
//   path X Y [X Y ...]                      motion-path points (pixels) of it
//   script START LEN ["LABEL"]              a frame script of the current list
//
// Lists end with id -255; the slots the player fills are written as zeros.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace flashtool {

struct DefinitionSource {
  std::int32_t id = 0, kind = 2, width = 0, height = 0, originX = 0, originY = 0;
  std::string path, name;
};

struct NameSource {
  std::int32_t id = 0, definition = 1;
};

struct KeySource {
  std::int32_t start = 1, length = 1;
  std::int32_t x = 0, y = 0;  // 1/256 pixel
  std::int32_t anchorX = 0, anchorY = 0, alpha = 100, stepped = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> ease, path;
  bool hasEase = false, hasPath = false;  // a table, possibly empty
};

struct ScriptSource {
  std::int32_t start = 1, length = 1;
  std::string label;
  bool hasLabel = true;
};

struct PlacementSource {
  std::int32_t id = 0;
  std::string name;
  std::vector<KeySource> keys;
  std::vector<ScriptSource> scripts;  // id -3 only
};

struct PictureSource {
  std::string name;
  int width = 1, height = 1;
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool hit = true;
  std::string file;     // "drawing": the text form's file name
  std::string drawing;  // ... and its text, once read (ReadDrawings)
};

struct SceneSource {
  std::vector<DefinitionSource> definitions;
  std::vector<NameSource> names;
  std::vector<PlacementSource> root;
  std::vector<std::pair<std::int32_t, std::vector<PlacementSource>>> lists;  // child lists in order
  std::vector<PictureSource> pictures;
};

// Throws std::runtime_error("line N: ...") on a mistake.
SceneSource ParseFlashSource(const std::string& text);
// Reads the text of every "drawing" from its file in `folder`; throws
// std::runtime_error naming a file it cannot read.
void ReadDrawings(SceneSource& scene, const std::string& folder);
// The scene file.
std::string WriteFlashScene(const SceneSource& scene);
// The scene file and pictures as archive entries under
// "bg/MiniGame/<scene>/" (`scene` without its '~').
std::vector<std::pair<std::string, std::string>> FlashSceneFiles(const SceneSource& scene, const std::string& sceneName);

}  // namespace flashtool
