// What voices share with their manager: the clock, the file functions and
// the log.  Held by shared pointer, so a voice a script still holds stays
// usable after the manager is gone.
#pragma once

#include "sound_files.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sound {

struct SoundEnv {
  // Real time in milliseconds (the device timer); differences are unsigned.
  std::function<uint32_t()> realTimeMs;
  SoundFileFunctions files;
  // One line of diagnostic output, without the trailing newline.
  std::function<void(const std::string&)> log;

  void Log(const std::string& line) const {
    if (log) log(line);
  }
};
using SoundEnvPtr = std::shared_ptr<const SoundEnv>;

}  // namespace sound
