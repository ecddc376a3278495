// "script.zip" from arbitrary bytes: mounted in the engine's file system as a
// zip archive (as the game mounts it), every entry opened and read whole.
#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/irrlicht/null_device.h"
#include "support/qd2game/zip_writer.h"

namespace {

irr::io::IFileSystem* FileSystem() {
  static irr::IrrlichtDevice* device = qdtest::CreateNullDevice();
  return device->getFileSystem();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  irr::io::IFileSystem* fs = FileSystem();
  irr::io::IReadFile* file =
      fs->createMemoryReadFile(const_cast<uint8_t*>(data), static_cast<irr::s32>(size), "script.zip", false);
  if (!file) return 0;  // an empty input makes no file
  irr::io::IFileArchive* archive = nullptr;
  if (fs->addFileArchive(file, false, false, irr::io::EFAT_ZIP, "", &archive) && archive) {
    const irr::io::IFileList* list = archive->getFileList();
    std::vector<char> buffer(4096);
    for (irr::u32 i = 0; i < list->getFileCount(); ++i) {
      if (list->isDirectory(i)) continue;
      irr::io::IReadFile* entry = archive->createAndOpenFile(i);
      if (!entry) continue;
      while (entry->read(buffer.data(), static_cast<irr::u32>(buffer.size())) > 0) {
      }
      entry->drop();
    }
    fs->removeFileArchive(archive);
  }
  file->drop();
  return 0;
}

// The reader sizes its buffers from the archive's fields; one that asks for
// far more than any entry of a fuzz input can hold trusted a damaged field.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }

std::vector<std::string> QdFuzzSeeds() {
  const std::string script = "ULCD = Layer()\nfunction main_thread() end\n";
  using qdtest::ZipEntry;
  return {
      qdtest::MakeStoredZip({{"script/main.lua", script}, {"script/lib/util.lua", std::string(300, 'x')}}),
      qdtest::MakeStoredZip({}),
      qdtest::MakeStoredZip({{"script/", ""}, {"a", "b"}}),
      qdtest::MakeZip({ZipEntry{"script/main.lua", script, qdtest::kZipDeflate, {}, {}},
                       ZipEntry{"script/z.lua", std::string(5000, 'z'), qdtest::kZipBzip2, {}, {}}}),
      // A gzip member (the loader takes those too) whose name and comment run
      // to the end of the file.
      std::string("\x1f\x8b\x8c\x1a\x00\x00\x60\x60\x00\x00\x00\x20\x21\x20\x20\x20\x21\x03\xff\xff\x20", 21),
      // Damaged: uncompressed sizes of 2.96 GB behind a few packed bytes.
      qdtest::MakeZip({ZipEntry{"script/main.lua", script, qdtest::kZipDeflate, 0xB0000000u, {}},
                       ZipEntry{"script/z.lua", script, qdtest::kZipBzip2, 0xB0000000u, {}}}),
  };
}
