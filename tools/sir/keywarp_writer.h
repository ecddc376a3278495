// The key-warp file ("etc/keywarp.dat") in the relocatable-block text form:
// scene records {name, warp entries} ended by a null name; each scene's warp
// entries {short name, left, right, up, down} ended by a null name.  An empty
// neighbour is written as a null reference.  The form is "SIR0", whose
// references (null ones included) are 8 bytes wide once relocated.
#pragma once

#include <string>
#include <vector>

#include "sir/sir_source.h"

namespace sirtool {

struct KeyWarpEntrySource {
  std::string name;
  std::string neighbour[4];  // left, right, up, down; empty: none
};

struct KeyWarpSceneSource {
  std::string scene;  // with its leading '~'
  std::vector<KeyWarpEntrySource> entries;
};

inline std::string KeyWarpSirSource(const std::vector<KeyWarpSceneSource>& scenes) {
  auto quoted = [](const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    return q + "\"";
  };
  std::string src = "root scenes\nscenes:\n";
  for (std::size_t s = 0; s < scenes.size(); ++s) {
    src += "ptr scene" + std::to_string(s) + "\nptr warp" + std::to_string(s) + "\n";
  }
  src += "null\nnull\n";
  std::string texts;
  for (std::size_t s = 0; s < scenes.size(); ++s) {
    const std::string tag = std::to_string(s);
    texts += "scene" + tag + ":\nstr " + quoted(scenes[s].scene) + "\n";
    src += "warp" + tag + ":\n";
    for (std::size_t e = 0; e < scenes[s].entries.size(); ++e) {
      const KeyWarpEntrySource& entry = scenes[s].entries[e];
      const std::string label = "w" + tag + "_" + std::to_string(e);
      src += "ptr " + label + "n\n";
      texts += label + "n:\nstr " + quoted(entry.name) + "\n";
      for (int d = 0; d < 4; ++d) {
        if (entry.neighbour[d].empty()) {
          src += "null\n";
          continue;
        }
        src += "ptr " + label + "d" + std::to_string(d) + "\n";
        texts += label + "d" + std::to_string(d) + ":\nstr " + quoted(entry.neighbour[d]) + "\n";
      }
    }
    src += "null\nzero 32\n";
  }
  return src + texts;
}

inline std::string WriteKeyWarp(const std::vector<KeyWarpSceneSource>& scenes) {
  return AssembleSirBlock(KeyWarpSirSource(scenes), SirFormat::kSir0);
}

}  // namespace sirtool
