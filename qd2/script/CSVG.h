// The path elements of an SVG drawing as a chain of cubic Bezier segments
// that scripts walk by distance ("SVG").  Only the absolute commands "M" and
// "C", each a token of its own, are understood; other tokens before a "C"
// are skipped, and a group cut short by the end of the data is dropped.
#pragma once

#include <irrlicht.h>

#include <cstring>
#include <string>
#include <vector>

struct SSVGSegment {
  irr::f32 points[8];  // x0, y0, x1, y1, x2, y2, x3, y3
  irr::f32 sampleLengths[32];
  irr::f32 length;
};

class CSVG {
 public:
  // Appends the cubics of every "path" element of the named XML file;
  // nothing changes when the file cannot be read.
  void load(irr::io::IFileSystem* fileSystem, const irr::io::path& name);
  // Appends the cubics of every "path" element the reader has still to read.
  template <class Reader>
  void readPaths(Reader& reader) {
    while (reader.read()) {
      if (reader.getNodeType() != irr::io::EXN_ELEMENT) continue;
      const char* element = reader.getNodeName();
      if (element && std::strcmp(element, "path") == 0) addPathData(reader.getAttributeValue("d"));
    }
  }
  // Appends the cubics of one path's "d" attribute.
  void addPathData(const char* d);
  // The chain's length: 0 without segments.
  irr::f32 getLen() const;
  // The point `distance` along the chain; (0, 0) without segments.
  irr::core::vector2df getPos(irr::f32 distance) const;

  std::vector<SSVGSegment> segments;
};
