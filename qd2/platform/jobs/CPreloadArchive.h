// Archive preloading: the worker thread creates the archive (a pack, a zip
// ...) through the file system's loaders; the first `wait` after the thread
// ended appends it to the end of the mounted archives on the main thread.
#pragma once

#include <irrlicht.h>

#include <string>

#include "IPreload.h"

class CPreloadArchive : public IPreload {
 public:
  // A null file system falls back to that of SetJobEngine.
  explicit CPreloadArchive(irr::io::IFileSystem* fileSystem = nullptr);
  // Waits for a running thread, then drops an archive not yet mounted.
  ~CPreloadArchive() override;

  // False (no thread) when an archive of exactly this name is mounted.
  bool load(const std::string& name, bool ignoreCase);
  bool wait() override;
  // The archive once `wait` has mounted it; null before, or when none could
  // be made.
  irr::io::IFileArchive* get() const { return Done ? Archive : nullptr; }

 protected:
  void run() override;

 private:
  irr::io::IFileSystem* FileSystem;
  std::string ArchiveName;
  irr::io::IFileArchive* Archive = nullptr;
  bool Mounted = false;
  bool Done = false;
  bool IgnoreCase = false;
};
