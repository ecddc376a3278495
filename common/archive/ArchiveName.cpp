#include "common/archive/ArchiveName.h"

#include <cstring>

#include "common/archive/ArchiveHash.h"

size_t ArchiveNormalizeName(const char* name, ArchiveNameRule rule, char* out) {
  // "/" in front unless the name has one; at most 255 characters.  The
  // second program's engine hands over Windows paths whose archive part
  // begins with a backslash ("\\image\\a.png"): for it that backslash is
  // the leading separator.
  size_t length = 0;
  const bool rooted = name[0] == '/' || (rule == ArchiveNameRule::kCodePage932 && name[0] == '\\');
  if (!rooted) out[length++] = '/';
  for (const char* s = name; *s && length < kArchiveNameBuffer - 1; ++s) out[length++] = *s;
  out[length] = '\0';

  if (std::strchr(name, '\\')) {
    for (size_t i = 0; i < length; ++i)
      if (out[i] == '\\') out[i] = '/';
  }
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (rule == ArchiveNameRule::kCodePage932 && ArchiveIsLeadByte932(c)) {
      ++i;  // keep the trail byte as it is
      continue;
    }
    if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + ('a' - 'A'));
  }
  return length;
}

uint32_t ArchiveFolderHash(const char* normalized, size_t length) {
  size_t slash = length;
  while (slash > 0 && normalized[slash - 1] != '/') --slash;
  // `slash` is one past the last "/"; a name without one (never produced by
  // ArchiveNormalizeName) counts as in the root.
  if (slash <= 1) return ArchiveHashName("/", 1);
  return ArchiveHashName(normalized, slash - 1);
}
