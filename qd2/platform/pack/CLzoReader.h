// Pack archives ("PACC") in the engine's file system: the archive loader
// recognises them by extension ("pack", "packs") or content, and the reader
// serves their entries as in-memory read files.
//
// A ".pack" lives in memory: its uncompressed entries are served in place
// (the entry files share the pack's buffer, also when the pack is itself an
// entry served in place from another pack); a pack that does not come as one
// of our in-memory files is copied into memory first.  A ".packs" stays on its file
// and each opened entry is read from it under the reader's lock, so threads
// may open entries at once.  A damaged directory refuses the archive; a
// damaged entry opens as null.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "pack_format.h"

namespace irr {
namespace io {

class CLzoReader : public IFileArchive {
 public:
  // Null when the file is not a valid pack.
  static CLzoReader* create(IFileSystem* fileSystem, IReadFile* file, bool ignoreCase,
                            bool ignorePaths);
  ~CLzoReader() override;

  IReadFile* createAndOpenFile(const io::path& filename) override;
  IReadFile* createAndOpenFile(u32 index) override;
  const IFileList* getFileList() const override { return FileList; }
  E_FILE_ARCHIVE_TYPE getType() const override { return EFAT_TAR; }

  bool isStreaming() const { return Streaming; }

 private:
  CLzoReader(IReadFile* file, IFileList* list, bool streaming);

  IReadFile* PackFile;                  // held for the reader's lifetime
  std::shared_ptr<const std::vector<uint8_t>> Memory;  // holds a ".pack"'s bytes
  size_t MemoryBase = 0;                 // where they start in Memory
  std::vector<pack::PackEntry> Entries;  // by entry id
  IFileList* FileList;
  bool Streaming;
  std::mutex StreamLock;                 // one seek-and-read of PackFile at a time
};

class CArchiveLoaderLZO : public IArchiveLoader {
 public:
  explicit CArchiveLoaderLZO(IFileSystem* fileSystem) : FileSystem(fileSystem) {}

  bool isALoadableFileFormat(const io::path& filename) const override;
  bool isALoadableFileFormat(io::IReadFile* file) const override;
  bool isALoadableFileFormat(E_FILE_ARCHIVE_TYPE fileType) const override;
  IFileArchive* createArchive(const io::path& filename, bool ignoreCase,
                              bool ignorePaths) const override;
  IFileArchive* createArchive(io::IReadFile* file, bool ignoreCase, bool ignorePaths) const override;

 private:
  IFileSystem* FileSystem;  // not counted
};

// Registers the pack loader with a file system (the graphics object does so
// when it creates the device).
void addPackArchiveLoader(IFileSystem* fileSystem);

}  // namespace io
}  // namespace irr
