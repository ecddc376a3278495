// Sound files through the program's file layer: mounted archives (the
// script archive, packs), then the data archive, then the disk, so voices
// play from wherever the game's files live.  Needs the engine's file system
// installed (SysInstallFileLayer); without it nothing opens.
#pragma once

#include "sound_files.h"

namespace sound {

SoundFileFunctions FileLayerSoundFiles();

}  // namespace sound
