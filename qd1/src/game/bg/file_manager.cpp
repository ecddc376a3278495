/*
 * Builds archive file names from the picture names in scripts. Resolve tells the forms apart,
 * leaves the folder split of ordinary names to MakePicturePath and adds the extension. Results
 * pass through Fits, which writes a terminated text or logs the name and empties the output.
 */
#include "game/bg/file_manager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/system/log.h"
#include "game/game_links.h"
#include "ruz/tagged_heap.h"

IFileManager* g_pFileManager = nullptr;

namespace {

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

bool Fits(const char* name, const std::string& result, char* out, std::size_t size) {
  // The terminator needs a byte too, so a buffer of 256 takes at most 255 characters.
  if (result.size() >= size) {
    LogPrint("Picture name too long for its file name: %.64s\n", name);
    if (size) out[0] = '\0';
    return false;
  }
  std::memcpy(out, result.c_str(), result.size() + 1);
  return true;
}

}  // namespace

bool MakePicturePath(const char* name, char* out, std::size_t size) {
  const char* p = name;
  if (*p == ':' || *p == '#') ++p;
  const char* rest = p;
  for (const char* q = p; *q;) {
    const auto c = static_cast<unsigned char>(*q);
    if (c == '/') return Fits(name, "bg/" + std::string(p, q) + "/" + std::string(q + 1), out, size);
    // Two-byte characters are stepped over whole, so a trail byte 0x81 followed by 0xCB is not
    // taken for the arrow: in 83 81 CB the walk goes from 83 straight to CB. Testing q[1] keeps a
    // lone lead byte from carrying it past the terminator.
    if (IsLeadByte(c) && q[1]) {
      if (c == 0x81 && static_cast<unsigned char>(q[1]) == 0xCB) {
        return Fits(name, "bg/" + std::string(p, q) + "/" + std::string(q + 2), out, size);
      }
      q += 2;
    } else {
      ++q;
    }
  }
  return Fits(name, "bg/novel/" + std::string(rest), out, size);
}

IFileManager* IFileManager::Create() { return TaggedHeapCreate<CFileManager>("CFileManager"); }
void IFileManager::Destroy(IFileManager*& manager) { TaggedHeapDestroy(manager, "CFileManager"); }

bool CFileManager::Resolve(const char* name, char* out, std::int32_t* flag) {
  if (flag) *flag = 0;
  out[0] = '\0';
  if (!name || !name[0]) return Fits("", ".dat", out, kPictureNameSize);
  if (name[1] == '#') {
    const char* script = "";
    if (IScriptProgress* s = GetGameLinks().script) script = s->CallingScript();
    IFlowLinks* flow = GetGameLinks().flow;
    const bool replay = flow && flow->ReplayByte() != 0;
    // Script "sA10_1" matches ":#A10_2" by the three characters "A10"; with no script the text is
    // empty and cannot match.
    const bool sameRoom = script[0] != '\0' &&
                          std::strncmp(script + 1, name + 2, 3) == 0;
    if (replay || sameRoom) return Fits(name, name, out, kPictureNameSize);
    return Fits(name, "bg/" + std::string(name + 2) + ".dat", out, kPictureNameSize);
  }
  char base[kPictureNameSize];
  if (name[0] == '.' && (name[1] == '/' || name[1] == '\\')) {
    if (!Fits(name, name + 2, base, sizeof base)) return false;
  } else if (!MakePicturePath(name, base, sizeof base)) {
    return false;
  }
  // The extension takes four characters, so a base longer than 251 is refused here.
  return Fits(name, std::string(base) + ".dat", out, kPictureNameSize);
}
