// qdres OUTPUT.cpp FUNCTION SOURCE...: the program's resources (icons and
// cursors in text, see resource_source.h) as a C++ source whose FUNCTION
// registers them.  Two resources of one kind may not share an id.
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "resource/resource_source.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: qdres OUTPUT.cpp FUNCTION SOURCE...\n");
    return 2;
  }
  std::vector<resource::Resource> resources;
  std::set<std::pair<int, int>> ids;
  for (int i = 3; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "qdres: cannot read %s\n", argv[i]);
      return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    resource::Resource r;
    std::string error;
    if (!resource::ParseResource(text.str(), argv[i], &r, &error)) {
      std::fprintf(stderr, "qdres: %s\n", error.c_str());
      return 1;
    }
    if (!ids.insert({r.kind, r.id}).second) {
      std::fprintf(stderr, "qdres: %s: a second resource %d of its kind\n", argv[i], r.id);
      return 1;
    }
    resources.push_back(r);
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << resource::WriteRegistration(resources, argv[2]);
  if (!out.flush()) {
    std::fprintf(stderr, "qdres: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
