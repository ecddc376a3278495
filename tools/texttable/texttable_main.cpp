// texttable [--lf|--cr] [--eof] in.txt out.ini
// Converts a UTF-8 definition text into the game's Shift-JIS form with CR LF
// line endings (or the chosen ones); --eof appends the end-of-file byte 0x1A.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "texttable/text_table.h"

int main(int argc, char** argv) {
  texttable::TextTable::LineEnd lineEnd = texttable::TextTable::LineEnd::kCrLf;
  bool eof = false;
  const char* paths[2] = {nullptr, nullptr};
  int n = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--lf")) lineEnd = texttable::TextTable::LineEnd::kLf;
    else if (!std::strcmp(argv[i], "--cr")) lineEnd = texttable::TextTable::LineEnd::kCr;
    else if (!std::strcmp(argv[i], "--eof")) eof = true;
    else if (n < 2) paths[n++] = argv[i];
    else n = 3;
  }
  if (n != 2) {
    std::fprintf(stderr, "usage: texttable [--lf|--cr] [--eof] in.txt out.ini\n");
    return 2;
  }
  std::ifstream in(paths[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "texttable: cannot read %s\n", paths[0]);
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string out;
  try {
    out = texttable::ConvertTextFile(ss.str(), lineEnd);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "texttable: %s: %s\n", paths[0], e.what());
    return 1;
  }
  if (eof) out += '\x1A';
  std::ofstream o(paths[1], std::ios::binary);
  o.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!o) {
    std::fprintf(stderr, "texttable: cannot write %s\n", paths[1]);
    return 1;
  }
  return 0;
}
