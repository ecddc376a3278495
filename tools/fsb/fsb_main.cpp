// fsb: builds and reads compiled scripts.
//   fsb asm [--name ~X] in.txt out.fsb   assembles a script (fsb_assembler.h)
//   fsb msg in.txt out.dat               builds a message file
//   fsb dump in.fsb                      prints a script's source
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fsb/fsb_assembler.h"

namespace {

// Binary mode keeps the bytes as they are on disk, so a compiled script with line-end bytes in it
// comes through unchanged. A file that cannot be opened throws, which main turns into a message
// and exit status 1.
std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const char* path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error(std::string("cannot write ") + path);
}

int Usage() {
  std::fprintf(stderr,
               "usage: fsb asm [--name ~X] in.txt out.fsb\n"
               "       fsb msg in.txt out.dat\n"
               "       fsb dump in.fsb\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string cmd = argv[1];
  try {
    if (cmd == "asm") {
      std::string name;
      int i = 2;
      // With `fsb asm --name` alone argc is 3, so the option is not looked at and the count check
      // below prints the usage.
      if (argc > i + 1 && !std::strcmp(argv[i], "--name")) {
        name = argv[i + 1];
        i += 2;
      }
      // i is 2 without a name and 4 with one, so argc must be 4 or 6 here.
      if (argc != i + 2) return Usage();
      // The script is assembled before WriteAll opens the output, so an assembly error leaves an
      // existing output file as it was.
      WriteAll(argv[i + 1], fsbtool::AssembleScript(ReadAll(argv[i]), name));
    } else if (cmd == "msg" && argc == 4) {
      WriteAll(argv[3], fsbtool::BuildMessages(ReadAll(argv[2])));
    } else if (cmd == "dump" && argc == 3) {
      std::fputs(fsbtool::DisassembleScript(ReadAll(argv[2])).c_str(), stdout);
    } else {
      return Usage();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fsb: %s\n", e.what());
    return 1;
  }
  return 0;
}
