// An SVG drawing: input beginning with '<' is read as an XML document (its
// "path" elements), anything else as one path's data.  Then the chain's
// length and points along it are asked for.
#include <irrlicht.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "xml_memory_reader.h"
#include "CSVG.h"

std::vector<std::string> QdFuzzSeeds() {
  return {
      "M 0 0 C 0 0 10 0 10 0",
      "M 0,0 C 0,0 10,0 10,0 10,0 10,5 10,5 M 3 3 C 1 2 3 4 5 6",
      "M 1 1 L 2 2 C 1e1 -2.5E-1 3 4 5 6 7",
      "<?xml version=\"1.0\"?>\n<svg><path d=\"M 0 0 C 0 10 10 10 10 0\"/><g><path d=\"C 1 1 2 2 3 3\"/></g></svg>\n",
  };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  CSVG svg;
  if (size > 0 && data[0] == '<') {
    qdfuzz::MemoryCallback callback(data, size);
    irr::io::IrrXMLReader* reader = irr::io::createIrrXMLReader(&callback, false);
    if (reader) {
      svg.readPaths(*reader);
      delete reader;
    }
  } else {
    const std::string text(reinterpret_cast<const char*>(data), size);
    svg.addPathData(text.c_str());
  }
  const irr::f32 length = svg.getLen();
  volatile irr::f32 sink = 0.f;
  for (irr::f32 d : {-1.f, 0.f, length * 0.5f, length, length + 1.f}) sink = sink + svg.getPos(d).X;
  (void)sink;
  return 0;
}
