/*
 * Presents a pack as an archive of the engine's file system. The loader recognises a pack and
 * passes its file to CLzoReader::create, which reads the directory and builds both the engine's
 * file list and the table of entries. Opening a file goes from list index to entry id to the
 * entry's offset and size. From there a streamed pack reads the bytes from its file, while any
 * other pack finds them in a shared buffer; compressed entries are then unpacked into a buffer of
 * their own.
 */
#include "CLzoReader.h"

#include <cstring>

#include "MemoryReadFile.h"

namespace irr {
namespace io {
namespace {

// A pack still on its engine file.
class EngineFileSource : public pack::PackSource {
 public:
  explicit EngineFileSource(IReadFile* file) : File(file) {}
  uint64_t Size() const override { return uint64_t(File->getSize() < 0 ? 0 : File->getSize()); }
  bool ReadAt(uint64_t offset, void* dst, uint32_t size) override {
    // The engine seeks with a long, which may have 32 bits, so offsets above 2147483647 are
    // refused.
    if (offset > 0x7FFFFFFF || !File->seek(long(offset))) return false;
    // A short read counts as failure; a size of 0 succeeds without reading.
    return size == 0 || File->read(dst, size) == s32(size);
  }

 private:
  IReadFile* File;
};

}  // namespace

CLzoReader* CLzoReader::create(IFileSystem* fileSystem, IReadFile* file, bool ignoreCase,
                               bool ignorePaths) {
  if (!fileSystem || !file) return nullptr;
  const bool streaming = pack::IsStreamedPackName(file->getFileName().c_str());
  std::shared_ptr<const std::vector<uint8_t>> memory;
  size_t base = 0, length = 0;  // the pack's bytes in `memory`
  std::vector<pack::PackEntry> entries;
  bool valid;
  if (streaming) {
    EngineFileSource source(file);
    valid = pack::ReadPackDirectory(source, entries);
  } else {
    if (auto* inMemory = dynamic_cast<CSharedMemoryReadFile*>(file)) {
      // The whole buffer or a window of it (a pack stored in another pack).
      memory = inMemory->buffer();
      base = inMemory->offset();
      length = size_t(inMemory->getSize());
    } else {
      // Not an in-memory file: bring the whole pack into memory once.
      auto copy = std::make_shared<std::vector<uint8_t>>(size_t(file->getSize() < 0 ? 0 : file->getSize()));
      file->seek(0);
      // An incomplete read refuses the pack before its directory is looked at.
      if (!copy->empty() && file->read(copy->data(), u32(copy->size())) != s32(copy->size()))
        return nullptr;
      memory = std::move(copy);
      length = memory->size();
    }
    pack::MemorySource source(memory->data() + base, length);
    valid = pack::ReadPackDirectory(source, entries);
  }
  if (!valid) return nullptr;

  IFileList* list = fileSystem->createEmptyFileList(file->getFileName(), ignoreCase, ignorePaths);
  // The engine's list may sort its items, so each carries its position in Entries as its id.
  for (size_t id = 0; id < entries.size(); ++id)
    list->addItem(entries[id].name.c_str(), entries[id].offset, entries[id].storedSize, false, u32(id));
  CLzoReader* reader = new CLzoReader(file, list, streaming);
  reader->Memory = std::move(memory);
  reader->MemoryBase = base;
  reader->Entries = std::move(entries);
  return reader;
}

CLzoReader::CLzoReader(IReadFile* file, IFileList* list, bool streaming)
    : PackFile(file), FileList(list), Streaming(streaming) {
  // The reader needs its own reference, since createArchive drops the one it opened the file with.
  PackFile->grab();
}

CLzoReader::~CLzoReader() {
  // Gives back the reference that createEmptyFileList returned to create.
  FileList->drop();
  PackFile->drop();
}

IReadFile* CLzoReader::createAndOpenFile(const io::path& filename) {
  s32 index = FileList->findFile(filename);
  return index < 0 ? nullptr : createAndOpenFile(u32(index));
}

IReadFile* CLzoReader::createAndOpenFile(u32 index) {
  if (index >= FileList->getFileCount()) return nullptr;
  // `index` is a position in the list, not in Entries; only the id leads to the right entry.
  const u32 id = FileList->getID(index);
  if (id >= Entries.size()) return nullptr;
  const pack::PackEntry& entry = Entries[id];
  const io::path& name = FileList->getFullFileName(index);

  // The stored bytes: in place for a ".pack", read from the file for a ".packs".
  std::shared_ptr<const std::vector<uint8_t>> owner;
  const uint8_t* stored;
  if (Streaming) {
    auto copy = std::make_shared<std::vector<uint8_t>>(entry.storedSize);
    // Seek and read share one file position; a second thread between the two would move it. The
    // buffer is allocated before the lock is taken.
    std::lock_guard<std::mutex> hold(StreamLock);
    EngineFileSource source(PackFile);
    if (!source.ReadAt(entry.offset, copy->data(), entry.storedSize)) return nullptr;
    stored = copy->data();
    owner = std::move(copy);
  } else {
    // Sharing ownership keeps the buffer alive for the opened file even after the reader is gone.
    owner = Memory;
    // Entry offsets count from the start of the pack, not of the buffer: offset 100 in a pack that
    // starts at 5000 is byte 5100.
    stored = Memory->data() + MemoryBase + entry.offset;
  }

  if (entry.compressed) {
    auto content = std::make_shared<std::vector<uint8_t>>();
    if (!pack::UnpackEntry(stored, entry.storedSize, true, *content)) return nullptr;
    return new CSharedMemoryReadFile(std::move(content), name);
  }
  if (Streaming) return new CSharedMemoryReadFile(std::move(owner), name);
  return new CSharedMemoryReadFile(std::move(owner), MemoryBase + entry.offset, entry.storedSize, name);
}

bool CArchiveLoaderLZO::isALoadableFileFormat(const io::path& filename) const {
  return pack::IsPackName(filename.c_str());
}

bool CArchiveLoaderLZO::isALoadableFileFormat(io::IReadFile* file) const {
  char magic[4];
  // This leaves the file position at 4, which is why createArchive seeks back to 0.
  if (!file || !file->seek(0) || file->read(magic, 4) != 4) return false;
  return std::memcmp(magic, pack::kPackMagic, 4) == 0;
}

bool CArchiveLoaderLZO::isALoadableFileFormat(E_FILE_ARCHIVE_TYPE fileType) const {
  // Packs go under the engine's tar type, the same value the reader's getType returns.
  return fileType == EFAT_TAR;
}

IFileArchive* CArchiveLoaderLZO::createArchive(const io::path& filename, bool ignoreCase,
                                               bool ignorePaths) const {
  IReadFile* file = FileSystem->createAndOpenFile(filename);
  if (!file) return nullptr;
  IFileArchive* archive = createArchive(file, ignoreCase, ignorePaths);
  // On success the reader holds its own reference and the file stays open; on failure this one was
  // the last taken here.
  file->drop();
  return archive;
}

IFileArchive* CArchiveLoaderLZO::createArchive(io::IReadFile* file, bool ignoreCase,
                                               bool ignorePaths) const {
  if (!file) return nullptr;
  file->seek(0);
  return CLzoReader::create(FileSystem, file, ignoreCase, ignorePaths);
}

void addPackArchiveLoader(IFileSystem* fileSystem) {
  auto* loader = new CArchiveLoaderLZO(fileSystem);
  fileSystem->addArchiveLoader(loader);
  // The file system keeps its own reference to the loader, so the one from `new` is given up.
  loader->drop();
}

}  // namespace io
}  // namespace irr
