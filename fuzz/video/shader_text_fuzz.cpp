// Shader files read whole for the compiler (sources) or the binary loader
// (".sbin"): any bytes give a text of exactly the file's length, which is
// reported, followed by one NUL, or no text for an empty file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CMemoryFile.h"
#include "ShaderText.h"

std::vector<std::string> QdFuzzSeeds() {
  return {"#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n", std::string("a\0b", 3), "x"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  irr::io::CMemoryFile* file = new irr::io::CMemoryFile(copy.data(), (long)copy.size(), "fuzz.fsh", false);
  irr::u32 length = 1;
  irr::c8* text = qd2video::ReadShaderText(file, "shaders/fuzz.fsh", &length);
  file->drop();
  if ((text == nullptr) != (size == 0)) abort();
  if (length != size) abort();
  if (text) {
    if (std::memcmp(text, data, size) != 0 || text[size] != 0) abort();
    delete[] text;
  }
  return 0;
}
