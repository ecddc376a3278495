// The file manager: turns a picture name of the scripts (a prefix character
// such as ':' and a name) into a file name of the data archive.
//   ":A10⇒room_010" -> "bg/A10/room_010.dat", ":title" -> "bg/novel/title.dat",
//   "./bg/x" -> "bg/x.dat", ":#..." a room view (below).
// A result that does not fit its 256 characters is refused (logged) and
// comes out empty.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kPictureNameSize = 256;

// "bg/<folder>/<name>" split at the first '/' or Shift-JIS right double
// arrow, else "bg/novel/<name>"; a leading ':' or '#' is skipped.  False
// (and `out` empty) when the result does not fit `size`.
bool MakePicturePath(const char* name, char* out, std::size_t size);

class IFileManager {
 public:
  virtual ~IFileManager() = default;
  // `out` receives the file name (kPictureNameSize characters); `flag` (when
  // given) is always set to 0.  False when the name is refused.
  virtual bool Resolve(const char* name, char* out, std::int32_t* flag) = 0;

  // Made in the tagged pool (label "CFileManager").
  static IFileManager* Create();
  static void Destroy(IFileManager*& manager);
};

class CFileManager final : public IFileManager {
 public:
  bool Resolve(const char* name, char* out, std::int32_t* flag) override;
};

extern IFileManager* g_pFileManager;
