// The engine's readers of outside data on small damaged files made here:
// each gives a clear load failure (no image, no mesh buffer, a refused seek)
// instead of touching memory outside its buffers.  The readers' sources are
// compiled into this program with the address sanitizer, so an access past a
// buffer fails the test even where the result would look right.
#include <gtest/gtest.h>
#include <irrlicht.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/irrlicht/image_files.h"
#include "tests/support/irrlicht/null_device.h"

namespace {

using qdtest::PutLe;
using qdtest::TgaFile;

class ReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = qdtest::CreateNullDevice();
    ASSERT_NE(device, nullptr);
    driver = device->getVideoDriver();
    fs = device->getFileSystem();
  }
  void TearDown() override {
    if (device) device->drop();
  }

  // A read file over a copy of `bytes` in a heap block of its own size, so
  // that the sanitizer sees any access outside it (kept by the fixture).
  irr::io::IReadFile* File(const std::string& bytes, const char* name) {
    if (bytes.empty()) return nullptr;  // no bytes make no file
    kept.emplace_back(new char[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), kept.back().get());
    return fs->createMemoryReadFile(kept.back().get(), static_cast<irr::s32>(bytes.size()), name, false);
  }

  // The image the driver makes of the file (by extension, then by content).
  irr::video::IImage* Image(const std::string& bytes, const char* name) {
    irr::io::IReadFile* file = File(bytes, name);
    if (!file) return nullptr;
    irr::video::IImage* image = driver->createImageFromFile(file);
    file->drop();
    return image;
  }

  // Whether the driver's texture path makes a texture of the file.
  bool Texture(const std::string& bytes, const char* name) {
    irr::io::IReadFile* file = File(bytes, name);
    if (!file) return false;
    irr::video::ITexture* texture = driver->getTexture(file);
    file->drop();
    if (texture) driver->removeTexture(texture);
    return texture != nullptr;
  }

  irr::IrrlichtDevice* device = nullptr;
  irr::video::IVideoDriver* driver = nullptr;
  irr::io::IFileSystem* fs = nullptr;
  std::vector<std::unique_ptr<char[]>> kept;
};

// --- memory files ---------------------------------------------------------

TEST_F(ReadersTest, MemoryFileRefusesSeeksBeforeItsStart) {
  irr::io::IReadFile* file = File("abcdef", "x.bin");
  ASSERT_TRUE(file->seek(4));
  EXPECT_FALSE(file->seek(-1));
  EXPECT_FALSE(file->seek(-5, true));
  EXPECT_EQ(file->getPos(), 4);
  EXPECT_TRUE(file->seek(-4, true));
  EXPECT_FALSE(file->seek(7));
  EXPECT_TRUE(file->seek(6));
  char c = 0;
  EXPECT_EQ(file->read(&c, 1), 0);
  file->drop();
}

// Shorter than a Targa footer: the content test must not seek before the
// file's start, whatever loader the name picks.
TEST_F(ReadersTest, FilesShorterThanAFooterAreNoImage) {
  for (const char* name : {"x.bin", "x.tga", "x.png"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Texture(std::string("\x00\x01\x02TRUEVISION", 13), name));
  }
}

// --- Targa ----------------------------------------------------------------

TEST_F(ReadersTest, TargaFilesOfTheEngineWriterLoad) {
  irr::video::IImage* picture = qdtest::MakeQuarters(driver, 6, 4);
  const std::string tga = qdtest::WriteEngineImage(device, picture, "x.tga");
  picture->drop();
  ASSERT_FALSE(tga.empty());
  irr::video::IImage* image = Image(tga, "x.tga");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getDimension(), irr::core::dimension2d<irr::u32>(6, 4));
  EXPECT_EQ(image->getPixel(0, 0).color, 0xFFFF0000u);
  EXPECT_EQ(image->getPixel(5, 3).color, 0xFFFFFFFFu);
  image->drop();
}

TEST_F(ReadersTest, DamagedTargaFilesAreNoImage) {
  struct Case {
    const char* what;
    TgaFile tga;
  };
  TgaFile huge;  // 65535 x 65535 x 4 bytes: past 32-bit sizes
  huge.width = huge.height = 65535;
  huge.depth = 32;
  TgaFile truncated;  // 2 x 2 x 3 bytes declared, 5 given (and no footer)
  truncated.data = "\x01\x02\x03\x04\x05";
  truncated.footer = false;
  TgaFile header;  // half a header
  header.footer = false;
  TgaFile emptyRle;  // runs of 8192 x 8192 pixels from no data at all
  emptyRle.imageType = 10;
  emptyRle.width = emptyRle.height = 8192;
  emptyRle.depth = 32;
  TgaFile shortRle;  // a run of 128 pixels into a picture of 4, then nothing
  shortRle.imageType = 10;
  shortRle.data = std::string("\xFF\x01\x02\x03", 4) + std::string(200, '\x7F');
  shortRle.depth = 24;
  shortRle.width = 40;
  shortRle.height = 40;
  TgaFile depth;
  depth.depth = 12;
  depth.data = std::string(12, '\0');
  TgaFile palette;  // a colour map of 5-byte entries
  palette.imageType = 1;
  palette.depth = 8;
  palette.paletteEntries = 2;
  palette.paletteEntryBits = 40;
  palette.palette = std::string(10, '\x10');
  palette.data = std::string(4, '\0');
  TgaFile noPalette;  // colour-mapped pixels without a colour map
  noPalette.imageType = 1;
  noPalette.depth = 8;
  noPalette.data = std::string(4, '\x01');
  const std::vector<Case> cases = {
      {"size past 32 bits", huge},   {"truncated pixels", truncated}, {"runs without data", emptyRle},
      {"runs end early", shortRle},  {"unknown depth", depth},        {"5-byte palette entries", palette},
      {"indices without palette", noPalette},
  };
  for (const char* name : {"x.tga", "x.bin"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Image(header.Bytes().substr(0, 9), name), nullptr);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"x.tga", "x.bin"}) {
      SCOPED_TRACE(name);
      irr::video::IImage* image = Image(c.tga.Bytes(), name);
      EXPECT_EQ(image, nullptr);
      if (image) image->drop();
    }
  }
}

// 8-bit pixels index a colour map of any length: indices past its end are
// black, never memory past the map.
TEST_F(ReadersTest, TargaIndicesPastTheColourMapAreBlack) {
  TgaFile tga;
  tga.imageType = 1;
  tga.depth = 8;
  tga.paletteEntries = 2;
  tga.paletteEntryBits = 24;
  tga.palette = std::string("\x00\x00\xFF" "\xFF\x00\x00", 6);  // BGR: red, blue
  tga.data = std::string("\x00\x01\xFF\x80", 4);
  irr::video::IImage* image = Image(tga.Bytes(), "x.tga");
  ASSERT_NE(image, nullptr);
  // 16-bit pixels: five bits a channel
  EXPECT_EQ(image->getPixel(0, 0).color & 0xF8F8F8u, 0xF80000u);
  EXPECT_EQ(image->getPixel(1, 0).color & 0xF8F8F8u, 0x0000F8u);
  EXPECT_EQ(image->getPixel(0, 1).color & 0xF8F8F8u, 0u);
  EXPECT_EQ(image->getPixel(1, 1).color & 0xF8F8F8u, 0u);
  image->drop();
}

// --- JPEG -----------------------------------------------------------------

// The offset of the first baseline frame header (SOF0) of a JPEG file.
std::size_t FrameHeader(const std::string& jpeg) {
  const std::size_t at = jpeg.find("\xFF\xC0");
  return at == std::string::npos ? 0 : at;
}

class JpegTest : public ReadersTest {
 protected:
  std::string Jpeg() {
    irr::video::IImage* picture = qdtest::MakeQuarters(driver, 16, 16);
    std::string jpeg = qdtest::WriteEngineImage(device, picture, "x.jpg");
    picture->drop();
    return jpeg;
  }
};

TEST_F(JpegTest, FilesOfTheEngineWriterLoad) {
  const std::string jpeg = Jpeg();
  ASSERT_GT(FrameHeader(jpeg), 0u);
  irr::video::IImage* image = Image(jpeg, "x.jpg");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getDimension(), irr::core::dimension2d<irr::u32>(16, 16));
  const irr::video::SColor red = image->getPixel(2, 2), white = image->getPixel(13, 13);
  EXPECT_GT(red.getRed(), 200u);
  EXPECT_LT(red.getGreen(), 60u);
  EXPECT_GT(white.getBlue(), 200u);
  image->drop();
}

// Rows of more than 65535 bytes (a width of 30000 pixels): the image holds
// every row whole, as the decoder wrote it.
TEST_F(JpegTest, WideRowsAreKeptWhole) {
  std::string jpeg = Jpeg();
  const std::size_t sof = FrameHeader(jpeg);
  ASSERT_GT(sof, 0u);
  jpeg[sof + 7] = static_cast<char>(30000 >> 8);
  jpeg[sof + 8] = static_cast<char>(30000 & 0xFF);
  irr::video::IImage* image = Image(jpeg, "x.jpg");
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->getDimension(), irr::core::dimension2d<irr::u32>(30000, 16));
  EXPECT_EQ(image->getPitch(), 90000u);
  image->getPixel(29999, 15);  // the last pixel lies inside the image's data
  image->drop();
}

TEST_F(JpegTest, DamagedFilesAreNoImage) {
  const std::string jpeg = Jpeg();
  const std::size_t sof = FrameHeader(jpeg);
  ASSERT_GT(sof, 0u);
  const std::size_t sofLength = 2 + ((static_cast<unsigned char>(jpeg[sof + 2]) << 8) | static_cast<unsigned char>(jpeg[sof + 3]));
  std::string huge = jpeg;  // 65000 x 65000 pixels
  for (std::size_t at : {sof + 5, sof + 7}) {
    huge[at] = static_cast<char>(65000 >> 8);
    huge[at + 1] = static_cast<char>(65000 & 0xFF);
  }
  // A second frame header after the picture's data: an error once the rows
  // are decoded, when every buffer of the load is in use.
  std::string twoFrames = jpeg.substr(0, jpeg.size() - 2) + jpeg.substr(sof, sofLength) + "\xFF\xD9";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"65000 x 65000 pixels", huge},
      {"second frame header", twoFrames},
      {"header only", jpeg.substr(0, sof)},
      {"start marker only", "\xFF\xD8\xFF"},
      {"nothing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    irr::video::IImage* image = Image(c.bytes, "x.jpg");
    EXPECT_EQ(image, nullptr);
    if (image) image->drop();
  }
}

// --- PNG -------------------------------------------------------------------

TEST_F(ReadersTest, PngFilesLoadAndHugeOnesAreNoImage) {
  // Two rows of 2 pixels: red, green / blue, white.
  const std::string rows = std::string("\0\xFF\0\0\xFF\0\xFF\0\xFF", 9) + std::string("\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF", 9);
  irr::video::IImage* image = Image(qdtest::PngFile(2, 2, rows), "x.png");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getPixel(0, 0).color, 0xFFFF0000u);
  EXPECT_EQ(image->getPixel(1, 1).color, 0xFFFFFFFFu);
  image->drop();
  // 65536 x 16384 pixels of 4 bytes: 2^32 bytes, 0 in 32 bits; two whole
  // rows of data follow.
  const std::string row = std::string(1, '\0') + std::string(65536 * 4, '\x7F');
  for (const char* name : {"x.png", "x"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Image(qdtest::PngFile(65536, 16384, row + row), name), nullptr);
  }
}

// --- pictures by name and by content ----------------------------------------

// A bitmap with RLE8 runs far longer than its 4 x 4 pixels: bitmaps are no
// texture format of the programs, so it is no texture whatever its name says
// (the content probing after the name's loader takes no bitmap either).
TEST_F(ReadersTest, BitmapsAreNoTexture) {
  std::string runs;
  for (int i = 0; i < 4; ++i) runs += "\xFF\x01";  // runs of 255 pixels of colour 1
  runs += std::string("\x00\x01", 2);               // end of the bitmap
  const std::string bmp = qdtest::BmpFile(4, 4, 1, 2, runs);
  ASSERT_LE(bmp.size(), 72u);
  const std::string plain = qdtest::BmpFile(4, 4, 0, 2, std::string(16, '\x01'));
  for (const std::string* bytes : {&bmp, &plain})
    for (const char* name : {"x.bmp", "x.png"}) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(Texture(*bytes, name));
    }
}

// --- XML ---------------------------------------------------------------------

// Every node of the document, as "<type>:<name or text>" lines.
template <typename Reader>
std::string Nodes(Reader* reader) {
  std::string out;
  while (reader->read()) {
    out += std::to_string(reader->getNodeType()) + ":";
    for (const auto* c = reader->getNodeName(); c && *c; ++c) out += static_cast<char>(*c);
    out += "\n";
  }
  return out;
}

TEST_F(ReadersTest, XmlTextEndsWhereTheFileEnds) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string nodes;  // as the UTF-8 reader gives them
  };
  // UTF-32: "<a>x</a>" and then three bytes of a ninth character.
  std::string utf32("\xFF\xFE\0\0", 4);
  for (char c : std::string("<a>x</a>")) utf32 += std::string(1, c) + std::string(3, '\0');
  utf32 += "yyy";
  const std::vector<Case> cases = {
      {"UTF-32 cut inside a character", utf32, "1:a\n3:x\n2:a\n"},  // trailing text is no node
      {"CDATA closed inside its marker", "<![abcd]]><e/>", "5:\n"},     // unclosed: runs to the end
      {"CDATA", "<![CDATA[<b>]]>", "5:<b>\n"},
      {"ASCII", "<a b='1'>t</a>", "1:a\n3:t\n2:a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    irr::io::IReadFile* file = File(c.bytes, "x.xml");
    irr::io::IXMLReaderUTF8* reader = fs->createXMLReaderUTF8(file);
    file->drop();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(Nodes(reader), c.nodes);
    reader->drop();
  }
}

// --- .irrmesh ---------------------------------------------------------------

std::string IrrMesh(const std::string& buffers) {
  return "<?xml version=\"1.0\"?>\n<mesh xmlns=\"http://irrlicht.sourceforge.net/IRRMESH_09_2007\" version=\"1.0\">\n" +
         buffers + "</mesh>\n";
}

std::string Vertices(const char* type, const char* count, int n) {
  std::string v = std::string("<vertices type=\"") + type + "\" vertexCount=\"" + count + "\">\n";
  for (int i = 0; i < n; ++i) v += std::to_string(i) + " 0 0 0 0 1 FFFFFFFF 0 1\n";
  return v + "</vertices>\n";
}

std::string Indices(const char* count, const char* list) {
  return std::string("<indices indexCount=\"") + count + "\">" + list + "</indices>\n";
}

TEST_F(ReadersTest, IrrMeshBuffersOnlyWithTheirVerticesAndIndicesInRange) {
  struct Case {
    const char* what;
    std::string buffer;
    irr::u32 buffers;  // mesh buffers loaded
  };
  const std::vector<Case> cases = {
      {"good", Vertices("standard", "3", 3) + Indices("3", "0 1 2"), 1},
      {"index past the vertices", Vertices("standard", "3", 3) + Indices("3", "0 1 3"), 0},
      {"index far past the vertices", Vertices("standard", "3", 3) + Indices("3", "0 1 70000"), 0},
      {"negative index", Vertices("standard", "3", 3) + Indices("3", "0 -1 2"), 0},
      {"index no int holds", Vertices("standard", "3", 3) + Indices("3", "0 1 7.3e16"), 0},
      {"unknown vertex type", Vertices("sparkly", "3", 3) + Indices("3", "0 1 2"), 0},
      {"no vertex type", "<vertices vertexCount=\"3\">0 0 0</vertices>" + Indices("3", "0 1 2"), 0},
      {"indices before vertices", Indices("3", "0 1 2") + Vertices("standard", "3", 3), 1},
      {"negative counts", Vertices("standard", "-1", 3) + Indices("-5", "0 1 2"), 1},
      {"counts far past the data", Vertices("2tcoords", "2000000000", 2) + Indices("2000000000", "0 x"), 1},
      {"second vertex section", Vertices("standard", "3", 3) + Vertices("tangents", "3", 3) + Indices("3", "0 1 2"), 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "mesh" + std::to_string(n++) + ".irrmesh";
    irr::io::IReadFile* file = File(IrrMesh("<buffer>\n" + c.buffer + "</buffer>\n"), name.c_str());
    irr::scene::IAnimatedMesh* mesh = device->getSceneManager()->getMesh(file);
    file->drop();
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->getMesh(0), nullptr);
    const irr::scene::IMesh* m = mesh->getMesh(0);
    EXPECT_EQ(m->getMeshBufferCount(), c.buffers);
    for (irr::u32 b = 0; b < m->getMeshBufferCount(); ++b) {
      const irr::scene::IMeshBuffer* buffer = m->getMeshBuffer(b);
      for (irr::u32 i = 0; i < buffer->getIndexCount(); ++i) {
        const irr::u32 index = buffer->getIndexType() == irr::video::EIT_16BIT
                                   ? buffer->getIndices()[i]
                                   : reinterpret_cast<const irr::u32*>(buffer->getIndices())[i];
        EXPECT_LT(index, buffer->getVertexCount());
      }
    }
  }
}

// --- .irr scenes ------------------------------------------------------------

TEST_F(ReadersTest, UnknownEnumerationNamesKeepTheDefault) {
  irr::scene::ISceneManager* smgr = device->getSceneManager();
  const std::string scene =
      "<?xml version=\"1.0\"?>\n<irr_scene><attributes>"
      "<enum name=\"FogType\" value=\"sparkly\" /><colorf name=\"FogColor\" value=\"1, 0, 0, 1\" />"
      "</attributes><node type=\"light\"><attributes><string name=\"Name\" value=\"lamp\" />"
      "<enum name=\"LightType\" value=\"sparkly\" /></attributes></node>"
      "<node type=\"sphere\"><attributes><string name=\"Name\" value=\"ball\" /></attributes>"
      "<materials><attributes><enum name=\"TextureWrapU1\" value=\"sparkly\" />"
      "<enum name=\"TextureWrapV1\" value=\"texture_clamp_mirror\" /></attributes></materials></node></irr_scene>\n";
  irr::io::IReadFile* file = File(scene, "scene.irr");
  ASSERT_TRUE(smgr->loadScene(file));
  file->drop();

  auto* lamp = static_cast<irr::scene::ILightSceneNode*>(smgr->getSceneNodeFromName("lamp"));
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->getLightType(), irr::video::ELT_POINT);
  irr::video::SColor color;
  irr::video::E_FOG_TYPE fog = irr::video::EFT_FOG_EXP;
  irr::f32 start, end, density;
  bool pixel, range;
  driver->getFog(color, fog, start, end, density, pixel, range);
  EXPECT_EQ(fog, irr::video::EFT_FOG_LINEAR);
  EXPECT_EQ(color.getRed(), 255u) << "the scene's other fog values still apply";
  irr::scene::ISceneNode* ball = smgr->getSceneNodeFromName("ball");
  ASSERT_NE(ball, nullptr);
  ASSERT_GE(ball->getMaterialCount(), 1u);
  EXPECT_EQ(ball->getMaterial(0).TextureLayer[0].TextureWrapU, irr::video::ETC_REPEAT);
  EXPECT_EQ(ball->getMaterial(0).TextureLayer[0].TextureWrapV, irr::video::ETC_MIRROR);
}

TEST_F(ReadersTest, BinaryAttributesReadTwoHexDigitsAByteUpToTheirEnd) {
  // A shorter value written over a longer one keeps the longer one's digits
  // behind its end in the same block: reading must stop at the end.
  irr::io::IAttributes* attributes = fs->createEmptyAttributes(nullptr);
  std::vector<irr::u8> wide(40, 0xAB);
  attributes->addBinary("d", wide.data(), static_cast<irr::s32>(wide.size()));
  irr::u8 bytes[5] = {1, 2, 3, 4, 5};
  attributes->setAttribute("d", bytes, 5);
  std::vector<irr::u8> out(40, 0x77);
  attributes->getAttributeAsBinaryData("d", out.data(), static_cast<irr::s32>(out.size()));
  std::vector<irr::u8> expected(40, 0);
  std::copy(bytes, bytes + 5, expected.begin());
  EXPECT_EQ(out, expected);
  // From a file (the finding of a longer fuzz run).
  irr::io::IReadFile* file = File("<attributes><binary name=\"d\" value=\"0102030405\"/></attributes>", "a.xml");
  irr::io::IXMLReader* reader = fs->createXMLReader(file);
  file->drop();
  ASSERT_NE(reader, nullptr);
  attributes->clear();
  while (reader->read() && reader->getNodeType() != irr::io::EXN_ELEMENT) {
  }
  attributes->read(reader, true, L"attributes");
  reader->drop();
  std::fill(out.begin(), out.end(), 0x77);
  attributes->getAttributeAsBinaryData("d", out.data(), 8);
  EXPECT_EQ(std::vector<irr::u8>(out.begin(), out.begin() + 9),
            (std::vector<irr::u8>{1, 2, 3, 4, 5, 0, 0, 0, 0x77}));
  attributes->drop();
}

}  // namespace
