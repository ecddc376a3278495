// font --size N --latin FACE --kana FACE CHARS.txt OUT.dat
// Renders the characters of a UTF-8 list (plus the space and U+25A0) into a
// qd1 bitmap font file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "font/font_block.h"

// A bad command line returns 2 and a failure inside the try block returns 1, both after a message
// on stderr.
int main(int argc, char** argv) {
  int size = 26;
  fonttool::FaceFiles faces;
  std::string in, out;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
      size = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--latin") && i + 1 < argc) {
      faces.latin = argv[++i];
    } else if (!std::strcmp(argv[i], "--kana") && i + 1 < argc) {
      faces.kana = argv[++i];
    } else if (in.empty()) {
      in = argv[i];
    } else {
      out = argv[i];
    }
  }
  // atoi yields 0 for text that is not a number, so such a size is turned away here along with
  // values outside 4 to 100.
  if (in.empty() || out.empty() || size < 4 || size > 100) {
    std::fprintf(stderr, "usage: font [--size N] [--latin FACE] [--kana FACE] CHARS.txt OUT.dat\n");
    return 2;
  }
  try {
    std::ifstream f(in, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + in);
    const std::string chars((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The whole block is built before the output is opened, because opening truncates it: a face
    // that cannot be opened or a glyph that does not fit leaves an older file as it was.
    const std::string block =
        fonttool::WriteFontBlock(fonttool::RenderGlyphs(chars, size, faces), fonttool::HeightBase(size));
    std::ofstream o(out, std::ios::binary);
    o << block;
    if (!o) throw std::runtime_error("cannot write " + out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "font: %s\n", e.what());
    return 1;
  }
  return 0;
}
