// globalstring NAMES OUT: builds "etc/global.ini" from a list of names
// (UTF-8, one a line) and reports the names whose hash was taken.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "globalstring/global_string_table.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: globalstring NAMES OUT\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    globalstring::GlobalStringTable t = globalstring::AssignGlobalStrings(globalstring::ReadNameList(text.str()));
    for (const std::string& c : t.collisions) std::fprintf(stderr, "globalstring: %s\n", c.c_str());
    std::ofstream out(argv[2], std::ios::binary);
    const std::string block = globalstring::WriteGlobalStringTable(t);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "globalstring: %s\n", e.what());
    return 1;
  }
  return 0;
}
