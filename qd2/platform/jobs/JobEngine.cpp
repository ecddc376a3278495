/*
 * Keeps both engine pointers in atomics, readable from any thread; they are null until
 * SetJobEngine and hold no reference.
 */
#include "JobEngine.h"

#include <atomic>

namespace {
std::atomic<irr::video::IVideoDriver*> g_driver{nullptr};
std::atomic<irr::io::IFileSystem*> g_fileSystem{nullptr};
}  // namespace

void SetJobEngine(irr::video::IVideoDriver* driver, irr::io::IFileSystem* fileSystem) {
  g_driver = driver;
  g_fileSystem = fileSystem;
}

irr::video::IVideoDriver* JobVideoDriver() { return g_driver; }
irr::io::IFileSystem* JobFileSystem() { return g_fileSystem; }
