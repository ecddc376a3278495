// A lip-sync file: the records of its "data" elements, then the mouth
// animation of them (plain and alternate), evaluated over its time line.
#include <irrlicht.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "xml_memory_reader.h"
#include "message/CLipSyncData.h"
#include "qd2/animation/CColladaSceneAnimation.h"
#include "scene/LipSyncAnimation.h"

// The program's file system is not needed: the reader gets the bytes.
irr::io::IFileSystem* g_FileSystem = nullptr;

std::vector<std::string> QdFuzzSeeds() {
  return {
      "<?xml version=\"1.0\"?>\n<lipsync>\n"
      "<data start=\"0\" end=\"100\" moji=\"0\" phoneme=\"ka\"/>\n"
      "<data start=\"100\" end=\"250\" moji=\"1\" phoneme=\"a\"/>\n"
      "<data start=\"250\" end=\"300\" moji=\"1.5\" phoneme=\"sp\"/>\n"
      "<data start=\"300\" end=\"420\" moji=\"2\" phoneme=\"ki\"/>\n"
      "</lipsync>\n",
      "<lipsync><x/><data start=\"-5\" end=\"2147483647\" moji=\"1e39\" phoneme=\"\"/></lipsync>",
      "<data start=\"10\" end=\"5\" phoneme=\"o\"><data start=\"20\" end=\"30\" phoneme=\"u\"/></data>",
  };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  CLipSyncData records;
  qdfuzz::MemoryCallback callback(data, size);
  irr::io::IrrXMLReader* reader = irr::io::createIrrXMLReader(&callback, false);
  if (!reader) return 0;
  records.ReadRecords(*reader);
  delete reader;
  for (bool alternate : {false, true}) {
    IColladaSceneAnimation* a = LipSyncAnimation(records, size > 0 ? data[0] : 0, alternate);
    CColladaSceneNodeAnimator* morph = a->getSceneNodeAnimatorFromNodeName(kFaceNodeName);
    const irr::f32 length = a->controlGetTimeLength();
    for (irr::f32 t : {-1.0f, 0.0f, 0.05f, length * 0.5f, length, length + 1.0f}) {
      a->controlSetTimePos(t);
      if (morph) morph->animateNode(nullptr, 0);
    }
    a->drop();
  }
  return 0;
}
