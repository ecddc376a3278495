/*
 * Keeps the current place, the background layers and the header texts, and starts script labels
 * through g_pEPU. The place table, loaded at construction when g_TextLanguage is 0, is checked in
 * full before use and then turns keys into header texts. The label-running methods compose a name
 * in the one label field, empty it when it does not fit, and RunLabel records in labelFound
 * whether the engine ran it.
 */
#include "game/game/meta.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "dorvane/epu.h"
#include "framework/app/options.h"
#include "framework/system/log.h"
#include "game/game/global_string.h"
#include "game/game/module_pointers.h"
#include "game/save/save_cursor.h"
#include "game/text/sjis_text.h"
#include "ruz/tagged_heap.h"

IMeta* g_pMeta = nullptr;

namespace {

bool Terminated(const char* field, std::size_t size) { return std::memchr(field, 0, size) != nullptr; }

// The range tests come first, so memchr starts inside the block and its length is above zero; the
// terminator must also lie before end.
bool TextInside(const char* text, const char* begin, const char* end) {
  return text >= begin && text < end && std::memchr(text, 0, static_cast<std::size_t>(end - text));
}

BackgroundRecord ConstructedLayer(std::int32_t layer) {
  BackgroundRecord r{};
  r.fill = 1;
  r.channel = layer;
  r.fade = 1;
  return r;
}

}  // namespace

bool MetaDataValid(const MetaData& data) {
  return Terminated(data.layers[0].name, sizeof data.layers[0].name) &&
         Terminated(data.layers[1].name, sizeof data.layers[1].name);
}

// Copies whole characters only and zero-fills the rest. A two-byte character starting at
// kHeaderTextBytes - 2 would take the terminator's byte, so the copy stops before it; a lead byte
// with nothing after it counts as one byte.
void CopyHeaderText(char out[kHeaderTextBytes], const char* text) {
  std::size_t n = 0;
  while (text[n]) {
    std::size_t step = IsSjisLead(static_cast<std::uint8_t>(text[n])) && text[n + 1] ? 2 : 1;
    if (n + step > kHeaderTextBytes - 1) break;
    n += step;
  }
  std::memcpy(out, text, n);
  std::memset(out + n, 0, kHeaderTextBytes - n);
}

IMeta* IMeta::Create() { return TaggedHeapCreate<CMeta>("CMeta"); }

void IMeta::Destroy(IMeta*& meta) { TaggedHeapDestroy(meta, "CMeta"); }

CMeta::CMeta() : MetaData{} {
  place = GlobalStringIds::Set("~START");
  view = kSymbolNone;
  for (std::uint8_t& s : switches) s = 1;
  run[kRunSkipLatch] = 1;
  run[kRunOption] = 1;
  run[kRunRoomView] = 1;
  run[kRunSaved] = 1;
  run[kRunGuideSwitch] = 1;
  layers[0] = ConstructedLayer(8);
  layers[1] = ConstructedLayer(9);
  if (g_TextLanguage == 0) LoadPlaces("etc/place.dat");
}

CMeta::~CMeta() = default;

bool CMeta::LoadPlaces(const char* path) {
  // Records from an earlier load point into the buffer of places_, so they are dropped before it
  // loads again.
  placeRecords_ = nullptr;
  placeCount_ = 0;
  void* root = places_.Load(path);
  if (!root) {
    LogPrint("%s: no place table\n", path);
    return false;
  }
  const char* begin = static_cast<const char*>(places_.Block());
  if (!TakePlaceTable(root, begin, begin + places_.Capacity())) {
    LogPrint("%s: damaged place table refused\n", path);
    places_.Release();
    return false;
  }
  return true;
}

// Walks the records up to one with a null display, whose key is not looked at: two full records
// and then that one give placeCount_ 2. The members are set only after the whole walk succeeds,
// and they point into the caller's memory, which must outlive their use.
bool CMeta::TakePlaceTable(const void* root, const void* begin, const void* end) {
  placeRecords_ = nullptr;
  placeCount_ = 0;
  const char* b = static_cast<const char*>(begin);
  const char* e = static_cast<const char*>(end);
  const char* p = static_cast<const char*>(root);
  std::size_t n = 0;
  for (;; p += sizeof(PlaceRecord), ++n) {
    if (p < b || p + sizeof(PlaceRecord) > e) return false;
    PlaceRecord r;
    std::memcpy(&r, p, sizeof r);
    if (!r.display) break;
    if (!TextInside(r.display.get(), b, e) || !r.key || !TextInside(r.key.get(), b, e)) return false;
  }
  placeRecords_ = static_cast<const PlaceRecord*>(root);
  placeCount_ = n;
  return true;
}

const char* CMeta::FindPlaceText(const char* key) {
  if (std::strcmp(key, "NONE") == 0) return "NONE";
  for (std::size_t i = 0; i < placeCount_; ++i) {
    if (std::strcmp(placeRecords_[i].key.get(), key) == 0) return placeRecords_[i].display.get();
  }
  return "???";
}

void CMeta::Save() { SaveDataWrite(static_cast<MetaData*>(this), sizeof(MetaData), "MetaData"); }

void CMeta::Load() {
  MetaData d;
  SaveDataRead(&d, sizeof d, "MetaData");
  // A name without its end would be read past its field; the slot checks
  // refuse such images, this keeps a direct Load safe as well.
  for (BackgroundRecord& r : d.layers) r.name[sizeof r.name - 1] = 0;
  // Assigns the MetaData part alone, so the loaded place table stays as it was.
  static_cast<MetaData&>(*this) = d;
}

void CMeta::SetPlace(const char* name) { place = GlobalStringIds::Set(name); }

void CMeta::RunLabel(FrameFunction hook) {
  // An empty label, as left by a name that did not fit, gives false without calling the engine.
  labelFound = g_pEPU && label[0] && g_pEPU->Run(label, 2, 0, hook);
}

void CMeta::RunPlaceEntry(FrameFunction hook) {
  const char* name = GlobalStringIds::Str(place);
  if (g_pEPU) g_pEPU->LoadScriptByName(name);
  int n = std::snprintf(label, sizeof label, "%s.MapIn", name);
  // snprintf returns the full length wanted without the terminator, so a result equal to the field
  // size already means a cut name.
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof label) label[0] = 0;
  RunLabel(hook);
}

void CMeta::RunClick(const char* name, FrameFunction hook) {
  int n = std::snprintf(label, sizeof label, "%s.Click", name);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof label) label[0] = 0;
  RunLabel(hook);
}

// For place "~A10", the format "%M.%s" with "Door" runs "~A10.Door". "%M" takes no argument; the
// other directives consume theirs in order.
void CMeta::RunFormatted(const char* format, ...) {
  // "%M" becomes the place name with its own '%' doubled, so the name is
  // never taken as a directive.
  std::string expanded;
  const char* name = GlobalStringIds::Str(place);
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 'M') {
      for (const char* q = name; *q; ++q) expanded += *q == '%' ? "%%" : std::string(1, *q);
      ++p;
    } else {
      expanded += *p;
    }
  }
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::vsnprintf(label, sizeof label, expanded.c_str(), args);
#pragma GCC diagnostic pop
  va_end(args);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof label) {
    LogPrint("Label from \"%s\" does not fit: not run\n", format);
    label[0] = 0;
    // RunLabel is skipped on this path, so the result of the previous label has to be cleared
    // here.
    labelFound = false;
    return;
  }
  RunLabel(g_GameFrameHook);
}

void CMeta::GetPlaceName(char* out, std::size_t size) {
  if (!size) return;
  std::snprintf(out, size, "%s", GlobalStringIds::Str(place));
}

// Every value is stored, but only 1 calls the character-clearing hook, and only when one is set.
void CMeta::SetAbort(std::uint8_t value) {
  run[kRunAbort] = value;
  if (value == 1 && g_ClearRoomCharacters) g_ClearRoomCharacters();
}

void CMeta::SetHeaderTexts(const char* key2, const char* key1) {
  // The table is loaded at construction for language 0 only; in other languages the arguments are
  // themselves the texts to show.
  if (g_TextLanguage != 0) {
    CopyHeaderText(header2, key2);
    CopyHeaderText(header1, key1);
    return;
  }
  CopyHeaderText(header2, FindPlaceText(key2));
  CopyHeaderText(header1, FindPlaceText(key1));
}
