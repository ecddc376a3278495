// sir_build [--sir0|--sir1] [--unpadded] in.txt out.bin
// Assembles a relocatable data block from its text form (see sir_source.h).
// "SIR0" (the default) is padded to its relocated size unless --unpadded.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "sir/sir_source.h"

// Exit status 2 means a bad command line, 1 a file or source that failed.
int main(int argc, char** argv) {
  sirtool::SirFormat format = sirtool::SirFormat::kSir0;
  bool padded = true;
  const char* paths[2] = {nullptr, nullptr};
  int n = 0;
  // Options and paths may be mixed in any order, and of several format options the last one wins.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--sir0")) format = sirtool::SirFormat::kSir0;
    else if (!std::strcmp(argv[i], "--sir1")) format = sirtool::SirFormat::kSir1;
    else if (!std::strcmp(argv[i], "--unpadded")) padded = false;
    else if (n < 2) paths[n++] = argv[i];
    else n = 3;
  }
  // A third path sets n to 3, so too many paths end here just like too few.
  if (n != 2) {
    std::fprintf(stderr, "usage: sir_build [--sir0|--sir1] [--unpadded] in.txt out.bin\n");
    return 2;
  }
  std::ifstream in(paths[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sir_build: cannot read %s\n", paths[0]);
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string block;
  // The block is built whole in memory before the output is opened. Opening truncates the file, so
  // a bad source leaves an earlier output as it was.
  try {
    block = sirtool::AssembleSirBlock(ss.str(), format, padded);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sir_build: %s: %s\n", paths[0], e.what());
    return 1;
  }
  std::ofstream out(paths[1], std::ios::binary);
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  if (!out) {
    std::fprintf(stderr, "sir_build: cannot write %s\n", paths[1]);
    return 1;
  }
  return 0;
}
