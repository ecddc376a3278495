/*
 * Reads the game values from a definition text into an array whose order is that of
 * kGameValueNames, so names and enum must stay in step. Load fetches the file, LoadText parses it,
 * and Value searches by name.
 */
#include "game/game/data.h"

#include <cstring>

#include "framework/system/log.h"
#include "game/text/def_text.h"
#include "game/text/file_buffer.h"
#include "ruz/tagged_heap.h"

IData* g_pData = nullptr;

const char* const kGameValueNames[kGameValueCount] = {
    "VersionInfo", "MasterVolume", "BGMVolume", "VoiceVolume", "SEVolume", "MovieVolume", "NarrationKeyWait",
};

namespace {
constexpr std::uint32_t kGameValueFileLimit = 65536;
}

IData* IData::Create() { return TaggedHeapCreate<CData>("CData"); }

void IData::Destroy(IData*& data) { TaggedHeapDestroy(data, "CData"); }

void CData::LoadText(const char* text) {
  for (int i = 0; i < kGameValueCount; ++i) values[i] = DefTextGetInt(text, kGameValueNames[i]);
}

bool CData::Load(const char* path, std::int32_t) {
  FileBuffer file;
  const char* text = static_cast<const char*>(file.Load(path));
  // Without a usable file, parsing an empty text overwrites values from an earlier load.
  if (!text || file.Size() > kGameValueFileLimit) {
    LogPrint("%s: no game values\n", path);
    LoadText("");
    return false;
  }
  LoadText(text);
  return true;
}

std::int32_t CData::Value(const char* name) {
  for (int i = 0; i < kGameValueCount; ++i)
    if (std::strcmp(name, kGameValueNames[i]) == 0) return values[i];
  return 0;
}
