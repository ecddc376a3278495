// The engine's single-file opener and file-exists test, after the mounted
// archives: files come through SysOpenFile (data archive, then disk) and are
// read whole into memory, "COMP" files decoded on the way; streamed packs
// (".packs") stay open as they are.
#pragma once

#include <irrlicht.h>

namespace irr {
namespace io {

// An engine read file over SysOpenFile and its companions.  A file that came
// from the data archive stays an archive file: once the archive is closed it
// reads nothing, rather than being taken for a C runtime file.
class CSysReadFile : public IReadFile {
 public:
  // Null when the name cannot be opened or names no regular file (a folder).
  static CSysReadFile* open(const io::path& name);
  ~CSysReadFile() override;

  // Bytes read; 0 at the end (never a negative count).
  s32 read(void* buffer, u32 sizeToRead) override;
  bool seek(long finalPos, bool relativeMovement = false) override;
  long getSize() const override { return Size; }
  long getPos() const override;
  const io::path& getFileName() const override { return Name; }

 private:
  CSysReadFile(FILE* file, const io::path& name);
  FILE* File;
  bool FromArchive;
  long Size = 0;
  io::path Name;
};

// openThroughFileLayer: null when the name cannot be opened, cannot be read
// whole, or is a damaged "COMP" file.  Named apart from the engine's own
// createReadFile, so that a program may link both in any order.
IReadFile* openThroughFileLayer(const io::path& name);

// Installs openThroughFileLayer and the SysAccess test as the engine's file hooks.
void installFileLayerHooks();

}  // namespace io
}  // namespace irr
