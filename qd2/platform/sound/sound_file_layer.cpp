/*
 * Adapts the IrrFile functions to the sound code's function table and builds a manager that uses
 * it.
 */
#include "sound_file_layer.h"

#include "IrrFile.h"
#include "sound_manager.h"

namespace sound {
namespace {

IrrFile* AsFile(void* file) { return static_cast<IrrFile*>(file); }

// The requested mode is ignored: sound files are opened for binary reading.
void* LayerOpen(const char* name, const char*) { return IrrFileOpen(name, "rb"); }
size_t LayerRead(void* buffer, size_t size, size_t count, void* file) {
  return IrrFileRead(buffer, size, count, AsFile(file));
}
int LayerSeek(void* file, long offset, int origin) { return IrrFileSeek(AsFile(file), offset, origin); }
long LayerTell(void* file) { return IrrFileTell(AsFile(file)); }
int LayerClose(void* file) { return IrrFileClose(AsFile(file)); }

}  // namespace

SoundFileFunctions FileLayerSoundFiles() {
  // All five must be set, or CSoundManager falls back to plain disk files.
  SoundFileFunctions f;
  f.open = LayerOpen;
  f.read = LayerRead;
  f.seek = LayerSeek;
  f.tell = LayerTell;
  f.close = LayerClose;
  return f;
}

ISoundManager* CreateSoundManager() {
  SoundSetup setup;
  setup.files = FileLayerSoundFiles();
  return new CSoundManager(std::move(setup));
}

}  // namespace sound
