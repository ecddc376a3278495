/*
 * Connects five modules' Save and Load methods to the saved-object table. The handlers read the
 * module pointer when called, not when installed, so a module may be created or destroyed
 * afterwards; rows not set here keep the handlers they had.
 */
#include "game/save/save_objects.h"

#include "dorvane/epu.h"
#include "game/game/flag.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/scene.h"
#include "game/save/save_image.h"
#include "game/sound/sound.h"

namespace {

template <class T>
bool SaveOf(T* module) {
  // False makes the save loop zero the block instead of comparing the number of bytes written.
  if (!module) return false;
  module->Save();
  return true;
}

template <class T>
bool LoadOf(T* module) {
  if (!module) return false;
  module->Load();
  return true;
}

}  // namespace

void InstallSavedObjects() {
  SavedObject* o = SavedObjects();
  o[kSavedFlags].save = [] { return SaveOf(g_pFlag); };
  o[kSavedFlags].load = [] { return LoadOf(g_pFlag); };
  o[kSavedPlace].save = [] { return SaveOf(g_pMeta); };
  o[kSavedPlace].load = [] { return LoadOf(g_pMeta); };
  o[kSavedInterpreter].save = [] { return SaveOf(g_pEPU); };
  o[kSavedInterpreter].load = [] { return LoadOf(g_pEPU); };
  o[kSavedScene].save = [] { return SaveOf(g_pScene); };
  o[kSavedScene].load = [] { return LoadOf(g_pScene); };
  o[kSavedSound].save = [] { return SaveOf(g_pSound); };
  o[kSavedSound].load = [] { return LoadOf(g_pSound); };
}
