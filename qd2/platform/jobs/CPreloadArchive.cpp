/*
 * Creates an archive on the worker thread and mounts it from wait on the caller's thread. Mounted
 * records who owns the reference: the job until addFileArchive succeeds, the file system
 * afterwards.
 */
#include "CPreloadArchive.h"

#include "JobEngine.h"

CPreloadArchive::CPreloadArchive(irr::io::IFileSystem* fileSystem)
    : FileSystem(fileSystem ? fileSystem : JobFileSystem()) {}

CPreloadArchive::~CPreloadArchive() {
  Join();
  if (Archive && !Mounted) Archive->drop();
}

bool CPreloadArchive::load(const std::string& name, bool ignoreCase) {
  // A refusal leaves the previous job's state untouched. The null check also covers run, which
  // uses FileSystem unchecked.
  if (!FileSystem || FileSystem->isArchiveMounted(name.c_str())) return false;
  Join();  // a job still creating its archive finishes before it is reused
  if (Archive && !Mounted) Archive->drop();
  ArchiveName = name;
  IgnoreCase = ignoreCase;
  Archive = nullptr;
  Mounted = false;
  // Until wait sets this again, get answers null, so the caller never sees an archive that is
  // still being created.
  Done = false;
  Start();
  return true;
}

void CPreloadArchive::run() {
  Archive = FileSystem->createArchive(ArchiveName.c_str(), IgnoreCase, false,
                                      irr::io::EFAT_UNKNOWN);
}

bool CPreloadArchive::wait() {
  if (Poll()) return true;
  if (!Done) {
    if (Archive) {
      // The list takes over the job's reference.
      Mounted = FileSystem->addFileArchive(Archive);
      if (!Mounted) {
        Archive->drop();
        Archive = nullptr;
      }
    }
    Done = true;
  }
  Started = false;
  return false;
}
