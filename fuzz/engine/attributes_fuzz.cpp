// Attribute lists, as scene and mesh files carry them (<attributes> and
// <material> sections of typed values), read by the engine's attribute
// reader, every value asked for in each type, the list written back and a
// material filled from it.  The list has no video driver, so texture
// attributes name files without opening them.
#include <cstdint>
#include <string>
#include <vector>

#include "engine_fuzz.h"
#include "found_inputs.h"

namespace {

// Runs each attribute through the getters below whatever type it was stored as, so a string is
// also asked for as a matrix and a colour as a box, and the engine's conversions see values they
// were not written for. The results are folded into one sum whose value means nothing.
void Use(irr::io::IAttributes* attributes) {
  unsigned sum = 0;
  for (irr::u32 i = 0; i < attributes->getAttributeCount(); ++i) {
    sum += attributes->getAttributeType(i);
    sum += attributes->getAttributeAsString(i).size();
    sum += attributes->getAttributeAsStringW(i).size();
    sum += static_cast<unsigned>(attributes->getAttributeAsInt(i));
    sum += attributes->getAttributeAsFloat(i) != 0;
    sum += attributes->getAttributeAsBool(i);
    sum += attributes->getAttributeAsColor(i).color;
    sum += attributes->getAttributeAsVector3d(i).X != 0;
    sum += attributes->getAttributeAsMatrix(i)[5] != 0;
    // The corners may lie a whole int range apart: getWidth() would overflow.
    const irr::core::rect<irr::s32> r = attributes->getAttributeAsRect(i);
    // Subtracting as unsigned wraps instead of overflowing: a right edge of 2147483647 and a left
    // edge of -2147483648 give 0xFFFFFFFF.
    sum += static_cast<unsigned>(r.LowerRightCorner.X) - static_cast<unsigned>(r.UpperLeftCorner.X);
    sum += attributes->getAttributeAsArray(i).size();
    sum += attributes->getAttributeAsQuaternion(i).W != 0;
    sum += attributes->getAttributeAsBox3d(i).MinEdge.Y != 0;
    sum += attributes->getAttributeAsDimension2d(i).Width;
    char binary[64];
    attributes->getAttributeAsBinaryData(i, binary, sizeof binary);
    sum += static_cast<unsigned char>(binary[0]);
    // The pointer is tested before its first character is read; an empty name still has its
    // terminator to read.
    if (const char* e = attributes->getAttributeAsEnumeration(i)) sum += e[0];
  }
  // The store to a volatile is a visible effect, so the optimiser cannot discard the sum and, with
  // it, the work of reading the values.
  static volatile unsigned sink;
  sink = sum;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The shift binds tighter than the comparison: 65536 bytes are still read, 65537 are not.
  if (size > 1 << 16) return 0;
  irr::IrrlichtDevice* device = qdfuzz::EngineDevice();
  irr::io::IFileSystem* fs = device->getFileSystem();
  irr::io::IReadFile* file = qdfuzz::InputFile(data, size, "x.xml");
  if (!file) return 0;
  irr::io::IXMLReader* reader = fs->createXMLReader(file);
  // Gives up this function's reference before the reader is tested, so the early return for a null
  // reader leaves no file behind.
  file->drop();
  if (!reader) return 0;
  irr::io::IAttributes* attributes = fs->createEmptyAttributes(nullptr);
  // Only matching sections count towards the 64; other nodes are passed over freely. The count is
  // tested first, so nothing more is read from the document once it is reached.
  for (int lists = 0; lists < 64 && reader->read();) {
    if (reader->getNodeType() != irr::io::EXN_ELEMENT) continue;
    // A copy rather than the reader's own pointer: the name is still needed while the list's read
    // moves the reader on, and comparing a stringw compares the text.
    const irr::core::stringw name = reader->getNodeName();
    if (name != L"attributes" && name != L"material") continue;
    ++lists;
    // One list object serves every section, so it is emptied to keep an earlier section's values
    // out of this one.
    attributes->clear();
    // The reader already stands on the opening tag, hence the true. The name has to be passed
    // because the engine expects "attributes" by default and would not take a "material" element.
    attributes->read(reader, true, name.c_str());
    Use(attributes);
    irr::video::SMaterial material;
    // Done for both kinds of section, so a material is also filled from lists that lack its fields
    // or hold them under other types.
    device->getVideoDriver()->fillMaterialStructureFromAttributes(material, attributes);
    // The returned bytes are ignored; the call is there to run the writing code over whatever was
    // read.
    qdfuzz::WrittenBytes([&](irr::io::IWriteFile* out) {
      irr::io::IXMLWriter* writer = fs->createXMLWriter(out);
      attributes->write(writer);
      writer->drop();
    });
  }
  attributes->drop();
  reader->drop();
  return 0;
}

// Builds the main seeds with the engine's own writer, so the mutations start from the format the
// reader expects, then adds handwritten and shared inputs for particular conversions.
std::vector<std::string> QdFuzzSeeds() {
  irr::IrrlichtDevice* device = qdfuzz::EngineDevice();
  irr::io::IFileSystem* fs = device->getFileSystem();
  // One list of every kind of value, and a material, written by the engine.
  irr::io::IAttributes* attributes = fs->createEmptyAttributes(nullptr);
  // The null entry ends the list; the engine walks the names until it meets one.
  static const char* const kModes[] = {"off", "on", "auto", nullptr};
  irr::u8 bytes[5] = {1, 2, 3, 0xFE, 0xFF};
  irr::core::array<irr::core::stringw> words;
  words.push_back(L"one");
  words.push_back(L"two");
  attributes->addInt("Count", -12);
  attributes->addFloat("Size", 2.5f);
  attributes->addString("Name", "table");
  attributes->addString("Wide", L"t\u00e4ble");
  attributes->addBinary("Data", bytes, sizeof bytes);
  attributes->addArray("Words", words);
  attributes->addBool("Visible", true);
  attributes->addEnum("Mode", "auto", kModes);
  attributes->addColor("Colour", irr::video::SColor(255, 1, 2, 3));
  attributes->addColorf("Colourf", irr::video::SColorf(0.5f, 0.25f, 1, 1));
  attributes->addVector3d("Position", irr::core::vector3df(1, -2, 3));
  attributes->addVector2d("Offset", irr::core::vector2df(4, 5));
  attributes->addPosition2d("Point", irr::core::position2di(6, 7));
  attributes->addRect("Area", irr::core::rect<irr::s32>(1, 2, 30, 40));
  attributes->addDimension2d("Dimension", irr::core::dimension2d<irr::u32>(64, 32));
  irr::core::matrix4 m;
  m.setTranslation(irr::core::vector3df(1, 2, 3));
  attributes->addMatrix("Matrix", m);
  attributes->addQuaternion("Rotation", irr::core::quaternion(0, 0, 0.7071f, 0.7071f));
  attributes->addBox3d("Box", irr::core::aabbox3df(-1, -1, -1, 1, 1, 1));
  attributes->addPlane3d("Plane", irr::core::plane3df(irr::core::vector3df(0, 1, 0), 2));
  attributes->addTriangle3d("Triangle", irr::core::triangle3df({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  attributes->addLine2d("Line2", irr::core::line2df(0, 0, 1, 1));
  attributes->addLine3d("Line3", irr::core::line3df(0, 0, 0, 1, 1, 1));
  attributes->addTexture("Texture1", nullptr, "wood.png");
  std::vector<std::string> seeds;
  seeds.push_back(qdfuzz::WrittenBytes([&](irr::io::IWriteFile* out) {
    irr::io::IXMLWriter* writer = fs->createXMLWriter(out);
    attributes->write(writer);
    writer->drop();
  }));
  attributes->clear();
  irr::video::SMaterial material;
  material.MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL;
  material.Shininess = 20;
  // The caller owns the list created here, so it is dropped once written.
  if (irr::io::IAttributes* fromMaterial = device->getVideoDriver()->createAttributesFromMaterial(material)) {
    seeds.push_back(qdfuzz::WrittenBytes([&](irr::io::IWriteFile* out) {
      irr::io::IXMLWriter* writer = fs->createXMLWriter(out);
      // Written under the name "material" so that the target's name test accepts the section and
      // takes its second branch; false leaves out the XML header.
      fromMaterial->write(writer, false, L"material");
      writer->drop();
    }));
    fromMaterial->drop();
  }
  attributes->drop();
  // Hex digits read two a byte up to the end of an odd-length value (a
  // longer run's finding).
  seeds.push_back("<attributes><binary name=\"d\" value=\"0102030405\"/><binary name=\"e\" value=\"ABC\"/>"
                  "</attributes>");
  seeds.push_back(OddHexDigitsInput());
  seeds.push_back(NegativeFloatSizeInput());
  // Floats past an int's range read as colours, points, rectangles and ints.
  seeds.push_back("<attributes><colorf name=\"c\" value=\"8.5e13, 2, -1, 0.5\"/>"
                  "<vector3d name=\"v\" value=\"1e30, -1e30, 3e9\"/><vector2d name=\"p\" value=\"-3e9, 1e20\"/>"
                  "<float name=\"f\" value=\"-1e30\"/></attributes>");
  return seeds;
}
