// The engine's zip reader over archives made by the fixture writer: entries
// of each method read back whole, and entries whose size fields the data
// cannot back are refused instead of handing out a buffer of the declared
// size.
#include <gtest/gtest.h>
#include <irrlicht.h>

#include <string>
#include <vector>

#include "tests/support/irrlicht/null_device.h"
#include "tests/support/qd2game/zip_writer.h"

#include <zlib.h>

namespace {

using qdtest::MakeZip;
using qdtest::ZipEntry;

class ZipReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = qdtest::CreateNullDevice();
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override {
    if (device) device->drop();
  }

  // Mounts the archive and opens the named entry; false when the archive or
  // the entry cannot be opened.  An opened entry is read into `out` as far
  // as it goes (at most 4 MiB).
  bool ReadEntry(const std::string& zip, const std::string& name, std::string* out) {
    irr::io::IFileSystem* fs = device->getFileSystem();
    irr::io::IReadFile* file = fs->createMemoryReadFile(const_cast<char*>(zip.data()),
                                                        static_cast<irr::s32>(zip.size()), "test.zip", false);
    irr::io::IFileArchive* archive = nullptr;
    bool ok = false;
    if (fs->addFileArchive(file, false, false, irr::io::EFAT_ZIP, "", &archive) && archive) {
      const irr::s32 index = archive->getFileList()->findFile(name.c_str());
      irr::io::IReadFile* entry = index < 0 ? nullptr : archive->createAndOpenFile(static_cast<irr::u32>(index));
      if (entry) {
        ok = true;
        char chunk[4096];
        for (irr::s32 got; out->size() < (4u << 20) && (got = entry->read(chunk, sizeof chunk)) > 0;)
          out->append(chunk, static_cast<std::size_t>(got));
        entry->drop();
      }
      fs->removeFileArchive(archive);
    }
    file->drop();
    return ok;
  }

  irr::IrrlichtDevice* device = nullptr;
};

std::string Text(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i) + " of the script\n";
  s.resize(n);
  return s;
}

TEST_F(ZipReaderTest, EntriesOfEveryMethodReadBackWhole) {
  struct Case {
    const char* what;
    qdtest::ZipMethod method;
    std::string data;
  };
  const std::vector<Case> cases = {
      {"stored", qdtest::kZipStored, Text(300)},
      {"deflate", qdtest::kZipDeflate, Text(5000)},
      {"deflate, empty", qdtest::kZipDeflate, ""},
      // Many times the packed size: the bzip2 buffer grows several times.
      {"bzip2 of zeros", qdtest::kZipBzip2, std::string(300000, '\0')},
      {"bzip2", qdtest::kZipBzip2, Text(7000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = MakeZip({ZipEntry{"script/a.lua", "x", qdtest::kZipStored, {}, {}},
                                     ZipEntry{"script/main.lua", c.data, c.method, {}, {}}});
    std::string got;
    ASSERT_TRUE(ReadEntry(zip, "script/main.lua", &got));
    EXPECT_EQ(got, c.data);
  }
}

TEST_F(ZipReaderTest, EntriesWhoseSizesTheDataCannotBackAreRefused) {
  const std::string text = Text(4000);
  struct Case {
    const char* what;
    ZipEntry entry;
  };
  const std::vector<Case> cases = {
      {"deflate declaring 2.96 GB", {"e", text, qdtest::kZipDeflate, 0xB0000000u, {}}},
      {"deflate declaring more than its stream makes", {"e", text, qdtest::kZipDeflate, 4100u, {}}},
      {"deflate declaring less than its stream makes", {"e", text, qdtest::kZipDeflate, 3900u, {}}},
      {"bzip2 declaring 2.96 GB", {"e", text, qdtest::kZipBzip2, 0xB0000000u, {}}},
      {"bzip2 declaring more than its stream makes", {"e", text, qdtest::kZipBzip2, 70000u, {}}},
      {"bzip2 declaring less than its stream makes", {"e", text, qdtest::kZipBzip2, 3900u, {}}},
      {"stored data running past the archive", {"e", text, qdtest::kZipStored, 0x7FFFFFF0u, 0x7FFFFFF0u}},
      {"deflate data running past the archive", {"e", text, qdtest::kZipDeflate, {}, 0x10000000u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string got;
    EXPECT_FALSE(ReadEntry(MakeZip({c.entry}), "e", &got)) << got.size() << " bytes handed out";
  }
}

TEST_F(ZipReaderTest, ADamagedDeflateStreamIsRefused) {
  const std::string text = Text(4000);
  std::string zip = MakeZip({ZipEntry{"e", text, qdtest::kZipDeflate, {}, {}}});
  // The stream starts after the 30-byte local header and the name; damage
  // its middle so that it no longer decodes to the declared bytes.
  const std::size_t packedSize = qdtest::ZipDeflate(text).size();
  for (std::size_t i = 31 + packedSize / 3; i < 31 + packedSize / 2; ++i) zip[i] = static_cast<char>(0xFF);
  std::string got;
  EXPECT_FALSE(ReadEntry(zip, "e", &got));
}

// A gzip file (the zip loader takes those too): the member header, the raw
// deflate stream, then CRC and size.
std::string Gzip(const std::string& data, const std::string& name) {
  std::string out = std::string("\x1f\x8b\x08", 3) + static_cast<char>(name.empty() ? 0 : 0x08) +
                    std::string(4, '\0') + std::string("\x02\x03", 2);
  if (!name.empty()) out += name + '\0';
  out += qdtest::ZipDeflate(data);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  for (int i = 0; i < 4; ++i) out += static_cast<char>((crc >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((data.size() >> (8 * i)) & 0xFF);
  return out;
}

TEST_F(ZipReaderTest, GzipMembersReadBackAndDamagedHeadersEndAtTheFileEnd) {
  const std::string text = Text(3000);
  std::string got;
  ASSERT_TRUE(ReadEntry(Gzip(text, "main.lua"), "main.lua", &got));
  EXPECT_EQ(got, text);
  const std::string head = std::string("\x1f\x8b\x08", 3);
  const std::string time = std::string(4, '\0') + std::string("\x02\x03", 2);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"name running to the end", head + '\x08' + time + "name-without-end"},
      {"comment running to the end", head + '\x10' + time + "comment"},
      {"extra field longer than the file", head + '\x04' + time + std::string("\xff\x7f", 2) + "xy"},
      {"body shorter than the trailer", head + '\x00' + time + "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    irr::io::IFileSystem* fs = device->getFileSystem();
    irr::io::IReadFile* file = fs->createMemoryReadFile(const_cast<char*>(c.bytes.data()),
                                                        static_cast<irr::s32>(c.bytes.size()), "test.zip", false);
    irr::io::IFileArchive* archive = nullptr;
    if (fs->addFileArchive(file, false, false, irr::io::EFAT_ZIP, "", &archive) && archive) {
      for (irr::u32 i = 0; i < archive->getFileList()->getFileCount(); ++i) {
        irr::io::IReadFile* entry = archive->createAndOpenFile(i);
        EXPECT_EQ(entry, nullptr) << "nothing whole to read";
        if (entry) entry->drop();
      }
      fs->removeFileArchive(archive);
    }
    file->drop();
  }
}

}  // namespace
