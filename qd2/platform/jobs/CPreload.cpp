/*
 * Loads one texture in two halves: run decodes on the worker thread, and wait registers the result
 * with the driver on the caller's thread. Image carries the result across without a lock, because
 * it is touched elsewhere only after Join or Poll has joined the thread.
 */
#include "CPreload.h"

#include "JobEngine.h"

namespace {

// Searches from the start after each erase, so a match formed by the joined ends goes too. An
// empty part would never end the loop.
void RemoveAll(std::string& s, const std::string& part) {
  for (size_t at; (at = s.find(part)) != std::string::npos;) s.erase(at, part.size());
}

bool FoundPastStart(const std::string& s, const char* part) {
  const size_t at = s.find(part);
  return at != std::string::npos && at != 0;
}

}  // namespace

CPreload::CPreload(irr::video::IVideoDriver* driver, irr::io::IFileSystem* fileSystem)
    : Driver(driver ? driver : JobVideoDriver()),
      FileSystem(fileSystem ? fileSystem : JobFileSystem()) {}

CPreload::~CPreload() {
  Join();
  if (Image) Image->drop();
}

std::string CPreload::TextureNameFor(const std::string& name) {
  std::string result = name;
  // "a.png.etc" becomes "a.dds"; a bare ".png" matches only at position 0 and stays as it is.
  if (FoundPastStart(name, ".etc") || FoundPastStart(name, ".png")) {
    RemoveAll(result, ".etc");
    RemoveAll(result, ".png");
    result += ".dds";
  }
  return result;
}

void CPreload::load(const std::string& name) {
  Join();  // a job still decoding finishes before it is reused
  const std::string textureName = TextureNameFor(name);
  if (!Driver || Driver->findTexture(textureName.c_str())) {
    // With Started false, the next wait answers false at once and adds nothing.
    Started = false;
    return;
  }
  Started = true;
  TextureName = textureName;
  if (Image) Image->drop();
  Image = nullptr;
  Done = false;
  Start();
}

void CPreload::run() {
  Image = nullptr;
  if (!FileSystem) return;
  irr::io::IReadFile* file = FileSystem->createAndOpenFile(TextureName.c_str());
  if (!file) return;
  // Driver needs no check here: load starts no thread without one.
  Image = Driver->createImageFromFile(file);
  file->drop();
}

bool CPreload::wait() {
  if (!Started) return false;
  if (Poll()) return true;
  if (!Done) {
    if (Image) {
      Driver->addTexture(TextureName.c_str(), Image);
      // Gives up the job's own reference; clearing the pointer keeps the destructor from dropping
      // it again.
      Image->drop();
      Image = nullptr;
    }
    Done = true;
  }
  Started = false;
  return false;
}
