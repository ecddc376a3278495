// qdpack: builds the game's LZF containers.
//
//   qdpack pack <out.pack> <folder> [--store]   every file under <folder>, named by
//                                               its path relative to the folder
//   qdpack comp <in> <out>                      a "COMP" compressed file
//   qdpack list <pack>                          the directory of a pack
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pack_format.h"
#include "pack_writer.h"

namespace fs = std::filesystem;

namespace {

// An empty file sets the failbit on s, not on in, and still yields an empty string.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A failed open leaves the stream in a failed state, so the one check after the write also catches
// that.
void Spit(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

int Usage() {
  std::fprintf(stderr,
               "usage: qdpack pack <out.pack> <folder> [--store]\n"
               "       qdpack comp <in> <out>\n"
               "       qdpack list <pack>\n");
  return 2;
}

}  // namespace

// Exits with 2 for wrong usage and 1 for an invalid pack or any standard exception, including
// those from the filesystem library and the pack writer.
int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "pack") {
      bool store = args.size() == 4 && args[3] == "--store";
      if (args.size() > 4 || (args.size() == 4 && !store)) return Usage();
      std::vector<packtool::PackInput> inputs;
      for (const auto& item : fs::recursive_directory_iterator(args[2])) {
        // Directories get no entry of their own, so empty folders vanish from the pack.
        if (!item.is_regular_file()) continue;
        packtool::PackInput in;
        // The generic form uses forward slashes on each platform, so names in the pack do not
        // depend on where it was built.
        in.name = fs::relative(item.path(), args[2]).generic_string();
        in.data = Slurp(item.path());
        in.compress = !store;
        inputs.push_back(std::move(in));
      }
      // Directory iteration has no specified order; sorting by name makes the same folder give the
      // same pack.
      std::sort(inputs.begin(), inputs.end(),
                [](const auto& a, const auto& b) { return a.name < b.name; });
      // The pack is complete before Spit truncates the output, so a name that is too long leaves
      // an old pack intact.
      Spit(args[1], packtool::WritePack(inputs));
      return 0;
    }
    if (args.size() == 3 && args[0] == "comp") {
      // Here too, input is read and compressed before the output is opened.
      Spit(args[2], packtool::WriteComp(Slurp(args[1])));
      return 0;
    }
    if (args.size() == 2 && args[0] == "list") {
      std::string bytes = Slurp(args[1]);
      // The source is given a pointer into bytes, which is declared first and so outlives it.
      pack::MemorySource source(bytes.data(), bytes.size());
      std::vector<pack::PackEntry> entries;
      if (!pack::ReadPackDirectory(source, entries)) {
        std::fprintf(stderr, "qdpack: %s is not a valid pack\n", args[1].c_str());
        return 1;
      }
      for (const auto& e : entries)
        std::printf("%10u %c %s\n", e.storedSize, e.compressed ? 'z' : '-', e.name.c_str());
      return 0;
    }
    return Usage();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qdpack: %s\n", e.what());
    return 1;
  }
}
