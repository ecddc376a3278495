// qd_picture <source.txt> <out.png|out.dds|out.etc|out.b3d> [--dxt1|--dxt3|--dxt5] [--definition <out.dat>]
//            [--origin X Y] [--area NAME X Y W H]... [--words TEXT]
// Turns a picture's text form (see picture.h) into a PNG file, an ETC1 file
// (".etc", for qd2), with a block format a DDS file (DXT1 when none is
// named), or a flat "v102" item model textured with the picture (".b3d",
// see SquareModel); with --definition also the sprite definition beside it
// (place 0, 0 or the origin given, the picture's size, and a table of the
// rectangular hit areas given).  --words gives the words that the source's
// "text" lines without words of their own print (a row's caption).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "picture/model_writer.h"
#include "picture/picture.h"
#include "picture/sprite_def.h"

using picturetool::DdsFormat;

int main(int argc, char** argv) {
  const char* paths[2] = {nullptr, nullptr};
  int n = 0;
  const char* definition = nullptr;
  std::string words;
  DdsFormat format = DdsFormat::kDxt1;
  picturetool::SpriteDefinitionSource def;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--origin") && i + 2 < argc) {
      def.x = std::atoi(argv[i + 1]);
      def.y = std::atoi(argv[i + 2]);
      i += 2;
      continue;
    }
    if (!std::strcmp(argv[i], "--area") && i + 5 < argc) {
      def.areas.push_back(picturetool::RectangleArea(argv[i + 1], std::atoi(argv[i + 2]), std::atoi(argv[i + 3]),
                                                     std::atoi(argv[i + 4]), std::atoi(argv[i + 5])));
      i += 5;
      continue;
    }
    if (!std::strcmp(argv[i], "--words") && i + 1 < argc) {
      words = argv[++i];
      continue;
    }
    if (!std::strcmp(argv[i], "--dxt1")) format = DdsFormat::kDxt1;
    else if (!std::strcmp(argv[i], "--dxt3")) format = DdsFormat::kDxt3;
    else if (!std::strcmp(argv[i], "--dxt5")) format = DdsFormat::kDxt5;
    else if (!std::strcmp(argv[i], "--definition") && i + 1 < argc) definition = argv[++i];
    else if (n < 2) paths[n++] = argv[i];
    else n = 3;
  }
  if (n != 2) {
    std::fprintf(stderr, "usage: qd_picture <source.txt> <out.png|out.dds|out.etc|out.b3d> [--dxt1|--dxt3|--dxt5] [--definition <out.dat>] "
                 "[--origin X Y] [--area NAME X Y W H]... [--words TEXT]\n");
    return 2;
  }
  std::ifstream in(paths[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qd_picture: cannot read %s\n", paths[0]);
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string bytes, definitionBytes;
  try {
    const picturetool::Picture p = picturetool::ParsePictureSource(ss.str(), words);
    def.width = def.sourceWidth = p.width();
    def.height = def.sourceHeight = p.height();
    definitionBytes = picturetool::WriteSpriteDefinition(def);
    const std::string out = paths[1];
    const bool dds = out.size() >= 4 && out.compare(out.size() - 4, 4, ".dds") == 0;
    const bool etc = out.size() >= 4 && out.compare(out.size() - 4, 4, ".etc") == 0;
    const bool model = out.size() >= 4 && out.compare(out.size() - 4, 4, ".b3d") == 0;
    bytes = model ? picturetool::WriteModel(picturetool::SquareModel(p))
            : dds ? picturetool::EncodeDds(p, format)
            : etc ? picturetool::EncodeEtc(p)
                  : picturetool::EncodePng(p);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qd_picture: %s: %s\n", paths[0], e.what());
    return 1;
  }
  if (bytes.empty()) {
    std::fprintf(stderr, "qd_picture: could not encode %s\n", paths[1]);
    return 1;
  }
  std::ofstream out(paths[1], std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "qd_picture: cannot write %s\n", paths[1]);
    return 1;
  }
  if (definition) {
    std::ofstream def(definition, std::ios::binary);
    def.write(definitionBytes.data(), static_cast<std::streamsize>(definitionBytes.size()));
    if (!def) {
      std::fprintf(stderr, "qd_picture: cannot write %s\n", definition);
      return 1;
    }
  }
  return 0;
}
